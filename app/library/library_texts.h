#pragma once

#include "app/library/library_state.h"
#include "core/events/event_record.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The library screen's widths and the texts its header, bars and result views compose.
namespace LibraryLayout {

// The detail pane's width for the screen's width W: 240 up to 560, W − 320 up to 630, then 310.
int detailWidth(int width);
// Whether the folder pane is shown at that width, with or without the detail pane.
bool foldersShown(int width, bool showFolders, bool detailShown);
// The pane is wanted but does not fit.
bool foldersHidden(int width, bool showFolders, bool detailShown);

}  // namespace LibraryLayout

namespace LibraryTexts {

using Bytes = std::function<QString(qint64)>;

QString title(const LibraryState& state, const QString& browsingTitle);
QString browsingCounts(const LibraryState& state, const Bytes& bytes);
// Nothing without totals.
std::optional<QString> libraryTotals(const LibraryState& state);
// The results count files: a clip found on two disks is one result of two copies, shown and sized once.
QString results(const LibraryState& state, const Bytes& bytes);
struct Distinct {
  qsizetype files = 0;
  qint64 bytes = 0;
};
Distinct distinct(const QList<FileRow>& rows);
QString emptyMessage(const LibraryState& state);
QString placeholder(const LibraryState& state);
qint64 totalBytes(const QList<FileRow>& rows);

// "%02d:%02d" of whole minutes and seconds; minutes are not folded into hours.
QString duration(double seconds);
QString fileName(const FileRow& row);
// The relative path without its last component.
QString folderPart(const FileRow& row);

// Labels of the filter bar's menus.
QString projectLabel(const SearchFilters& filters, const QList<ProjectRecord>& projects);
QString diskLabel(const SearchFilters& filters, const QList<VolumeRecord>& offered,
                  const QHash<QString, QString>& twins = {});
QString kindLabel(const SearchFilters& filters);
QString cameraLabel(const SearchFilters& filters);
// The unfold button of the unplugged disks.
QString unfoldLabel(int unplugged, bool unfolded);
// A disk chip's texts: its label (else name), and the count, size and state after it.
QString chipName(const VolumeRecord& volume);
// The beginning of the UUID of each disk whose shown name (its `name`, or what its chip reads) another one shares.
QHash<QString, QString> twins(const QList<VolumeRecord>& volumes, bool chips = false);
QString chipFacts(const LibraryOrder::DiskGroup& group, const Bytes& bytes);

// Who holds a row's disk during an event, and what a row's place reads.
struct EventContext {
  std::optional<EventRecord> event;
  bool monteur = false;  // this computer is an editing station
  QString editorName;
  struct Station {
    QString name;
    std::optional<QString> workDisk;
    friend bool operator==(const Station&, const Station&) = default;
  };
  QList<Station> stations;
  std::optional<QStringList> centralDisks;  // the names of the central's disks, when its status is known
  QHash<QString, QString> twins;            // the library's disks of one name, by uuid (`twins`)
};
std::optional<QString> poste(const FileRow& row, const EventContext& context);
bool onCentralOnly(const FileRow& row, const EventContext& context);
QString place(const FileRow& row, const LibraryState& state, const EventContext& context);
// The disk's name, its holder, and its state in parentheses when it is not mounted.
QString diskText(const FileRow& row, const EventContext& context, const std::function<QString(QString)>& offLabel);
QString tileStatus(const FileRow& row, const LibraryState& state, const EventContext& context, const Bytes& bytes);

}  // namespace LibraryTexts

namespace LibrarySelection {

// A click on a tile: nothing for a file without id; with the toggle key held the id joins or leaves the selection;
// otherwise it becomes the only one.
QSet<qint64> click(const QSet<qint64>& selection, const FileRow& row, bool toggle);

}  // namespace LibrarySelection

namespace LibraryScrub {

// The frame shown while the pointer is at x over a view `width` wide holding `frames` pictures (the still first):
// the width is cut into frames − 1 zones showing pictures 1 to frames − 1; nothing with fewer than 2 pictures or no
// width.
std::optional<int> hoverIndex(double x, double width, int frames);
// The picture to show: the hovered one when it exists, else the first, else nothing.
std::optional<int> currentFrame(std::optional<int> hoverIndex, int frames);

}  // namespace LibraryScrub
