#include "core/copy/cancellation_error.h"
#include "core/copy/verified_copier_run.h"

#include <QFileInfo>
#include <QLocale>

#include <limits>
#include <utility>

using namespace Copying;

namespace {

constexpr qint64 mebibyte = 1'048'576;

}  // namespace

// The copy pass of one file: the source read once, written to every destination that lacks it, hashed as it
// passes. Its copies are then flushed while the next file is copied.
void VerifiedCopier::Run::copyFile(const PlannedCopy& copy, Borrowed names, quint8 absent) {
  // A write of an earlier file that failed since is taken before anything more is written: the run stops at that
  // file, as if its copy pass had waited for its writes.
  if (writeFailed.exchange(false)) completeEarlier();
  auto owned = std::make_unique<File>(copy, std::move(names), destinations().size(), copier.resumeMinBytes_);
  File& f = *owned;
  const QList<int> missing = nameCopies(f, absent);
  const qint64 resume = resumePoint(f, missing);
  const bool restart = openCopies(f, missing, resume);

  const bool anyLeft = std::any_of(f.lost.cbegin(), f.lost.cend(), [](const QString& why) { return why.isEmpty(); });
  if (!anyLeft) {
    completeEarlier();
    f.settled = true;
    results.append(CopyResult(copy, 0, noneVerified(), f.notes));
    return;
  }

  Pass pass;
  try {
    readThrough(f, pass, missing, resume, restart);
  } catch (...) {
    if (!settleUnreadable(f, pass)) throw;
    return;
  }
  flushing.push_back(std::move(owned));
}

QList<int> VerifiedCopier::Run::nameCopies(File& f, quint8 absent) const {
  QList<int> missing;
  for (qsizetype d = 0; d < destinations().size(); ++d) {
    f.finals.append(copier.path(destinations()[d], f.copy.relativeTarget));
    f.parts.append(partOf(f.finals.last()));
    // A look-up here waits on the copies being created in the same folder. A final path that appears after the
    // reservation is never written over: the move into place refuses it, and that copy does not count.
    if ((absent >> d) & 1 || !FileIO::exists(f.finals.last())) missing.append(int(d));
  }
  return missing;
}

qint64 VerifiedCopier::Run::resumePoint(const File& f, const QList<int>& missing) const {
  if (!f.resumable || missing.isEmpty()) return 0;
  qint64 smallest = std::numeric_limits<qint64>::max();
  for (int d : missing) smallest = qMin(smallest, FileIO::fileSize(f.parts[d]).value_or(0));
  return smallest >= 1 ? qMin(smallest, f.copy.source.size) / mebibyte * mebibyte : 0;
}

