/*
 * Compares two folder trees and brings one towards the other. walkFiles lists each side, diff
 * matches the two listings by canonical path and sorts the differences into new, modified, moved
 * and deleted files. copyPlan then sends files through VerifiedCopier, while applyMoves and
 * copyFolders change a disk directly. Nothing is remembered between calls, and paths handed in by
 * callers are checked with PathCheck before a file is copied or moved to them.
 */
#include "core/events/mirror_sync.h"

#include "core/events/listing_error.h"
#include "core/events/path_check.h"
#include "core/events/unsafe_path_error.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/project_name.h"
#include "platform/fs_name.h"
#include "platform/file_io.h"
#include "platform/mount_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QTimeZone>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <cerrno>
#include <fts.h>
#include <sys/stat.h>

namespace MirrorSync {

namespace {

constexpr qint64 mebibyte = 1'048'576;

// Cut to whole milliseconds: 1,999,999 ns counts as 1 ms.
QDateTime dateOf(const struct stat& st) {
  return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000,
                                        QTimeZone::utc());
}

// Surrogates sort after every other UTF-16 unit, so that unit order becomes the order of scalar values.
char32_t scalarOrder(char16_t c) {
  if (c < 0xD800) return c;
  // U+FF21 becomes 0xF721 and the surrogate 0xD83D becomes 0xF83D, so U+1F600 (0xD83D 0xDE00)
  // sorts after U+FF21, as its scalar value does.
  return c >= 0xE000 ? char32_t(c) - 0x800 : char32_t(c) + 0x2000;
}

bool scalarLess(const QString& a, const QString& b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x != y) return scalarOrder(x) < scalarOrder(y);
  }
  return a.size() < b.size();
}

