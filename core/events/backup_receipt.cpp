/*
 * Builds, signs, reads and applies the list of a project's files verified on its backup disk. On
 * the signing side, catchUp copies again what lacks an entry and calls record after each batch;
 * record and forget load the present receipt through loadOwn, change its entries and hand it to
 * write. On the receiving side, fromSignedJson checks the signature on the raw bytes, and apply
 * asks refusal before it marks rows in the library. Both sides rest on objectOf giving the same
 * bytes for the same fields, since those bytes are what is signed.
 */
#include "core/events/backup_receipt.h"

#include "core/copy/xxh64.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/verified_disks.h"
#include "core/events/exchange_date.h"
#include "core/events/json_field.h"
#include "core/events/json_file.h"
#include "core/events/path_check.h"
#include "core/events/receipt_seal.h"
#include "core/events/unsafe_path_error.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <cerrno>

namespace {

// The name becomes a single file name in path, so a slash, which would lead into a subfolder, is
// refused here on its own.
bool isProjectName(const QString& project) {
  return !project.isEmpty() && !project.contains(QLatin1Char('/')) && PathCheck::isSafeFolder(project);
}

// The closing slash is part of the test: "2-RUSHS/a.mov" matches, "2-RUSHS-2/a.mov" does not.
bool caughtUp(const QString& path) {
  return path.startsWith(QLatin1String("2-RUSHS/")) || path.startsWith(QLatin1String("7-PHOTOS/BRUTES/"));
}

// Only results of safe targets, verified on the disk, with the digest their source was read with.
QList<const CopyResult*> verifiedOn(const QList<CopyResult>& results, const QString& disk) {
  // The pointers lead into `results`, which must outlive this list and stay unchanged meanwhile. A
  // disk missing from a result's map counts as not verified.
  QList<const CopyResult*> out;
  for (const CopyResult& r : results)
    if (r.verified.value(disk, false) && PathCheck::isSafe(r.file.relativeTarget)) out.append(&r);
  return out;
}

}  // namespace

namespace {

// Leaves the signature out, because signedBytes uses this object as it is: a signature cannot
// cover itself. A field added here changes the signed bytes, so receipts signed before it would no
// longer verify.
QJsonObject objectOf(const BackupReceipt& r) {
  QJsonObject list;
  for (auto it = r.files.cbegin(); it != r.files.cend(); ++it)
    list.insert(it.key(), QJsonObject{{QStringLiteral("size"), double(it->size)},
                                      {QStringLiteral("xxh64"), xxh64Hex(it->xxh64)}});
  return QJsonObject{{QStringLiteral("project"), r.project},
                     {QStringLiteral("disk"), r.disk},
                     {QStringLiteral("diskName"), r.diskName},
                     {QStringLiteral("updated"), ExchangeDate::write(r.updated)},
                     {QStringLiteral("files"), list}};
}

}  // namespace

