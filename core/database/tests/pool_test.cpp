#include "core/database/database_queue.h"
#include "core/database/database_error.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <thread>
#include <vector>

namespace {

std::unique_ptr<DatabaseQueue> counterLibrary() {
  auto queue = DatabaseQueue::pool(vantel::test::makeTempDir() + QStringLiteral("/pool.sqlite"));
  queue->write([](DatabaseConnection& db) {
    db.execute("CREATE TABLE counter (n INTEGER NOT NULL); INSERT INTO counter VALUES (0)");
  });
  return queue;
}

qint64 counter(DatabaseQueue& queue) {
  return queue.read([](DatabaseConnection& db) {
    Query q = db.prepare("SELECT n FROM counter");
    q.step();
    return q.int64(0);
  });
}

struct Refused : std::runtime_error {
  Refused() : std::runtime_error("refusé") {}
};

}  // namespace

TEST(LibraryPool, ReadsSeeTheLastCommitWhileAWriteIsOpen) {
  auto queue = counterLibrary();
  std::promise<void> written, release;
  auto writer = std::async(std::launch::async, [&] {
    queue->write([&](DatabaseConnection& db) {
      db.execute("UPDATE counter SET n = 1");
      written.set_value();
      release.get_future().wait();
    });
  });
  written.get_future().wait();
  EXPECT_EQ(counter(*queue), 0);  // not blocked by the open write, and not seeing it
  release.set_value();
  writer.get();
  EXPECT_EQ(counter(*queue), 1);
}

