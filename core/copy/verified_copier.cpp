#include "core/copy/verified_copier.h"

#include "core/copy/aligned_buffer.h"
#include "core/copy/cancellation_error.h"
#include "core/copy/file_sample.h"
#include "core/copy/lane_workers.h"
#include "core/copy/locked_list.h"
#include "core/copy/path_parts.h"
#include "core/copy/progress_reporter.h"
#include "core/copy/wait_group.h"
#include "core/copy/xxh64.h"
#include "platform/app_paths.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"
#include "platform/volume_info.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 mebibyte = 1'048'576;
// Bytes of a file name: the limit of ext4, and no more than exFAT, NTFS or FAT allow in UTF-16 units.
constexpr qsizetype nameMax = 255;
// "~" and 16 hex digits before ".part": the end of a shortened partial copy's name.
constexpr qsizetype shortMark = 22;

const QString unmounted = QStringLiteral("disque démonté");

qint64 physicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? qint64(pages) * size : 0;
}

bool isShortenedPart(const QString& path) {
  if (!path.endsWith(QLatin1String(".part")) || path.size() < shortMark) return false;
  if (path[path.size() - shortMark] != QLatin1Char('~')) return false;
  for (qsizetype i = path.size() - shortMark + 1; i < path.size() - 5; ++i) {
    const char16_t c = path[i].unicode();
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

// Errors that belong to one file on one disk (its name, its size for that file system, what stands at its path):
// the file fails there and the run goes on, as long as the disk itself is still there.
bool concernsTheFileOnly(int code) {
  switch (code) {
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL:
    case EEXIST:
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case EFBIG:
    // What a network file system cannot do with this file (GVfs's FUSE reopening one for writing).
    case EOPNOTSUPP: return true;
    default: return false;
  }
}

bool isFull(int code) { return code == ENOSPC || code == EDQUOT; }

// Deletes the listed partial copies; errors are ignored.
void cleanParts(const QStringList& parts) {
  for (const QString& p : parts) {
    if (QFileInfo(p).suffix() != QLatin1String("part")) continue;
    if (FileIO::removeFile(p)) FileIO::forgetOwnPart(p);
  }
}

void deletePart(const QString& part) { cleanParts({part}); }

// A partial copy made empty. A file system that refuses to open an existing file for writing (GVfs's FUSE over
// SMB) still lets it be deleted and made anew.
FileHandle freshPart(const QString& part) {
  FileHandle h;
  try {
    h = FileHandle::create(part);
  } catch (const FileError&) {
    if (!FileIO::exists(part) || !FileIO::removeFile(part)) throw;
    FileIO::forgetOwnPart(part);
    h = FileHandle::createNew(part);
  }
  FileIO::markOwnPart(part);
  return h;
}

// A fresh partial copy in a folder made earlier, which is made again if it was removed since.
FileHandle createPart(const QString& part) {
  try {
    return freshPart(part);
  } catch (const FileError& e) {
    if (e.code() != ENOENT) throw;
    FileIO::makeFolders(QFileInfo(part).path());
    return freshPart(part);
  }
}

// What says that a source is still the file that was read: a clip still being written by the camera, or touched
// while it is copied, would leave copies that are neither the card's file nor what the reports list.
struct SourceState {
  qint64 size = -1;
  qint64 modifiedNs = 0;
  quint64 inode = 0, device = 0;
  friend bool operator==(const SourceState&, const SourceState&) = default;
};

std::optional<SourceState> stateOf(const QString& path) {
  struct stat st;
  if (::lstat(FileIO::nativePath(path).constData(), &st) != 0) return std::nullopt;
  return SourceState{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     quint64(st.st_ino), quint64(st.st_dev)};
}

// A source that changed while it was read: the file fails with this sentence and the run goes on.
struct SourceChanged {
  QString sentence;
};

SourceChanged sourceChanged(const CardFile& source, qint64 read) {
  QString sentence = source.relativePath + QStringLiteral(" a changé pendant la copie");
  if (read != source.size)
    sentence += QStringLiteral(" (") + QString::number(source.size) + QStringLiteral(" octets prévus, ") +
                QString::number(read) + QStringLiteral(" lus)");
  return {sentence + QStringLiteral(" : non copié. Recopie-le quand la caméra a fini d'écrire.")};
}

// For each copy, the copy of the clip (or photo) it is the sidecar of, as the targets pair them (the clip's folder,
// the longest of its stems that begins the sidecar's); -1 for none.
QList<qsizetype> clipsOf(const QList<PlannedCopy>& copies) {
  QHash<QString, qsizetype> byStem;  // folder + "/" + stem -> the first clip with it
  QList<qsizetype> stemLengths;
  for (qsizetype i = 0; i < copies.size(); ++i) {
    if (copies[i].source.kind == MediaKind::sidecar) continue;
    const PathParts p = PathParts::of(copies[i].relativeTarget);
    const QString key = p.folder + QLatin1Char('/') + p.stem;
    if (!byStem.contains(key)) byStem.insert(key, i);
    if (!stemLengths.contains(p.stem.size())) stemLengths.append(p.stem.size());
  }
  std::sort(stemLengths.begin(), stemLengths.end(), std::greater<>());
  QList<qsizetype> clips(copies.size(), -1);
  if (byStem.isEmpty()) return clips;
  for (qsizetype i = 0; i < copies.size(); ++i) {
    if (copies[i].source.kind != MediaKind::sidecar) continue;
    const PathParts side = PathParts::of(copies[i].relativeTarget);
    for (const qsizetype length : stemLengths) {
      if (length > side.stem.size()) continue;
      const auto it = byStem.constFind(side.folder + QLatin1Char('/') + side.stem.left(length));
      if (it != byStem.cend()) {
        clips[i] = *it;
        break;
      }
    }
  }
  return clips;
}

// The plan's order with each sidecar that comes before its clip (a ".LRF" before its ".MP4") moved just after it;
// none when no sidecar does.
std::optional<QList<qsizetype>> sidecarsAfterClips(const QList<qsizetype>& clips) {
  QHash<qsizetype, QList<qsizetype>> waiting;  // clip -> its sidecars before it
  for (qsizetype i = 0; i < clips.size(); ++i)
    if (clips[i] > i) waiting[clips[i]].append(i);
  if (waiting.isEmpty()) return std::nullopt;
  QList<qsizetype> order;
  order.reserve(clips.size());
  for (qsizetype i = 0; i < clips.size(); ++i) {
    if (clips[i] > i) continue;
    order.append(i);
    if (const auto it = waiting.constFind(i); it != waiting.cend()) order.append(*it);
  }
  return order;
}

QString describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const VantelError& e) {
    return e.description();
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("erreur inconnue");
  }
}

}  // namespace

std::mutex& VerifiedCopier::reserving() {
  static std::mutex lock;
  return lock;
}

VerifiedCopier::Held& VerifiedCopier::shared() {
  static Held held;
  return held;
}

VerifiedCopier::Tables VerifiedCopier::tables() {
  std::lock_guard lock(reserving());
  Tables t{{}, shared().promised, shared().fingerprints};
  for (auto it = shared().reserved.cbegin(); it != shared().reserved.cend(); ++it)
    t.reserved.insert(FsName::decode(it.key()), FsName::decode(it.value()));
  return t;
}

VerifiedCopier::VerifiedCopier(QList<Destination> destinations, QString projectFolder, qint64 chunkSize,
                               bool keepSourceDates, bool renameDifferent, qint64 resumeMinBytes, bool rereadSource)
    : destinations_(std::move(destinations)),
      projectFolder_(std::move(projectFolder)),
      chunkSize_(chunkSize),
      keepSourceDates_(keepSourceDates),
      renameDifferent_(renameDifferent),
      resumeMinBytes_(resumeMinBytes),
      rereadSource_(rereadSource) {}

std::optional<qint64> VerifiedCopier::defaultFreeSpace(const Destination& destination) {
  // A file system without a capacity (ramfs, some FUSE) does not know its free space either.
  const VolumeInfo::Space space = VolumeInfo::space(destination.rootPath);
  if (!space.capacity || *space.capacity <= 0) return std::nullopt;
  return space.free;
}

QString VerifiedCopier::path(const Destination& destination, const QString& relative) const {
  return QDir::cleanPath(destination.rootPath + QLatin1Char('/') + projectFolder_ + QLatin1Char('/') + relative);
}

QString VerifiedCopier::volumeName(const Destination& destination) {
  // The external disk that holds the root: its label, else the folder it is mounted on.
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (table.open(QIODevice::ReadOnly)) {
    const QString root = QDir::cleanPath(destination.rootPath);
    std::optional<VolumeInfo> holder;
    for (const VolumeInfo& m : VolumeInfo::parseMountTable(table.readAll())) {
      const bool holds = m.mountPoint == QLatin1String("/") || root == m.mountPoint ||
                         root.startsWith(m.mountPoint + QLatin1Char('/'));
      if (holds && (!holder || m.mountPoint.size() > holder->mountPoint.size())) holder = m;
    }
    if (holder && VolumeInfo::isExternal(*holder, AppPaths::mountRoots())) {
      VolumeInfo::identify(*holder);
      return holder->label.value_or(QFileInfo(holder->mountPoint).fileName());
    }
  }
  // A share GVfs mounted is named by its label and its server, never by GVfs's folder name.
  return VolumeInfo::diskName(destination.rootPath);
}

