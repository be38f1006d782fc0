#pragma once

#include "core/ingest/copy_progress.h"
#include "core/ingest/ingest_plan.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

class FileHandle;
class TargetNames;
class XXH64Hasher;

// Copies every file of a plan to one or more destinations in one read of the source, hashing it as it passes,
// re-reads every copy from the disk and puts only matching copies in place. One copier per job; run() once, on a
// worker thread (it blocks that thread; progress is called from it).
class VerifiedCopier {
 public:
  struct Hooks {
    std::function<void(int planIndex)> beforeFile = [](int) {};
    std::function<void(const QString& partialCopy)> beforeVerify = [](const QString&) {};
    // On a destination's writer thread, before each block of the partial copy is written.
    std::function<void(const QString& partialCopy)> beforeWrite = [](const QString&) {};
    // On a flusher's thread, before the partial copy is flushed to its disk.
    std::function<void(const QString& partialCopy)> beforeFlush = [](const QString&) {};
    // On a flusher's thread, before one sync of a destination's file system stands for the flushes of a group of
    // small files written there (after beforeFlush of each); a FileError thrown is that sync's failure.
    std::function<void(const QString& rootPath)> beforeSync = [](const QString&) {};
    // On a thread that samples the sources before their targets are reserved, before the source is sampled.
    std::function<void(const QString& sourcePath)> beforeSample = [](const QString&) {};
    // Free bytes of a destination; absent: not checked.
    std::function<std::optional<qint64>(const Destination&)> freeSpace = defaultFreeSpace;
  };
  using Progress = std::function<void(const CopyProgress&)>;
  // Whether a destination's disk is still the one that was mounted when the copy was set up. A disk unplugged from
  // a mount folder that stays would otherwise be written on the system disk and read back from there.
  using Presence = std::function<bool(const Destination&)>;

  VerifiedCopier(QList<Destination> destinations, QString projectFolder, qint64 chunkSize, bool keepSourceDates,
                 bool renameDifferent, qint64 resumeMinBytes, bool rereadSource);

  const Hooks& hooks() const { return hooks_; }
  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // Asked before the first write of each file on each destination, before each re-read and before each move into
  // place; a destination that is not present fails as unplugged. Absent: only the root folder's existence counts.
  void setPresence(Presence present) { present_ = std::move(present); }

  // Copies and verifies the plan's files in plan order; one result per file handled, carrying the target it was
  // given (which may differ from the planned one). A file that fails on one disk for a reason of its own (its name,
  // its size, what stands at its path) is false there, with a note, and the run goes on. Throws CopyError
  // (notEnoughSpace before anything is written, destinationFailed, destinationFull, sourceUnreadable when the card
  // is gone), CancellationError, or the FileError of a resumed partial copy.
  QList<CopyResult> run(const IngestPlan& plan, const Progress& progress, const std::stop_token& stop = {});
  // Of the last run's progress bytes, those found already copied by an earlier run and not written again: a speed
  // is measured without them.
  qint64 bytesCarriedOver() const { return carriedOver_; }

  // The final path of a relative target on a destination: root / project folder / relative.
  QString path(const Destination& destination, const QString& relative) const;
  // The disk's name as shown in errors: its volume name, else the root folder's name.
  static QString volumeName(const Destination& destination);

  // The partial copy of a final path: the path with ".part" appended, or, when that name would pass the 255 bytes
  // a file name may have, the name cut short and followed by "~", the 16 hex digits of its XXH64 and ".part".
  static QString partOf(const QString& finalPath);

  // "name|size|sample fingerprint": one camera file, whatever card path it is read from.
  static QString sourceKey(const PlannedCopy& copy);

  // Whether the first `length` bytes of src equal those of every part, feeding src's bytes to the hasher.
  static bool prefixMatches(FileHandle& src, const QStringList& parts, qint64 length, qint64 chunk,
                            XXH64Hasher& hasher);

  // Deletes this application's own ".part" files under a folder that are older than the age (seconds) and that no
  // running copy owns; returns how many. A file with an older build's mark is kept: it may be a placed copy. Never
  // throws.
  static int cleanStaleParts(const QString& folder, double olderThan,
                             const QDateTime& now = QDateTime::currentDateTimeUtc());