QByteArray BackupReceipt::toJson() const {
  QJsonObject root = objectOf(*this);
  // Sorted keys put this member between "project" and "updated", so cutting it out with its
  // leading comma gives back signedBytes exactly. fromSignedJson relies on that.
  if (!signature.isEmpty()) root.insert(QStringLiteral("signature"), QString::fromLatin1(signature.toBase64()));
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QByteArray BackupReceipt::signedBytes() const { return QJsonDocument(objectOf(*this)).toJson(QJsonDocument::Compact); }

// Verifies bytes rebuilt from the fields, not those of the file: changing any field after signing
// makes this false.
bool BackupReceipt::authentic(const QByteArray& publicKey) const {
  return !signature.isEmpty() && ReceiptSeal::verify(publicKey, signedBytes(), signature);
}

// One bad entry refuses the whole receipt. The signature is checked for its form only; whose it is
// remains for authentic to say.
std::optional<BackupReceipt> BackupReceipt::fromJson(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject root = doc.object();
  const auto project = JsonField::text(root.value(QStringLiteral("project")));
  const auto disk = JsonField::text(root.value(QStringLiteral("disk")));
  const auto diskName = JsonField::text(root.value(QStringLiteral("diskName")));
  const auto updated = ExchangeDate::read(root.value(QStringLiteral("updated")));
  const QJsonValue list = root.value(QStringLiteral("files"));
  if (!project || !isProjectName(*project) || !disk || disk->isEmpty() || !diskName || !updated || !list.isObject())
    return std::nullopt;
  BackupReceipt receipt{*project, *disk, *diskName, *updated, {}, {}};
  // A receipt without this key is accepted as unsigned; one whose key is present but malformed is
  // not.
  if (const QJsonValue seal = root.value(QStringLiteral("signature")); !seal.isUndefined()) {
    const auto text = JsonField::text(seal);
    if (!text) return std::nullopt;
    // By default Qt skips characters that are not base64, which would turn a damaged signature
    // into other bytes; this option makes decoding fail instead.
    const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != ReceiptSeal::signatureBytes) return std::nullopt;
    receipt.signature = decoded.decoded;
  }
  const QJsonObject entries = list.toObject();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (!PathCheck::isSafe(it.key()) || !it.value().isObject()) return std::nullopt;
    const QJsonObject f = it.value().toObject();
    const auto size = JsonField::byteCount(f.value(QStringLiteral("size")));
    const auto digest = JsonField::digest(f.value(QStringLiteral("xxh64")));
    if (!size || !digest) return std::nullopt;
    receipt.files.insert(it.key(), File{*size, *digest});
  }
  return receipt;
}

std::optional<BackupReceipt> BackupReceipt::fromSignedJson(QByteArray json, const QByteArray& publicKey,
                                                           qint64* parsed) {
  // toJson sorts its keys: the signature is the member before "updated", near the end. Inside a JSON string every
  // quote is escaped, so these bytes can only be that member.
  static const QByteArray mark = QByteArrayLiteral(",\"signature\":\"");
  // Searching from the end reaches the mark without crossing the file list, which sorts before it.
  const qsizetype at = json.lastIndexOf(mark);
  if (publicKey.isEmpty() || at < 0) return std::nullopt;
  const qsizetype from = at + mark.size();
  // Base64 has no quote among its characters, so the next quote closes the value.
  const qsizetype end = json.indexOf('"', from);
  if (end < 0) return std::nullopt;
  const auto seal = QByteArray::fromBase64Encoding(json.mid(from, end - from), QByteArray::AbortOnBase64DecodingErrors);
  if (!seal || seal.decoded.size() != ReceiptSeal::signatureBytes) return std::nullopt;
  // Takes out everything from the comma to the closing quote:
  // "project":"P","signature":"AB","updated" becomes "project":"P","updated". `json` is the
  // function's own copy, so the caller's bytes keep their signature.
  json.remove(at, end + 1 - at);  // what the signature covers, as its signer wrote it
  if (!ReceiptSeal::verify(publicKey, json, seal.decoded)) return std::nullopt;
  // Added to, not set, so one counter can serve several calls; the bytes of the signature member
  // are already gone from the size.
  if (parsed) *parsed += json.size();
  std::optional<BackupReceipt> receipt = fromJson(json);
  // The parsed bytes no longer held the signature. Without putting it back, authentic would be
  // false and refusal would answer notAuthentic.
  if (receipt) receipt->signature = seal.decoded;
  return receipt;
}

std::optional<QString> BackupReceipt::path(const QString& in, const QString& project) {
  if (!isProjectName(project)) return std::nullopt;
  return in + QStringLiteral("/recus/") + project + QStringLiteral(".json");
}

std::optional<BackupReceipt> BackupReceipt::load(const QString& from) {
  const auto bytes = JsonFile::read(from, JsonFile::listMaxBytes);
  if (!bytes) return std::nullopt;
  return fromJson(*bytes);
}

std::optional<BackupReceipt> BackupReceipt::loadOwn(const QString& from, const QByteArray& seal) {
  std::optional<BackupReceipt> receipt = load(from);
  if (!receipt || seal.isEmpty()) return receipt;
  // Another computer's file in our place adds nothing to what we sign.
  const std::optional<QByteArray> ours = ReceiptSeal::publicKey(seal);
  // A seal that yields no public key gives nothing either, as no receipt can then be shown to be
  // ours.
  if (!ours || !receipt->authentic(*ours)) return std::nullopt;
  return receipt;
}