QString VerifiedCopier::partOf(const QString& finalPath) {
  const qsizetype slash = finalPath.lastIndexOf(QLatin1Char('/'));
  const QString name = finalPath.mid(slash + 1);
  if (FileIO::nativePath(name).size() + 5 <= nameMax) return finalPath + QStringLiteral(".part");
  XXH64Hasher hasher;
  hasher.update(FileIO::nativePath(name));
  const QString mark = QLatin1Char('~') + xxh64Hex(hasher.finalize()) + QStringLiteral(".part");
  QString kept = name;
  while (!kept.isEmpty() && FileIO::nativePath(kept).size() + shortMark > nameMax)
    kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() ? 2 : 1);
  return finalPath.left(slash + 1) + kept + mark;
}

QString VerifiedCopier::sourceKey(const PlannedCopy& copy) {
  const QString name = copy.source.relativePath.section(QLatin1Char('/'), -1);
  return name + QLatin1Char('|') + QString::number(copy.source.size) + QLatin1Char('|') +
         shared().fingerprints.value(copy.source.path);
}

// ---- targets (reserving held) ----

bool VerifiedCopier::clashes(const Destination& destination, const QString& candidate, const PlannedCopy& copy) const {
  const QString finalPath = path(destination, candidate);
  if (shared().reserved.contains(FsName::encode(finalPath))) return true;
  const auto size = FileIO::fileSize(finalPath);
  if (!size) return false;
  if (*size != copy.source.size) return true;
  return renameDifferent_ && !FileSample::same(copy.source.path, finalPath, *size);
}

PlannedCopy VerifiedCopier::pickTarget(const PlannedCopy& copy) const {
  const auto clashesAnywhere = [&](const QString& candidate) {
    for (const Destination& d : destinations_) {
      if (clashes(d, candidate, copy)) return true;
    }
    return false;
  };
  if (!clashesAnywhere(copy.relativeTarget)) return copy;
  const PathParts parts = PathParts::of(copy.relativeTarget);
  for (int n = 2;; ++n) {
    const QString candidate =
        PathParts::join(parts.folder, parts.stem + QLatin1Char('-') + QString::number(n), parts.extension);
    if (!clashesAnywhere(candidate)) return PlannedCopy{copy.source, candidate};
  }
}

std::optional<QString> VerifiedCopier::freeTarget(const PlannedCopy& copy) {
  const QByteArray key = FsName::encode(sourceKey(copy));
  for (const Destination& d : destinations_) {
    const auto it = shared().reserved.constFind(FsName::encode(path(d, copy.relativeTarget)));
    if (it != shared().reserved.cend() && *it == key) return std::nullopt;
  }
  PlannedCopy chosen = pickTarget(copy);
  for (const Destination& d : destinations_)
    shared().reserved.insert(FsName::encode(path(d, chosen.relativeTarget)), key);
  return std::move(chosen.relativeTarget);
}

QList<std::optional<QString>> VerifiedCopier::freeTargets(const QList<PlannedCopy>& copies) {
  struct Rename {
    QString folder, oldStem, newStem;
  };
  // Only the target of each copy: the plan holds the rest, and a card of tens of thousands of files would otherwise
  // hold a second copy of every source here for the whole run.
  QList<std::optional<QString>> out(copies.size());
  QList<Rename> renames;
  for (qsizetype i = 0; i < copies.size(); ++i) {
    if (copies[i].source.kind == MediaKind::sidecar) continue;
    out[i] = freeTarget(copies[i]);
    if (out[i] && *out[i] != copies[i].relativeTarget) {
      const PathParts planned = PathParts::of(copies[i].relativeTarget);
      renames.append({planned.folder, planned.stem, PathParts::of(*out[i]).stem});
    }
  }
  for (qsizetype i = 0; i < copies.size(); ++i) {
    if (copies[i].source.kind != MediaKind::sidecar) continue;
    const PathParts side = PathParts::of(copies[i].relativeTarget);
    const Rename* best = nullptr;
    for (const Rename& r : renames) {
      if (r.folder == side.folder && side.stem.startsWith(r.oldStem) &&
          (!best || r.oldStem.size() > best->oldStem.size()))
        best = &r;
    }
    PlannedCopy sidecar = copies[i];
    if (best)
      sidecar.relativeTarget =
          PathParts::join(side.folder, best->newStem + side.stem.mid(best->oldStem.size()), side.extension);
    out[i] = freeTarget(sidecar);
  }
  return out;
}

VerifiedCopier::Need VerifiedCopier::reserveSpace(const QList<PlannedCopy>& copies,
                                                  const QList<std::optional<QString>>& targets) {
  Need need;
  QHash<QString, qint64> free;
  QHash<QString, QString> names;
  QStringList order;
  for (const Destination& d : destinations_) {
    qint64 bytes = 0;
    for (qsizetype i = 0; i < targets.size(); ++i) {
      if (targets[i] && !FileIO::exists(path(d, *targets[i]))) bytes += copies[i].source.size;
    }
    // Two destinations on one volume need room for both copies.
    need.bytes[d.volumeUUID] += bytes;
    if (const auto f = hooks_.freeSpace(d)) free[d.volumeUUID] = *f;
    names[d.volumeUUID] = volumeName(d);
    if (!order.contains(d.volumeUUID)) order.append(d.volumeUUID);
  }
  std::lock_guard lock(reserving());
  for (const QString& uuid : order) {
    // A destination that already holds every file is never refused.
    if (!free.contains(uuid) || need.bytes.value(uuid) == 0) continue;
    const qint64 available = free.value(uuid) - shared().promised.value(uuid);
    const auto needed = qint64(std::ceil(double(need.bytes.value(uuid)) * 1.05));
    if (available < needed) {
      const QString name = names.value(uuid);
      need.refusal = CopyError::notEnoughSpace(name.isEmpty() ? uuid : name, uuid, needed, qMax<qint64>(available, 0));
      return need;
    }
  }
  for (auto it = need.bytes.cbegin(); it != need.bytes.cend(); ++it) shared().promised[it.key()] += it.value();
  return need;
}

// ---- one run ----

namespace {

// What the re-read of one copy (or of the source) found.
struct Outcome {
  std::optional<quint64> digest;
  bool fromDisk = true;
  std::optional<FileError> error;
  QString why;
};

}  // namespace

// A file goes through three stages: its copy pass, the flush of its copies to their disks, their re-read. They
// overlap from file to file: while a file is copied, the ones before are flushed (small files in groups, over a few
// flushers per disk, so that a card of small files is not held by one flush after another) and, each in its turn
// once its flush is done, read back (a large file alone, small files several at once). Results, progress and
// failures still come in plan order: a file is settled (its copies moved into place or deleted, its result
// recorded) only after every file before it, and before anything of a later file is published.
//
// Memory and blocks in flight. The source is read into one of two blocks while the other is hashed and written;
// while a clip's flush holds the writes to a disk, into up to blocksAhead, so that the card goes on being read.
// Each destination has a writer that writes its blocks in order, one at a time, its flushers, and a few readers that
// each read back one file at a time, one block at a time: a run holds at most blocksAhead + readersPerDisk ×
// (destinations + 1) blocks of chunkSize bytes (the last for the source's own re-read when it is asked), and two more
// while the kept beginning of a resumed copy is compared. A small file's re-read touches only its own bytes of its
// block. The page cache holds, besides, the copies of the files that wait for their flush: at most two groups' worth of
// bytes left to write; while a file larger than a block is flushed on a disk, up to blocksHeld blocks of the file being
// written to it, and up to blocksHeld blocks of the files waiting behind that flush; and the card's pages asked ahead
// of the copy, up to askedBehindAFlush bytes while a clip's flush is in flight.
struct VerifiedCopier::Run {
  // Names taken for one file from another run that held them; given back when that file is settled.
  class Borrowed {
   public:
    Borrowed() = default;
    explicit Borrowed(QList<std::pair<QString, bool>> names) : names_(std::move(names)) {}  // name, ours already
    Borrowed(Borrowed&& other) noexcept : names_(std::exchange(other.names_, {})) {}
    Borrowed& operator=(Borrowed&&) = delete;
    ~Borrowed() {
      if (names_.isEmpty()) return;
      std::lock_guard lock(reserving());
      for (const auto& [p, ours] : names_)
        if (!ours) shared().reserved.remove(FsName::encode(p));
    }

   private:
    QList<std::pair<QString, bool>> names_;
  };

