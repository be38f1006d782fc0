#pragma once

#include "core/database/ingest_record.h"
#include "core/status/widget_snapshot.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class CardsModel;
class DisksModel;
class EventController;
class EventShare;
class Heartbeat;
class ImportsModel;
class LibraryModel;
class ProjectsModel;
class SettingsModel;
struct ImportJob;

// Keeps "widget.json" up to date for the desktop widget, in one of three forms: no event, this computer an editing
// station of the running event, or the central computer (or alone) in it. Built every 5 seconds from the model;
// written when the content changed, or after 15 seconds during an import and 60 seconds otherwise. The write runs
// on the pool.
class WidgetPublisher : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    SettingsModel& settings;
    LibraryModel& library;
    CardsModel& cards;  // the card shown
    ProjectsModel& projects;
    ImportsModel& imports;
    DisksModel& disks;
    EventController& events;
    EventShare& share;
  };

  struct Services {
    std::function<QDateTime()> now;
    // Where the snapshot goes; the file by default.
    std::function<void(const WidgetSnapshot&)> save;
  };

  WidgetPublisher(Parts parts, Services services, QObject* parent = nullptr);
  ~WidgetPublisher() override;

  Services& services() { return services_; }

  // Publishes at once, then every 5 seconds on the heartbeat.
  void start(Heartbeat& heartbeat);
  void publish();

  // What the normal form reads off the main thread: the library's last four ingests, the disks' free space.
  struct Reads {
    QList<IngestRecord> ingests;
    std::optional<qint64> workFree;
    std::optional<qint64> backupFree;
  };
  // The current form from the model and the reads, not yet written.
  WidgetSnapshot snapshot(const Reads& reads) const;
  const std::optional<WidgetSnapshot>& last() const { return last_; }

 private:
  WidgetSnapshot normalSnapshot(const QDateTime& now, const Reads& reads) const;
  void decide(WidgetSnapshot s);
  WidgetSnapshot stationSnapshot(const QDateTime& now) const;
  WidgetSnapshot eventSnapshot(const QDateTime& now) const;
  const ImportJob* activeJob() const;
  static void jobProgress(WidgetSnapshot& s, const ImportJob& job);
  QDateTime now() const;

  Parts parts_;
  Services services_;
  std::optional<WidgetSnapshot> last_;
  bool writing_ = false;
};
