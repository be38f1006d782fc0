#pragma once

#include "common/vantel_error.h"
#include "core/ingest/ingest_plan.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What a verified copy reports while it runs.
struct CopyProgress {
  struct Phase {
    enum class Kind { copying, verifying, done, failed };
    Kind kind = Kind::copying;
    QString reason;  // only for failed: why the copy stopped

    static Phase copying() { return {Kind::copying, {}}; }
    static Phase verifying() { return {Kind::verifying, {}}; }
    static Phase done() { return {Kind::done, {}}; }
    static Phase failed(QString why) { return {Kind::failed, std::move(why)}; }
    friend bool operator==(const Phase&, const Phase&) = default;
  };

  qint64 bytesDone = 0;
  qint64 bytesTotal = 0;
  double bytesPerSecond = 0;
  std::optional<QDateTime> finishAt;
  Phase phase;
  std::optional<QString> currentFile;  // card-relative path of the file in hand

  friend bool operator==(const CopyProgress&, const CopyProgress&) = default;
};

// One per copied file: the digest of the source as read, and per destination volume UUID whether its copy was
// re-read from the disk and matched.
struct CopyResult {
  PlannedCopy file;
  quint64 sourceHash = 0;  // 0 for a source that could not be read
  QMap<QString, bool> verified;
  // French lines the user should read about this file: why it failed on a disk, or that its re-read could not get
  // past the system's cache there.
  QStringList notes;

  CopyResult() = default;
  CopyResult(PlannedCopy file, quint64 sourceHash, QMap<QString, bool> verified, QStringList notes = {})
      : file(std::move(file)), sourceHash(sourceHash), verified(std::move(verified)), notes(std::move(notes)) {}

  // The number of destinations holding a checked copy.
  int verifiedCopies() const;
  // Whether the target holds a checked copy on some destination: a copy checked nowhere was deleted or never made,
  // and the reports do not name its target.
  bool written() const { return verifiedCopies() > 0; }
  // The source's digest as the reports write it: empty when the file was never read to its end (digest 0 and no
  // copy checked anywhere).
  QString hashText() const;

  friend bool operator==(const CopyResult&, const CopyResult&) = default;
};

// A disk or card problem during a verified copy; the description is the French sentence shown to the user.
class CopyError : public VantelError {
 public:
  enum class Kind { destinationFailed, sourceUnreadable, notEnoughSpace, destinationFull };

  static CopyError destinationFailed(const QString& volume, const QString& underlying);
  // A destination still mounted that refused the copy (no write permission, turned read-only, an I/O error): the
  // same kind as an unplugged one for the callers, told as what it is.
  static CopyError destinationRefused(const QString& volume, const QString& underlying);
  // A destination still mounted whose writes came back with an I/O error: refused as above, but the disk itself may
  // be failing, so giving it its writing back is no remedy.
  static CopyError destinationIOError(const QString& volume, const QString& underlying);
  // A destination that filled up while it was written (no room, or its quota reached).
  static CopyError destinationFull(const QString& volume, const QString& underlying);
  static CopyError sourceUnreadable(const QString& path, const QString& underlying);
  static CopyError notEnoughSpace(const QString& volume, const QString& uuid, qint64 needed, qint64 available);

  Kind kind() const { return kind_; }
  bool refused() const { return refused_; }          // destinationFailed by a disk still mounted
  bool ioError() const { return ioError_; }          // refused with an I/O error
  const QString& volume() const { return volume_; }  // destinationFailed, destinationFull, notEnoughSpace
  const QString& path() const { return path_; }      // sourceUnreadable
  const QString& underlying() const { return underlying_; }
  const QString& uuid() const { return uuid_; }  // notEnoughSpace
  qint64 needed() const { return needed_; }
  qint64 available() const { return available_; }

  friend bool operator==(const CopyError& a, const CopyError& b) {
    return a.kind_ == b.kind_ && a.refused_ == b.refused_ && a.ioError_ == b.ioError_ && a.volume_ == b.volume_ &&
           a.path_ == b.path_ && a.underlying_ == b.underlying_ && a.uuid_ == b.uuid_ && a.needed_ == b.needed_ &&
           a.available_ == b.available_;
  }

 private:
  CopyError(Kind kind, QString description) : VantelError(std::move(description)), kind_(kind) {}

  Kind kind_;
  bool refused_ = false;
  bool ioError_ = false;
  QString volume_;
  QString path_;
  QString underlying_;
  QString uuid_;
  qint64 needed_ = 0;
  qint64 available_ = 0;
};

// Speed and finish time from the work of the last `window` seconds.
struct ETAEstimator {
  struct Sample {
    QDateTime date;
    qint64 bytes = 0;  // done since the previous sample
    friend bool operator==(const Sample&, const Sample&) = default;
  };

  double window = 30;
  QList<Sample> samples;  // oldest first

  void add(qint64 bytes, const QDateTime& at);
  double bytesPerSecond() const;
  // Seconds from the oldest sample to the newest: how long the speed has been measured over.
  double span() const;
  std::optional<QDateTime> finishDate(qint64 remaining, const QDateTime& now) const;
};