  // One file, from its copy pass to its result.
  struct File {
    PlannedCopy copy;
    Borrowed names;
    QString name;  // the source's file name, as the notes give it
    bool resumable;
    QStringList finals, parts;
    std::vector<FileHandle> handles;
    std::vector<bool> writing;
    // By destination: its partial copy is created by its writer, just before its first write, instead of by the
    // run's own thread (a small file written from its start); a failure to create it is that write's failure.
    std::vector<bool> createOnWrite;
    // Bytes of its copies not yet written back when its copy pass ended (the most of any disk): what its flush has
    // left to write, and what it holds of the page cache until then.
    qint64 unflushed = 0;
    // The writes of its copy pass on each destination, and their failures in the order they happened. A file no
    // larger than a block does not wait for its writes before the next file is copied: its flush waits for them.
    std::unique_ptr<WaitGroup[]> written;
    LockedList<std::pair<int, FileError>> writeFailures;
    // A destination whose write failed takes no more of the file's blocks already handed to its writer.
    std::unique_ptr<std::atomic<bool>[]> broken;
    // Why the file failed on a destination alone; empty while it has not.
    std::vector<QString> lost;
    QStringList notes;
    quint64 digest = 0;
    // The flush of the partial copies written.
    WaitGroup flushing;
    std::atomic<int> flushesLeft{0};
    LockedList<std::pair<int, FileError>> flushFailures;
    // The re-read: the copy of every destination still in the running (and the source when asked), each with the
    // destination's place in it.
    QStringList list;
    std::vector<int> slot;
    WaitGroup reading;
    std::atomic<int> readsLeft{0};
    LockedList<std::pair<int, Outcome>> reread;
    bool settled = false;
    // While its flush waits for the rest of its group: the group, which must not keep it once it is gone.
    std::vector<File*>* waitingIn = nullptr;

    File(PlannedCopy c, Borrowed b, qsizetype n, qint64 resumeMinBytes)
        : copy(std::move(c)),
          names(std::move(b)),
          name(copy.source.relativePath.section(QLatin1Char('/'), -1)),
          resumable(copy.source.size >= resumeMinBytes),
          handles(size_t(n)),
          writing(size_t(n), false),
          createOnWrite(size_t(n), false),
          written(new WaitGroup[size_t(n)]),
          broken(new std::atomic<bool>[size_t(n)] {}),
          lost(size_t(n)),
          slot(size_t(n), -1) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Nothing the workers use goes while one may still run. A file left unsettled by an error of another file
    // keeps or loses its partial copies like after an error of its own copy pass.
    ~File() {
      if (waitingIn) std::erase(*waitingIn, this);
      for (size_t d = 0; d < handles.size(); ++d) written[d].wait();
      flushing.wait();
      reading.wait();
      if (settled) return;
      for (FileHandle& h : handles) closeQuietly(h);
      if (!resumable) cleanParts(parts);
    }

    static void closeQuietly(FileHandle& h) {
      try {
        h.close();
      } catch (const FileError&) {
      }
    }

    void lose(qsizetype d, const QString& disk, const QString& why) {
      closeQuietly(handles[size_t(d)]);
      if (writing[size_t(d)]) cleanParts({parts[d]});
      writing[size_t(d)] = false;
      lost[size_t(d)] = why;
      notes.append(name + QStringLiteral(" non copié sur ") + disk + QStringLiteral(" (") + why + QLatin1Char(')'));
    }
  };

  VerifiedCopier& copier;
  std::stop_token stop;
  ProgressReporter reporter;
  // Flushes of files larger than a block in flight, by destination; before the lanes, whose flushers count them.
  std::unique_ptr<std::atomic<int>[]> largeFlushes;
  // Set by a writer whose write failed: a small file's writes go on after its copy pass.
  std::atomic<bool> writeFailed{false};
  // By destination: whether one sync of its file system makes every file written there durable (then a group of
  // small files is flushed by one sync instead of one flush each), and the folder handle that sync goes through,
  // opened before the first write of the group's files, so that it reports any of their write-backs that failed.
  std::vector<bool> syncsWhole;
  std::vector<std::shared_ptr<FileHandle>> syncHandles;
  WaitGroup syncs;                  // before the lanes, which run the syncs
  std::atomic<bool> ending{false};  // the run is over: what the card was not asked for yet is not asked
  // Lanes: the writer of each destination, the source's hasher, the readers of each destination and of the source,
  // the flushers of each destination.
  WaitGroup prefetches;  // before the lanes, which run what is left of it as they go
  LaneWorkers lanes;
  const int hashLane, readLane, flushLane, prefetchLane;
  // The blocks the source is read into, each free again once its hash and writes are over. Beyond two, one more is
  // made only while a clip's flush is in flight and the writes wait on it: the card goes on being read into memory
  // rather than into a disk that takes nothing until the flush ends.
  struct Block {
    explicit Block(qint64 size) : buffer(size) {}
    AlignedBuffer buffer;
    WaitGroup tasks;
  };
  static constexpr size_t blocksAhead = 32;
  std::vector<std::unique_ptr<Block>> blocks;
  std::deque<Block*> inFlight;  // oldest first
  std::vector<Block*> spare;
  QList<CopyResult> results;
  // Folders that received a copy, synced once before the run returns (folder -> destination index).
  QHash<QString, qsizetype> renamedIn;
  QSet<QString> madeFolders;  // for the partial copies, by this run
  // The files whose copies are being flushed, oldest first, and those before them, whose copies are being read
  // back. Several files are flushed and read back at once so that neither the flush nor the re-read of a small
  // file holds the copy of the next; each still counts only after its own flush and re-read, in plan order.
  std::deque<std::unique_ptr<File>> flushing;
  std::deque<std::unique_ptr<File>> checking;
  static constexpr int flushersPerDisk = 8;
  // Each disk has, besides, a flusher for files larger than a block: the small files' flushes never queue behind a
  // clip's, which may be long.
  static constexpr int lanesPerDisk = flushersPerDisk + 1;
  static constexpr int readersPerDisk = 4;
  // Two groups of small files: one flushed while the next fills.
  static constexpr size_t filesFlushing = 64;
  static constexpr qint64 blocksFlushing = 8;
  // While a file larger than a block is flushed on a disk, the next files' writes to it stay in the page cache, up
  // to this many blocks per file, instead of waiting on a disk busy with the flush: the card goes on being read.
  // Beyond that they wait for the flush to end.
  static constexpr qint64 blocksHeld = 32;
  static constexpr size_t filesHeld = 256;
  static constexpr size_t filesChecking = 8;
  size_t flushed = 0;  // flushes started, to spread them over a disk's flushers
  // Small files are flushed in groups, their own flushes side by side on each disk: flushes that wait on the same
  // journal commit share it, so a card of small files pays a few commits per group instead of one per file. The
  // group stays small enough in bytes that its copies are not long unflushed. Nothing counts before its own flush.
  static constexpr size_t filesPerGroup = 32;
  static constexpr qint64 blocksPerGroup = 4;
  std::vector<File*> group;
  qint64 groupBytes = 0;
  size_t checked = 0;  // files whose re-read was started, to spread them over a disk's readers
  // Blocks of at most this many bytes are hashed by the run's own thread.
  static constexpr qint64 inlineHash = 2 * 1'048'576;
  // Small sources ahead of the one being copied are asked from the card, up to this many blocks; while a clip's
  // flush is in flight, up to askedBehindAFlush bytes. Those go to the page cache, not to the run's memory, and
  // outlast what blocksAhead holds: a flush may last longer than the card takes to fill the blocks (256 MiB is a
  // quarter of a second at 1,000 MB/s). A sixteenth of the computer's memory at most, and never less than the blocks.
  static constexpr qint64 blocksPrefetched = 4;
  static constexpr qint64 blocksAskedBehindAFlush = 128;
  const qint64 askedBehindAFlush;
  qsizetype prefetchedTo = 0;  // plan index of the first source not asked yet
  qint64 prefetchedBytes = 0;  // of the sources asked and not read yet
  qsizetype partlyAsked = -1;  // the clip whose beginning only was asked, behind a clip's flush
  qint64 partBytesAsked = 0;

  Run(VerifiedCopier& c, qint64 total, const Progress& progress, std::stop_token token)
      : copier(c),
        stop(std::move(token)),
        reporter(total, progress),
        largeFlushes(new std::atomic<int>[size_t(c.destinations_.size())] {}),
        lanes((1 + lanesPerDisk) * int(c.destinations_.size()) + 2 +
              readersPerDisk * (int(c.destinations_.size()) + 1)),
        hashLane(int(c.destinations_.size())),
        readLane(int(c.destinations_.size()) + 1),
        flushLane(int(c.destinations_.size()) + 1 + readersPerDisk * (int(c.destinations_.size()) + 1)),
        prefetchLane(flushLane + lanesPerDisk * int(c.destinations_.size())),
        askedBehindAFlush(std::max(qint64(blocksAhead) * c.chunkSize_,
                                   std::min(blocksAskedBehindAFlush * c.chunkSize_, physicalMemory() / 16))) {
    for (int i = 0; i < 2; ++i) {
      blocks.push_back(std::make_unique<Block>(c.chunkSize_));
      spare.push_back(blocks.back().get());
    }
    for (const Destination& d : c.destinations_) syncsWhole.push_back(FileIO::syncReachesDisk(d.rootPath));
    syncHandles.resize(size_t(c.destinations_.size()));
  }

  const QList<Destination>& destinations() const { return copier.destinations_; }