void BackupReceipt::write(BackupReceipt& receipt, const QString& file, const QString& in, const QDateTime& now,
                          const QByteArray& seal) {
  // The date is among the signed bytes, so it must be set before signing, and no field may change
  // between signing and toJson.
  receipt.updated = now;
  // Without a seal, the signature of the receipt as loaded would otherwise stay on content it does
  // not cover.
  receipt.signature.clear();
  if (!seal.isEmpty()) {
    const std::optional<QByteArray> signature = ReceiptSeal::sign(seal, receipt.signedBytes());
    // Signing comes before the file is touched, so a failure here leaves the receipt on disk as it
    // was.
    if (!signature) throw FileError(EINVAL, file, QStringLiteral("Le reçu n'a pas pu être signé."));
    receipt.signature = *signature;
  }
  FileIO::makeFolders(in + QStringLiteral("/recus"));
  JsonFile::writeAtomically(file, receipt.toJson());
}

int BackupReceipt::record(const QList<CopyResult>& results, const QString& disk, const QString& diskName,
                          const QString& project, const QString& in, const QDateTime& now, const QByteArray& seal) {
  const QList<const CopyResult*> kept = verifiedOn(results, disk);
  if (kept.isEmpty()) return 0;
  const auto file = path(in, project);
  if (!file) throw UnsafePathError(project);
  BackupReceipt receipt{project, disk, diskName, now, {}, {}};
  // A receipt that fits is continued whole, its disk name included; the `diskName` given here
  // serves only for a fresh one.
  if (const auto old = loadOwn(*file, seal); old && old->disk == disk && old->project == project) receipt = *old;
  for (const CopyResult* r : kept)
    receipt.files.insert(r->file.relativeTarget, File{r->file.source.size, r->sourceHash});
  write(receipt, *file, in, now, seal);
  // Counts results, not new entries: a path already listed has its size and digest replaced and
  // still counts.
  return int(kept.size());
}

int BackupReceipt::forget(const QStringList& relativePaths, const QString& disk, const QString& project,
                          const QString& in, const QDateTime& now, const QByteArray& seal) {
  const auto file = path(in, project);
  if (!file) throw UnsafePathError(project);
  std::optional<BackupReceipt> receipt = loadOwn(*file, seal);
  if (!receipt || receipt->disk != disk || receipt->project != project) return 0;
  int dropped = 0;
  // remove gives 1 for a listed path and 0 otherwise, so a path given twice counts once.
  for (const QString& p : relativePaths) dropped += int(receipt->files.remove(p));
  // With nothing dropped, the file keeps its date and signature. A receipt whose last entry goes
  // is still written, with an empty list.
  if (dropped > 0) write(*receipt, *file, in, now, seal);
  return dropped;
}

QList<MirrorSync::Entry> BackupReceipt::unverified(const QMap<QString, File>& known, const MirrorSync::Listing& source,
                                                   const MirrorSync::Listing& backup) {
  QList<MirrorSync::Entry> out;
  for (const MirrorSync::Entry& e : source) {
    if (!caughtUp(e.relativePath)) continue;
    const auto k = known.constFind(e.relativePath);
    // An entry of another size speaks of an earlier content, so the file is looked at again:
    // listed with 100 bytes but now 120 on both sides, it is returned.
    if (k != known.cend() && k->size == e.size) continue;
    const auto b = backup.constFind(e.relativePath);
    // Only files already standing on the backup with the source's size are wanted; a missing or
    // different one is left out.
    if (b == backup.cend() || b->size != e.size) continue;
    out.append(e);
  }
  std::sort(out.begin(), out.end(),
            [](const MirrorSync::Entry& a, const MirrorSync::Entry& b) { return a.relativePath < b.relativePath; });
  return out;
}

