#include "core/database/database_queue.h"

#include "common/vantel_error.h"
#include "core/database/match_set.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// VANTEL_SQL_PROFILE=<ms>: every statement that ran longer is written to the error output with its time and the
// pages it read, to find what a screen or the start-up costs.
int profile(unsigned type, void* context, void* statement, void* nanoseconds) {
  if (type != SQLITE_TRACE_PROFILE) return 0;
  const qint64 ns = *static_cast<const qint64*>(nanoseconds);
  if (ns < qint64(reinterpret_cast<quintptr>(context)) * 1'000'000) return 0;
  auto* stmt = static_cast<sqlite3_stmt*>(statement);
  char* sql = sqlite3_expanded_sql(stmt);
  std::fprintf(stderr, "sql %.1f ms, %d steps, %d sorts: %s\n", double(ns) / 1e6,
               sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0),
               sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 0), sql ? sql : sqlite3_sql(stmt));
  sqlite3_free(sql);
  return 0;
}

void configure(DatabaseConnection& db) {
  static const int profileMs = qEnvironmentVariableIntValue("VANTEL_SQL_PROFILE");
  if (qEnvironmentVariableIsSet("VANTEL_SQL_PROFILE"))
    sqlite3_trace_v2(db.sqlite().getHandle(), SQLITE_TRACE_PROFILE, profile,
                     // NOLINTNEXTLINE(performance-no-int-to-ptr): sqlite hands the number back as its context
                     reinterpret_cast<void*>(quintptr(profileMs)));
  db.sqlite().setBusyTimeout(DatabaseQueue::busyTimeoutMs);
  db.execute("PRAGMA foreign_keys = ON");
  MatchSet::install(db);
}

// Runs `body` in a transaction; anything thrown rolls back (SQLite may already have, after a full disk or an
// interrupted statement) and is rethrown unchanged.
void inTransaction(DatabaseConnection& db, SQLite::TransactionBehavior behavior,
                   const std::function<void(DatabaseConnection&)>& body) {
  SQLite::Transaction transaction(db.sqlite(), behavior);
  body(db);
  transaction.commit();
}

}  // namespace

// Copies the journal into the file on a connection and a thread of its own, so that the two syncs of a checkpoint
// do not hold up the writes. A failure leaves the pages in the journal, where the writer's own checkpoint finds them.
class DatabaseQueue::Checkpointer {
 public:
  explicit Checkpointer(QString path) : path_(std::move(path)), thread_([this] { loop(); }) {}

  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void request() {
    {
      std::lock_guard lock(mutex_);
      wanted_ = true;
    }
    wake_.notify_one();
  }

 private:
  void loop() {
    std::unique_ptr<DatabaseConnection> db;
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stop_ || wanted_; });
      if (stop_) break;
      wanted_ = false;
      lock.unlock();
      try {
        if (!db) {
          db = std::make_unique<DatabaseConnection>(path_, SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX);
          // The journal is synced before its pages reach the file, and the file after.
          db->execute("PRAGMA synchronous = NORMAL");
        }
        // Without waiting for anyone: busy now is a checkpoint later.
        sqlite3_wal_checkpoint_v2(db->sqlite().getHandle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      } catch (const SQLite::Exception&) {
        db.reset();
      }
      lock.lock();
    }
  }

  const QString path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

DatabaseQueue::DatabaseQueue(QString path, std::unique_ptr<DatabaseConnection> writer,
                             std::chrono::milliseconds readerWait, std::chrono::milliseconds writerWait)
    : path_(std::move(path)), readerWait_(readerWait), writerLock_(writerWait), writer_(std::move(writer)) {
  watchFileWrites();
  if (path_.isEmpty()) return;
  checkpointer_ = std::make_unique<Checkpointer>(path_);
  // In place of SQLite's own checkpoint after a commit.
  sqlite3_wal_hook(writer_->sqlite().getHandle(), &DatabaseQueue::afterCommit, this);
}

DatabaseQueue::~DatabaseQueue() {
  if (writer_) {
    sqlite3* handle = writer_->sqlite().getHandle();
    sqlite3_wal_hook(handle, nullptr, nullptr);
    sqlite3_update_hook(handle, nullptr, nullptr);
    sqlite3_commit_hook(handle, nullptr, nullptr);
    sqlite3_rollback_hook(handle, nullptr, nullptr);
  }
  checkpointer_.reset();
}