  bool clipFlushInFlight() const {
    for (qsizetype d = 0; d < destinations().size(); ++d)
      if (largeFlushes[size_t(d)].load() > 0) return true;
    return false;
  }

  // A block to read the source into: a free one, else a new one while the writes wait on a clip's flush, else the
  // oldest in flight once it is over.
  Block* takeBlock() {
    if (spare.empty() && !inFlight.empty() && inFlight.front()->tasks.done()) reclaimOldest();
    if (spare.empty() && (inFlight.empty() || (blocks.size() < blocksAhead && clipFlushInFlight()))) {
      blocks.push_back(std::make_unique<Block>(copier.chunkSize_));
      spare.push_back(blocks.back().get());
    }
    if (spare.empty()) reclaimOldest();
    Block* b = spare.back();
    spare.pop_back();
    return b;
  }

  // The oldest block in flight, free again once its hash and writes are over.
  void reclaimOldest() {
    inFlight.front()->tasks.wait();
    spare.push_back(inFlight.front());
    inFlight.pop_front();
  }

  // Returns once every block handed out is hashed and written.
  void waitBlocks() {
    while (!inFlight.empty()) reclaimOldest();
  }

  // A failure is published once every file before the one that fails is settled, so that it stays the last value
  // before the throw and an earlier file's own outcome (or its own failure) comes first.
  CopyError fail(const Destination& destination, const QString& underlying) {
    completeEarlier();
    const QString name = volumeName(destination);
    reporter.report(CopyProgress::Phase::failed(name + QStringLiteral(" débranché")), std::nullopt, 0);
    return CopyError::destinationFailed(name, underlying);
  }

  CopyError full(const Destination& destination, const QString& underlying) {
    completeEarlier();
    const QString name = volumeName(destination);
    reporter.report(CopyProgress::Phase::failed(name + QStringLiteral(" plein")), std::nullopt, 0);
    return CopyError::destinationFull(name, underlying);
  }

  bool mounted(const Destination& destination) const { return !copier.present_ || copier.present_(destination); }

  // The error that ends the run for a failure of a destination: a full disk, a disk that went away, or the error.
  CopyError failure(const Destination& destination, const FileError& error) {
    if (isFull(error.code())) return full(destination, error.description());
    if (!FileIO::isDirectory(destination.rootPath) || !mounted(destination)) return fail(destination, unmounted);
    return fail(destination, error.description());
  }

  // Whether the error is the file's own on a disk that is still there.
  bool fileOnly(const Destination& destination, const FileError& error) const {
    return concernsTheFileOnly(error.code()) && FileIO::isDirectory(destination.rootPath) && mounted(destination);
  }

  // The file's write failures, in the order they happened: the file's own on a disk still there loses that disk
  // only; the first other one ends the run.
  void takeWriteFailures(File& f) {
    for (const auto& [d, e] : f.writeFailures.snapshot()) {
      if (!f.writing[size_t(d)]) continue;
      if (fileOnly(destinations()[d], e)) {
        f.lose(d, volumeName(destinations()[d]), e.description());
        continue;
      }
      throw failure(destinations()[d], e);
    }
  }

  void copyFile(const PlannedCopy& copy, Borrowed names);
  // A small file's first read waits on the card: the next ones are asked for while this one is copied, a few blocks'
  // worth, so that the card keeps reading ahead of copies that no longer wait on their flushes. While a clip's flush
  // is in flight, as many blocks as the source may be read ahead into memory, and the beginning of the next clip
  // too: the copies of the next files are created on file systems whose journal waits for that flush, and the card
  // goes on being read meanwhile.
  void prefetch(const IngestPlan& plan, qsizetype current) {
    if (current < prefetchedTo) {
      if (!sampledWhole(plan.copies[current].source))
        prefetchedBytes -= current == partlyAsked ? partBytesAsked : plan.copies[current].source.size;
    } else
      prefetchedTo = current + 1;
    // A clip keeps the card busy through its own copy pass: what follows it is asked once its flush has begun.
    if (plan.copies[current].source.size > copier.chunkSize_) return;
    const bool flushWait = clipFlushInFlight();
    const qint64 window = flushWait ? askedBehindAFlush : blocksPrefetched * copier.chunkSize_;
    while (prefetchedTo < plan.copies.size()) {
      const CardFile& next = plan.copies[prefetchedTo].source;
      // Read whole by its sample before the run: asking it again would only open it once more.
      if (sampledWhole(next)) {
        ++prefetchedTo;
        continue;
      }
      const bool clip = next.size > copier.chunkSize_;
      if (clip && (!flushWait || window - prefetchedBytes < copier.chunkSize_)) return;
      const qint64 bytes = clip ? qMin(next.size, window - prefetchedBytes) : next.size;
      if (prefetchedBytes + bytes > window) return;
      // A block at a time, so that a run that ends leaves what it had not asked yet.
      for (qint64 from = 0; from < bytes; from += copier.chunkSize_) {
        lanes.submit(prefetchLane, prefetches,
                     [this, path = next.path, from, n = qMin(copier.chunkSize_, bytes - from)] {
                       if (!ending.load() && !stop.stop_requested()) FileIO::prefetch(path, n, from);
                     });
      }
      prefetchedBytes += bytes;
      if (clip) {
        partlyAsked = prefetchedTo++;
        partBytesAsked = bytes;
        return;
      }
      ++prefetchedTo;
    }
  }
  // A file whose samples cover it whole (three of FileSample::sampleSize bytes): sampling it read all of it.
  bool sampledWhole(const CardFile& source) const {
    return source.size <= 3 * FileSample::sampleSize && source.size <= copier.chunkSize_;
  }
  void startFlush(File& f);
  void flushGroup();
  void syncGroup(qsizetype d, std::vector<File*> members);
  void finishFlush(File& f);
  void startCheck(std::unique_ptr<File> file);
  void settleOne(File& f);

  bool frontRead() const { return !checking.empty() && checking.front()->readsLeft.load() == 0; }
  bool allRead() const {
    return std::all_of(checking.cbegin(), checking.cend(), [](const auto& f) { return f->readsLeft.load() == 0; });
  }
  bool large(const File& f) const { return f.copy.source.size > copier.chunkSize_; }

  // Whether a file's copy on a destination is flushed by its group's sync of the file system rather than on its own.
  bool syncedWithGroup(qsizetype d, qint64 size, qint64 resume) const {
    return syncsWhole[size_t(d)] && size <= copier.chunkSize_ && resume == 0;
  }

  // The folder handle of a destination's next sync, opened before the first write it is to cover. Where it cannot
  // be opened, the group's files are flushed one by one.
  void openSyncHandle(qsizetype d) {
    if (syncHandles[size_t(d)]) return;
    try {
      syncHandles[size_t(d)] = std::make_shared<FileHandle>(FileHandle::openFolder(destinations()[d].rootPath));
    } catch (const FileError&) {
    }
  }

  // Whether the oldest file being flushed is flushed and there is room for its re-read: moving on would not wait.
  // A large file is read back alone, so it waits, flushed, until the re-reads before it are over: the card goes on
  // being read meanwhile instead of waiting on them.
  bool ready() const {
    if (flushing.empty()) return true;
    const File& next = *flushing.front();
    if (next.flushesLeft.load() != 0) return false;
    return large(next) ? allRead() : checking.size() < filesChecking || frontRead();
  }

  // Settles the oldest file being read back. The files after it are held aside meanwhile, so that its failure
  // settles none of them (they are let go unsettled).
  void settleFront() {
    const std::unique_ptr<File> file = std::move(checking.front());
    checking.pop_front();
    std::deque<std::unique_ptr<File>> after = std::move(checking);
    checking.clear();
    settleOne(*file);
    checking = std::move(after);
  }

  // Settles every file being read back, in plan order.
  void settle() {
    while (!checking.empty()) settleFront();
  }

  // Settles the files read back (and the oldest while there is no room), then starts the re-read of the oldest
  // file being flushed: small files are read back several at once. The files being flushed are held aside meanwhile: a
  // failure here settles none of them.
  void promote() {
    std::deque<std::unique_ptr<File>> later = std::move(flushing);
    flushing.clear();
    std::unique_ptr<File> next;
    if (!later.empty()) {
      next = std::move(later.front());
      later.pop_front();
    }
    // A large file is read back alone, its re-read already long enough to overlap the next copy. A flush not over
    // yet (a group's sync still running, or held) is waited for only once the files before it, whose flushes are
    // over, are settled: their re-reads do not wait on it, and they count as soon as those match.
    const bool alone = next && large(*next);
    const bool waits = next && next->flushesLeft.load() != 0;
    while (!checking.empty() && (alone || waits || checking.size() >= filesChecking || frontRead())) settleFront();
    if (next) {
      finishFlush(*next);
      startCheck(std::move(next));
    }
    flushing = std::move(later);
  }

