#pragma once

#include "core/database/database_connection.h"

#include <QString>

#include <SQLiteCpp/Exception.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

struct sqlite3;

// The library's connections: for a file, one writer and up to `maxReaders` readers in WAL mode, so reads run
// beside each other and beside the write in progress while writes run one at a time; in memory, one connection
// that serves reads and writes in turn. Every read and every write is one transaction.
class DatabaseQueue {
 public:
  static constexpr int maxReaders = 4;
  // Readers of their own for the reads that run in the background (the search's order): they never hold a reader
  // that a search waits for or would split its work with.
  static constexpr int backgroundReaders = 3;
  static constexpr int busyTimeoutMs = 10000;
  // How long a read waits for a reader while all of them are held (a long read, a stuck query) before it fails
  // with a database error instead of waiting for ever.
  static constexpr std::chrono::milliseconds readerWaitLimit{30000};
  // How long the write in progress may hold the writer while another write or the migrator waits for it (a disk
  // that stopped answering, a write that never ends) before the waiting one fails with a database error. Far above
  // the longest honest write: removing a disk from a million-file library takes 5-8 s, its first count 4-10 s.
  static constexpr std::chrono::milliseconds writerWaitLimit{300000};
  // Journal pages past which a thread of the queue copies them into the file, and past which the writer does it
  // itself before its next write: a write never waits for a checkpoint's syncs while the thread keeps up.
  static constexpr int checkpointPages = 8192;
  static constexpr int writerCheckpointPages = 4 * checkpointPages;

  // Opens (creating when missing) the file with foreign keys on, WAL journal and synchronous NORMAL. A file that
  // SQLite can only read is refused before anything is written beside it.
  static std::unique_ptr<DatabaseQueue> pool(const QString& path,
                                             std::chrono::milliseconds readerWait = readerWaitLimit,
                                             std::chrono::milliseconds writerWait = writerWaitLimit);
  // The sentence of that refusal.
  static QString readOnlyText(const QString& path);
  // The sentence of a read that found no reader free within `waited`.
  static QString readersBusyText(std::chrono::milliseconds waited);
  // The sentence of a write that waited behind one holding the writer for longer than `waited`.
  static QString writerBusyText(std::chrono::milliseconds waited);
  // A reader or the writer not given back in time: a busy database error whose text is said to the user as it is.
  class Busy : public SQLite::Exception {
   public:
    explicit Busy(const QString& text);
  };
  // One in-memory connection with foreign keys on.
  static std::unique_ptr<DatabaseQueue> inMemory();

  ~DatabaseQueue();

  // A read transaction: sees the last committed state. Returns what `work` returns and rethrows its error.
  template <class Work>
  auto read(Work&& work) {
    return run(work, [this](const std::function<void(DatabaseConnection&)>& body) { readImpl(body); });
  }

  // A read transaction on one connection and on up to `helpers` more that see the same committed state, for a read
  // split between threads: `work(db, helpers)`, each helper used by one thread at a time. Fewer helpers, or none,
  // when other reads hold the readers or a write is in progress; none for an in-memory library. A read that walks
  // much of the file once reads it page by page (`Pages::read`): mapped, every page it passes would stay in the
  // application's memory as long as the connection keeps its map. A read in the background takes its connections
  // from readers of its own (`Readers::background`).
  enum class Pages { mapped, read };
  enum class Readers { common, background };
  template <class Work>
  auto readBeside(int helpers, Work&& work, Pages pages = Pages::mapped, Readers readers = Readers::common) {
    using Body = std::function<void(DatabaseConnection&, const std::vector<DatabaseConnection*>&)>;
    using Result = std::invoke_result_t<Work&, DatabaseConnection&, const std::vector<DatabaseConnection*>&>;
    if constexpr (std::is_void_v<Result>) {
      readBesideImpl(helpers, Body(work), pages, readers);
    } else {
      std::optional<Result> result;
      readBesideImpl(
          helpers,
          [&](DatabaseConnection& db, const std::vector<DatabaseConnection*>& others) {
            result.emplace(work(db, others));
          },
          pages, readers);
      return std::move(*result);
    }
  }

  // A write transaction: committed when `work` returns, rolled back when it throws (the error is rethrown).
  template <class Work>
  auto write(Work&& work) {
    return run(work, [this](const std::function<void(DatabaseConnection&)>& body) { writeImpl(body); });
  }

  // The writer connection outside any transaction, for the migrator and the copy before migrating.
  template <class Work>
  auto writeWithoutTransaction(Work&& work) {
    return run(work, [this](const std::function<void(DatabaseConnection&)>& body) { exclusiveImpl(body); });
  }