// Rows deleted by a cascade or a trigger pass the update hook as well; a rolled-back write leaves the count as it
// was. SQLite calls the commit hook before the commit is visible to other connections.
void DatabaseQueue::watchFileWrites() {
  sqlite3* handle = writer_->sqlite().getHandle();
  sqlite3_update_hook(
      handle,
      [](void* queue, int, const char*, const char* table, sqlite3_int64 id) {
        if (std::strcmp(table, "file") != 0) return;
        auto& self = *static_cast<DatabaseQueue*>(queue);
        self.fileTouched_ = true;
        if (self.touchedTooMany_) return;
        if (self.touchedIds_.size() >= keptFileIds) {
          self.touchedTooMany_ = true;
          self.touchedIds_ = {};
        } else {
          self.touchedIds_.push_back(id);
        }
      },
      this);
  sqlite3_commit_hook(
      handle,
      [](void* queue) {
        auto& self = *static_cast<DatabaseQueue*>(queue);
        if (self.fileTouched_) {
          // Kept before the count moves: whoever sees the new count finds its ids.
          self.keepWrittenIds(self.fileWrites_.load() + 1);
          self.fileWrites_.fetch_add(1);
        }
        self.fileTouched_ = false;
        self.touchedIds_.clear();
        self.touchedTooMany_ = false;
        return 0;
      },
      this);
  sqlite3_rollback_hook(
      handle,
      [](void* queue) {
        auto& self = *static_cast<DatabaseQueue*>(queue);
        self.fileTouched_ = false;
        self.touchedIds_.clear();
        self.touchedTooMany_ = false;
      },
      this);
}

void DatabaseQueue::keepWrittenIds(quint64 write) {
  std::lock_guard lock(writtenMutex_);
  WrittenIds entry{write, std::nullopt};
  if (!touchedTooMany_) entry.ids = touchedIds_;
  writtenIds_ += entry.ids ? entry.ids->size() : 0;
  written_.push_back(std::move(entry));
  size_t drop = 0;
  while (drop + 1 < written_.size() && writtenIds_ > keptFileIds) {
    writtenIds_ -= written_[drop].ids ? written_[drop].ids->size() : 0;
    ++drop;
  }
  written_.erase(written_.begin(), written_.begin() + qsizetype(drop));
}

std::optional<std::vector<qint64>> DatabaseQueue::fileIdsWritten(quint64 since, quint64 upTo) const {
  std::lock_guard lock(writtenMutex_);
  std::vector<qint64> ids;
  if (upTo < since) return std::nullopt;
  if (upTo == since) return ids;
  // The writes since+1 .. upTo, each kept with its ids.
  const auto first =
      std::find_if(written_.begin(), written_.end(), [&](const WrittenIds& w) { return w.write == since + 1; });
  if (first == written_.end() || size_t(written_.end() - first) < size_t(upTo - since)) return std::nullopt;
  for (auto it = first; it != first + qsizetype(upTo - since); ++it) {
    if (!it->ids) return std::nullopt;
    ids.insert(ids.end(), it->ids->begin(), it->ids->end());
  }
  return ids;
}

// On the writer's thread, after each commit, with the journal's length in pages.
int DatabaseQueue::afterCommit(void* queue, sqlite3* db, const char* name, int pages) {
  auto& self = *static_cast<DatabaseQueue*>(queue);
  if (pages < self.journalAtRequest_) self.journalAtRequest_ = 0;  // the journal started again
  if (pages >= writerCheckpointPages) {
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } else if (pages >= checkpointPages &&
             (self.journalAtRequest_ == 0 || pages - self.journalAtRequest_ >= checkpointPages / 4 ||
              pages >= writerCheckpointPages - checkpointPages / 4)) {
    // While writes keep the journal from starting again, not after every commit, so that a page written by several
    // cards still reaches the file once; after every commit only near the writer's limit, which then finds little
    // left to copy.
    self.checkpointer_->request();
    self.journalAtRequest_ = pages;
  }
  return SQLITE_OK;
}