// One walk of a tree with fts: links are not followed (the root excepted, as given), nothing crosses into another
// working directory. `visit` sees every entry below the root and may skip a folder with fts_set.
class Walk {
 public:
  // native_ is encoded from base_, so base_ must stay declared first. When the open fails fts_ is
  // null: callers test openError() before the first next().
  explicit Walk(const QString& root) : base_(QDir::cleanPath(root)), native_(FsName::encode(base_)) {
    char* roots[] = {native_.data(), nullptr};
    fts_ = ::fts_open(roots, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, nullptr);
    if (!fts_) error_ = errno;
  }
  ~Walk() {
    if (fts_) ::fts_close(fts_);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  const QString& base() const { return base_; }
  int openError() const { return error_; }

  FTSENT* next() {
    // fts_read returns null at the end and on failure alike; only errno tells them apart, so it is
    // cleared first. An endError() of 0 then means the walk was complete.
    errno = 0;
    FTSENT* e = ::fts_read(fts_);
    if (!e) error_ = errno;
    return e;
  }
  int endError() const { return error_; }
  // Call it on the folder next() has just returned, before asking for another entry.
  void skip(FTSENT* e) { ::fts_set(fts_, e, FTS_SKIP); }

  QString path(const FTSENT* e) const { return FsName::decode(QByteArray(e->fts_path, int(e->fts_pathlen))); }
  QString relative(const FTSENT* e) const {
    // The root "/" already ends with the separator, so one character is dropped; for "/mnt/A"
    // seven are, six for the root and one for the slash.
    const qsizetype prefix = base_ == QLatin1String("/") ? 1 : base_.size() + 1;
    return path(e).mid(prefix);
  }

 private:
  QString base_;
  QByteArray native_;
  FTS* fts_ = nullptr;
  int error_ = 0;
};

// This application's own hidden names beside a project's files while they are written: a successor being copied
// (".vantel-….remplacement") and a file being replaced (".<name>.tmp-…").
bool ownHidden(const QString& name) {
  return name.startsWith(QLatin1String(".vantel-")) ||
         (name.startsWith(QLatin1Char('.')) && name.contains(QLatin1String(".tmp-")));
}

// Whether a folder's files are all ignored: one of its components is the systems' clutter, one of this
// application's own hidden names or the set-aside store. Any other hidden name is a project's file like any other.
bool ignoredFolder(const QString& relativePath) {
  for (const QString& c : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (MediaKinds::isIgnored(c) || ownHidden(c) || c == QLatin1String("_SUPPRIMES")) return true;
  return false;
}

// Throws rather than return a partial listing, because diff would take a file absent from the
// source listing for a deleted one. missingIsEmpty excuses a missing root and no other failure.
Listing walkFiles(const QString& root, bool missingIsEmpty) {
  Walk walk(root);
  if (walk.openError()) throw ListingError(walk.base(), walk.openError());
  Listing out;
  while (FTSENT* e = walk.next()) {
    const bool top = e->fts_level == FTS_ROOTLEVEL;
    switch (e->fts_info) {
      case FTS_D:
        // Skipping the folder here keeps it from being opened, so an ignored folder without read
        // permission cannot fail the whole listing.
        if (!top && ignoredFolder(walk.relative(e))) walk.skip(e);
        break;
      case FTS_DP:
      case FTS_DC: break;
      case FTS_DNR:
      case FTS_ERR: throw ListingError(walk.path(e), e->fts_errno);
      case FTS_NS:
        if (top) {
          if (missingIsEmpty && e->fts_errno == ENOENT) return {};
          throw ListingError(walk.base(), e->fts_errno);
        }
        // Removed between reading its folder and asking for its attributes: it is not there any more.
        if (e->fts_errno == ENOENT) break;
        throw ListingError(walk.path(e), e->fts_errno);
      // FTS_COMFOLLOW lets the root be a link. This one points nowhere, which counts as a missing
      // root.
      case FTS_SLNONE:
        if (top) {
          if (missingIsEmpty) return {};
          throw ListingError(walk.base(), ENOENT);
        }
        break;
      case FTS_F:
        if (top) throw ListingError(walk.base(), ENOTDIR);
        {
          const QString rel = walk.relative(e);
          // The folders above have already passed; this test catches the file's own name, such as
          // "clip.mov.part".
          if (!ignored(rel)) out.insert(rel, Entry{rel, qint64(e->fts_statp->st_size), dateOf(*e->fts_statp)});
        }
        break;
      default:  // links, devices, sockets, FIFOs: not files of a project
        if (top) throw ListingError(walk.base(), ENOTDIR);
        break;
    }
  }
  // A walk cut short must not pass for a complete listing.
  if (walk.endError()) throw ListingError(walk.base(), walk.endError());
  return out;
}

// Sorted by the canonical form of a key taken from each item.
template <class T, class Key>
void sortCanonically(QList<T>& items, Key key) {
  // Each canonical key is computed once, not at every comparison. Items are moved out and back,
  // and those with equal keys keep their order.
  QList<std::pair<QString, T>> keyed;
  keyed.reserve(items.size());
  for (T& item : items) keyed.append({canonical(key(item)), std::move(item)});
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return scalarLess(a.first, b.first); });
  items.clear();
  for (auto& [k, item] : keyed) items.append(std::move(item));
}

// Name and size only, neither date nor content: "A/c.mov" and "B/c.mov" of 500 bytes both give
// "c.mov|500".
QString moveKey(const Entry& e) {
  return canonical(e.relativePath.section(QLatin1Char('/'), -1)) + QLatin1Char('|') + QString::number(e.size);
}

// Whether a destination's disk is still the one that held its root when the copy was set up.
VerifiedCopier::Presence presenceOf(const Destination& to) {
  const auto mount = MountTable::holding(to.rootPath);
  // Without a known mount the result is an empty function, which copyPlan tests before using it.
  if (!mount) return {};
  // Asked for every file copied: the table is read again only when it changed.
  return [mount = *mount, root = to.rootPath, table = std::make_shared<MountTable::Watch>()](const Destination& d) {
    // A destination with another root is not this check's concern and counts as present.
    return d.rootPath != root || table->holds(mount, d.rootPath);
  };
}

}  // namespace

// ---- records ----

QJsonObject Diff::Move::toJson() const {
  return QJsonObject{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}};
}

