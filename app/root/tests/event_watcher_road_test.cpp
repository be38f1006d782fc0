// The event's folder watcher as the model wires it: the system's watcher, made by the controller's start on the
// event's project folder, gathers a burst of writes into few calls, follows folders made after it started, and
// each call brings a mirror pass that copies what it found.
#include "app/event/event_controller.h"
#include "app/root/tests/model_fixture.h"

#include <QDir>
#include <QElapsedTimer>

#include <atomic>
#include <thread>

namespace {

using vantel::test::waitUntil;

const QString kWork = QStringLiteral("6a3c1f0e-8d2b-4e57-a1c9-0000000000a1");
const QString kMirror = QStringLiteral("6a3c1f0e-8d2b-4e57-a1c9-0000000000a2");
const QString kProject = QStringLiteral("P-Veille");

class EventWatcherRoad : public ModelTest {
 protected:
  // Lets the main thread run for that long: the watcher's calls arrive through its event loop.
  static void runFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QTest::qWait(20);
  }
};

TEST_F(EventWatcherRoad, ABurstGivesAtMostTwoCallsAndANewFoldersFilesReachTheBackup) {
  AppModel& model = startWith([](AppSettings& s) {
    s.workDisks = {DiskRole{kWork, QString()}};
    s.backupDisks = {DiskRole{kMirror, QString()}};
  });
  const QString work = disk(QStringLiteral("TRAVAIL"), kWork, {{kProject + QStringLiteral("/2-RUSHS/A/.keep"), "x"}});
  const QString mirror = disk(QStringLiteral("SECOURS"), kMirror);
  EventController& events = model.events();
  // Short waits but the watcher's own window; the heartbeat kept out of the count's way.
  EventController::Delays delays = events.delays();
  delays.stableMs = 200;
  delays.retryMs = 300;
  delays.heartbeatSeconds = 3600;
  events.setDelays(delays);

  // The watcher the model gave the controller, with a counter between it and the controller.
  ASSERT_TRUE(events.services().watchFolder) << "the model gives the controller no folder watcher";
  std::atomic<int> calls = 0;
  QStringList watched;
  events.services().watchFolder = [&, real = events.services().watchFolder](const QString& path, double latency,
                                                                            const std::function<void()>& onChange) {
    watched << path;
    return real(path, latency, [&calls, onChange] {
      ++calls;
      onChange();
    });
  };

  events.activate(kProject, kWork, kMirror, std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return model.libraryModel().event().has_value(); }, 20000)) << "no event started";
  ASSERT_TRUE(waitUntil([&] { return !watched.isEmpty(); }, 20000)) << "start() made no watcher";
  EXPECT_EQ(QDir(watched.last()).canonicalPath(), QDir(work + u'/' + kProject).canonicalPath());
  // The first pass of the start copies the project's folders; then all is quiet.
  ASSERT_TRUE(waitUntil([&] { return !events.mirrorBusy() && QFileInfo(mirror + u'/' + kProject).isDir(); }, 20000));
  runFor(delays.watcherLatencyMs + 500);
  calls = 0;

  // 2,000 files in 2 s, written off the main thread while its loop runs: partial copies, which no pass copies, so
  // the count is not held up behind 2,000 verified copies.
  const QString burst = work + u'/' + kProject + QStringLiteral("/2-RUSHS/A");
  std::atomic<bool> written = false;
  std::atomic<qint64> wrote = 0;
  std::thread writer([&] {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 2000; ++i) {
      vantel::test::writeFile(burst + QStringLiteral("/F%1.MOV.part").arg(i, 4, 10, QLatin1Char('0')), "burst");
      // 100 files every 100 ms.
      if (i % 100 == 99)
        while (t.elapsed() < qint64(i + 1) / 100 * 100) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    wrote = t.elapsed();
    written = true;
  });
  while (!written) QTest::qWait(20);
  writer.join();
  runFor(2 * delays.watcherLatencyMs + 1000);
  // A busy machine may stretch the burst past its 2 s: one more call for each window it then lasted.
  const int most = 2 + int(wrote / delays.watcherLatencyMs);
  EXPECT_GE(calls.load(), 1) << "the burst was not seen";
  EXPECT_LE(calls.load(), most) << "a burst of " << wrote << " ms gave " << calls.load() << " calls";

  // A folder made now, then a clip in it: seen, and copied to the backup by the pass the call brings.
  const int before = calls.load();
  const QString day = work + u'/' + kProject + QStringLiteral("/2-RUSHS/JOUR 2");
  ASSERT_TRUE(QDir().mkpath(day));
  // The folder's own call first, so the clip's change falls in a window of its own.
  ASSERT_TRUE(waitUntil([&] { return calls.load() >= before + 1; }, 20000)) << "the new folder was not seen";
  runFor(500);
  vantel::test::writeFile(day + QStringLiteral("/C0001.MP4"), QByteArray(4096, 'v'));
  ASSERT_TRUE(waitUntil([&] { return calls.load() >= before + 2; }, 20000))
      << "the new folder's file was not seen (" << calls.load() - before << " calls)";
  EXPECT_TRUE(waitUntil(
      [&] {
        return vantel::test::readFile(mirror + u'/' + kProject + QStringLiteral("/2-RUSHS/JOUR 2/C0001.MP4")) ==
               QByteArray(4096, 'v');
      },
      30000))
      << "the new folder's file is not on the backup";
  events.cancel();
  settle();
}

}  // namespace