std::unique_ptr<DatabaseQueue> DatabaseQueue::pool(const QString& path, std::chrono::milliseconds readerWait,
                                                   std::chrono::milliseconds writerWait) {
  auto writer =
      std::make_unique<DatabaseConnection>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
  // SQLite falls back to reading a file it may not write; nothing has touched the disk yet.
  if (sqlite3_db_readonly(writer->sqlite().getHandle(), "main") == 1) throw VantelError(readOnlyText(path));
  configure(*writer);
  writer->execute("PRAGMA journal_mode = WAL");
  writer->execute("PRAGMA synchronous = NORMAL");
  // A library of a million files: its indexes must stay in memory while imports are indexed.
  writer->execute("PRAGMA cache_size = -65536");
  // Fewer, larger checkpoints (see checkpointPages): pages written again and again while indexing go to the file
  // once per checkpoint.
  return std::unique_ptr<DatabaseQueue>(new DatabaseQueue(path, std::move(writer), readerWait, writerWait));
}

QString DatabaseQueue::readOnlyText(const QString& path) {
  return QStringLiteral(
             "« %1 » est en lecture seule : Vantel ne peut rien y noter. Donne-toi le droit d'écrire dans "
             "ce fichier et dans son dossier")
      .arg(QDir::toNativeSeparators(path));
}

QString DatabaseQueue::readersBusyText(std::chrono::milliseconds waited) {
  return QStringLiteral(
             "La mémoire de l'app est occupée : aucune lecture ne s'est libérée en %1 s. Réessaie dans un moment, "
             "ou relance l'app si cela dure")
      .arg(std::chrono::ceil<std::chrono::seconds>(waited).count());
}

QString DatabaseQueue::writerBusyText(std::chrono::milliseconds waited) {
  return QStringLiteral(
             "La mémoire de l'app ne répond plus : une écriture en cours ne s'est pas terminée en %1 s (son disque "
             "ne répond peut-être plus). Réessaie dans un moment, ou relance l'app si cela dure")
      .arg(std::chrono::ceil<std::chrono::seconds>(waited).count());
}

DatabaseQueue::Busy::Busy(const QString& text) : SQLite::Exception(text.toStdString(), SQLITE_BUSY) {}

void DatabaseQueue::WriterLock::lock() {
  std::unique_lock lock(mutex_);
  while (held_) {
    // Measured from the holder's start: a write that waited behind others in turn still gets its own limit.
    const auto since = since_;
    if (freed_.wait_until(lock, since + limit_) == std::cv_status::timeout && held_ && since_ == since)
      throw Busy(writerBusyText(limit_));
  }
  held_ = true;
  since_ = std::chrono::steady_clock::now();
}

bool DatabaseQueue::WriterLock::try_lock() {
  std::lock_guard lock(mutex_);
  if (held_) return false;
  held_ = true;
  since_ = std::chrono::steady_clock::now();
  return true;
}

void DatabaseQueue::WriterLock::unlock() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  freed_.notify_one();
}