  const QString& path() const { return path_; }  // empty for an in-memory library

  // How many committed writes changed rows of the file table so far (through the writer, the only connection that
  // writes). Raised before the commit can be seen by a reader: a read whose transaction began after a first look
  // at it and that finds it unchanged once its snapshot is taken sees the state of that count.
  quint64 fileWrites() const { return fileWrites_.load(); }
  // The ids of the file rows that the file writes after the `since`-th, up to the `upTo`-th, added, changed or
  // removed, in no order and perhaps more than once; none when the ids of one of them are no longer kept (only the
  // last writes' are, up to keptFileIds ids in all).
  static constexpr size_t keptFileIds = size_t(1) << 16;
  std::optional<std::vector<qint64>> fileIdsWritten(quint64 since, quint64 upTo) const;

 private:
  DatabaseQueue(QString path, std::unique_ptr<DatabaseConnection> writer,
                std::chrono::milliseconds readerWait = readerWaitLimit,
                std::chrono::milliseconds writerWait = writerWaitLimit);

  class Checkpointer;
  static int afterCommit(void* queue, sqlite3* db, const char* name, int pages);
  void watchFileWrites();
  void keepWrittenIds(quint64 write);  // writer's thread, in the commit hook

  template <class Work, class Runner>
  static auto run(Work& work, const Runner& runner) {
    using Result = std::invoke_result_t<Work&, DatabaseConnection&>;
    if constexpr (std::is_void_v<Result>) {
      runner([&](DatabaseConnection& db) { work(db); });
    } else {
      std::optional<Result> result;
      runner([&](DatabaseConnection& db) { result.emplace(work(db)); });
      return std::move(*result);
    }
  }

  void readImpl(const std::function<void(DatabaseConnection&)>& body);
  void readBesideImpl(int helpers,
                      const std::function<void(DatabaseConnection&, const std::vector<DatabaseConnection*>&)>& body,
                      Pages pages, Readers readers);
  void writeImpl(const std::function<void(DatabaseConnection&)>& body);
  void exclusiveImpl(const std::function<void(DatabaseConnection&)>& body);
  // Readers opened on first need, up to `most`, and those of them that are idle.
  struct ReaderSet {
    explicit ReaderSet(int most) : most(most) {}
    const int most;
    std::condition_variable freed;
    std::vector<std::unique_ptr<DatabaseConnection>> all;
    std::vector<DatabaseConnection*> idle;
  };
  ReaderSet& readerSet(Readers readers) { return readers == Readers::background ? backgroundReaders_ : readers_; }
  DatabaseConnection* takeReader(ReaderSet& set);  // throws SQLite::Exception (busy) past readerWait_
  std::vector<DatabaseConnection*> takeIdleReaders(ReaderSet& set, int most);  // without waiting
  DatabaseConnection* openReader(ReaderSet& set);                              // with readersMutex_ held
  void giveBack(ReaderSet& set, DatabaseConnection* reader);

  // The writer's lock (BasicLockable): a waiter gives up once one holder has kept it longer than `limit`, so that
  // writes queued behind each other in turn never fail, and none waits for ever behind a stuck one.
  class WriterLock {
   public:
    explicit WriterLock(std::chrono::milliseconds limit) : limit_(limit) {}
    void lock();  // throws Busy
    bool try_lock();
    void unlock();

   private:
    const std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable freed_;
    bool held_ = false;
    std::chrono::steady_clock::time_point since_;
  };

  QString path_;
  const std::chrono::milliseconds readerWait_;
  WriterLock writerLock_;
  std::unique_ptr<DatabaseConnection> writer_;

  std::mutex readersMutex_;
  ReaderSet readers_{maxReaders};
  ReaderSet backgroundReaders_{backgroundReaders};

  bool fileTouched_ = false;  // in the writer's open transaction; writer's thread only
  // The ids the writer's open transaction touched, unless they were too many; writer's thread only.
  std::vector<qint64> touchedIds_;
  bool touchedTooMany_ = false;
  struct WrittenIds {
    quint64 write;  // its number in the count of file writes
    std::optional<std::vector<qint64>> ids;
  };
  mutable std::mutex writtenMutex_;
  std::vector<WrittenIds> written_;  // the last file writes, oldest first
  size_t writtenIds_ = 0;            // the ids they hold in all
  std::atomic<quint64> fileWrites_{0};
  int journalAtRequest_ = 0;  // the journal's length when the checkpointer was last asked; writer's thread only
  // Last, so that it stops before any connection closes.
  std::unique_ptr<Checkpointer> checkpointer_;
};
