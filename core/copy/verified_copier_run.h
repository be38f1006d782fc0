#pragma once

#include "core/copy/aligned_buffer.h"
#include "core/copy/lane_workers.h"
#include "core/copy/locked_list.h"
#include "core/copy/progress_reporter.h"
#include "core/copy/verified_copier_parts.h"
#include "core/copy/verified_copier.h"
#include "core/copy/wait_group.h"
#include "core/copy/xxh64.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"

#include <QMap>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CopyOrder;

// What the stages of one run share: how a failure is judged, what a source that changed says, what a re-read found.
namespace Copying {

inline const QString unmounted = QStringLiteral("disque démonté");

// Errors that belong to one file on one disk (its name, its size for that file system, what stands at its path):
// the file fails there and the run goes on, as long as the disk itself is still there.
bool concernsTheFileOnly(int code);

inline bool isFull(int code) { return code == ENOSPC || code == EDQUOT; }

// What says that a source is still the file that was read: a clip still being written by the camera, or touched
// while it is copied, would leave copies that are neither the card's file nor what the reports list.
struct SourceState {
  qint64 size = -1;
  qint64 modifiedNs = 0;
  quint64 inode = 0, device = 0;
  friend bool operator==(const SourceState&, const SourceState&) = default;
};

std::optional<SourceState> stateOf(const QString& path);

// A source that changed while it was read: the file fails with this sentence and the run goes on.
struct SourceChanged {
  QString sentence;
};

SourceChanged sourceChanged(const CardFile& source, qint64 read);

// What the re-read of one copy (or of the source) found.
struct Outcome {
  std::optional<quint64> digest;
  bool fromDisk = true;
  std::optional<FileError> error;
  QString why;
};

QString describe(std::exception_ptr error);

}  // namespace Copying