QList<CopyResult> BackupReceipt::catchUp(const QStringList& dirs, const QList<Destination>& dests, qsizetype backup,
                                         const QString& project, const QString& diskName,
                                         const QList<CopyResult>& syncResults, const QString& receiptPath,
                                         int chunkSize, const Progress& progress, const std::stop_token& stop,
                                         const QByteArray& seal) {
  const QString disk = dests[backup].volumeUUID;
  QMap<QString, File> known;
  // Entries of another disk prove nothing about this one, so `known` then starts empty.
  if (const auto receipt = loadOwn(receiptPath, seal); receipt && receipt->disk == disk) known = receipt->files;
  const auto remember = [&](const QList<CopyResult>& results) {
    for (const CopyResult* r : verifiedOn(results, disk))
      known.insert(r->file.relativeTarget, File{r->file.source.size, r->sourceHash});
  };
  // What the sync has just verified needs no second copy, even if the receipt does not list it
  // yet.
  remember(syncResults);

  const MirrorSync::Listing onBackup = MirrorSync::listOrEmpty(dirs[backup]);
  QList<std::pair<qsizetype, QList<MirrorSync::Entry>>> pending;
  qint64 total = 0;
  for (qsizetype i = 0; i < dirs.size(); ++i) {
    if (i == backup) continue;
    QList<MirrorSync::Entry> files = unverified(known, MirrorSync::listOrEmpty(dirs[i]), onBackup);
    // A file held by two of the other copies is counted once for each, since `known` does not
    // change during this loop.
    total += files.size();
    if (!files.isEmpty()) pending.append({i, std::move(files)});
  }

  // The receipt lies at "<exchange>/recus/<project>.json": two steps up give the folder that
  // record expects.
  const QString exchange = QFileInfo(QFileInfo(receiptPath).path()).path();
  QList<CopyResult> all;
  qint64 done = 0;
  for (const auto& [i, files] : pending) {
    // `chunkSize` must be at least 1, or `from` would never advance. The last batch may be
    // shorter: 25 files by 10 go as 10, 10 and 5.
    for (qsizetype from = 0; from < files.size(); from += chunkSize) {
      const QList<MirrorSync::Entry> slice = files.mid(from, chunkSize);
      QList<MirrorSync::Entry> left;
      // `known` has grown since the lists were made: a file verified from one copy is not copied
      // again from the next.
      for (const MirrorSync::Entry& e : slice) {
        const auto k = known.constFind(e.relativePath);
        if (k == known.cend() || k->size != e.size) left.append(e);
      }
      if (progress) progress(done, total);
      const QList<CopyResult> results = MirrorSync::copy(left, dirs[i], dests[backup], project, {}, stop);
      all.append(results);
      remember(results);
      try {
        record(results, disk, diskName, project, exchange, QDateTime::currentDateTimeUtc(), seal);
      } catch (const VantelError&) {
        // The next batch writes the receipt again with these files.
      }
      // Counts the whole slice, skipped files included, so that `done` reaches `total`. With the
      // same 3 files on two copies, the total is 6 and the second pass goes from 3 to 6 even if it
      // copies nothing.
      done += slice.size();
    }
  }
  return all;
}

// The first test that fails gives the answer, so stale is only said of a receipt whose signature
// holds. An event started at 10:00:00.700 is compared as 10:00:00.000, and a receipt dated
// 10:00:00 is taken.
BackupReceipt::Refusal BackupReceipt::refusal(const BackupReceipt& receipt, const EventRecord& event,
                                              const QString& backupDisk, const QByteArray& centralKey) {
  if (receipt.project != event.project) return Refusal::otherProject;
  // Without a known backup disk every receipt is refused, whatever disk it names.
  if (backupDisk.isEmpty() || receipt.disk != backupDisk) return Refusal::otherDisk;
  if (!receipt.authentic(centralKey)) return Refusal::notAuthentic;
  // Exchange dates keep whole seconds: a receipt of the event's first second is the event's.
  if (receipt.updated < event.startedAt.addMSecs(-event.startedAt.time().msec())) return Refusal::stale;
  return Refusal::none;
}

