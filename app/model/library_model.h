#pragma once

#include "core/events/event_record.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;

// The library database and the running event. Main thread.
class LibraryModel : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Opens "vantel.sqlite" with its migrations on the pool, after `first` has run there (what must take the file's
  // place before anything opens it; the text to tell when it failed). `opened` follows on the main thread.
  void open(std::function<std::optional<QString>()> first = {});
  // Between open() and `opened`: db() is null until then.
  bool opening() const { return opening_; }
  // What the last open had to tell, in order: a failed first step, a library that could not be opened.
  const QStringList& openProblems() const { return openProblems_; }
  // Starts the library's repairs in the background; each failure is logged and notified once per run.
  void repairInBackground();

  const std::shared_ptr<AppDatabase>& db() const { return db_; }
  // A library larger than this is read whole (a check of every page, of every file) only once the window and its
  // first screen have had the disk to themselves, that long after the start; a smaller one at once.
  static constexpr qint64 readWholeAtOnceBytes = 64LL * 1024 * 1024;
  static constexpr int readWholeAfterStartMs = 30'000;
  int indexVersion() const { return indexVersion_; }  // raised when the library index changed
  void bumpIndexVersion();
  const std::optional<EventRecord>& event() const { return event_; }
  void setEvent(const std::optional<EventRecord>& event);

  // Runs on the opening thread just before the file is opened: lets a test hold an open back.
  static void setOpenHook(std::function<void()> hook);

 signals:
  // The open ended: db() holds the library, or is null when it could not be opened (openProblems() tells why).
  // A library that opened also raises the index version, so what reads it reads it again.
  void opened();
  void indexVersionChanged();
  void eventChanged();

 private:
  std::shared_ptr<AppDatabase> db_;
  bool opening_ = false;
  QStringList openProblems_;
  int indexVersion_ = 0;
  std::optional<EventRecord> event_;
};