// A file goes through three stages: its copy pass, the flush of its copies to their disks, their re-read. They
// overlap from file to file: while a file is copied, the ones before are flushed (small files in groups, over a few
// flushers per disk, so that a card of small files is not held by one flush after another) and, each in its turn
// once its flush is done, read back (a large file alone, small files several at once). Results, progress and
// failures still come in plan order: a file is settled (its copies moved into place or deleted, its result
// recorded) only after every file before it, and before anything of a later file is published.
//
// Memory and blocks in flight. The source is read into one of two blocks while the other is hashed and written;
// while a clip's flush holds the writes to a disk, into up to blocksAhead, so that the card goes on being read; tiny
// files, into up to blocksForTinyFiles, each holding no more than its file.
// Each destination has a writer that writes its blocks in order, one at a time, its flushers, and a few readers that
// each read back one file at a time, one block at a time: a run holds at most blocksAhead + readersPerDisk / 2 ×
// (destinations + 1) blocks of chunkSize bytes (the last for the source's own re-read when it is asked), the other
// half of the readers reading only files of at most an eighth of a block, and two more blocks while the kept
// beginning of a resumed copy is compared. A small file's re-read takes a buffer of its own size. The page cache holds,
// besides, the copies of the files that wait for their flush: at most two groups' worth of bytes left to write; while a
// file larger than a block is flushed on a disk, up to blocksHeld blocks of the file being written to it, and up to
// blocksHeld blocks of the files waiting behind that flush; and the card's pages asked ahead of the copy, up to
// askedBehindAFlush bytes while a clip's flush is in flight.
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
    // The source as it was while it was read; the copies this run put in place from it.
    std::optional<Copying::SourceState> readState;
    QStringList placed;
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
    LockedList<std::pair<int, Copying::Outcome>> reread;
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
      if (!resumable) Copying::cleanParts(parts);
    }

    static void closeQuietly(FileHandle& h) {
      try {
        h.close();
      } catch (const FileError&) {
      }
    }

    void lose(qsizetype d, const QString& disk, const QString& why) {
      closeQuietly(handles[size_t(d)]);
      if (writing[size_t(d)]) Copying::cleanParts({parts[d]});
      writing[size_t(d)] = false;
      lost[size_t(d)] = why;
      notes.append(name + QStringLiteral(" non copié sur ") + disk + QStringLiteral(" (") + why + QLatin1Char(')'));
    }

    bool anyBroken() const {
      for (size_t d = 0; d < handles.size(); ++d)
        if (broken[d].load()) return true;
      return false;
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
  // rather than into a disk that takes nothing until the flush ends; and for tiny files, below.
  struct Block {
    explicit Block(qint64 size, bool tiny = false) : buffer(size), forTinyFiles(tiny) {}
    AlignedBuffer buffer;
    WaitGroup tasks;
    const bool forTinyFiles;
  };
  static constexpr size_t blocksAhead = 32;
  // Files of at most an eighth of a block are read this many ahead of the slower disk's writer, each into a block
  // of its own: otherwise the card's reader waits on every file's creation there, the two taking turns. Such a
  // block holds no more than its file's bytes, and is let go before a larger file is read.
  static constexpr size_t blocksForTinyFiles = 8;
  std::vector<std::unique_ptr<Block>> blocks;
  std::deque<Block*> inFlight;  // oldest first
  std::vector<Block*> spare;
  QList<CopyResult> results;
  // By result: the source as it was read and the copies put in place, looked at again once every file is settled.
  struct Placed {
    qsizetype result;
    Copying::SourceState read;
    QStringList copies;
  };
  std::vector<Placed> placed;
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
  // A file of 100 KB read back is one small request: many at once keep a disk's queue as full as a clip's re-read
  // does, and the copy of the next files goes on meanwhile.
  static constexpr int readersPerDisk = 8;
  // Two groups of small files: one flushed while the next fills.
  static constexpr size_t filesFlushing = 256;
  static constexpr qint64 blocksFlushing = 8;
  // While a file larger than a block is flushed on a disk, the next files' writes to it stay in the page cache, up
  // to this many blocks per file, instead of waiting on a disk busy with the flush: the card goes on being read.
  // Beyond that they wait for the flush to end.
  static constexpr qint64 blocksHeld = 32;
  static constexpr size_t filesHeld = 256;
  static constexpr size_t filesChecking = 32;
  size_t flushed = 0;  // flushes started, to spread them over a disk's flushers
  // Small files are flushed in groups, their own flushes side by side on each disk: flushes that wait on the same
  // journal commit share it, so a card of small files pays a few commits per group instead of one per file. The
  // group stays small enough in bytes that its copies are not long unflushed. Nothing counts before its own flush.
  // Where one sync of the file system stands for the group's flushes, each sync also flushes the disk's cache: a
  // card of 10,000 files of 100 KB pays about 80 of them per disk rather than 300.
  static constexpr size_t filesPerGroup = 128;
  static constexpr qint64 blocksPerGroup = 4;
  std::vector<File*> group;
  qint64 groupBytes = 0;
  size_t checked = 0;  // files whose re-read was started, to spread them over a disk's readers
  // Blocks of at most this many bytes are hashed by the run's own thread.
  static constexpr qint64 inlineHash = qint64(2) * 1'048'576;
  // Small sources ahead of the one being copied are asked from the card, up to this many blocks; while a clip's
  // flush is in flight, up to askedBehindAFlush bytes. Those go to the page cache, not to the run's memory, and
  // outlast what blocksAhead holds: a flush may last longer than the card takes to fill the blocks (256 MiB is a
  // quarter of a second at 1,000 MB/s). A sixteenth of the computer's memory at most, and never less than the blocks.
  static constexpr qint64 blocksPrefetched = 4;
  static constexpr qint64 blocksAskedBehindAFlush = 128;
  const qint64 askedBehindAFlush;
  // Small sources read whole, whose pages are dropped off this thread a few files at a time: one hand-off for many
  // files of a card of photos. At most sourcesDroppedTogether files, and a block's worth of bytes.
  static constexpr size_t sourcesDroppedTogether = 32;
  std::vector<FileHandle> readSources;
  qint64 readSourceBytes = 0;
  void dropReadSources();
  qsizetype prefetchedTo = 0;  // plan index of the first source not asked yet
  qint64 prefetchedBytes = 0;  // of the sources asked and not read yet
  qsizetype partlyAsked = -1;  // the clip whose beginning only was asked, behind a clip's flush
  qint64 partBytesAsked = 0;

  Run(VerifiedCopier& c, qint64 total, const Progress& progress, std::stop_token token);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run();

  const QList<Destination>& destinations() const { return copier.destinations_; }
  bool large(const File& f) const { return f.copy.source.size > copier.chunkSize_; }
  bool mounted(const Destination& destination) const { return !copier.present_ || copier.present_(destination); }

  // ---- the plan ----
  // Copies the plan's files in its order, each once the run has reserved its target (none where another run writes
  // that very file under that very name); a file without one waits for the final paths the run holds.
  void copyAll(const CopyOrder& order, Reservation& held);
  // Another run is writing this very file to this very name: waits until it is done, then takes the names for this
  // one file.
  Borrowed borrowNames(const PlannedCopy& copy, const QList<QByteArray>& reservedPaths);

  // ---- the blocks the source is read into ----
  bool clipFlushInFlight() const;
  // A block to read the source into: a free one, else a new one while the writes wait on a clip's flush or for a
  // tiny file, else the oldest in flight once it is over.
  Block* takeBlock(bool tiny = false);
  // The blocks made for tiny files, let go once every block is free.
  void dropTinyFilesBlocks();
  // The oldest block in flight, free again once its hash and writes are over.
  void reclaimOldest();
  // Returns once every block handed out is hashed and written.
  void waitBlocks();

  // ---- failures ----
  // A failure is published once every file before the one that fails is settled, so that it stays the last value
  // before the throw and an earlier file's own outcome (or its own failure) comes first.
  CopyError fail(const Destination& destination, const QString& underlying);
  CopyError full(const Destination& destination, const QString& underlying);
  // A disk still mounted that refused the copy: no word of it being unplugged.
  CopyError refused(const Destination& destination, const QString& underlying, bool ioError = false);
  // The error that ends the run for a failure of a destination: a full disk, a disk that went away, a disk still
  // there that refused to be written (permission, read-only, I/O error), or the error.
  CopyError failure(const Destination& destination, const FileError& error);
  // Whether the error is the file's own on a disk that is still there.
  bool fileOnly(const Destination& destination, const FileError& error) const;
  // The file's write failures, in the order they happened: the file's own on a disk still there loses that disk
  // only; the first other one ends the run.
  void takeWriteFailures(File& f);
  // Every destination false: the result of a file none of them received.
  QMap<QString, bool> noneVerified() const;

  // ---- the card read ahead ----
  // A small file's first read waits on the card: the next ones are asked for while this one is copied, a few blocks'
  // worth, so that the card keeps reading ahead of copies that no longer wait on their flushes. While a clip's flush
  // is in flight, as many blocks as the source may be read ahead into memory, and the beginning of the next clip
  // too: the copies of the next files are created on file systems whose journal waits for that flush, and the card
  // goes on being read meanwhile.
  void prefetch(const IngestPlan& plan, qsizetype current);
  // A file whose samples cover it whole (three of FileSample::sampleSize bytes): sampling it read all of it.
  bool sampledWhole(const CardFile& source) const;

  // ---- the copy pass ----
  // What a file's copy pass hands to the lanes besides its blocks: it stays until they are done with it, after a
  // throw too.
  struct Pass {
    XXH64Hasher hasher;
    WaitGroup hashes;        // the blocks hashed by the hasher's thread
    Block* block = nullptr;  // the one being read into, neither spare nor in flight
  };
  // `absent`: by destination (bit d), the final path was not there when the target was reserved.
  void copyFile(const PlannedCopy& copy, Borrowed names, quint8 absent);
  // The final path and the partial copy of the file on each destination; the destinations that lack it: those
  // where the final path was not there when the target was reserved, and those where it is not there now.
  QList<int> nameCopies(File& f, quint8 absent) const;
  // A partial copy of a large source is resumed from the largest whole MiB that every missing destination holds.
  qint64 resumePoint(const File& f, const QList<int>& missing) const;
  // Makes or reopens the partial copy on each destination that lacks the file; true when one could not be reopened
  // and every copy is to be written from its start.
  bool openCopies(File& f, const QList<int>& missing, qint64 resume);
  [[noreturn]] void abandon(File& f, const CopyError& error);
  // The source read once, written and hashed as it passes, checked unchanged, and the copies' flush started.
  void readThrough(File& f, Pass& pass, const QList<int>& missing, qint64 resume, bool restart);
  FileHandle openSource(const CardFile& source) const;
  qint64 readBlock(FileHandle& src, const CardFile& source, char* into) const;
  // Whether the kept beginning of the partial copies is the source's: then the bytes read already, else none.
  qint64 resumeFrom(File& f, FileHandle& src, XXH64Hasher& hasher, const QList<int>& missing, qint64 resume);
  // Every copy being written is emptied, to be written from its start.
  void rewindCopies(File& f);
  // The blocks of the source after the first `read` bytes, each handed to the writers and the hasher as it is read;
  // returns the bytes read.
  qint64 passBlocks(File& f, FileHandle& src, Pass& pass, qint64 read);
  // A job of the block's, counted besides in `also` until it is over.
  void submitCounted(int lane, WaitGroup& tasks, WaitGroup& also, std::function<void()> job);
  // On a destination's writer: one block of the file written to its partial copy.
  void writeBlock(File& f, qsizetype d, const char* data, qint64 length);
  // After a copy pass: files whose flush is over go on to their re-read, and too many waiting are waited for.
  void advance();
  // In the handler of a copy pass that threw, once nothing of it runs: true when the source alone could not be read
  // as it was (the card still there) and the file is recorded as not copied; the run then goes on.
  bool settleUnreadable(File& f, Pass& pass);

  // ---- the flush ----
  void startFlush(File& f);
  void flushGroup();
  void syncGroup(qsizetype d, std::vector<File*> members);
  void finishFlush(File& f);
  // Whether a file's copy on a destination is flushed by its group's sync of the file system rather than on its own.
  bool syncedWithGroup(qsizetype d, qint64 size, qint64 resume) const {
    return syncsWhole[size_t(d)] && size <= copier.chunkSize_ && resume == 0;
  }
  // The folder handle of a destination's next sync, opened before the first write it is to cover. Where it cannot
  // be opened, the group's files are flushed one by one.
  void openSyncHandle(qsizetype d);

  // ---- the re-read ----
  void startCheck(std::unique_ptr<File> file);
  void settleOne(File& f);

  // ---- files from their copy pass to their result, in plan order ----
  bool frontRead() const { return !checking.empty() && checking.front()->readsLeft.load() == 0; }
  bool allRead() const {
    return std::all_of(checking.cbegin(), checking.cend(), [](const auto& f) { return f->readsLeft.load() == 0; });
  }
  // Whether the oldest file being flushed is flushed and there is room for its re-read: moving on would not wait.
  // A large file is read back alone, so it waits, flushed, until the re-reads before it are over: the card goes on
  // being read meanwhile instead of waiting on them.
  bool ready() const;
  // Settles the oldest file being read back. The files after it are held aside meanwhile, so that its failure
  // settles none of them (they are let go unsettled).
  void settleFront();
  // Settles every file being read back, in plan order.
  void settle();
  // Settles the files read back (and the oldest while there is no room), then starts the re-read of the oldest
  // file being flushed: small files are read back several at once. The files being flushed are held aside meanwhile:
  // a failure here settles none of them.
  void promote();
  // Whether the files being flushed are more than may wait: two groups' worth of bytes left to write. A file larger
  // than a block was written back as it was copied and counts only what its flush has left: its flush is waited
  // for only once later files have left that much, not as soon as the next file is copied. While the oldest is such
  // a file still being flushed, the files after it may leave as much as the writes held meanwhile (a card's photos
  // after its last clip): the card goes on being read instead of waiting on that one flush.
  bool tooMuchFlushing() const;
  // Whether the oldest file waiting for its flush is larger than a block and still being flushed.
  bool clipFlushingFirst() const;
  // Behind a clip still being flushed, the files whose own flush has not ended hold their copies open: at most
  // filesFlushing of them. Beyond that, the oldest of them, whose flush is waited for instead of the clip's.
  File* tooManyOpen() const;
  // Settles every file whose copy pass has ended, in plan order.
  void completeEarlier();
  // A source that changed on the card after it was read (a camera still writing to it) is not copied: its copies
  // hold bytes the card no longer has, and formatting it would lose the new ones.
  void dropChangedSources();
  // The moves into place reach the disk before anything is reported as verified.
  void syncFolders();
};
