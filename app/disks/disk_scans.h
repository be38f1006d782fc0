#pragma once

#include "app/disks/disk_inputs.h"
#include "app/disks/scan_state.h"
#include "core/volumes/file_record.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>

class MediaProbe;

// The disk scans of the application: at most three disks read into the library at once, the others waiting in
// line; per disk a quick pass, the missing still thumbnails, then a full pass that probes media. The records and the
// line live on the main thread; each scan runs on a pool thread. The scanner's resume point, kept in the library,
// lets the next scan of a disk continue where a stopped one left off.
class DiskScans : public QObject {
  Q_OBJECT

 public:
  static constexpr int maxParallel = 3;
  static constexpr int maxThumbnailsAtOnce = 4;
  static constexpr qint64 notifyAfterSeconds = 120;

  // How a scan makes the still thumbnails that are missing. Called from the scan's thread.
  class Thumbnails {
   public:
    virtual ~Thumbnails() = default;
    // Whether any image of the file is cached already.
    virtual bool hasImage(const FileRecord& file) const = 0;
    // Makes the file's thumbnail from its source on the disk; throws when it cannot.
    virtual void make(const FileRecord& file, const QString& source) const = 0;
  };

  using ProbeFactory = std::function<std::unique_ptr<MediaProbe>()>;

  // Without a thumbnail maker the thumbnail phase is left out; without a probe factory the media probe of outside
  // programs is used.
  explicit DiskScans(DiskInputs inputs, ProbeFactory probes = {}, std::shared_ptr<const Thumbnails> thumbnails = {},
                     QObject* parent = nullptr);
  ~DiskScans() override;

  const QMap<QString, ScanState>& scans() const { return scans_; }
  const QList<VolumeIdentity>& queuedScans() const { return queued_; }
  void setQueuedScans(const QList<VolumeIdentity>& disks);
  bool isScanning(const QString& uuid) const { return scans_.contains(uuid); }

  // Asks for a scan of the disk: started when a place is free, else queued once. Never reports to the caller.
  void startScan(const VolumeIdentity& disk);
  // Starts the first waiting disk that is still mounted; the others before it are dropped.
  void nextQueuedScan();
  // Stops the disk's scan silently (the disk is being ejected); its resume point stays.
  void cancelScan(const QString& uuid);
  // Takes up, among the mounted disks, those whose last scan never ended (stopped, failed, or the application
  // killed), whatever phase it was in: the scanner's resume point lets it continue. Read off the main thread.
  void resumeUnfinished(const QList<VolumeIdentity>& mounted);

  // The disks whose scan began and never went through both passes, kept across launches ("scans-en-cours.json"
  // in the application folder). Reads the disk.
  static QStringList unfinished();

 signals:
  void scansChanged();
  void queuedScansChanged();
  // A scan went through both passes: the time to copy the library.
  void scanSucceeded(const QString& uuid);

 private:
  struct Outcome {
    bool cancelled = false;
    std::optional<QString> failure;
    std::optional<QString> refusal;  // the scan never began; said to the user as it is
    std::optional<QString> library;  // the library could not record the scan, as the screen says it
  };
  struct Task {
    std::stop_source stop;
    QDateTime started;
    VolumeIdentity disk;
  };

  void run(const VolumeIdentity& disk, const QString& root);
  void ended(const QString& uuid, const Outcome& outcome);
  void change(const QString& uuid, const std::function<void(ScanState&)>& edit);

  DiskInputs in_;
  ProbeFactory probes_;
  std::shared_ptr<const Thumbnails> thumbnails_;
  QMap<QString, ScanState> scans_;
  QList<VolumeIdentity> queued_;
  QMap<QString, Task> tasks_;
};
