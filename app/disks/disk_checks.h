#pragma once

#include "app/disks/disk_inputs.h"
#include "core/volumes/disk_verifier.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;

// The record of one disk's check: progress while it runs, then its report and end time. Kept until a new check of
// the same disk replaces it; never saved.
struct DiskCheckState {
  int done = 0;
  int total = 0;
  std::optional<DiskVerifier::Report> report;  // absent while the check runs
  std::optional<QDateTime> finished;
};

// Re-reads every file the library knows on a mounted disk and compares it with its stored fingerprint, one check
// per disk at a time, each on a pool thread while the machine is kept awake. Only a check that reached every file
// counts: it alone moves the disk's "checked" date and can say that nothing is wrong.
class DiskChecks : public QObject {
  Q_OBJECT

 public:
  // What a check reads and writes of the library; the library's own tables unless given.
  using Files = std::function<DiskVerifier::Library(std::shared_ptr<AppDatabase> db, const QString& volumeUUID)>;

  explicit DiskChecks(DiskInputs inputs, Files files = {}, QObject* parent = nullptr);
  ~DiskChecks() override;

  const QMap<QString, DiskCheckState>& diskChecks() const { return checks_; }
  // A check of the disk runs and has no report yet.
  bool isRunning(const QString& uuid) const;
  // Starts a check of the disk unless one runs; nothing without a library or a mount folder.
  void verifyDisk(const VolumeIdentity& disk);

 signals:
  void diskChecksChanged();

 private:
  struct Outcome {
    std::optional<QString> refusal;  // the check did not start, and why
    DiskVerifier::Report report;
  };

  void ended(const VolumeIdentity& disk, const DiskVerifier::Report& report);

  DiskInputs in_;
  Files files_;
  QMap<QString, DiskCheckState> checks_;
  // Asked by the running checks before each file: the service is going away (the application quits).
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
};
