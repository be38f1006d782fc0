#include "core/copy/verified_copier_run.h"

#include "core/copy/file_sample.h"
#include "core/ingest/no_room.h"

#include <QFileInfo>

#include <cmath>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace Copying;

namespace {

// "Full" alone would send the user looking for bytes that are there when the disk ran out of file entries.
QString whyFull(const Destination& destination, const FileError& error) {
  if (error.code() == ENOSPC)
    if (std::optional<QString> why = NoRoom::forNewFiles(destination.rootPath)) return *why;
  return error.description();
}

qint64 physicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? qint64(pages) * size : 0;
}

}  // namespace

bool Copying::concernsTheFileOnly(int code) {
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

std::optional<SourceState> Copying::stateOf(const QString& path) {
  struct stat st;
  if (::lstat(FileIO::nativePath(path).constData(), &st) != 0) return std::nullopt;
  return SourceState{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     quint64(st.st_ino), quint64(st.st_dev)};
}

SourceChanged Copying::sourceChanged(const CardFile& source, qint64 read) {
  QString sentence = source.relativePath + QStringLiteral(" a changé pendant la copie");
  if (read != source.size)
    sentence += QStringLiteral(" (") + QString::number(source.size) + QStringLiteral(" octets prévus, ") +
                QString::number(read) + QStringLiteral(" lus)");
  return {sentence + QStringLiteral(" : non copié. Recopie-le quand la caméra a fini d'écrire.")};
}

QString Copying::describe(std::exception_ptr error) {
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

VerifiedCopier::Run::Run(VerifiedCopier& c, qint64 total, const Progress& progress, std::stop_token token)
    : copier(c),
      stop(std::move(token)),
      reporter(total, progress),
      largeFlushes(new std::atomic<int>[size_t(c.destinations_.size())] {}),
      lanes((1 + lanesPerDisk) * int(c.destinations_.size()) + 2 + readersPerDisk * (int(c.destinations_.size()) + 1)),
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

VerifiedCopier::Run::~Run() {
  ending = true;
  try {
    dropReadSources();
  } catch (...) {
  }
  // A lane leaves a block's count after the file's own (written, hashed), which is all a file's end waits for: the
  // last blocks' counts are waited here, before the blocks go ahead of the lanes that still touch them.
  waitBlocks();
  // A run that stops on an error still makes its finished copies durable, as far as the disks answer.
  for (auto it = renamedIn.cbegin(); it != renamedIn.cend(); ++it) {
    try {
      FileIO::syncFolder(it.key());
    } catch (const FileError&) {
    }
  }
}

// ---- the blocks the source is read into ----

bool VerifiedCopier::Run::clipFlushInFlight() const {
  for (qsizetype d = 0; d < destinations().size(); ++d)
    if (largeFlushes[size_t(d)].load() > 0) return true;
  return false;
}

VerifiedCopier::Run::Block* VerifiedCopier::Run::takeBlock(bool tiny) {
  if (!tiny) dropTinyFilesBlocks();
  if (spare.empty() && !inFlight.empty() && inFlight.front()->tasks.done()) reclaimOldest();
  const bool forTiny = tiny && blocks.size() < blocksForTinyFiles;
  if (spare.empty() && (inFlight.empty() || (blocks.size() < blocksAhead && clipFlushInFlight()) || forTiny)) {
    blocks.push_back(std::make_unique<Block>(copier.chunkSize_, forTiny));
    spare.push_back(blocks.back().get());
  }
  if (spare.empty()) reclaimOldest();
  Block* b = spare.back();
  spare.pop_back();
  return b;
}

void VerifiedCopier::Run::reclaimOldest() {
  inFlight.front()->tasks.wait();
  spare.push_back(inFlight.front());
  inFlight.pop_front();
}

void VerifiedCopier::Run::waitBlocks() {
  while (!inFlight.empty()) reclaimOldest();
}

void VerifiedCopier::Run::dropTinyFilesBlocks() {
  const auto tinyFiles = [](const auto& b) { return b->forTinyFiles; };
  if (std::none_of(blocks.cbegin(), blocks.cend(), tinyFiles)) return;
  // A larger file would fill them whole: the run's memory stays what it is without them.
  waitBlocks();
  spare.erase(std::remove_if(spare.begin(), spare.end(), [](const Block* b) { return b->forTinyFiles; }), spare.end());
  blocks.erase(std::remove_if(blocks.begin(), blocks.end(), tinyFiles), blocks.end());
}

// ---- failures ----

CopyError VerifiedCopier::Run::fail(const Destination& destination, const QString& underlying) {
  completeEarlier();
  const QString name = volumeName(destination);
  reporter.report(CopyProgress::Phase::failed(name + QStringLiteral(" débranché")), std::nullopt, 0);
  return CopyError::destinationFailed(name, underlying);
}

CopyError VerifiedCopier::Run::full(const Destination& destination, const QString& underlying) {
  completeEarlier();
  const QString name = volumeName(destination);
  reporter.report(CopyProgress::Phase::failed(name + QStringLiteral(" plein")), std::nullopt, 0);
  return CopyError::destinationFull(name, underlying);
}

CopyError VerifiedCopier::Run::refused(const Destination& destination, const QString& underlying, bool ioError) {
  completeEarlier();
  const QString name = volumeName(destination);
  reporter.report(CopyProgress::Phase::failed(name + QStringLiteral(" refuse la copie")), std::nullopt, 0);
  return ioError ? CopyError::destinationIOError(name, underlying) : CopyError::destinationRefused(name, underlying);
}

CopyError VerifiedCopier::Run::failure(const Destination& destination, const FileError& error) {
  if (isFull(error.code())) return full(destination, whyFull(destination, error));
  if (!FileIO::isDirectory(destination.rootPath) || !mounted(destination)) return fail(destination, unmounted);
  switch (error.code()) {
    case EACCES:
    case EPERM:
    case EROFS: return refused(destination, error.description());
    case EIO: return refused(destination, error.description(), true);
    default: return fail(destination, error.description());
  }
}

bool VerifiedCopier::Run::fileOnly(const Destination& destination, const FileError& error) const {
  return concernsTheFileOnly(error.code()) && FileIO::isDirectory(destination.rootPath) && mounted(destination);
}

void VerifiedCopier::Run::takeWriteFailures(File& f) {
  for (const auto& [d, e] : f.writeFailures.snapshot()) {
    if (!f.writing[size_t(d)]) continue;
    if (fileOnly(destinations()[d], e)) {
      f.lose(d, volumeName(destinations()[d]), e.description());
      continue;
    }
    throw failure(destinations()[d], e);
  }
}

QMap<QString, bool> VerifiedCopier::Run::noneVerified() const {
  QMap<QString, bool> none;
  for (const Destination& d : destinations()) none.insert(d.volumeUUID, false);
  return none;
}

// ---- the card read ahead ----

void VerifiedCopier::Run::prefetch(const IngestPlan& plan, qsizetype current) {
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
      lanes.submit(prefetchLane, prefetches, [this, path = next.path, from, n = qMin(copier.chunkSize_, bytes - from)] {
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

bool VerifiedCopier::Run::sampledWhole(const CardFile& source) const {
  return source.size <= 3 * FileSample::sampleSize && source.size <= copier.chunkSize_;
}

// ---- files from their copy pass to their result, in plan order ----

void VerifiedCopier::Run::openSyncHandle(qsizetype d) {
  if (syncHandles[size_t(d)]) return;
  try {
    syncHandles[size_t(d)] = std::make_shared<FileHandle>(FileHandle::openFolder(destinations()[d].rootPath));
  } catch (const FileError&) {
  }
}

bool VerifiedCopier::Run::ready() const {
  if (flushing.empty()) return true;
  const File& next = *flushing.front();
  if (next.flushesLeft.load() != 0) return false;
  return large(next) ? allRead() : checking.size() < filesChecking || frontRead();
}

void VerifiedCopier::Run::settleFront() {
  const std::unique_ptr<File> file = std::move(checking.front());
  checking.pop_front();
  std::deque<std::unique_ptr<File>> after = std::move(checking);
  checking.clear();
  settleOne(*file);
  checking = std::move(after);
}

void VerifiedCopier::Run::settle() {
  while (!checking.empty()) settleFront();
}

void VerifiedCopier::Run::promote() {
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

bool VerifiedCopier::Run::tooMuchFlushing() const {
  const bool clipFlushing = clipFlushingFirst();
  if (flushing.size() >= (clipFlushing ? filesHeld : filesFlushing)) return true;
  qint64 bytes = 0;
  for (const auto& f : flushing) bytes += f->unflushed;
  return bytes > (clipFlushing ? blocksHeld : blocksFlushing) * copier.chunkSize_;
}

bool VerifiedCopier::Run::clipFlushingFirst() const {
  return !flushing.empty() && large(*flushing.front()) && flushing.front()->flushesLeft.load() != 0;
}

VerifiedCopier::Run::File* VerifiedCopier::Run::tooManyOpen() const {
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

void VerifiedCopier::Run::completeEarlier() {
  while (!flushing.empty()) promote();
  settle();
}

void VerifiedCopier::Run::dropChangedSources() {
  for (const Placed& p : placed) {
    CopyResult& r = results[p.result];
    const std::optional<SourceState> now = stateOf(r.file.source.path);
    // Gone, or another file in its place: the copies are still the only ones of the file that was read.
    if (!now || *now == p.read || now->inode != p.read.inode || now->device != p.read.device) continue;
    bool removed = true;
    for (const QString& copy : p.copies) removed = FileIO::removeFile(copy) && removed;
    for (auto it = r.verified.begin(); it != r.verified.end(); ++it) *it = false;
    r.notes.append(r.file.source.relativePath + QStringLiteral(" a changé sur la carte après sa copie : non copié") +
                   (removed ? QString() : QStringLiteral(" (ses copies d'avant n'ont pas pu être effacées)")) +
                   QStringLiteral(". Recopie-le quand la caméra a fini d'écrire."));
  }
  placed.clear();
}

void VerifiedCopier::Run::syncFolders() {
  for (auto it = renamedIn.cbegin(); it != renamedIn.cend(); ++it) {
    try {
      FileIO::syncFolder(it.key());
    } catch (const FileError& e) {
      throw failure(destinations()[it.value()], e);
    }
  }
  renamedIn.clear();
}