  // Whether the files being flushed are more than may wait: two groups' worth of bytes left to write. A file larger
  // than a block was written back as it was copied and counts only what its flush has left: its flush is waited
  // for only once later files have left that much, not as soon as the next file is copied. While the oldest is such
  // a file still being flushed, the files after it may leave as much as the writes held meanwhile (a card's photos
  // after its last clip): the card goes on being read instead of waiting on that one flush.
  bool tooMuchFlushing() const {
    const bool clipFlushing = clipFlushingFirst();
    if (flushing.size() >= (clipFlushing ? filesHeld : filesFlushing)) return true;
    qint64 bytes = 0;
    for (const auto& f : flushing) bytes += f->unflushed;
    return bytes > (clipFlushing ? blocksHeld : blocksFlushing) * copier.chunkSize_;
  }

  // Whether the oldest file waiting for its flush is larger than a block and still being flushed.
  bool clipFlushingFirst() const {
    return !flushing.empty() && large(*flushing.front()) && flushing.front()->flushesLeft.load() != 0;
  }

  // Behind a clip still being flushed, the files whose own flush has not ended hold their copies open: at most
  // filesFlushing of them. Beyond that, the oldest of them, whose flush is waited for instead of the clip's.
  File* tooManyOpen() const {
    if (!clipFlushingFirst()) return nullptr;
    File* oldest = nullptr;
    size_t open = 0;
    for (auto it = std::next(flushing.cbegin()); it != flushing.cend(); ++it) {
      if ((*it)->flushesLeft.load() == 0) continue;
      if (!oldest) oldest = it->get();
      ++open;
    }
    return open >= filesFlushing ? oldest : nullptr;
  }

  // Settles every file whose copy pass has ended, in plan order.
  void completeEarlier() {
    while (!flushing.empty()) promote();
    settle();
  }

  // The moves into place reach the disk before anything is reported as verified.
  void syncFolders() {
    for (auto it = renamedIn.cbegin(); it != renamedIn.cend(); ++it) {
      try {
        FileIO::syncFolder(it.key());
      } catch (const FileError& e) {
        throw failure(destinations()[it.value()], e);
      }
    }
    renamedIn.clear();
  }

  ~Run() {
    ending = true;
    // A run that stops on an error still makes its finished copies durable, as far as the disks answer.
    for (auto it = renamedIn.cbegin(); it != renamedIn.cend(); ++it) {
      try {
        FileIO::syncFolder(it.key());
      } catch (const FileError&) {
      }
    }
  }
};

// The copy pass of one file: the source read once, written to every destination that lacks it, hashed as it
// passes. Its copies are then flushed while the next file is copied.
void VerifiedCopier::Run::copyFile(const PlannedCopy& copy, Borrowed names) {
  // A write of an earlier file that failed since is taken before anything more is written: the run stops at that
  // file, as if its copy pass had waited for its writes.
  if (writeFailed.exchange(false)) completeEarlier();
  const qsizetype n = destinations().size();
  auto owned = std::make_unique<File>(copy, std::move(names), n, copier.resumeMinBytes_);
  File& f = *owned;
  const CardFile& source = copy.source;
  const qint64 chunk = copier.chunkSize_;
  const bool resumable = f.resumable;

  // Targets and partial copies.
  QList<int> missing;
  for (qsizetype d = 0; d < n; ++d) {
    f.finals.append(copier.path(destinations()[d], copy.relativeTarget));
    f.parts.append(partOf(f.finals.last()));
    if (!FileIO::exists(f.finals.last())) missing.append(int(d));
  }

  // A partial copy of a large source is resumed from the largest whole MiB that every missing destination holds.
  qint64 resume = 0;
  if (resumable && !missing.isEmpty()) {
    qint64 smallest = std::numeric_limits<qint64>::max();
    for (int d : missing) smallest = qMin(smallest, FileIO::fileSize(f.parts[d]).value_or(0));
    if (smallest >= 1) resume = qMin(smallest, source.size) / mebibyte * mebibyte;
  }

  const auto loseOn = [&](qsizetype d, const QString& why) { f.lose(d, volumeName(destinations()[d]), why); };
  const auto abandon = [&](const CopyError& error) {
    for (FileHandle& h : f.handles) File::closeQuietly(h);
    if (!resumable) cleanParts(f.parts);
    throw error;
  };

  bool restart = false;  // a partial copy could not be reopened: every copy is written from its start
  // A small file's copies are created by the destinations' writers, side by side and while this thread goes on: on a
  // card of small files, making the copies is most of this thread's time otherwise.
  const bool createsOnWrite = !resumable && source.size > 0 && source.size <= chunk;
  for (qsizetype d = 0; d < n; ++d) {
    const Destination& dest = destinations()[d];
    if (!FileIO::isDirectory(dest.rootPath)) abandon(fail(dest, FileError::describe(ENOENT)));
    if (!mounted(dest)) abandon(fail(dest, unmounted));
    if (!missing.contains(int(d))) continue;
    try {
      // A folder made earlier in the run is not looked up again; one removed since is made again.
      const QString folder = QFileInfo(f.parts[d]).path();
      if (!madeFolders.contains(folder)) {
        FileIO::makeFolders(folder);
        madeFolders.insert(folder);
      }
      if (createsOnWrite) {
        f.createOnWrite[d] = true;
      } else if (resume == 0) {
        f.handles[d] = createPart(f.parts[d]);
      } else {
        try {
          f.handles[d] = FileHandle::openWrite(f.parts[d]);
          f.handles[d].truncate(resume);
          f.handles[d].seek(resume);
        } catch (const FileError&) {
          File::closeQuietly(f.handles[d]);
          f.handles[d] = freshPart(f.parts[d]);
          restart = true;
        }
      }
      f.writing[d] = true;
      // A small file flushed with its group by one sync of the file system needs no write-back of its own: its
      // pages are written by that sync, and dropped by its re-read.
      if (syncedWithGroup(d, source.size, resume))
        openSyncHandle(d);
      else if (!f.createOnWrite[d])
        f.handles[d].setNoCache();
    } catch (const FileError& e) {
      if (fileOnly(dest, e)) {
        loseOn(d, e.description());
        continue;
      }
      abandon(failure(dest, e));
    }
  }

  QMap<QString, bool> none;
  for (const Destination& d : destinations()) none.insert(d.volumeUUID, false);
  const bool anyLeft = std::any_of(f.lost.cbegin(), f.lost.cend(), [](const QString& why) { return why.isEmpty(); });
  if (!anyLeft) {
    completeEarlier();
    f.settled = true;
    results.append(CopyResult(copy, 0, none, f.notes));
    return;
  }

  XXH64Hasher hasher;
  WaitGroup hashes;  // the blocks hashed by the hasher's thread
  const auto anyBroken = [&] {
    for (qsizetype d = 0; d < n; ++d)
      if (f.broken[size_t(d)].load()) return true;
    return false;
  };
  // A job of the block's, counted besides in `also` until it is over.
  const auto submitCounted = [&](int lane, WaitGroup& tasks, WaitGroup& also, std::function<void()> job) {
    also.enter();
    try {
      lanes.submit(lane, tasks, [&also, job = std::move(job)] {
        const struct Leave {
          WaitGroup& group;
          ~Leave() { group.leave(); }
        } leave{also};
        job();
      });
    } catch (...) {
      also.leave();
      throw;
    }
  };
  Block* block = nullptr;  // the one being read into, neither spare nor in flight

  try {
    FileHandle src;
    const auto readChunk = [&](char* into) {
      try {
        return src.read(into, chunk);
      } catch (const FileError& e) {
        throw CopyError::sourceUnreadable(source.relativePath, e.description());
      }
    };
    try {
      src = FileHandle::openRead(source.path);
    } catch (const FileError& e) {
      throw CopyError::sourceUnreadable(source.relativePath, e.description());
    }
    // A small source's pages are dropped once it is read, off this thread; a larger one's behind each read.
    if (source.size > chunk) src.setNoCache();
    const std::optional<SourceState> opened = stateOf(source.path);
    qint64 read = 0;

    if (restart) {
      resume = 0;
      for (qsizetype d = 0; d < n; ++d) {
        if (!f.writing[d]) continue;
        f.handles[d].truncate(0);
        f.handles[d].seek(0);
      }
    }
    if (resume >= 1) {
      QStringList resumed;
      for (int d : missing)
        if (f.writing[size_t(d)]) resumed.append(f.parts[d]);
      if (prefixMatches(src, resumed, resume, chunk, hasher)) {
        read = resume;
        reporter.report(CopyProgress::Phase::copying(), source.relativePath, resume);
      } else {
        src.seek(0);
        hasher = XXH64Hasher();
        for (qsizetype d = 0; d < n; ++d) {
          if (!f.writing[d]) continue;
          f.handles[d].truncate(0);
          f.handles[d].seek(0);
        }
      }
    }

    // The next block is read while the previous ones are hashed and written.
    bool hashedAside = false;  // blocks of the file hashed by the hasher's thread, which later ones must follow
    block = takeBlock();
    qint64 length = readChunk(block->buffer.data());
    while (length > 0) {
      read += length;
      // A clip still growing is not followed to its end.
      if (read > source.size) throw sourceChanged(source, read);
      // A write of an earlier file failed while this one was read (a full disk): it is taken before any of this
      // file is written, whatever the files in between left under way.
      if (writeFailed.exchange(false)) completeEarlier();
      if (anyBroken()) {
        waitBlocks();
        takeWriteFailures(f);
      }
      const char* data = block->buffer.data();
      WaitGroup& tasks = block->tasks;
      // A small block is hashed here once its writes are under way: handing it to the hasher's thread would cost
      // more than hashing it, a card of small files doing so once per file.
      const bool hashHere = length <= inlineHash && !hashedAside;
      if (!hashHere) {
        hashedAside = true;
        submitCounted(hashLane, tasks, hashes, [&hasher, data, length] { hasher.update(data, size_t(length)); });
      }
      for (qsizetype d = 0; d < n; ++d) {
        if (!f.writing[d]) continue;
        const auto write = [this, &f, d, data, length] {
          const size_t i = size_t(d);
          if (f.broken[i].load()) return;
          std::atomic<int>& flushes = largeFlushes[i];
          FileHandle& h = f.handles[i];
          try {
            if (f.createOnWrite[i] && !h.isOpen()) {
              h = createPart(f.parts[d]);
              if (!syncedWithGroup(d, f.copy.source.size, 0)) h.setNoCache();
            }
            copier.hooks_.beforeWrite(f.parts[d]);
            // Once as much is held as may be, the writes wait for the flush to end rather than compete with it:
            // the disk's flush goes on alone, as it would with nothing behind it.
            const qint64 held = blocksHeld * copier.chunkSize_;
            qint64 room = flushes.load() > 0 ? held : 0;
            if (room > 0 && h.unwrittenBytes() + length > room) {
              for (int n = flushes.load(); n > 0; n = flushes.load()) flushes.wait(n);
              room = 0;
            }
            h.write(data, length, room);
          } catch (const FileError& e) {
            f.writeFailures.append({int(d), e});
            f.broken[i].store(true);
            writeFailed.store(true);
          }
        };
        submitCounted(int(d), tasks, f.written[size_t(d)], write);
      }
      if (hashHere) hasher.update(data, size_t(length));
      inFlight.push_back(std::exchange(block, nullptr));
      reporter.report(CopyProgress::Phase::copying(), source.relativePath, length);
      if (stop.stop_requested()) throw CancellationError();
      // The oldest file flushing is flushed and the one before it read back: start reading back the oldest.
      if (!flushing.empty() && ready()) promote();
      // A read shorter than a block ended at the end of the file: the size is checked below, so a file that grew
      // since fails there without another read.
      if (length < chunk) break;
      block = takeBlock();
      length = readChunk(block->buffer.data());
    }
    if (block) spare.push_back(std::exchange(block, nullptr));

    // A file no larger than a block, written from its start, goes on with its writes under way: its flush waits for
    // them on each disk and takes their failures. A clip's sidecar, or the photos after it, then leave the card
    // being read while the disks hold their writes for the clip's flush.
    const bool writesUnderWay = !large(f) && resume == 0;
    if (writesUnderWay) {
      hashes.wait();
    } else {
      waitBlocks();
      takeWriteFailures(f);
    }
    // The bytes read are those planned, and the file is still the one that was opened, as it was when opened.
    if (read != source.size || !opened || stateOf(source.path) != opened) throw sourceChanged(source, read);
    if (source.size > chunk) {
      try {
        src.close();
      } catch (const FileError&) {
      }
    } else {
      lanes.submit(prefetchLane, prefetches, [h = std::make_shared<FileHandle>(std::move(src))] {
        h->dropCachedPages();
        File::closeQuietly(*h);
      });
    }
    f.digest = hasher.finalize();
    // Written from its start in one block, a small file has all its bytes still to write back.
    for (qsizetype d = 0; d < n; ++d)
      if (f.writing[d]) f.unflushed = qMax(f.unflushed, writesUnderWay ? source.size : f.handles[d].unwrittenBytes());
    startFlush(f);
    // Files whose flush is over go on to their re-read. The others may wait for theirs while this one is flushed and
    // the next copied, as long as they are few and small (a card of photos); beyond that they are waited for, the
    // oldest first.
    while (!flushing.empty()) {
      if (File* open = ready() ? nullptr : tooManyOpen()) {
        if (open->waitingIn) flushGroup();
        waitAll(open->flushing);
      } else if (ready() || tooMuchFlushing()) {
        promote();
      } else {
        break;
      }
    }
  } catch (...) {
    // Nothing is closed or deleted while a write or a flush may still run.
    waitBlocks();
    if (block) spare.push_back(std::exchange(block, nullptr));
    waitAll(f.flushing);
    for (FileHandle& h : f.handles) File::closeQuietly(h);
    std::optional<QString> unreadable;
    bool changed = false;
    try {
      throw;
    } catch (const CopyError& e) {
      if (e.kind() == CopyError::Kind::sourceUnreadable) unreadable = e.description();
    } catch (const SourceChanged& e) {
      unreadable = e.sentence;
      changed = true;
    } catch (...) {
    }
    if (unreadable || !resumable) cleanParts(f.parts);
    // One unreadable file on a card that is still there (or a file swapped for a link or a FIFO, or one that
    // changed while it was read): recorded as not copied, with the reason, and the run goes on.
    if (changed || (unreadable && FileIO::isListable(QFileInfo(source.path).path()))) {
      completeEarlier();
      f.settled = true;
      f.notes.append(*unreadable);
      results.append(CopyResult(copy, 0, none, f.notes));
      return;
    }
    throw;
  }
  flushing.push_back(std::move(owned));
}

