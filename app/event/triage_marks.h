#pragma once

#include "app/event/event_shot_list.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

class DisksModel;
class EventController;
class LibraryModel;
class SettingsModel;

// Records triage marks: the keywords in the library and the colour label of the file, one mark after the other on
// the pool in the order given, and the hand-off to Resolve, where the marks wait per Resolve project while a run is
// going and the next run takes all of a project's at once. A failed run goes to the pending Resolve table. Lives as
// long as the window; main thread.
class TriageMarks : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    LibraryModel& library;
    DisksModel& disks;
    SettingsModel& settings;
    EventController& events;  // the Resolve seams: installed, shared-project adaptation, run, pending table
  };

  explicit TriageMarks(Parts parts, QObject* parent = nullptr);

  // The mark (none clears it) of one clip of the running event.
  void apply(const FileRow& row, const std::optional<QString>& mark);

  // Marks written or waiting to be, and Resolve runs going or waiting.
  bool busy() const { return writing_ || !writes_.empty() || handing_ || !handOff_.isEmpty(); }
  // The Resolve projects whose marks wait for the run going now.
  QStringList waitingProjects() const { return handOff_.keys(); }

 signals:
  // A mark is in the library (or failed to be): the screens may read the marks again.
  void written();
  // Nothing is written or handed over any more.
  void idle();

 private:
  struct Write {
    std::optional<qint64> fileID;
    std::optional<QString> mark;
    std::optional<QString> path;  // the file on its mounted disk, for the label
  };
  void nextWrite();
  void nextHandOff();
  void settleIdle();

  Parts parts_;
  std::deque<Write> writes_;
  bool writing_ = false;
  QMap<QString, QMap<QString, QString>> handOff_;  // Resolve project → path → word, newest mark per path
  bool handing_ = false;
};
