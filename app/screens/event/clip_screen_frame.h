#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class ClipsLoader;
class LibraryModel;

class QButtonGroup;
class QHBoxLayout;
class QWidget;

// The frame the event's clip screens (the shot list and the triage) share: everything in one widget the screen hides
// while no event runs; a folder pane of a fixed width on the panel's colour, ruled off at its right; then the
// screen's own column.
struct ClipScreenFrame {
  QWidget* content;      // hidden while no event runs
  QHBoxLayout* columns;  // the pane, the main column, and whatever the screen adds after them
  QWidget* pane;         // the folder pane, its rule included
  QWidget* paneBody;     // what the pane shows, on the panel's colour
  QWidget* main;         // the screen's own column, already in `columns` with all the width left
};
ClipScreenFrame clipScreenFrame(QWidget* screen, int paneWidth);

// Reads the running event's clips on the pool, of one folder and for a search when given (a search waits for a pause
// in the typing); no clips without an event or a library.
void requestEventClips(ClipsLoader& loader, const LibraryModel& library, const std::optional<QString>& folder,
                       const QString& query);

// The filter's choices as segments side by side, each a checkable button of `group` under its index, the one in force
// in the accent; the first is checked.
QWidget* filterSegments(const QStringList& texts, QButtonGroup* group, Qt::FocusPolicy focus, QWidget* parent);