std::unique_ptr<DatabaseQueue> DatabaseQueue::inMemory() {
  auto connection =
      std::make_unique<DatabaseConnection>(QStringLiteral(":memory:"),
                                           SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
  configure(*connection);
  return std::unique_ptr<DatabaseQueue>(new DatabaseQueue(QString(), std::move(connection)));
}

void DatabaseQueue::readImpl(const std::function<void(DatabaseConnection&)>& body) {
  if (path_.isEmpty()) {
    std::lock_guard lock(writerLock_);
    inTransaction(*writer_, SQLite::TransactionBehavior::DEFERRED, body);
    return;
  }
  DatabaseConnection* reader = takeReader(readers_);
  try {
    inTransaction(*reader, SQLite::TransactionBehavior::DEFERRED, body);
  } catch (...) {
    giveBack(readers_, reader);
    throw;
  }
  giveBack(readers_, reader);
}

void DatabaseQueue::writeImpl(const std::function<void(DatabaseConnection&)>& body) {
  std::lock_guard lock(writerLock_);
  inTransaction(*writer_, SQLite::TransactionBehavior::IMMEDIATE, body);
}

void DatabaseQueue::exclusiveImpl(const std::function<void(DatabaseConnection&)>& body) {
  std::lock_guard lock(writerLock_);
  body(*writer_);
}

DatabaseConnection* DatabaseQueue::openReader(ReaderSet& set) {
  // Readers open on first need, once the writer has put the file in WAL mode.
  auto reader = std::make_unique<DatabaseConnection>(path_, SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
  configure(*reader);
  reader->execute("PRAGMA cache_size = -16384");
  set.all.push_back(std::move(reader));
  return set.all.back().get();
}

DatabaseConnection* DatabaseQueue::takeReader(ReaderSet& set) {
  std::unique_lock lock(readersMutex_);
  if (set.idle.empty() && set.all.size() < std::size_t(set.most)) return openReader(set);
  // Callers take a failed read as a database error; quitting waits for no read longer than this.
  if (!set.freed.wait_for(lock, readerWait_, [&set] { return !set.idle.empty(); }))
    throw Busy(readersBusyText(readerWait_));
  DatabaseConnection* reader = set.idle.back();
  set.idle.pop_back();
  return reader;
}

std::vector<DatabaseConnection*> DatabaseQueue::takeIdleReaders(ReaderSet& set, int most) {
  std::vector<DatabaseConnection*> taken;
  std::lock_guard lock(readersMutex_);
  while (int(taken.size()) < most && !set.idle.empty()) {
    taken.push_back(set.idle.back());
    set.idle.pop_back();
  }
  try {
    while (int(taken.size()) < most && set.all.size() < std::size_t(set.most)) taken.push_back(openReader(set));
  } catch (...) {
    // A helper that cannot open is only a helper less.
  }
  return taken;
}

void DatabaseQueue::readBesideImpl(
    int helpers, const std::function<void(DatabaseConnection&, const std::vector<DatabaseConnection*>&)>& body,
    Pages pages, Readers readers) {
  // A library larger than a map may cover is read page by page: its connections would otherwise keep its most
  // read pages resident, each its own copy of them (a million files: 0.8 GB after twenty searches).
  if (pages == Pages::mapped && QFileInfo(path_).size() > DatabaseConnection::mostMappedBytes) pages = Pages::read;
  if (path_.isEmpty()) {
    readImpl([&](DatabaseConnection& db) { body(db, {}); });
    return;
  }
  // Read page by page, the pages stay in the connections' caches until freed once the read is over.
  const auto release = [pages](DatabaseConnection& db) {
    if (pages == Pages::read) db.releaseCache();
  };
  ReaderSet& set = readerSet(readers);
  if (helpers <= 0) {
    DatabaseConnection* reader = takeReader(set);
    try {
      pages == Pages::mapped ? reader->mapWholeFile() : reader->unmap();
      inTransaction(*reader, SQLite::TransactionBehavior::DEFERRED, [&](DatabaseConnection& db) { body(db, {}); });
    } catch (...) {
      release(*reader);
      giveBack(set, reader);
      throw;
    }
    release(*reader);
    giveBack(set, reader);
    return;
  }
  DatabaseConnection* reader = takeReader(set);
  std::vector<DatabaseConnection*> others = takeIdleReaders(set, helpers);
  for (DatabaseConnection* connection : others)
    pages == Pages::mapped ? connection->mapWholeFile() : connection->unmap();
  pages == Pages::mapped ? reader->mapWholeFile() : reader->unmap();
  const auto giveAllBack = [&] {
    for (DatabaseConnection* other : others) {
      release(*other);
      giveBack(set, other);
    }
    release(*reader);
    giveBack(set, reader);
  };
  try {
    std::vector<std::unique_ptr<SQLite::Transaction>> transactions;
    {
      // Every write of the library goes through this queue: while no write runs, each connection's first read
      // takes the same last commit as its state.
      std::unique_lock writes(writerLock_, std::try_to_lock);
      if (!writes.owns_lock()) {
        for (DatabaseConnection* other : others) giveBack(set, other);
        others.clear();
      }
      const auto begin = [&](DatabaseConnection& db) {
        auto transaction = std::make_unique<SQLite::Transaction>(db.sqlite(), SQLite::TransactionBehavior::DEFERRED);
        Query first = db.prepare("SELECT count(*) FROM sqlite_schema");
        first.step();
        transactions.push_back(std::move(transaction));
      };
      begin(*reader);
      // A helper that cannot begin is only a helper less.
      std::vector<DatabaseConnection*> begun, failed;
      for (DatabaseConnection* other : others) {
        try {
          begin(*other);
          begun.push_back(other);
        } catch (const SQLite::Exception&) {
          failed.push_back(other);
        }
      }
      others = std::move(begun);
      for (DatabaseConnection* other : failed) giveBack(set, other);
    }
    body(*reader, others);
    for (auto& transaction : transactions) transaction->commit();
  } catch (...) {
    giveAllBack();
    throw;
  }
  giveAllBack();
}

void DatabaseQueue::giveBack(ReaderSet& set, DatabaseConnection* reader) {
  {
    std::lock_guard lock(readersMutex_);
    set.idle.push_back(reader);
  }
  set.freed.notify_one();
}
