#pragma once

#include "app/disks/disk_inputs.h"
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Copies of the application memory (library, library thumbnails, remote-team files) into the folders the user
// chose: when one is due, after every disk scan and on request, the newest seven kept in each folder. A restore
// is staged and takes effect at the next start, before the library opens.
class IndexCopies : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 dueAfterSeconds = 86'400;
  using Clock = std::function<QDateTime()>;

  // The clock dates the last copy and the zone tells its day; both are the system's unless given.
  explicit IndexCopies(DiskInputs inputs, Clock clock = {}, const QTimeZone& zone = QTimeZone::systemTimeZone(),
                       QObject* parent = nullptr);

  // The folder of the library thumbnails.
  void setThumbnails(const QString& folder) { thumbnails_ = folder; }
  // The remote team's configuration, its names and the directory hosted here, in the application folder; those
  // that exist go into each copy.
  static QStringList teamItems(const QString& appSupport);

  bool running() const { return running_; }
  // A restore asked is being checked and staged; `runningChanged` tells when this changes.
  bool restoring() const { return restoring_; }
  // Copies into every folder of the list that is reachable now; nothing while a copy runs.
  void backupIndex();
  // Due once a day: on the first call of a calendar day (in the zone), or a day after the last copy.
  void backupIndexIfDue();
  void backupIndexIfDue(const QDateTime& now);
  // Checks the copy and stages it for the next start; `restoreStaged` then asks the user to quit. Nothing while a
  // restore is being staged. Asked while a copy runs, it waits for that copy, whose pruning leaves it alone; no copy
  // starts while a restore is under way.
  void restoreIndex(const QString& from);

  // At start-up, before the library opens: puts a staged restore in place, unless the application folder lies on a
  // disk not plugged in. Gives the message to show when it failed; the library in place is then opened as it is.
  static std::optional<QString> applyStagedRestore(const QString& appSupport);

 signals:
  void runningChanged();
  void restoreStaged();

 private:
  DiskInputs in_;
  Clock clock_;
  QTimeZone zone_;
  QString thumbnails_;
  bool running_ = false;
  bool restoring_ = false;
  std::optional<QString> waitingRestore_;  // asked while a copy ran
  // The copy a restore was asked from, read by the pruning of a copy running meanwhile.
  struct Restored {
    std::mutex lock;
    QString copy;
  };
  std::shared_ptr<Restored> restored_ = std::make_shared<Restored>();

  void startRestore(const QString& from);
  void restoreEnded();
};