// Every partial copy written is flushed to its disk and closed, the disks at the same time. A small file waits
// for the rest of its group; a file of more than one block starts its group's flush at once.
void VerifiedCopier::Run::startFlush(File& f) {
  const qsizetype n = destinations().size();
  int count = 0;
  for (qsizetype d = 0; d < n; ++d) count += f.writing[d] ? 1 : 0;
  f.flushesLeft = count;
  if (count == 0) return;
  group.push_back(&f);
  f.waitingIn = &group;
  groupBytes += f.copy.source.size;
  if (group.size() >= filesPerGroup || groupBytes >= blocksPerGroup * copier.chunkSize_ ||
      f.copy.source.size > copier.chunkSize_)
    flushGroup();
}

// The group's files, spread over each disk's flushers: each file flushed and closed on its own, several at once.
void VerifiedCopier::Run::flushGroup() {
  if (group.empty()) return;
  const qsizetype n = destinations().size();
  // Where the file system allows it, the group's small files on a disk are made durable by one sync of it.
  std::vector<std::vector<bool>> synced(static_cast<size_t>(n));
  for (qsizetype d = 0; d < n; ++d) {
    std::vector<File*> members;
    for (File* f : group)
      if (f->writing[d] && !large(*f) && syncedWithGroup(d, f->copy.source.size, 0)) members.push_back(f);
    if (members.size() < 2 || !syncHandles[size_t(d)]) continue;
    synced[size_t(d)].resize(group.size());
    for (size_t i = 0; i < group.size(); ++i)
      synced[size_t(d)][i] = std::find(members.cbegin(), members.cend(), group[i]) != members.cend();
    syncGroup(d, std::move(members));
  }
  for (size_t i = 0; i < group.size(); ++i) {
    File& f = *group[i];
    const int flusher = large(f) ? flushersPerDisk : int(flushed++ % flushersPerDisk);
    for (qsizetype d = 0; d < n; ++d) {
      if (!f.writing[d] || (!synced[size_t(d)].empty() && synced[size_t(d)][i])) continue;
      FileHandle* h = &f.handles[d];
      const int index = int(d);
      const QString part = f.parts[d];
      std::atomic<int>* flushes = large(f) ? &largeFlushes[size_t(d)] : nullptr;
      if (flushes) ++*flushes;
      lanes.submit(flushLane + index * lanesPerDisk + flusher, f.flushing, [this, h, index, &f, part, flushes] {
        f.written[size_t(index)].wait();
        try {
          copier.hooks_.beforeFlush(part);
          h->flushToMedium();
          h->close();
        } catch (const FileError& e) {
          f.flushFailures.append({index, e});
        }
        if (flushes) {
          --*flushes;
          flushes->notify_all();
        }
        --f.flushesLeft;
      });
    }
  }
  for (File* f : group) f->waitingIn = nullptr;
  group.clear();
  groupBytes = 0;
}

// One sync of a destination's file system for the small files of a group written there: each file's writes awaited
// and its copy closed, then the sync. It counts as each file's flush on that disk: its failure is every one's.
void VerifiedCopier::Run::syncGroup(qsizetype d, std::vector<File*> members) {
  std::shared_ptr<FileHandle> handle = std::exchange(syncHandles[size_t(d)], nullptr);
  for (File* f : members) f->flushing.enter();
  const int flusher = int(flushed++ % flushersPerDisk);
  lanes.submit(flushLane + int(d) * lanesPerDisk + flusher, syncs, [this, d, members, handle] {
    const size_t i = size_t(d);
    std::vector<bool> failed(members.size(), false);
    for (size_t k = 0; k < members.size(); ++k) {
      File& f = *members[k];
      f.written[i].wait();
      try {
        copier.hooks_.beforeFlush(f.parts[d]);
        f.handles[i].close();
      } catch (const FileError& e) {
        f.flushFailures.append({int(d), e});
        failed[k] = true;
      }
    }
    std::optional<FileError> error;
    try {
      copier.hooks_.beforeSync(destinations()[d].rootPath);
      handle->syncFileSystem();
    } catch (const FileError& e) {
      error = e;
    }
    for (size_t k = 0; k < members.size(); ++k) {
      File& f = *members[k];
      if (error && !failed[k]) f.flushFailures.append({int(d), *error});
      --f.flushesLeft;
      f.flushing.leave();
    }
  });
}