int BackupReceipt::apply(AppDatabase& db, const BackupReceipt& receipt, const EventRecord& event,
                         const QString& backupDisk, const QByteArray& centralKey, int* completed, QSet<qint64>* whole) {
  // Both outputs are reset before the first return, so a refused receipt leaves no values of an
  // earlier call in them.
  if (completed) *completed = 0;
  if (whole) whole->clear();
  if (refusal(receipt, event, backupDisk, centralKey) != Refusal::none) return 0;
  QList<qint64> rows;
  QSet<QString> targets;
  QSet<qint64> covered;  // imports with a file the receipt lists, marked now or before
  db.queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare(
        "SELECT f.rowid, f.relativeTarget, f.fileFingerprint, f.verifiedOn, f.xxh64, f.ingestID FROM ingestFile f "
        "JOIN ingest i ON i.id = f.ingestID WHERE i.project = ? AND f.relativeTarget IS NOT NULL");
    q.bind(receipt.project);
    while (q.step()) {
      const QString target = q.text(1);
      const auto listed = receipt.files.constFind(target);
      if (listed == receipt.files.cend()) continue;
      // A file marked earlier needs no update, but its import stays covered: applying the same
      // receipt again returns 0 and still fills `whole`.
      if (VerifiedDisks::parse(q.text(3)).contains(receipt.disk)) {
        covered.insert(q.int64(5));
        continue;
      }
      const auto fingerprint = FileFingerprint::fromJson(q.text(2).toUtf8());
      const auto ours = JsonField::digest(QJsonValue(q.optionalText(4).value_or(QString())));
      // What we copied there, as we recorded it: the same size and the same content.
      if (!fingerprint || fingerprint->size != listed->size || !ours || *ours != listed->xxh64) continue;
      rows.append(q.int64(0));
      // Two imports can hold the same target: both rows are marked, and the target counts once in
      // the result.
      targets.insert(target);
      covered.insert(q.int64(5));
    }
  });
  if (covered.isEmpty()) return 0;
  db.queue().write([&](DatabaseConnection& c) {
    // verifiedOn is a comma-separated list. Commas are put around both the list and the disk so
    // that only a whole entry matches: ",A,B," holds ",B,", while ",AB," does not. The test is
    // repeated here because the rows were read in a separate call, and a second mark would double
    // the entry.
    for (qint64 row : rows)
      c.prepare(
           "UPDATE ingestFile SET verifiedOn = CASE WHEN verifiedOn = '' THEN ?1 ELSE verifiedOn || ',' || ?1 END "
           "WHERE rowid = ?2 AND instr(',' || verifiedOn || ',', ',' || ?1 || ',') = 0")
          .bind(receipt.disk, row)
          .run();
    // An import whose every file is now verified on the backup has its second copy: it waits for nothing more.
    for (qint64 ingest : covered) {
      // Runs after the marks in the same write, so it sees them. A single file of the import
      // without the disk's mark, listed in the receipt or not, keeps the status as it is.
      Query complete = c.prepare(
          "UPDATE ingest SET status = 'complete' WHERE id = ?1 AND status IN ('backupPending', 'single') AND "
          "NOT EXISTS (SELECT 1 FROM ingestFile f WHERE f.ingestID = ?1 AND "
          "instr(',' || f.verifiedOn || ',', ',' || ?2 || ',') = 0)");
      complete.bind(ingest, receipt.disk).run();
      // An import that was already complete changes no row, so it is not counted again.
      if (completed) *completed += complete.changes();
      if (whole) {
        // Asks for the state itself rather than for a change, which also finds imports completed
        // by an earlier receipt.
        Query proven = c.prepare(
            "SELECT 1 FROM ingest WHERE id = ?1 AND status = 'complete' AND NOT EXISTS (SELECT 1 FROM ingestFile f "
            "WHERE f.ingestID = ?1 AND instr(',' || f.verifiedOn || ',', ',' || ?2 || ',') = 0)");
        proven.bind(ingest, receipt.disk);
        if (proven.step()) whole->insert(ingest);
      }
    }
  });
  return int(targets.size());
}
