#pragma once

#include "core/ingest/copy_progress.h"
#include "core/events/event_record.h"
#include "core/events/mirror_sync.h"
#include "core/ingest/ingest_plan.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

class AppDatabase;

// The central computer's proof that a project's files are verified on its backup disk: one file per project,
// "recus/<project>.json" in the event exchange folder, with the size and XXH64 of every file. An editing station
// turns it into verified marks in its library, and its cards then become formattable through the central
// computer's copy. Any Mac that can write the exchange folder can write a receipt, so a receipt proves nothing by
// itself: it is signed by the central computer (ReceiptSeal), a station takes it only under the key it took from
// that central computer and only for the event's known backup disk, and marks only the files whose size and
// digest equal what this library recorded when it copied them.
struct BackupReceipt {
  struct File {
    qint64 size = 0;
    quint64 xxh64 = 0;
    friend bool operator==(const File&, const File&) = default;
  };

  QString project;
  QString disk;  // volume UUID of the backup disk
  QString diskName;
  QDateTime updated;
  QMap<QString, File> files;  // project-relative path → the file verified there
  QByteArray signature;       // Ed25519 over signedBytes(); empty when unsigned

  // Compact JSON, keys in sorted order, digests as 16 lower-case hexadecimal digits; "signature" in base64 when
  // there is one.
  QByteArray toJson() const;
  // What the signature covers: the compact JSON of every field but the signature.
  QByteArray signedBytes() const;
  // Signed by the holder of the public key.
  bool authentic(const QByteArray& publicKey) const;
  // Every key present with its type: the project a project folder's name, the disk not empty, each path one a
  // listing could have produced, each size a byte count and each digest 16 hexadecimal digits (either case); the
  // dates in the exchange form. Nothing otherwise.
  static std::optional<BackupReceipt> fromJson(const QByteArray& json);
  // The receipt of a file's bytes as toJson wrote them, only when they carry a signature by the holder of the
  // public key over the rest of them: the signature is checked on the bytes before any entry is built, so a large
  // file that is not the central computer's costs a read and a digest, never a parse. `parsed` grows by the bytes
  // given to the JSON parser.
  static std::optional<BackupReceipt> fromSignedJson(QByteArray json, const QByteArray& publicKey,
                                                     qint64* parsed = nullptr);

  // exchange folder / "recus" / project + ".json"; nothing for a name that is no project folder's.
  static std::optional<QString> path(const QString& in, const QString& project);
  // The receipt of a file; nothing when it cannot be read or does not decode.
  static std::optional<BackupReceipt> load(const QString& from);

  // The receipt of a file when it is signed with the private key `seal` (any receipt when `seal` is empty, the
  // form of a computer that does not sign); nothing otherwise.
  static std::optional<BackupReceipt> loadOwn(const QString& from, const QByteArray& seal);

  // Adds the results verified on the disk to the project's receipt (started afresh when it is missing, unreadable,
  // for another disk or not signed with `seal`) and writes it atomically, signed with `seal` when it is given; the
  // number of results added. Nothing verified there: 0, and the file is neither read nor written. Throws
  // FileError, or UnsafePathError for a project name that is no folder's.
  static int record(const QList<CopyResult>& results, const QString& disk, const QString& diskName,
                    const QString& project, const QString& in, const QDateTime& now, const QByteArray& seal = {});

  // Takes the paths out of the project's receipt for the disk (one not signed with `seal`, or for another disk, is
  // left as it is) and writes it again when it listed any: a copy found no longer whole there must not stay proof
  // for the stations. The number of entries taken out. Throws as record does.
  static int forget(const QStringList& relativePaths, const QString& disk, const QString& project, const QString& in,
                    const QDateTime& now, const QByteArray& seal = {});

  // The files under "2-RUSHS/" or "7-PHOTOS/BRUTES/" of a source listing that the backup listing holds with the
  // same size but `known` does not, ascending by path.
  static QList<MirrorSync::Entry> unverified(const QMap<QString, File>& known, const MirrorSync::Listing& source,
                                             const MirrorSync::Listing& backup);

  // Reports (done, total) before each batch.
  using Progress = std::function<void(qint64 done, qint64 total)>;
  // Catches up the files of the other copies of the project that sit on the backup copy without a receipt entry:
  // each is copied again with verification onto the backup copy (which re-reads what stands there), `chunkSize`
  // files at a time, the receipt rewritten after each batch. dirs[backup] is the project folder on the backup disk
  // and dests[backup] that disk. Returns the results of those copies; throws the copy error that stops it and
  // ListingError for a folder that cannot be read (a missing one holds nothing).
  static QList<CopyResult> catchUp(const QStringList& dirs, const QList<Destination>& dests, qsizetype backup,
                                   const QString& project, const QString& diskName,
                                   const QList<CopyResult>& syncResults, const QString& receiptPath, int chunkSize,
                                   const Progress& progress, const std::stop_token& stop = {},
                                   const QByteArray& seal = {});

  // Why a receipt is not taken at all.
  enum class Refusal {
    none,
    otherProject,  // not the event's project
    otherDisk,     // not the event's known backup disk
    stale,         // written before the event started

    notAuthentic,  // not signed with the key taken from the central computer
  };
  // `centralKey` is the public key this station took from its central computer for the event (empty: none yet).
  static Refusal refusal(const BackupReceipt& receipt, const EventRecord& event, const QString& backupDisk,
                         const QByteArray& centralKey);

  // Marks as verified on the receipt's disk this library's copies of the event's project that the receipt lists
  // with the size and XXH64 recorded here; the number of distinct targets marked. A refused receipt marks nothing.
  // `backupDisk` is the event's backup disk as this Mac knows it, never the disk a receipt names. Throws the
  // library's errors. An import waiting for its second copy (or a single copy) whose every file is verified on that
  // disk is complete; `completed` receives how many were. `whole` receives the imports the receipt covers that are
  // complete with every file verified on that disk, by this receipt or before: a screen that missed the change
  // still learns it at the next reading.
  static int apply(AppDatabase& db, const BackupReceipt& receipt, const EventRecord& event, const QString& backupDisk,
                   const QByteArray& centralKey, int* completed = nullptr, QSet<qint64>* whole = nullptr);

  friend bool operator==(const BackupReceipt&, const BackupReceipt&) = default;

 private:
  // Dated `now`, signed with `seal` when it is given, written atomically at `file` in the exchange folder `in`.
  static void write(BackupReceipt& receipt, const QString& file, const QString& in, const QDateTime& now,
                    const QByteArray& seal);
};