// Waits for the flush, and for the writes a small file's flush waited for. A failure is the copy pass's: the writes'
// first, in the order they happened, then the flushes', in destination order; the file's own loses that disk, any
// other ends the run.
void VerifiedCopier::Run::finishFlush(File& f) {
  if (f.waitingIn) flushGroup();
  waitAll(f.flushing);
  const qsizetype n = destinations().size();
  for (qsizetype d = 0; d < n; ++d) f.written[size_t(d)].wait();
  takeWriteFailures(f);
  std::vector<std::optional<FileError>> failed(static_cast<size_t>(n));
  for (const auto& [d, e] : f.flushFailures.snapshot()) failed[size_t(d)] = e;
  for (qsizetype d = 0; d < n; ++d) {
    if (!failed[size_t(d)] || !f.lost[size_t(d)].isEmpty()) continue;
    if (!fileOnly(destinations()[d], *failed[size_t(d)])) throw failure(destinations()[d], *failed[size_t(d)]);
    f.lose(d, volumeName(destinations()[d]), failed[size_t(d)]->description());
  }
}

// Starts the re-read of every copy of a file (and of the source when asked), all at the same time.
void VerifiedCopier::Run::startCheck(std::unique_ptr<File> file) {
  File& f = *file;
  const qsizetype n = destinations().size();
  std::vector<int> laneOf;
  // Each disk (and the card) has a few readers; consecutive files go to different ones.
  const int reader = int(checked++ % readersPerDisk);
  for (qsizetype d = 0; d < n; ++d) {
    if (!f.lost[d].isEmpty()) continue;
    f.slot[d] = int(f.list.size());
    f.list.append(f.writing[d] ? f.parts[d] : f.finals[d]);
    laneOf.push_back(readLane + int(d) * readersPerDisk + reader);
  }
  if (copier.rereadSource_) {
    f.list.append(f.copy.source.path);
    laneOf.push_back(readLane + int(n) * readersPerDisk + reader);
  }
  for (qsizetype d = 0; d < n; ++d) {
    if (f.writing[d]) copier.hooks_.beforeVerify(f.parts[d]);
  }
  // A disk that went away since its copy was written is never read back from what stands in its place.
  for (qsizetype d = 0; d < n; ++d) {
    if (!f.lost[d].isEmpty() || mounted(destinations()[d])) continue;
    cleanParts(f.parts);
    throw fail(destinations()[d], unmounted);
  }
  const qint64 chunk = copier.chunkSize_;
  f.readsLeft = int(f.list.size());
  for (qsizetype i = 0; i < f.list.size(); ++i) {
    lanes.submit(laneOf[size_t(i)], f.reading, [&f, i, chunk] {
      Outcome o;
      try {
        o.digest = xxh64OfFile(f.list[i], chunk, &o.fromDisk);
      } catch (const FileError& e) {
        o.error = e;
        o.why = e.description();
      } catch (...) {
        o.why = describe(std::current_exception());
      }
      f.reread.append({int(i), o});
      --f.readsLeft;
    });
  }
  checking.push_back(std::move(file));
}

// Waits for the re-read of a file being checked and completes it: the matching copies put in place, the others
// deleted, its result recorded. Nothing of it counts before its re-read matched.
void VerifiedCopier::Run::settleOne(File& f) {
  waitAll(f.reading);
  // From here the file's partial copies are the business of the verification alone, whatever happens.
  f.settled = true;
  const CardFile& source = f.copy.source;
  const qsizetype n = destinations().size();

  std::vector<Outcome> outcomes(size_t(f.list.size()));
  for (const auto& [i, o] : f.reread.snapshot()) outcomes[size_t(i)] = o;
  const bool agrees = !copier.rereadSource_ || outcomes.back().digest == f.digest;
  if (copier.rereadSource_ && agrees && !outcomes.back().fromDisk)
    f.notes.append(QStringLiteral("La carte a été relue depuis la mémoire du système, pas depuis la carte elle-même."));
  QMap<QString, bool> verified;
  // In UTC once: a local date looks up the time zone each time it is converted.
  const QDateTime modified = copier.keepSourceDates_ ? source.modified.toUTC() : QDateTime();
  for (qsizetype d = 0; d < n; ++d) {
    const Destination& dest = destinations()[d];
    bool ok = false;
    if (f.lost[d].isEmpty()) {
      const Outcome& o = outcomes[size_t(f.slot[d])];
      if (!o.digest) {
        if (o.error && fileOnly(dest, *o.error)) {
          f.lose(d, volumeName(dest), o.why);
        } else {
          cleanParts(f.parts);
          throw o.error ? failure(dest, *o.error) : fail(dest, o.why);
        }
      } else {
        reporter.report(CopyProgress::Phase::verifying(), source.relativePath, source.size);
        if (*o.digest == f.digest) {
          if (!f.writing[d]) {
            ok = agrees;
          } else if (!agrees) {
            deletePart(f.parts[d]);
          } else {
            if (!mounted(dest)) {
              cleanParts(f.parts);
              throw fail(dest, unmounted);
            }
            try {
              FileIO::moveNoReplace(f.parts[d], f.finals[d]);
              FileIO::forgetOwnPart(f.parts[d]);
              renamedIn.insert(QFileInfo(f.finals[d]).path(), d);
              if (copier.keepSourceDates_) FileIO::setModificationDate(f.finals[d], modified);
              ok = true;
            } catch (const FileError& e) {
              if (!fileOnly(dest, e)) {
                cleanParts(f.parts);
                throw failure(dest, e);
              }
              f.lose(d, volumeName(dest), e.description());
            }
          }
        } else if (f.writing[d]) {
          deletePart(f.parts[d]);
        }
        if (ok && !o.fromDisk)
          f.notes.append(QStringLiteral("Vérification sur ") + volumeName(dest) +
                         QStringLiteral(" : ce disque ne laisse pas relire les copies depuis le disque lui-même ; "
                                        "elles ont été relues depuis la mémoire du système."));
      }
    }
    // Two destinations on one volume: the volume holds a checked copy only when both are.
    const auto it = verified.constFind(dest.volumeUUID);
    verified.insert(dest.volumeUUID, it == verified.cend() ? ok : (*it && ok));
  }
  results.append(CopyResult(f.copy, f.digest, verified, f.notes));
}

