#pragma once

#include "core/events/event_record.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AppDatabase;

// The library database and the running event. Main thread.
class LibraryModel : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Opens "vantel.sqlite" with its migrations; the text to show when it cannot be opened, nothing when it is.
  std::optional<QString> open();
  // Starts the library's repairs in the background; each failure is logged and notified once per run.
  void repairInBackground();

  const std::shared_ptr<AppDatabase>& db() const { return db_; }
  int indexVersion() const { return indexVersion_; }  // raised when the library index changed
  void bumpIndexVersion();
  const std::optional<EventRecord>& event() const { return event_; }
  void setEvent(const std::optional<EventRecord>& event);

 signals:
  void indexVersionChanged();
  void eventChanged();

 private:
  std::shared_ptr<AppDatabase> db_;
  int indexVersion_ = 0;
  std::optional<EventRecord> event_;
};