std::optional<Diff::Move> Diff::Move::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  // Exactly these two keys, both strings: an object with an extra field is refused too.
  if (o.size() != 2 || !o.value(QStringLiteral("from")).isString() || !o.value(QStringLiteral("to")).isString())
    return std::nullopt;
  Move m{o.value(QStringLiteral("from")).toString(), o.value(QStringLiteral("to")).toString()};
  // applyMoves joins both ends to a root, so neither may lead out of it.
  if (!PathCheck::isSafe(m.from) || !PathCheck::isSafe(m.to)) return std::nullopt;
  return m;
}

QJsonArray toJson(const QList<Diff::Move>& moves) {
  QJsonArray out;
  for (const Diff::Move& m : moves) out.append(m.toJson());
  return out;
}

QList<Diff::Move> movesFromJson(const QJsonArray& array) {
  QList<Diff::Move> out;
  // An element that is not a valid move is dropped silently and the others are kept, so the result
  // can be shorter than the array.
  for (const QJsonValue v : array)
    if (const auto m = Diff::Move::fromJson(v)) out.append(*m);
  return out;
}

Diff Diff::only(const PathFilter& accept) const {
  // An empty filter accepts everything.
  if (!accept) return *this;
  Diff out;
  for (const Entry& e : newFiles)
    if (accept(e.relativePath)) out.newFiles.append(e);
  for (const QString& p : modified)
    if (accept(p)) out.modified.append(p);
  for (const QString& p : deletedOnSource)
    if (accept(p)) out.deletedOnSource.append(p);
  // A move is judged by its new path alone; its old one may lie outside the filter.
  for (const Move& m : moved)
    if (accept(m.to)) out.moved.append(m);
  return out;
}

qint64 Diff::newBytes() const {
  // Modified files are not counted, and moved ones are no longer in newFiles after diff.
  qint64 total = 0;
  for (const Entry& e : newFiles) total += e.size;
  return total;
}

// ---- paths ----

QDateTime distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()); }

bool ignored(const QString& relativePath) {
  return ignoredFolder(relativePath) || relativePath.endsWith(QLatin1String(".part"));
}

QString canonical(const QString& path) {
  // Pure ASCII is already in form C and skips the normalisation. An "é" stored as one character or
  // as "e" plus a combining accent gives the same key, so disks that store names differently still
  // match.
  for (QChar c : path)
    if (c.unicode() >= 0x80) return path.normalized(QString::NormalizationForm_C);
  return path;
}

bool canonicalLess(const QString& a, const QString& b) { return scalarLess(canonical(a), canonical(b)); }

// ---- listings ----

Listing list(const QString& root) { return walkFiles(root, false); }

Listing listOrEmpty(const QString& root) { return walkFiles(root, true); }

std::optional<Entry> entry(const QString& relativePath, const QString& root) {
  if (!PathCheck::isWellFormed(relativePath)) return std::nullopt;
  struct stat st;
  const QByteArray path = FsName::encode(QDir::cleanPath(root + QLatin1Char('/') + relativePath));
  // lstat does not follow a link, so a link gives nothing. Any failure gives nothing as well: an
  // empty result alone does not prove the file was deleted, which is why MirrorDecision::accept
  // first checks that the folder can be listed.
  if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Entry{relativePath, qint64(st.st_size), dateOf(st)};
}