QList<CopyResult> VerifiedCopier::run(const IngestPlan& asked, const Progress& progress, const std::stop_token& stop) {
  // A sidecar is copied after its clip, whatever their names' order, so that it follows the clip's fate; the
  // results keep the plan's order.
  QList<qsizetype> clips = clipsOf(asked.copies);
  const std::optional<QList<qsizetype>> order = sidecarsAfterClips(clips);
  std::optional<IngestPlan> reordered;
  if (order) {
    reordered = asked;
    reordered->copies.clear();
    reordered->copies.reserve(order->size());
    for (const qsizetype i : *order) reordered->copies.append(asked.copies[i]);
    clips = clipsOf(reordered->copies);
  }
  const IngestPlan& plan = reordered ? *reordered : asked;
  Run run(*this, plan.totalBytes * (destinations_.size() + 1), progress, stop);

  // The samples of a card of small files are many small reads: a few readers at once keep the card busy.
  QList<std::pair<QString, QString>> samples(plan.copies.size());
  {
    const qsizetype count = plan.copies.size();
    const int readers = int(std::clamp<qsizetype>(count / 32, 1, 8));
    std::vector<std::thread> threads;
    threads.reserve(size_t(readers));
    for (int r = 0; r < readers; ++r)
      threads.emplace_back([&plan, &samples, &stop, r, readers, count] {
        for (qsizetype i = r; i < count && !stop.stop_requested(); i += readers) {
          const CardFile& source = plan.copies[i].source;
          samples[i] = {source.path, FileSample::fingerprint(source.path, source.size)};
        }
      });
    for (std::thread& t : threads) t.join();
  }
  // A card of many files takes a while to sample: a stop asked meanwhile ends the run before anything is reserved.
  if (stop.stop_requested()) throw CancellationError();
  {
    std::lock_guard lock(reserving());
    for (const auto& [p, f] : samples) shared().fingerprints.insert(p, f);
  }
  samples = {};  // kept in the shared table now
  QList<std::optional<QString>> targets;
  {
    std::lock_guard lock(reserving());
    targets = freeTargets(plan.copies);
  }
  QList<QByteArray> reservedPaths;
  {
    std::lock_guard lock(reserving());
    reservedPaths.reserve(destinations_.size() *
                          std::count_if(targets.cbegin(), targets.cend(), [](const auto& t) { return t.has_value(); }));
    for (const Destination& d : destinations_) {
      for (const auto& t : targets) {
        if (!t) continue;
        // The reserved text itself: the list shares it instead of keeping a second copy of every target's path.
        const QByteArray p = FsName::encode(path(d, *t));
        const auto it = shared().reserved.constFind(p);
        reservedPaths.append(it != shared().reserved.cend() ? it.key() : p);
      }
    }
  }
  // The sources sampled are the plan's: the plan names them again instead of a list of its own.
  const auto forgetSources = [&] {
    std::lock_guard lock(reserving());
    for (const PlannedCopy& copy : plan.copies) shared().fingerprints.remove(copy.source.path);
  };
  const auto unreserve = [&] {
    std::lock_guard lock(reserving());
    for (const QByteArray& p : reservedPaths) shared().reserved.remove(p);
  };

  const Need need = reserveSpace(plan.copies, targets);
  if (need.refusal) {
    unreserve();
    run.reporter.report(CopyProgress::Phase::failed(need.refusal->description()), std::nullopt, 0);
    forgetSources();
    throw *need.refusal;
  }

  // Whatever the end, the promise, the reservations and the fingerprints are given back.
  struct Release {
    std::function<void()> action;
    ~Release() { action(); }
  } release{[&] {
    {
      std::lock_guard lock(reserving());
      for (auto it = need.bytes.cbegin(); it != need.bytes.cend(); ++it)
        shared().promised[it.key()] = shared().promised.value(it.key()) - it.value();
    }
    unreserve();
    forgetSources();
  }};

  // A sidecar follows its clip: one whose clip was given up as it was read (still being written by the camera, or
  // unreadable) is not copied either, nor named after a clip no disk holds.
  QSet<qsizetype> givenUp;
  const auto followsAClipGivenUp = [&](qsizetype i) {
    if (clips[i] < 0 || !givenUp.contains(clips[i])) return false;
    run.completeEarlier();
    QMap<QString, bool> none;
    for (const Destination& d : destinations_) none.insert(d.volumeUUID, false);
    const auto name = [](const PlannedCopy& c) { return c.source.relativePath.section(QLatin1Char('/'), -1); };
    run.results.append(
        CopyResult(plan.copies[i], 0, none,
                   {name(plan.copies[i]) + QStringLiteral(" non copié : il accompagne ") + name(plan.copies[clips[i]]) +
                    QStringLiteral(", qui ne l'est pas. Les deux restent sur la carte.")}));
    return true;
  };
  const auto copyOne = [&](qsizetype i, const PlannedCopy& copy, Run::Borrowed names) {
    const qsizetype before = run.results.size();
    run.copyFile(copy, std::move(names));
    // Given up at once: its result is in before it returns.
    if (run.results.size() > before && run.results.last().file.source.path == copy.source.path &&
        !run.results.last().written())
      givenUp.insert(i);
  };

  // A file is flushed and read back while the next ones are copied. Whatever ends the run, every file whose copy
  // pass had ended is settled first, in plan order.
  try {
    for (qsizetype i = 0; i < plan.copies.size(); ++i) {
      hooks_.beforeFile(int(order ? (*order)[i] : i));
      if (stop.stop_requested()) throw CancellationError();
      if (followsAClipGivenUp(i)) continue;
      run.prefetch(plan, i);
      if (targets[i]) {
        copyOne(i, PlannedCopy{plan.copies[i].source, *targets[i]}, {});
        continue;
      }
      // Another run is writing this very file to this very name: wait for it, then verify what it put in place.
      // The files before are settled first: one may be this run's own earlier copy of the same file, and a run
      // never waits on another while it holds names borrowed for one file.
      run.completeEarlier();
      const PlannedCopy& copy = plan.copies[i];
      QStringList paths;
      QList<std::pair<QString, bool>> taken;  // name, already held by this run
      QString key;
      {
        std::lock_guard lock(reserving());
        key = sourceKey(copy);
      }
      for (const Destination& d : destinations_) paths.append(path(d, copy.relativeTarget));
      for (;;) {
        {
          std::lock_guard lock(reserving());
          // Held by this very run (the same camera file twice in one plan): its earlier copy is already in place.
          const bool free = std::none_of(paths.cbegin(), paths.cend(), [&](const QString& p) {
            const QByteArray held = FsName::encode(p);
            return shared().reserved.contains(held) && !reservedPaths.contains(held);
          });
          if (free) {
            for (const QString& p : paths) taken.append({p, shared().reserved.contains(FsName::encode(p))});
            for (const QString& p : paths) shared().reserved.insert(FsName::encode(p), FsName::encode(key));
            break;
          }
        }
        std::mutex m;
        std::condition_variable_any sleeper;
        std::unique_lock lock(m);
        sleeper.wait_for(lock, stop, std::chrono::milliseconds(200), [] { return false; });
        if (stop.stop_requested()) throw CancellationError();
      }
      // Held for this one file only, until it is settled: a run holding names it took this way until its end
      // could wait on a run that waits on it (two cards with the same files queued behind a third).
      copyOne(i, copy, Run::Borrowed(std::move(taken)));
    }
    run.completeEarlier();
  } catch (...) {
    run.completeEarlier();
    throw;
  }

  run.syncFolders();
  run.reporter.report(CopyProgress::Phase::done(), std::nullopt, 0);
  if (order) {
    QHash<QString, qsizetype> rank;
    rank.reserve(asked.copies.size());
    for (qsizetype i = 0; i < asked.copies.size(); ++i) rank.insert(asked.copies[i].source.path, i);
    std::stable_sort(run.results.begin(), run.results.end(), [&](const CopyResult& a, const CopyResult& b) {
      return rank.value(a.file.source.path) < rank.value(b.file.source.path);
    });
  }
  return run.results;
}

// ---- partial copies ----

bool VerifiedCopier::prefixMatches(FileHandle& src, const QStringList& parts, qint64 length, qint64 chunk,
                                   XXH64Hasher& hasher) {
  std::vector<FileHandle> handles;
  try {
    for (const QString& p : parts) handles.push_back(FileHandle::openRead(p));
  } catch (const FileError&) {
    return false;
  }
  if (length < 1) return true;
  QByteArray block(chunk, Qt::Uninitialized), other(chunk, Qt::Uninitialized);
  try {
    for (qint64 offset = 0; offset < length;) {
      const qint64 n = qMin(length - offset, chunk);
      if (src.read(block.data(), n) != n) return false;
      for (FileHandle& h : handles) {
        if (h.read(other.data(), n) != n || std::memcmp(block.constData(), other.constData(), size_t(n)) != 0)
          return false;
      }
      hasher.update(block.constData(), size_t(n));
      offset += n;
    }
  } catch (const FileError&) {
    return false;
  }
  return true;
}

int VerifiedCopier::cleanLeftParts(const QString& folder, const QSet<QString>& names, const QDateTime& before) {
  int count = 0;
  const QString base = QDir::cleanPath(folder);
  if (names.isEmpty() || !QFileInfo(base).isDir()) return 0;
  QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString entry = it.next();
    const QFileInfo info = it.fileInfo();
    if (info.suffix() != QLatin1String("part") || !names.contains(info.fileName().chopped(5))) continue;
    {
      std::lock_guard lock(reserving());
      if (shared().reserved.contains(FsName::encode(entry.chopped(5)))) continue;
    }
    if (info.isSymLink() || !info.isFile() || !FileIO::isOwnPart(entry)) continue;
    const auto modified = FileIO::modificationDate(entry);
    if (!modified || *modified >= before) continue;
    if (FileIO::removeFile(entry)) {
      FileIO::forgetOwnPart(entry);
      ++count;
    }
  }
  return count;
}

int VerifiedCopier::cleanStaleParts(const QString& folder, double olderThan, const QDateTime& now) {
  int count = 0;
  const QString base = QDir::cleanPath(folder);
  if (!QFileInfo(base).isDir()) return 0;
  QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString entry = it.next();
    const QFileInfo info = it.fileInfo();
    if (info.suffix() != QLatin1String("part")) continue;
    {
      std::lock_guard lock(reserving());
      if (shared().reserved.contains(FsName::encode(entry.chopped(5)))) continue;
      // A shortened name does not give its final path back: look for a reserved path of the same folder that has it.
      if (isShortenedPart(entry)) {
        const QByteArray folderOf = FsName::encode(entry.left(entry.lastIndexOf(QLatin1Char('/')) + 1));
        bool owned = false;
        for (auto r = shared().reserved.cbegin(); r != shared().reserved.cend() && !owned; ++r)
          owned = r.key().startsWith(folderOf) && partOf(FsName::decode(r.key())) == entry;
        if (owned) continue;
      }
    }
    if (!FileIO::isOwnPart(entry)) continue;
    if (info.isSymLink() || !info.isFile()) continue;
    const auto modified = FileIO::modificationDate(entry);
    if (!modified) continue;
    if (double(modified->msecsTo(now)) / 1000.0 > olderThan && FileIO::removeFile(entry)) {
      FileIO::forgetOwnPart(entry);
      ++count;
    }
  }
  return count;
}
