/*
 * Drives CopyCoordinator from real threads and checks who is admitted, who waits and for which
 * job, and how a job leaves. A Job calls run() on its own thread with a body that blocks until
 * finish(), so the test decides how long its place and disks stay taken. The constructor returns
 * once the job is listed or over, which makes declaration order the arrival order. Results are
 * then read through snapshot(), the atomics, and the result or error the thread stored.
 * Coordinators are declared before their jobs, because destroying a Job joins a thread that still
 * uses them.
 */
#include "core/copy/copy_coordinator.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <future>
#include <thread>

using Kind = CopyCoordinator::Kind;
using Target = CopyCoordinator::Target;

namespace {

// Polls every 2 ms and returns as soon as the condition holds, so the 30 s limit costs time only
// when a test fails. The condition runs on the calling thread while jobs progress, so it reads
// atomics or a snapshot.
bool eventually(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > 30000) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Targets built here share the second field and differ only by disk.
Target on(const char* disk) { return Target{QString::fromUtf8(disk), QStringLiteral("P-Film")}; }

// One job whose body runs until it is released.
class Job {
 public:
  // The label is "Job " + name; the key is the name unless given.
  Job(CopyCoordinator& c, const char* name, Kind kind, const QSet<Target>& targets, bool fails = false,
      const char* duplicateKey = nullptr)
      : coordinator(c), name(QString::fromUtf8(name)), key(QString::fromUtf8(duplicateKey ? duplicateKey : name)) {
    // Set before the thread starts, since the body may reach go.wait() at once.
    go = release.get_future().share();
    thread = std::thread([this, kind, targets, fails] {
      try {
        result = coordinator.run(
            this->key, kind, QStringLiteral("Job ") + this->name, targets,
            [this, fails] {
              // Set before blocking, so a test can see the admission while the body is still held.
              started = true;
              go.wait();
              if (fails) throw std::runtime_error("body failed");
              return 7;
            },
            stop.get_token());
      } catch (...) {
        error = std::current_exception();
      }
      // Set last, after result or error is stored: whoever sees ended can read both without
      // joining first.
      ended = true;
    });
    // Wait for the arrival so that the order of the jobs is the order of the test.
    EXPECT_TRUE(eventually([&] { return ended || inList(); }));
  }
  ~Job() { finish(); }
  // Can be called again, as the destructor does after a test's own call; a second set_value()
  // would throw. It blocks until run() returns, so a job still waiting must be able to be admitted
  // or cancelled by then.
  void finish() {
    if (!released) {
      released = true;
      release.set_value();
    }
    if (thread.joinable()) thread.join();
  }
  // Matches the label, not the key, because jobs may share a key.
  bool inList() const {
    for (const auto& w : coordinator.snapshot())
      if (w.label == QStringLiteral("Job ") + name) return true;
    return false;
  }
  std::optional<CopyCoordinator::Work> work() const {
    for (const auto& w : coordinator.snapshot())
      if (w.label == QStringLiteral("Job ") + name) return w;
    return std::nullopt;
  }
  // started never goes back to false, so this also holds for a job that has finished.
  bool running() const {
    return eventually([&] { return started.load(); });
  }
  // An empty waitingFor means that no job holds it back and it lacks only a free place.
  bool waiting(const std::optional<QString>& waitingFor) const {
    // Give an admission that should not happen the chance to happen.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto w = work();
    return !started && w && !w->running && w->waitingFor == waitingFor;
  }

  CopyCoordinator& coordinator;
  QString name;
  QString key;
  std::promise<void> release;
  std::shared_future<void> go;
  bool released = false;
  std::atomic<bool> started{false}, ended{false};
  std::stop_source stop;
  // The outer level is empty when run() threw; the inner one is empty when run() returned without
  // running the body.
  std::optional<std::optional<int>> result;
  std::exception_ptr error;
  std::thread thread;
};

}  // namespace