Diff diff(const QString& source, const QString& dest) {
  // A source that cannot be listed throws here, instead of making every destination file look
  // deleted. A missing destination is an empty tree, and every source file is then new.
  const Listing src = list(source);
  const Listing dst = listOrEmpty(dest);

  // The pointers aim into dst, which must outlive this map unchanged. If two destination names
  // share a canonical form, the last one inserted stands for both.
  QHash<QString, const Entry*> dstByKey;
  dstByKey.reserve(dst.size());
  for (const Entry& e : dst) dstByKey.insert(canonical(e.relativePath), &e);
  QSet<QString> srcKeys;
  srcKeys.reserve(src.size());

  Diff out;
  for (const Entry& s : src) {
    const QString key = canonical(s.relativePath);
    srcKeys.insert(key);
    const auto it = dstByKey.constFind(key);
    if (it == dstByKey.cend()) {
      out.newFiles.append(s);
      continue;
    }
    const Entry& d = **it;
    // The 2 s of slack absorb file systems with coarse dates, such as FAT. With equal sizes, a
    // source newer by 2000 ms is unchanged and by 2001 ms modified; an older source is unchanged.
    if (s.size != d.size || s.modified > d.modified.addMSecs(2000)) out.modified.append(s.relativePath);
  }

  QList<const Entry*> vanished;
  for (auto it = dstByKey.cbegin(); it != dstByKey.cend(); ++it)
    if (!srcKeys.contains(it.key())) vanished.append(it.value());
  // The hash has no fixed order. Sorting here also orders deletedOnSource, which is filled from
  // this list below.
  sortCanonically(vanished, [](const Entry* e) { return e->relativePath; });

  // A move needs one file of that name and size on each side, no more.
  QHash<QString, QList<const Entry*>> gone, added;
  for (const Entry* e : vanished) gone[moveKey(*e)].append(e);
  // These pointers aim into out.newFiles, so that list must not change until the loop below has
  // read them.
  for (const Entry& e : out.newFiles) added[moveKey(e)].append(&e);
  QSet<QString> movedFrom, movedTo;
  for (auto it = gone.cbegin(); it != gone.cend(); ++it) {
    const auto a = added.constFind(it.key());
    // With two "c.mov|500" on one side the pairing would be a guess, so those files stay new and
    // deleted.
    if (it->size() != 1 || a == added.cend() || a->size() != 1) continue;
    out.moved.append(Diff::Move{it->first()->relativePath, a->first()->relativePath});
    movedFrom.insert(it->first()->relativePath);
    movedTo.insert(a->first()->relativePath);
  }
  for (const Entry* e : vanished)
    if (!movedFrom.contains(e->relativePath)) out.deletedOnSource.append(e->relativePath);
  // "A/c.mov" deleted and "B/c.mov" new are now one move, so "B/c.mov" is not copied again.
  out.newFiles.removeIf([&](const Entry& e) { return movedTo.contains(e.relativePath); });

  sortCanonically(out.moved, [](const Diff::Move& m) { return m.to; });
  sortCanonically(out.newFiles, [](const Entry& e) { return e.relativePath; });
  sortCanonically(out.modified, [](const QString& p) { return p; });
  return out;
}

QList<Entry> stable(const QList<Entry>& entries, const QString& root, std::chrono::milliseconds wait,
                    const std::stop_token& stop) {
  {
    std::mutex m;
    std::condition_variable_any sleeper;
    std::unique_lock lock(m);
    // The predicate is never true, so this sleeps for the full `wait` unless a stop request ends
    // it early. The sizes are compared in both cases.
    sleeper.wait_for(lock, stop, wait, [] { return false; });
  }
  QList<Entry> out;
  for (const Entry& e : entries) {
    struct stat st;
    const QByteArray path = FsName::encode(QDir::cleanPath(root + QLatin1Char('/') + e.relativePath));
    // A file that grew, shrank or vanished during the wait is left out; a change that keeps the
    // size goes unnoticed.
    if (::lstat(path.constData(), &st) == 0 && qint64(st.st_size) == e.size) out.append(e);
  }
  return out;
}

// ---- changes on a disk ----

int copyFolders(const QString& from, const QString& to, const PathFilter& only) {
  const QString target = QDir::cleanPath(to);
  // Without the target's parent nothing is made, so the path of an absent disk is not built anew.
  if (!FileIO::isDirectory(QFileInfo(target).path())) return 0;
  Walk walk(from);
  if (walk.openError()) return 0;
  int created = 0;
  while (FTSENT* e = walk.next()) {
    // Unreadable folders are passed over and no walk error is raised: unlike walkFiles, this is
    // best effort.
    if (e->fts_info != FTS_D || e->fts_level == FTS_ROOTLEVEL) continue;
    const QString rel = walk.relative(e);
    // A refused folder takes its whole subtree with it: a filter that accepts "A/B" but not "A" is
    // never asked about "A/B".
    if (ignored(rel) || rel.endsWith(QLatin1String(".cosessiondb")) || (only && !only(rel))) {
      walk.skip(e);
      continue;
    }
    const QString made = target + QLatin1Char('/') + rel;
    // The walk still goes down into a folder that exists, so a second run makes only what is
    // missing.
    if (FileIO::exists(made)) continue;
    try {
      FileIO::makeFolders(made);
      ++created;
    } catch (const FileError&) {
    }
  }
  return created;
}