TEST(LibraryPool, ReadsRunSideBySide) {
  auto queue = counterLibrary();
  std::latch bothInside(2);
  const auto reader = [&] {
    return queue->read([&](DatabaseConnection& db) {
      db.prepare("SELECT n FROM counter").step();
      bothInside.arrive_and_wait();  // only returns when the other read is inside its transaction too
      return true;
    });
  };
  auto first = std::async(std::launch::async, reader);
  auto second = std::async(std::launch::async, reader);
  ASSERT_EQ(first.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(first.get() && second.get());
}

TEST(LibraryPool, WritesAreSerialisedAndAFailedOneLeavesNothing) {
  auto queue = counterLibrary();
  std::vector<std::thread> threads;
  threads.reserve(6);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        queue->write([](DatabaseConnection& db) {
          Query read = db.prepare("SELECT n FROM counter");
          read.step();
          const qint64 n = read.int64(0);
          db.prepare("UPDATE counter SET n = ?").bind(n + 1).run();
        });
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter(*queue), 300);

  EXPECT_THROW(queue->write([](DatabaseConnection& db) {
    db.execute("UPDATE counter SET n = -1");
    throw Refused();
  }),
               Refused);
  EXPECT_EQ(counter(*queue), 300);

  // In memory, one connection serves reads and writes in turn.
  auto memory = DatabaseQueue::inMemory();
  memory->write([](DatabaseConnection& db) { db.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1)"); });
  EXPECT_THROW(memory->write([](DatabaseConnection& db) {
    db.execute("DELETE FROM t");
    throw Refused();
  }),
               Refused);
  EXPECT_EQ(memory->read([](DatabaseConnection& db) {
    Query q = db.prepare("SELECT count(*) FROM t");
    q.step();
    return q.int64(0);
  }),
            1);
}

TEST(LibraryPool, ReadsBesideSeeOneStateAndGiveTheirReadersBack) {
  auto queue = counterLibrary();
  const auto value = [](DatabaseConnection& db) {
    Query q = db.prepare("SELECT n FROM counter");
    q.step();
    return q.int64(0);
  };
  // A write committed while the read runs is seen by none of its connections, helpers read from last.
  const std::vector<qint64> seen =
      queue->readBeside(3, [&](DatabaseConnection& db, const std::vector<DatabaseConnection*>& helpers) {
        EXPECT_EQ(helpers.size(), 3u);
        queue->write([](DatabaseConnection& w) { w.execute("UPDATE counter SET n = 1"); });
        std::vector<qint64> values{value(db)};
        for (DatabaseConnection* helper : helpers)
          values.push_back(std::async(std::launch::async, [&] { return value(*helper); }).get());
        return values;
      });
  EXPECT_EQ(seen, std::vector<qint64>(4, 0));
  EXPECT_EQ(counter(*queue), 1);

  const auto helpersNow = [&] {
    return queue->readBeside(3, [](DatabaseConnection&, const std::vector<DatabaseConnection*>& helpers) {
      return helpers.size();
    });
  };
  // While a write is open, or while another read holds a reader, fewer helpers.
  const auto helpersWhile = [&](auto hold) {
    std::promise<void> inside, release;
    auto held = std::async(std::launch::async, [&] {
      hold([&] {
        inside.set_value();
        release.get_future().wait();
      });
    });
    inside.get_future().wait();
    const size_t helpers = helpersNow();
    release.set_value();
    held.get();
    return helpers;
  };
  EXPECT_EQ(helpersWhile([&](auto wait) { queue->write([&](DatabaseConnection&) { wait(); }); }), 0u);
  EXPECT_EQ(helpersWhile([&](auto wait) { queue->read([&](DatabaseConnection&) { wait(); }); }), 2u);
  // A failed read gives every reader back.
  EXPECT_THROW(queue->readBeside(3,
                                 [](DatabaseConnection&, const std::vector<DatabaseConnection*>&) { throw Refused(); }),
               Refused);
  EXPECT_EQ(helpersNow(), 3u);
  // In memory, no helper.
  auto memory = DatabaseQueue::inMemory();
  EXPECT_EQ(memory->readBeside(3, [](DatabaseConnection&,
                                     const std::vector<DatabaseConnection*>& helpers) { return helpers.size(); }),
            0u);
}

// The search's order is read in the background on readers of its own: a search that comes meanwhile still splits its
// work with every helper it asks for, and the background reads share their own few readers, waiting for them.
TEST(LibraryPool, BackgroundReadsHoldNoReaderOfTheOthers) {
  auto queue = counterLibrary();
  using Readers = DatabaseQueue::Readers;
  const auto helpersOf = [&](Readers readers, int asked) {
    return queue->readBeside(
        asked, [](DatabaseConnection&, const std::vector<DatabaseConnection*>& helpers) { return helpers.size(); },
        DatabaseQueue::Pages::read, readers);
  };
  std::promise<void> inside, release;
  auto background = std::async(std::launch::async, [&] {
    return queue->readBeside(
        DatabaseQueue::backgroundReaders - 1,
        [&](DatabaseConnection&, const std::vector<DatabaseConnection*>& helpers) {
          inside.set_value();
          release.get_future().wait();
          return helpers.size();
        },
        DatabaseQueue::Pages::read, Readers::background);
  });
  inside.get_future().wait();
  EXPECT_EQ(helpersOf(Readers::common, DatabaseQueue::maxReaders - 1), size_t(DatabaseQueue::maxReaders - 1));
  EXPECT_EQ(counter(*queue), 0);
  // Another background read waits until one of its readers is given back.
  auto second = std::async(std::launch::async, [&] { return helpersOf(Readers::background, 1); });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(background.get(), size_t(DatabaseQueue::backgroundReaders - 1));
  // Its helper only if given back before it looked.
  EXPECT_LE(second.get(), 1u);
}

// A long import fills the journal faster than the writer alone would empty it: the queue's own thread copies it
// into the file between writes, and closing leaves no journal behind.
TEST(LibraryPool, TheJournalReachesTheFileBesideTheWrites) {
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/pool.sqlite");
  constexpr int commits = 40, rows = 64, rowBytes = 16 * 1024;  // about 10,500 journal pages
  static_assert(commits * rows * rowBytes / 4096 > DatabaseQueue::checkpointPages);
  static_assert(commits * rows * rowBytes / 4096 < DatabaseQueue::writerCheckpointPages / 2);
  {
    auto queue = DatabaseQueue::pool(path);
    queue->write([](DatabaseConnection& db) { db.execute("CREATE TABLE clip (data BLOB NOT NULL)"); });
    for (int i = 0; i < commits; ++i)
      queue->write([&](DatabaseConnection& db) {
        for (int r = 0; r < rows; ++r) db.prepare("INSERT INTO clip VALUES (randomblob(?))").bind(rowBytes).run();
      });
    // Well below the writer's own limit, so only the queue's thread can have copied the pages.
    const qint64 expected = qint64(DatabaseQueue::checkpointPages) * 4096 * 9 / 10;
    bool copied = false;
    for (int wait = 0; wait < 200 && !copied; ++wait) {
      copied = QFileInfo(path).size() >= expected;
      if (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(copied) << QFileInfo(path).size();
    // Writes go on beside it, and reads see them.
    queue->write([](DatabaseConnection& db) { db.execute("INSERT INTO clip VALUES (x'00')"); });
    EXPECT_EQ(queue->read([](DatabaseConnection& db) {
      Query q = db.prepare("SELECT count(*) FROM clip");
      q.step();
      return q.int64(0);
    }),
              commits * rows + 1);
  }
  EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
  auto reopened = DatabaseQueue::pool(path);
  reopened->read([&](DatabaseConnection& db) {
    Query count = db.prepare("SELECT count(*) FROM clip");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.int64(0), commits * rows + 1);
    Query check = db.prepare("PRAGMA quick_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), QStringLiteral("ok"));
  });
}

// A read that finds every reader held past the queue's limit fails as a database error, in French, instead of
// waiting for ever; one that waits gets the first reader given back.
TEST(LibraryPool, AReadWaitsForAReaderOnlyUpToItsLimit) {
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/pool.sqlite");
  DatabaseQueue::pool(path)->write([](DatabaseConnection& db) {
    db.execute("CREATE TABLE counter (n INTEGER NOT NULL); INSERT INTO counter VALUES (7)");
  });
  // Every common reader of `queue` held, each until its `release` is set.
  struct Held {
    std::vector<std::future<void>> reads;
    std::promise<void> release[DatabaseQueue::maxReaders];  // after `reads`: gone first, it lets them end
    void releaseAll() {
      for (size_t i = 0; i < reads.size(); ++i)
        if (reads[i].valid()) {
          release[i].set_value();
          reads[i].get();
        }
    }
  };
  const auto holdAll = [](DatabaseQueue& queue, Held& held) {
    std::latch inside(DatabaseQueue::maxReaders);
    for (auto& release : held.release)
      held.reads.push_back(std::async(std::launch::async, [&queue, &inside, released = release.get_future()] {
        queue.read([&](DatabaseConnection&) {
          inside.count_down();
          released.wait();
        });
      }));
    inside.wait();
  };
  using namespace std::chrono_literals;
  {
    auto queue = DatabaseQueue::pool(path, 300ms);
    Held held;
    holdAll(*queue, held);
    const std::function<void()> reads[] = {
        [&] { counter(*queue); },
        [&] { queue->readBeside(2, [](DatabaseConnection&, const std::vector<DatabaseConnection*>&) {}); },
    };
    for (const auto& read : reads) {
      const auto start = std::chrono::steady_clock::now();
      try {
        read();
        ADD_FAILURE() << "read without a free reader";
      } catch (const SQLite::Exception& e) {
        EXPECT_EQ(e.getErrorCode(), SQLITE_BUSY);
        EXPECT_EQ(QString::fromUtf8(e.what()), DatabaseQueue::readersBusyText(300ms));
        // On screen as it is, not as another program holding the file.
        EXPECT_EQ(DatabaseError::describe(e), DatabaseQueue::readersBusyText(300ms));
      }
      EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    }
    EXPECT_EQ(DatabaseQueue::readersBusyText(300ms),
              QStringLiteral("La mémoire de l'app est occupée : aucune lecture ne s'est libérée en 1 s. Réessaie "
                             "dans un moment, ou relance l'app si cela dure"));
    held.releaseAll();
    EXPECT_EQ(counter(*queue), 7);  // the failed reads held nothing
  }
  {
    auto queue = DatabaseQueue::pool(path, 60s);
    Held held;
    holdAll(*queue, held);
    auto waiting = std::async(std::launch::async, [&] { return counter(*queue); });
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    held.release[0].set_value();
    held.reads[0].get();
    // The one reader given back, long before its limit.
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 7);
    held.releaseAll();
  }
}

TEST(LibraryPool, AWriteWaitsBehindAStuckWriteOnlyUpToItsLimit) {
  using namespace std::chrono_literals;
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/pool.sqlite");
  auto queue = DatabaseQueue::pool(path, DatabaseQueue::readerWaitLimit, 300ms);
  queue->write([](DatabaseConnection& db) {
    db.execute("CREATE TABLE counter (n INTEGER NOT NULL); INSERT INTO counter VALUES (0)");
  });
  // A write that does not end, as on a disk that stopped answering, until `release` is set.
  // The limit runs from when the stuck write took the writer, which is after this and before `inside`: the test's
  // lower bound must be taken before it asks, or a slow start makes an honest give-up look early.
  std::promise<void> inside, release;
  std::chrono::steady_clock::time_point stuckSince;
  auto stuck = std::async(std::launch::async, [&] {
    stuckSince = std::chrono::steady_clock::now();
    queue->write([&](DatabaseConnection& db) {
      db.execute("UPDATE counter SET n = 1");
      inside.set_value();
      release.get_future().wait();
    });
  });
  inside.get_future().wait();
  const std::function<void()> waiting[] = {
      [&] { queue->write([](DatabaseConnection& db) { db.execute("UPDATE counter SET n = 2"); }); },
      [&] { queue->writeWithoutTransaction([](DatabaseConnection& db) { db.execute("UPDATE counter SET n = 3"); }); },
  };
  for (const auto& write : waiting) {
    auto attempt = std::async(std::launch::async, [&]() -> std::optional<QString> {
      try {
        write();
      } catch (const SQLite::Exception& e) {
        EXPECT_EQ(e.getErrorCode(), SQLITE_BUSY);
        EXPECT_EQ(QString::fromUtf8(e.what()), DatabaseQueue::writerBusyText(300ms));
        return DatabaseError::describe(e);
      }
      return std::nullopt;
    });
    // Far past its limit it has still not given up: the stuck write is let go so that the test ends.
    if (attempt.wait_for(60s) != std::future_status::ready) {
      ADD_FAILURE() << "a write waits for ever behind a stuck one";
      release.set_value();
      stuck.get();
      attempt.get();
      return;
    }
    EXPECT_EQ(attempt.get(), DatabaseQueue::writerBusyText(300ms));
    // Given up once the stuck write had held the writer that long, not before.
    EXPECT_GE(std::chrono::steady_clock::now() - stuckSince, 300ms);
  }
  EXPECT_EQ(DatabaseQueue::writerBusyText(300ms),
            QStringLiteral("La mémoire de l'app ne répond plus : une écriture en cours ne s'est pas terminée en 1 s "
                           "(son disque ne répond peut-être plus). Réessaie dans un moment, ou relance l'app si cela "
                           "dure"));
  release.set_value();
  stuck.get();
  EXPECT_EQ(counter(*queue), 1);  // the stuck write is kept, the ones that gave up wrote nothing
  queue->write([](DatabaseConnection& db) { db.execute("UPDATE counter SET n = n + 1"); });
  EXPECT_EQ(counter(*queue), 2);
}

TEST(LibraryPool, WritesQueuedInTurnNeverHitTheLimit) {
  using namespace std::chrono_literals;
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/pool.sqlite");
  auto queue = DatabaseQueue::pool(path, DatabaseQueue::readerWaitLimit, 3s);
  queue->write([](DatabaseConnection& db) {
    db.execute("CREATE TABLE counter (n INTEGER NOT NULL); INSERT INTO counter VALUES (0)");
  });
  // Five writes of 1 s each, all queued at once: the last waits four times longer than any of them holds the
  // writer, longer than the limit.
  constexpr int writes = 5;
  std::latch ready(writes);
  std::vector<std::future<void>> all;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < writes; ++i)
    all.push_back(std::async(std::launch::async, [&] {
      ready.arrive_and_wait();
      queue->write([](DatabaseConnection& db) {
        db.execute("UPDATE counter SET n = n + 1");
        std::this_thread::sleep_for(1s);
      });
    }));
  for (auto& write : all) EXPECT_NO_THROW(write.get());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(counter(*queue), writes);
}