TEST(CopyCoordinator, KindsByRawValue) {
  EXPECT_EQ(CopyCoordinator::allKinds().size(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(int(*CopyCoordinator::kindFromRawValue(i)), i);
  EXPECT_FALSE(CopyCoordinator::kindFromRawValue(-1));
  EXPECT_FALSE(CopyCoordinator::kindFromRawValue(6));
}

TEST(CopyCoordinator, MaxBackgroundBelowOneActsAsOne) {
  // Taken literally, 0 would leave no place for a, whose destructor would then wait forever.
  CopyCoordinator c(0);
  Job a(c, "a", Kind::backup, {on("D1")});
  Job b(c, "b", Kind::backup, {on("D2")});
  EXPECT_TRUE(a.running());
  EXPECT_TRUE(b.waiting(std::nullopt));
  a.finish();
  EXPECT_TRUE(b.running());
}

TEST(CopyCoordinator, CardJobsAreNeverHeldBackAndHoldTheirDisks) {
  CopyCoordinator c(2);
  // b1 and b2 fill both places, and b1 holds D1, which the card job also wants.
  Job b1(c, "b1", Kind::backup, {on("D1")});
  Job b2(c, "b2", Kind::sync, {on("D2")});
  Job card(c, "carte", Kind::card, {on("D1"), on("D3")});
  Job b3(c, "b3", Kind::backup, {on("D4")});
  Job mirror(c, "m", Kind::mirror, {on("D3")});
  EXPECT_TRUE(b1.running());
  EXPECT_TRUE(b2.running());
  EXPECT_TRUE(card.running());                               // disks held, places full: admitted anyway
  EXPECT_TRUE(b3.waiting(std::nullopt));                     // no free place
  EXPECT_TRUE(mirror.waiting(QStringLiteral("Job carte")));  // held by the card job
  b1.finish();
  // The card job does not count as background: the place goes to a job of the lowest kind that is free to go.
  EXPECT_TRUE(b3.running());
  EXPECT_TRUE(mirror.waiting(QStringLiteral("Job carte")));
  card.finish();
  // With D3 free, the mirror still lacks a place: b2 and b3 occupy the two, so one has to end.
  b2.finish();
  EXPECT_TRUE(mirror.running());
}

TEST(CopyCoordinator, DisjointJobsRunTogetherAndTargetlessJobsNeedOnlyAPlace) {
  CopyCoordinator c(2);
  Job a(c, "a", Kind::archive, {on("D1")});
  Job b(c, "b", Kind::proxy, {});
  EXPECT_TRUE(a.running());
  EXPECT_TRUE(b.running());
}

TEST(CopyCoordinator, WaitingJobsGoByKindThenAge) {
  CopyCoordinator c(1);
  Job running(c, "r", Kind::backup, {on("D0")});
  // Older than the mirror, so kind has to win over age. Being declared first, it is also destroyed
  // last, after the mirror has given up the place its join depends on.
  Job archive(c, "arch", Kind::archive, {on("D1")});
  Job mirror(c, "mir", Kind::mirror, {on("D2")});
  EXPECT_TRUE(archive.waiting(std::nullopt));
  EXPECT_TRUE(mirror.waiting(std::nullopt));
  running.finish();
  EXPECT_TRUE(mirror.running());
  EXPECT_TRUE(archive.waiting(std::nullopt));
}

TEST(CopyCoordinator, AWaitingJobReservesItsTargetsForLaterJobs) {
  CopyCoordinator c(1);
  Job running(c, "r", Kind::sync, {on("D0")});
  Job first(c, "first", Kind::backup, {on("D1"), on("D2")});
  // No running job uses D2; only the older waiting job's claim holds this one back.
  Job second(c, "second", Kind::backup, {on("D2")});
  EXPECT_TRUE(first.waiting(std::nullopt));
  EXPECT_TRUE(second.waiting(QStringLiteral("Job first")));
  running.finish();
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(second.waiting(QStringLiteral("Job first")));
  first.finish();
  EXPECT_TRUE(second.running());
}

TEST(CopyCoordinator, DuplicateKeysAndResults) {
  CopyCoordinator c(1);
  Job running(c, "running", Kind::backup, {on("D1")}, false, "2e copie-A");
  EXPECT_TRUE(running.running());
  Job again(c, "again", Kind::backup, {on("D9")}, false, "2e copie-A");  // key of a running job: a second job
  EXPECT_TRUE(again.waiting(std::nullopt));
  const auto before = c.snapshot();
  // Never listed, so its constructor returns through ended.
  Job duplicate(c, "duplicate", Kind::backup, {on("D8")}, false, "2e copie-A");  // key of a waiting job: nothing
  duplicate.finish();
  ASSERT_TRUE(duplicate.result.has_value());
  EXPECT_FALSE(duplicate.result->has_value());
  EXPECT_FALSE(duplicate.started);
  EXPECT_EQ(c.snapshot(), before);
  running.finish();
  EXPECT_EQ(running.result, std::optional<std::optional<int>>(7));
  again.finish();
  EXPECT_TRUE(c.snapshot().isEmpty());
}

TEST(CopyCoordinator, FailingBodyLeavesAndTheNextJobGoes) {
  CopyCoordinator c(1);
  Job failing(c, "f", Kind::backup, {on("D1")}, /*fails=*/true);
  Job next(c, "n", Kind::backup, {on("D1")});
  EXPECT_TRUE(next.waiting(QStringLiteral("Job f")));
  failing.finish();
  // Must stop here on null: rethrowing an empty exception_ptr is undefined.
  ASSERT_TRUE(failing.error);
  EXPECT_THROW(std::rethrow_exception(failing.error), std::runtime_error);
  EXPECT_TRUE(next.running());
  EXPECT_FALSE(failing.work().has_value());
}

TEST(CopyCoordinator, CancellationRemovesOnlyWaitingJobs) {
  CopyCoordinator c(1);
  Job running(c, "r", Kind::backup, {on("D1")});
  Job waiting(c, "w", Kind::backup, {on("D2")});
  Job behind(c, "b", Kind::backup, {on("D2")});
  EXPECT_TRUE(running.running());
  EXPECT_TRUE(behind.waiting(QStringLiteral("Job w")));
  waiting.stop.request_stop();
  EXPECT_TRUE(eventually([&] { return waiting.ended.load(); }));
  ASSERT_TRUE(waiting.error);
  EXPECT_THROW(std::rethrow_exception(waiting.error), CancellationError);
  EXPECT_FALSE(waiting.started);
  EXPECT_FALSE(waiting.work());
  EXPECT_TRUE(behind.waiting(std::nullopt));  // re-examined: no longer held, waits for a place

  running.stop.request_stop();  // already running: the coordinator does not see it
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(running.work().has_value());
  running.finish();
  EXPECT_TRUE(behind.running());

  // A token that fired before the call: the job is cancelled unless the arrival admits it.
  std::stop_source fired;
  fired.request_stop();
  // behind still occupies the only place, so x cannot be admitted; y, a card job, needs none and
  // returns 2. Neither blocks, so both can run on the test's thread.
  EXPECT_THROW(c.run(
                   QStringLiteral("x"), Kind::backup, QStringLiteral("x"), {on("D3")}, [] { return 1; },
                   fired.get_token()),
               CancellationError);
  EXPECT_EQ(c.run(
                QStringLiteral("y"), Kind::card, QStringLiteral("y"), {}, [] { return 2; }, fired.get_token()),
            2);
}

TEST(CopyCoordinator, OnChangeDeliversTheWholeListAfterEveryPass) {
  CopyCoordinator c(1);
  // Declared before the jobs, so that mutex and lists outlive the threads whose passes use them.
  std::mutex m;
  QList<QList<CopyCoordinator::Work>> lists;
  Job running(c, "r", Kind::backup, {on("D1")});
  c.setOnChange([&](const QList<CopyCoordinator::Work>& works) {
    std::lock_guard lock(m);
    lists.append(works);
  });
  // Registering already delivered the current list, which is why four lists are expected at the
  // end.
  ASSERT_EQ(lists.size(), 1);
  EXPECT_EQ(lists[0].size(), 1);
  Job waiting(c, "w", Kind::mirror, {on("D1")});
  waiting.stop.request_stop();
  // Waiting here puts the cancellation's list at index 2, ahead of the one for the end of r.
  EXPECT_TRUE(eventually([&] { return waiting.ended.load(); }));
  running.finish();
  // Locked only after finish(): the last delivery needs this mutex.
  std::lock_guard lock(m);
  ASSERT_EQ(lists.size(), 4);  // arrival, cancellation, end
  EXPECT_EQ(lists[1].size(), 2);
  EXPECT_TRUE(lists[1][0].running);
  EXPECT_EQ(lists[1][1].waitingFor, QStringLiteral("Job r"));
  EXPECT_EQ(lists[2].size(), 1);
  EXPECT_TRUE(lists[3].isEmpty());
}

TEST(CopyCoordinator, ClosingGivesUpWaitingJobsWhateverTheirToken) {
  struct Case {
    const char* name;
    Kind holderKind;
    QSet<Target> holderTargets;  // the waiting job asks for D1
  };
  // One case for each reason to wait: a card job takes no place, so only D1 blocks; the archive
  // leaves D1 free but takes the single place.
  const Case cases[] = {
      {"its disk held by a card copy", Kind::card, {on("D1")}},
      {"no place free", Kind::archive, {on("D9")}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CopyCoordinator c(1);
    Job holder(c, "h", k.holderKind, k.holderTargets);
    Job waiting(c, "w", Kind::backup, {on("D1")});
    ASSERT_TRUE(holder.running());
    ASSERT_TRUE(waiting.waiting(k.holderKind == Kind::card ? std::optional(QStringLiteral("Job h")) : std::nullopt));
    c.close();
    EXPECT_TRUE(eventually([&] { return waiting.ended.load(); }));
    ASSERT_TRUE(waiting.error);
    EXPECT_THROW(std::rethrow_exception(waiting.error), CancellationError);
    EXPECT_TRUE(holder.work().has_value());  // a running job goes on
    holder.finish();
    EXPECT_FALSE(waiting.started);
    EXPECT_TRUE(c.snapshot().isEmpty());

    // What comes after: only a card copy starts.
    bool ran = false;
    // Nothing is running or waiting by now, so the refusal comes from close() alone.
    EXPECT_THROW(c.run(QStringLiteral("later"), Kind::sync, QStringLiteral("later"), {on("D2")},
                       [&] { return ran = true; }),
                 CancellationError);
    EXPECT_FALSE(ran);
    EXPECT_EQ(c.run(QStringLiteral("card"), Kind::card, QStringLiteral("card"), {on("D2")}, [] { return 3; }), 3);
  }
}