  // Deletes this application's own ".part" files under a folder whose final name is one of `names`, that were last
  // written before `before` and that no running copy owns: what an interrupted attempt left of files that a later
  // attempt has settled, wherever that attempt had filed them. Returns how many. As above, a file with an older
  // build's mark is kept. Never throws.
  static int cleanLeftParts(const QString& folder, const QSet<QString>& names, const QDateTime& before);

  static std::optional<qint64> defaultFreeSpace(const Destination& destination);

  // The process-wide tables shared by every copier, as they are now.
  struct Tables {
    QHash<QString, QString> reserved;      // final path -> source key of the running copy that will write it
    QHash<QString, qint64> promised;       // volume UUID -> bytes promised to running copies
    QHash<QString, QString> fingerprints;  // source path -> sample fingerprint
    friend bool operator==(const Tables&, const Tables&) = default;
  };
  static Tables tables();
  // The bytes promised to running copies on a volume now. Never waits for a copy setting up its targets: fit for
  // the main thread.
  static qint64 promisedOn(const QString& volumeUUID);
  // Grows each time a promise is made or given back, so a caller can tell the room held has changed.
  static quint64 promiseChanges();
  // Whether a running copy will write that final path: a partial copy beside it is that copy's. Waits while a copy
  // sets up its targets.
  static bool reservedByARun(const QString& finalPath);

 private:
  struct Run;
  struct Reservation;
  struct Need {
    QHash<QString, qint64> bytes;  // by volume UUID
    std::optional<CopyError> refusal;
  };

  bool clashes(const Destination& destination, const QString& candidate, const PlannedCopy& copy) const;
  // `given`: the targets this run took so far, compared as exFAT and FAT compare names, letter case ignored; two of
  // them never meet in one file on such a disk.
  PlannedCopy pickTarget(const PlannedCopy& copy, const TargetNames& given) const;
  std::optional<QString> freeTarget(const PlannedCopy& copy, TargetNames& given);
  // A clip renamed because its planned name was taken: its sidecars follow the new name.
  struct Rename {
    QString folder, oldStem, newStem;
  };
  // The target each copy is written to, in plan order (the plan's own text unless it had to change); none where
  // another run writes that very file under that very name. The copies other than sidecars in [from, to), then,
  // once every other copy has its target, the sidecars, named after their clips' renames.
  void freeTargets(const QList<PlannedCopy>& copies, qsizetype from, qsizetype to,
                   std::vector<std::optional<QString>>& out, QList<Rename>& renames, TargetNames& given);
  void freeSidecarTargets(const QList<PlannedCopy>& copies, std::vector<std::optional<QString>>& out,
                          const QList<Rename>& renames, TargetNames& given);
  // Bytes each volume needs: the copies whose target is not there yet.
  QHash<QString, qint64> neededBytes(const QList<PlannedCopy>& copies,
                                     const std::vector<std::optional<QString>>& targets) const;
  Need reserveSpace(const QList<PlannedCopy>& copies, const std::vector<std::optional<QString>>& targets);
  // Promises every volume room for every copy, as if none of the targets were there, when each has that much free
  // (with the margin): then the copy may start while the targets are still being reserved. Empty when one has not.
  std::optional<QHash<QString, qint64>> promiseAtMost(const QList<PlannedCopy>& copies);

  // The process-wide tables as held: final paths and source keys as the file system's bytes (FsName), about half
  // the room of a path held as text, for a card of tens of thousands of files reserved on two disks.
  struct Held {
    QHash<QByteArray, QByteArray> reserved;
    QHash<QString, qint64> promised;
    QHash<QString, QString> fingerprints;
  };
  static std::mutex& reserving();
  static Held& shared();
  // Under reserving, after each change of the promises: the copy read by promisedOn.
  static void publishPromised();

  QList<Destination> destinations_;
  QString projectFolder_;
  qint64 chunkSize_;
  bool keepSourceDates_;
  bool renameDifferent_;
  qint64 resumeMinBytes_;
  bool rereadSource_;
  Hooks hooks_;
  Presence present_;
  qint64 carriedOver_ = 0;
};