int applyMoves(const QList<Diff::Move>& moves, const QString& root) {
  const QString base = QDir::cleanPath(root);
  int count = 0;
  // Moves run in list order, each on its own: one that is refused or fails is skipped and not
  // counted.
  for (const Diff::Move& m : moves) {
    if (!PathCheck::isSafe(m.from) || !PathCheck::isSafe(m.to)) continue;
    const QString oldPlace = base + QLatin1Char('/') + m.from;
    const QString newPlace = base + QLatin1Char('/') + m.to;
    // A move already made has no old place left, so applying the list again does no harm. An
    // occupied new place is left alone, and moveNoReplace covers one taken after this test.
    if (!FileIO::exists(oldPlace) || FileIO::exists(newPlace)) continue;
    try {
      FileIO::makeFolders(QFileInfo(newPlace).path());
      FileIO::moveNoReplace(oldPlace, newPlace);
      ++count;
    } catch (const FileError&) {
    }
  }
  return count;
}

// ---- verified copies ----

IngestPlan planOf(const QList<Entry>& entries, const QString& from) {
  // userInput must accept this literal, since its result is dereferenced at once.
  IngestPlan plan{*ProjectName::userInput(QStringLiteral("Synchro")), QStringLiteral("SYNC"), {}, {}, 0, {}};
  const QString base = QDir::cleanPath(from);
  for (const Entry& e : entries) {
    const CardFile file{base + QLatin1Char('/') + e.relativePath, e.relativePath, e.size, e.modified,
                        MediaKinds::kindForPath(e.relativePath)};
    // The target starts equal to the source path; MirrorDecision::replace changes it to a hidden
    // name before calling copyPlan.
    plan.copies.append(PlannedCopy{file, e.relativePath});
    plan.totalBytes += e.size;
  }
  return plan;
}

QList<CopyResult> copyPlan(const IngestPlan& plan, const Destination& to, const QString& projectFolder,
                           const VerifiedCopier::Progress& progress, const std::stop_token& stop, bool folderStands) {
  if (plan.copies.isEmpty()) return {};
  PathCheck::requireSafeFolder(projectFolder);
  // Every target is checked before the copier starts, so a bad one stops the plan with nothing
  // copied.
  for (const PlannedCopy& c : plan.copies)
    if (!PathCheck::isWellFormed(c.relativeTarget)) throw UnsafePathError(c.relativeTarget);
  VerifiedCopier copier({to}, projectFolder, 8 * mebibyte, true, false, 256 * mebibyte, false);
  VerifiedCopier::Presence present = presenceOf(to);
  if (folderStands)
    present = [mounted = std::move(present), root = to.rootPath,
               folder = QDir(to.rootPath).filePath(projectFolder)](const Destination& d) {
      // The disk must still be mounted, where that can be told, and the project folder must still
      // be there. The former check was moved into `mounted`, so the new one includes it.
      return (!mounted || mounted(d)) && (d.rootPath != root || QFileInfo(folder).isDir());
    };
  if (present) copier.setPresence(std::move(present));
  return copier.run(plan, progress, stop);
}

QList<CopyResult> copy(const QList<Entry>& entries, const QString& from, const Destination& to,
                       const QString& projectFolder, const VerifiedCopier::Progress& progress,
                       const std::stop_token& stop) {
  if (entries.isEmpty()) return {};
  // One unsafe path refuses the whole batch before the first copy.
  for (const Entry& e : entries) PathCheck::requireSafe(e.relativePath);
  return copyPlan(planOf(entries, from), to, projectFolder, progress, stop);
}

}  // namespace MirrorSync