bool VerifiedCopier::Run::openCopies(File& f, const QList<int>& missing, qint64 resume) {
  const CardFile& source = f.copy.source;
  bool restart = false;  // a partial copy could not be reopened: every copy is written from its start
  // A small file's copies are created by the destinations' writers, side by side and while this thread goes on: on a
  // card of small files, making the copies is most of this thread's time otherwise.
  const bool createsOnWrite = !f.resumable && source.size > 0 && source.size <= copier.chunkSize_;
  for (qsizetype d = 0; d < destinations().size(); ++d) {
    const Destination& dest = destinations()[d];
    const QString folder = QFileInfo(f.parts[d]).path();
    // Looked at with each folder the run makes, not with each file: a root gone since then fails the copy's
    // creation below it, which tells the disk as unplugged.
    if (!madeFolders.contains(folder) && !FileIO::isDirectory(dest.rootPath))
      abandon(f, fail(dest, FileError::describe(ENOENT)));
    if (!mounted(dest)) abandon(f, fail(dest, unmounted));
    if (!missing.contains(int(d))) continue;
    // FAT refuses a clip of 4 GiB or more only once that much of it is written, and then as a disk refusing writes.
    if (const auto largest = source.size > 0xFFFFFFFFLL ? FileIO::largestFile(dest.rootPath) : std::nullopt;
        largest && source.size > *largest) {
      f.lose(d, volumeName(dest),
             QStringLiteral("trop gros pour ce disque en FAT32, qui ne garde aucun fichier de plus de %1 octets : "
                            "copie-le sur un disque en exFAT")
                 .arg(QLocale(QLocale::French).toString(*largest)));
      continue;
    }
    try {
      // A folder made earlier in the run is not looked up again; one removed since is made again.
      if (!madeFolders.contains(folder)) {
        FileIO::makeFoldersBelow(dest.rootPath, folder);
        madeFolders.insert(folder);
      }
      if (createsOnWrite) {
        f.createOnWrite[d] = true;
      } else if (resume == 0) {
        f.handles[d] = createPart(dest.rootPath, f.parts[d], [&] { return mounted(dest); });
      } else {
        try {
          f.handles[d] = FileHandle::openWrite(f.parts[d]);
          f.handles[d].truncate(resume);
          f.handles[d].seek(resume);
          // An older build's mark is doubted by the sweeps: the copy carried on here is ours for certain.
          FileIO::markOwnPart(f.handles[d]);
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
        f.lose(d, volumeName(dest), e.description());
        continue;
      }
      abandon(f, failure(dest, e));
    }
  }
  return restart;
}

void VerifiedCopier::Run::abandon(File& f, const CopyError& error) {
  for (FileHandle& h : f.handles) File::closeQuietly(h);
  if (!f.resumable) cleanParts(f.parts);
  throw error;
}

void VerifiedCopier::Run::readThrough(File& f, Pass& pass, const QList<int>& missing, qint64 resume, bool restart) {
  const CardFile& source = f.copy.source;
  FileHandle src = openSource(source);
  // A small source's pages are dropped once it is read, off this thread; a larger one's behind each read.
  if (source.size > copier.chunkSize_) src.setNoCache();
  // The file as opened, from the open itself: the state compared at the end is the state of the bytes read.
  const FileHandle::Opened at = src.openedAs();
  const SourceState opened{at.size, at.modifiedNs, at.inode, at.device};
  qint64 read = 0;

  if (restart) {
    resume = 0;
    rewindCopies(f);
  }
  if (resume >= 1) read = resumeFrom(f, src, pass.hasher, missing, resume);
  read = passBlocks(f, src, pass, read);

  // A file no larger than a block, written from its start, goes on with its writes under way: its flush waits for
  // them on each disk and takes their failures. A clip's sidecar, or the photos after it, then leave the card
  // being read while the disks hold their writes for the clip's flush.
  const bool writesUnderWay = !large(f) && resume == 0;
  if (writesUnderWay) {
    pass.hashes.wait();
  } else {
    waitBlocks();
    takeWriteFailures(f);
  }
  // The bytes read are those planned, and the file is still the one that was opened, as it was when opened.
  if (read != source.size || stateOf(source.path) != opened) throw sourceChanged(source, read);
  f.readState = opened;
  if (source.size > copier.chunkSize_) {
    File::closeQuietly(src);
  } else {
    readSourceBytes += source.size;
    readSources.push_back(std::move(src));
    if (readSources.size() >= sourcesDroppedTogether || readSourceBytes >= copier.chunkSize_) dropReadSources();
  }
  f.digest = pass.hasher.finalize();
  // Written from its start in one block, a small file has all its bytes still to write back.
  for (qsizetype d = 0; d < destinations().size(); ++d)
    if (f.writing[d]) f.unflushed = qMax(f.unflushed, writesUnderWay ? source.size : f.handles[d].unwrittenBytes());
  startFlush(f);
  advance();
}

void VerifiedCopier::Run::dropReadSources() {
  if (readSources.empty()) return;
  lanes.submit(prefetchLane, prefetches, [sources = std::make_shared<std::vector<FileHandle>>(std::move(readSources))] {
    for (FileHandle& h : *sources) {
      h.dropCachedPages();
      File::closeQuietly(h);
    }
  });
  readSources.clear();
  readSourceBytes = 0;
}

FileHandle VerifiedCopier::Run::openSource(const CardFile& source) const {
  try {
    return FileHandle::openRead(source.path);
  } catch (const FileError& e) {
    throw CopyError::sourceUnreadable(source.relativePath, e.description());
  }
}

qint64 VerifiedCopier::Run::readBlock(FileHandle& src, const CardFile& source, char* into) const {
  try {
    return src.read(into, copier.chunkSize_);
  } catch (const FileError& e) {
    throw CopyError::sourceUnreadable(source.relativePath, e.description());
  }
}

qint64 VerifiedCopier::Run::resumeFrom(File& f, FileHandle& src, XXH64Hasher& hasher, const QList<int>& missing,
                                       qint64 resume) {
  QStringList resumed;
  for (int d : missing)
    if (f.writing[size_t(d)]) resumed.append(f.parts[d]);
  if (prefixMatches(src, resumed, resume, copier.chunkSize_, hasher)) {
    reporter.carriedOver(CopyProgress::Phase::copying(), f.copy.source.relativePath, resume);
    return resume;
  }
  src.seek(0);
  hasher = XXH64Hasher();
  rewindCopies(f);
  return 0;
}

void VerifiedCopier::Run::rewindCopies(File& f) {
  for (qsizetype d = 0; d < destinations().size(); ++d) {
    if (!f.writing[d]) continue;
    f.handles[d].truncate(0);
    f.handles[d].seek(0);
  }
}

qint64 VerifiedCopier::Run::passBlocks(File& f, FileHandle& src, Pass& pass, qint64 read) {
  const CardFile& source = f.copy.source;
  const qint64 chunk = copier.chunkSize_;
  // The next block is read while the previous ones are hashed and written.
  bool hashedAside = false;  // blocks of the file hashed by the hasher's thread, which later ones must follow
  pass.block = takeBlock(source.size <= chunk / 8);
  qint64 length = readBlock(src, source, pass.block->buffer.data());
  while (length > 0) {
    read += length;
    // A clip still growing is not followed to its end.
    if (read > source.size) throw sourceChanged(source, read);
    // A write of an earlier file failed while this one was read (a full disk): it is taken before any of this
    // file is written, whatever the files in between left under way.
    if (writeFailed.exchange(false)) completeEarlier();
    if (f.anyBroken()) {
      waitBlocks();
      takeWriteFailures(f);
    }
    const char* data = pass.block->buffer.data();
    WaitGroup& tasks = pass.block->tasks;
    // A small block is hashed here once its writes are under way: handing it to the hasher's thread would cost
    // more than hashing it, a card of small files doing so once per file.
    const bool hashHere = length <= inlineHash && !hashedAside;
    if (!hashHere) {
      hashedAside = true;
      submitCounted(hashLane, tasks, pass.hashes,
                    [&hasher = pass.hasher, data, length] { hasher.update(data, size_t(length)); });
    }
    for (qsizetype d = 0; d < destinations().size(); ++d) {
      if (!f.writing[d]) continue;
      submitCounted(int(d), tasks, f.written[size_t(d)],
                    [this, &f, d, data, length] { writeBlock(f, d, data, length); });
    }
    if (hashHere) pass.hasher.update(data, size_t(length));
    inFlight.push_back(std::exchange(pass.block, nullptr));
    reporter.report(CopyProgress::Phase::copying(), source.relativePath, length);
    if (stop.stop_requested()) throw CancellationError();
    // The oldest file flushing is flushed and the one before it read back: start reading back the oldest.
    if (!flushing.empty() && ready()) promote();
    // A read shorter than a block ended at the end of the file: the size is checked below, so a file that grew
    // since fails there without another read.
    if (length < chunk) break;
    pass.block = takeBlock();
    length = readBlock(src, source, pass.block->buffer.data());
  }
  if (pass.block) spare.push_back(std::exchange(pass.block, nullptr));
  return read;
}

void VerifiedCopier::Run::submitCounted(int lane, WaitGroup& tasks, WaitGroup& also, std::function<void()> job) {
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
}

void VerifiedCopier::Run::writeBlock(File& f, qsizetype d, const char* data, qint64 length) {
  const auto i = size_t(d);
  if (f.broken[i].load()) return;
  std::atomic<int>& flushes = largeFlushes[i];
  FileHandle& h = f.handles[i];
  try {
    if (f.createOnWrite[i] && !h.isOpen()) {
      const Destination& dest = destinations()[d];
      h = createPart(dest.rootPath, f.parts[d], [&] { return mounted(dest); });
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
}

// Files whose flush is over go on to their re-read. The others may wait for theirs while this one is flushed and the
// next copied, as long as they are few and small (a card of photos); beyond that they are waited for, the oldest
// first.
void VerifiedCopier::Run::advance() {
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
}

bool VerifiedCopier::Run::settleUnreadable(File& f, Pass& pass) {
  // Nothing is closed or deleted while a write or a flush may still run.
  waitBlocks();
  if (pass.block) spare.push_back(std::exchange(pass.block, nullptr));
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
  if (unreadable || !f.resumable) cleanParts(f.parts);
  // One unreadable file on a card that is still there (or a file swapped for a link or a FIFO, or one that
  // changed while it was read): recorded as not copied, with the reason, and the run goes on.
  if (changed || (unreadable && FileIO::isListable(QFileInfo(f.copy.source.path).path()))) {
    completeEarlier();
    f.settled = true;
    f.notes.append(*unreadable);
    results.append(CopyResult(f.copy, 0, noneVerified(), f.notes));
    return true;
  }
  return false;
}
