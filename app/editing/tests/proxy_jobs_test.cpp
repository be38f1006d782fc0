#include "app/editing/proxy_generator_launcher.h"
#include "app/editing/proxy_jobs.h"
#include "app/editing/proxy_routing.h"
#include "core/ingest/copy_progress.h"
#include "core/integrations/proxy_maker.h"
#include "core/library/library.h"
#include "tests/support/faulty_card.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

using namespace vantel::test;

namespace {

// Stands for ffmpeg: writes "proxy of <source>" into its last argument after a short wait, logging each start with
// its partial file; fails for a source whose name holds "BAD".
struct FakeFfmpeg {
  QString dir = makeTempDir(QStringLiteral("ffmpeg"));
  QString path = dir + "/ffmpeg";
  QString log = dir + "/runs.log";

  FakeFfmpeg() {
    writeFile(path, QStringLiteral("#!/bin/sh\n"
                                   "src=''; prev=''\n"
                                   "for a; do [ \"$prev\" = -i ] && src=\"$a\"; prev=\"$a\"; last=\"$a\"; done\n"
                                   "echo \"$last\" >> '%1'\n"
                                   "case \"$src\" in *BAD*) exit 1;; esac\n"
                                   "sleep 0.05\n"
                                   "printf 'proxy of %s' \"$src\" > \"$last\"\n")
                        .arg(log)
                        .toUtf8());
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ProxyJobs::Maker maker() const {
    return [ffmpeg = path](const QString& source, const QString& proxy) {
      return ProxyMaker::make(source, proxy, ffmpeg, {QStringLiteral("prores_ks")});
    };
  }
  QStringList runs() const { return QString::fromUtf8(readFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// What the model gives the jobs, kept in reach of the test.
struct World {
  AppSettings settings;
  QString hint;
  QStringList reports;  // the main window's
  QList<ResolvePrepRequest> resolveRuns;
  EditingApps::ResolveOutcome resolveAnswer = QStringLiteral("ok");

  World() {
    settings.launchProxyGenerator = true;
    settings.proxyEngine = ProxyEngine::ffmpeg;
  }
  ProxyJobs::Host host() {
    ProxyJobs::Host h;
    h.settings = [this] { return settings; };
    h.proxyDiskHint = [this] { return hint; };
    h.report = [this](const QString& text) { reports << text; };
    h.sharedResolve = [](const ResolvePrepRequest& r) { return r; };
    h.runResolve = [this](const ResolvePrepRequest& r) {
      // Handed back through the main thread by the jobs; the list is read there once the batch ended.
      resolveRuns << r;
      return resolveAnswer;
    };
    return h;
  }
};

// A Proxy Generator that is installed (or not), with its watch list in memory.
struct FakeGenerator {
  bool installed = true;
  bool running = false;
  bool refusesToQuit = false;
  std::optional<QStringList> watchList;
  int quits = 0, opens = 0, writes = 0;

  ProxyGeneratorLauncher::System system(const QString& folder = "/Applications") {
    ProxyGeneratorLauncher::System s;
    s.list = [this, folder](const QString& f) {
      if (!installed || f != folder) return QStringList{f + "/Autre.app"};
      return QStringList{f + "/Blackmagic Proxy Generator Lite.zip", f + "/Blackmagic Proxy Generator Lite.app"};
    };
    s.running = [this] { return running; };
    s.quit = [this] {
      ++quits;
      if (!refusesToQuit) running = false;
    };
    s.open = [this](const QString&) {
      ++opens;
      running = true;
    };
    s.readWatchList = [this] { return watchList; };
    s.writeWatchList = [this](const QStringList& list) {
      ++writes;
      watchList = list;
    };
    s.quitCheckMs = 1;
    return s;
  }
};

QString project(const QStringList& files) {
  QString dir = makeTempDir(QStringLiteral("P-Film"));
  for (const QString& f : files) writeFile(dir + "/" + f, "clip " + f.toUtf8());
  return dir;
}

struct BatchRun {
  QStringList lines;
  bool finished = false;
};

// Queues a batch and waits for its summary.
BatchRun queueAndWait(ProxyJobs& jobs, const QString& folder, const QStringList& paths,
                      const std::optional<ResolvePrepRequest>& request = std::nullopt) {
  auto run = std::make_shared<BatchRun>();
  QObject::connect(
      &jobs, &ProxyJobs::batchFinished, &jobs, [run] { run->finished = true; }, Qt::SingleShotConnection);
  jobs.queue(folder, paths, request, [run](const QString& text) { run->lines << text; });
  EXPECT_TRUE(waitUntil([&] { return !jobs.routing(); }));
  if (!run->lines.isEmpty() && run->lines.first().startsWith("Proxys : 0")) {
    EXPECT_TRUE(waitUntil([&] { return run->finished; }));
  }
  return *run;
}

}  // namespace

TEST(ProxyRouting, WhichClipsGetAProxy) {
  const QString p = project({"2-RUSHS/J1/HAS.MP4", "8-PROXY/J1/HAS.mov"});
  const struct {
    QStringList paths;
    ProxyEngine engine;
    QStringList ffmpegSources;  // relative
    bool toGenerator;
  } cases[] = {
      {{"2-RUSHS/J1/A001.MOV", "2-RUSHS/J1/A002.mp4"},
       ProxyEngine::ffmpeg,
       {"2-RUSHS/J1/A001.MOV", "2-RUSHS/J1/A002.mp4"},
       false},
      {{"2-RUSHS/J1/Proxy/A001.mov", "8-PROXY/J1/A001.mov", "SP1/2-RUSHS/J1/A001.MP4", "2-rushs/J1/A.MP4"},
       ProxyEngine::ffmpeg,
       {},
       false},
      {{"2-RUSHS/J1/A001.BRAW", "2-RUSHS/J1/B.MP4"}, ProxyEngine::ffmpeg, {"2-RUSHS/J1/B.MP4"}, true},
      {{"2-RUSHS/J1/A001.MP4", "2-RUSHS/J1/B.MXF"}, ProxyEngine::blackmagic, {}, true},
      {{"2-RUSHS/J1/A001.R3D", "2-RUSHS/J1/A001.ARI"}, ProxyEngine::ffmpeg, {}, false},
      {{"2-RUSHS/J1/A001.R3D"}, ProxyEngine::blackmagic, {}, false},
      {{"2-RUSHS/J1/HAS.MP4"}, ProxyEngine::ffmpeg, {}, false},  // its proxy is there
      {{"2-RUSHS/J1/IMG.JPG", "2-RUSHS/J1/S.WAV", "2-RUSHS/J1/A.XML"}, ProxyEngine::ffmpeg, {}, false},
      {{"2-RUSHS/J1/A001.MP4"}, ProxyEngine::none, {}, false},
  };
  for (const auto& c : cases) {
    const ProxyRouting::Work work = ProxyRouting::route(p, c.paths, c.engine);
    QStringList sources;
    for (const ProxyRouting::Pair& pair : work.ffmpeg) {
      sources << pair.source.mid(p.size() + 1);
      EXPECT_EQ(pair.proxy, ProxyMaker::proxyPath(p, pair.source.mid(p.size() + 1)));
    }
    EXPECT_EQ(sources, c.ffmpegSources) << c.paths.join(",").toStdString();
    EXPECT_EQ(work.blackmagicFolders, c.toGenerator ? QStringList{p + "/2-RUSHS"} : QStringList())
        << c.paths.join(",").toStdString();
    EXPECT_EQ(work.isEmpty(), c.ffmpegSources.isEmpty() && !c.toGenerator);
  }
  for (const char* path : {"8-PROXY/J1/A.mov", "2-RUSHS/J1/Proxy/A.mov", "x//Proxy//A.mov"})
    EXPECT_TRUE(ProxyRouting::isProxy(path)) << path;
  for (const char* path : {"2-RUSHS/J1/A.mov", "2-RUSHS/J1/Proxy", "SP1/8-PROXY/J1/A.mov", "2-RUSHS/Proxys/A.mov"})
    EXPECT_FALSE(ProxyRouting::isProxy(path)) << path;
}

// The job line from the first count to the summary and the proxy disk's hint; a failing file counted; the proxies
// sent to Resolve pair each clip with the proxy made from it.
TEST(ProxyJobs, BatchLineSummaryAndResolve) {
  FakeFfmpeg ffmpeg;
  World world;
  world.hint = " · « Copier les nouveaux proxys » sur SSD dans le panneau Projet";
  ProxyJobs jobs(world.host());
  jobs.setMaker(ffmpeg.maker());
  const QString p = project({"2-RUSHS/J1/A001.MP4", "2-RUSHS/J1/A002.MP4", "2-RUSHS/J1/BAD3.MP4"});
  ResolvePrepRequest request;
  request.projectName = "P-Film";

  const BatchRun run =
      queueAndWait(jobs, p, {"2-RUSHS/J1/A001.MP4", "2-RUSHS/J1/A002.MP4", "2-RUSHS/J1/BAD3.MP4"}, request);
  EXPECT_EQ(run.lines, (QStringList{"Proxys : 0 / 3…", "Proxys : 1 / 3…", "Proxys : 2 / 3…", "Proxys : 3 / 3…",
                                    "Proxys prêts dans 8-PROXY : 2, 1 en échec · reliés dans Resolve" + world.hint}));
  ASSERT_EQ(world.resolveRuns.size(), 1);
  EXPECT_EQ(world.resolveRuns[0].proxies,
            (QMap<QString, QString>{{p + "/2-RUSHS/J1/A001.MP4", p + "/8-PROXY/J1/A001.mov"},
                                    {p + "/2-RUSHS/J1/A002.MP4", p + "/8-PROXY/J1/A002.mov"}}));
  EXPECT_EQ(readFile(p + "/8-PROXY/J1/A002.mov"), "proxy of " + (p + "/2-RUSHS/J1/A002.MP4").toUtf8());

  // A Resolve that cannot take them: said after the count; nothing made, Resolve not asked.
  world.resolveAnswer = ResolvePrepError::failed("Resolve ne répond pas.");
  writeFile(p + "/2-RUSHS/J2/C001.MP4", "clip");
  EXPECT_EQ(queueAndWait(jobs, p, {"2-RUSHS/J2/C001.MP4"}, request).lines.last(),
            "Proxys prêts dans 8-PROXY : 1 · pas encore reliés dans Resolve (Resolve ne répond pas.)" + world.hint);
  EXPECT_EQ(queueAndWait(jobs, p, {"2-RUSHS/J1/BAD3.MP4"}, request).lines.last(),
            "Proxys prêts dans 8-PROXY : 0, 1 en échec" + world.hint);
  EXPECT_EQ(world.resolveRuns.size(), 2);
}

// With the real ffmpeg, a clip cut short on its card is counted failed, and the batch's line says which and why.
TEST(ProxyJobs, AClipCutShortIsSaidOnTheBatchLine) {
  World world;
  ProxyJobs jobs(world.host());
  const QString p = makeTempDir(QStringLiteral("P-Film"));
  const QString whole = p + "/2-RUSHS/J1/A001.MXF";
  QDir().mkpath(QFileInfo(whole).path());
  ASSERT_EQ(runProgram("ffmpeg",
                       {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=320x240:rate=25:duration=10", "-c:v", "mpeg2video", "-f", "mxf", whole}),
            0);
  const QByteArray bytes = readFile(whole);
  ASSERT_TRUE(writeFile(p + "/2-RUSHS/J1/A002.MXF", bytes.left(bytes.size() * 2 / 5)));

  const BatchRun run = queueAndWait(jobs, p, {"2-RUSHS/J1/A001.MXF", "2-RUSHS/J1/A002.MXF"});
  ASSERT_FALSE(run.lines.isEmpty());
  const QString last = run.lines.last();
  EXPECT_TRUE(last.startsWith("Proxys prêts dans 8-PROXY : 1, 1 en échec · A002.MXF ne se lit pas en entier ("))
      << last.toStdString();
  EXPECT_TRUE(QFileInfo::exists(p + "/8-PROXY/J1/A001.mov"));
  EXPECT_FALSE(QFileInfo::exists(p + "/8-PROXY/J1/A002.mov"));
}

// A001.MP4 and A001.MXF of one card share a proxy name: the proxy is made once, from the first, and only that clip
// is paired with it in what Resolve receives.
TEST(ProxyJobs, TwoClipsOfOneProxyNamePairOnlyTheOneItWasMadeFrom) {
  FakeFfmpeg ffmpeg;
  World world;
  ProxyJobs jobs(world.host());
  jobs.setMaker(ffmpeg.maker());
  const QString p = project({"2-RUSHS/J1/A001.MP4", "2-RUSHS/J1/A001.MXF"});
  ResolvePrepRequest request;
  const BatchRun run = queueAndWait(jobs, p, {"2-RUSHS/J1/A001.MP4", "2-RUSHS/J1/A001.MXF"}, request);
  EXPECT_EQ(run.lines.last(), "Proxys prêts dans 8-PROXY : 1 · reliés dans Resolve");
  EXPECT_EQ(ffmpeg.runs(), QStringList{p + "/8-PROXY/J1/A001.mov.part"});
  ASSERT_EQ(world.resolveRuns.size(), 1);
  EXPECT_EQ(world.resolveRuns[0].proxies,
            (QMap<QString, QString>{{p + "/2-RUSHS/J1/A001.MP4", p + "/8-PROXY/J1/A001.mov"}}));
}

// An import's batch and a shoot return's batch over the same clips at once: each partial file is written by one
// run only, and both batches account the proxies made from their clips.
TEST(ProxyJobs, TwoBatchesNeverWriteOnePartialFile) {
  FakeFfmpeg ffmpeg;
  World world;
  ProxyJobs jobs(world.host());
  // Both batches are routed before the first proxy is made: they then hold the same clips.
  jobs.setMaker([&jobs, inner = ffmpeg.maker()](const QString& source, const QString& proxy) {
    for (int i = 0; i < 2000 && jobs.routing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return inner(source, proxy);
  });
  QStringList paths;
  for (int i = 1; i <= 4; ++i) paths << QStringLiteral("2-RUSHS/J1/C%1.MP4").arg(i);
  const QString p = project(paths);
  auto first = std::make_shared<QStringList>(), second = std::make_shared<QStringList>();
  jobs.queue(p, paths, std::nullopt, [first](const QString& t) { *first << t; });
  jobs.queue(p, paths, std::nullopt, [second](const QString& t) { *second << t; });
  ASSERT_TRUE(waitUntil([&] { return first->size() == 6 && second->size() == 6; }));
  EXPECT_EQ(first->last(), "Proxys prêts dans 8-PROXY : 4");
  EXPECT_EQ(second->last(), "Proxys prêts dans 8-PROXY : 4");
  QStringList runs = ffmpeg.runs();
  runs.sort();
  QStringList expected;
  for (int i = 1; i <= 4; ++i) expected << p + QStringLiteral("/8-PROXY/J1/C%1.mov.part").arg(i);
  EXPECT_EQ(runs, expected);
}

// Proxy making off: no text, nothing made. Turned off during a batch: the batch stops before its next file and
// gives the summary of what is done.
TEST(ProxyJobs, TheSwitchIsReadBeforeEachFile) {
  FakeFfmpeg ffmpeg;
  World world;
  world.settings.launchProxyGenerator = false;
  ProxyJobs jobs(world.host());
  jobs.setMaker(ffmpeg.maker());
  const QString p = project({"2-RUSHS/J1/A.MP4", "2-RUSHS/J1/B.MP4", "2-RUSHS/J1/C.MP4"});
  const QStringList paths{"2-RUSHS/J1/A.MP4", "2-RUSHS/J1/B.MP4", "2-RUSHS/J1/C.MP4"};
  EXPECT_TRUE(queueAndWait(jobs, p, paths).lines.isEmpty());
  EXPECT_TRUE(ffmpeg.runs().isEmpty());

  world.settings.launchProxyGenerator = true;
  auto lines = std::make_shared<QStringList>();
  jobs.queue(p, paths, std::nullopt, [&world, lines](const QString& t) {
    *lines << t;
    if (t == "Proxys : 1 / 3…") world.settings.launchProxyGenerator = false;
  });
  ASSERT_TRUE(waitUntil([&] { return lines->size() == 3; }));
  EXPECT_EQ(*lines, (QStringList{"Proxys : 0 / 3…", "Proxys : 1 / 3…", "Proxys prêts dans 8-PROXY : 1"}));
  EXPECT_EQ(ffmpeg.runs().size(), 1);
}

// The clips ffmpeg does not encode go to Proxy Generator when it is installed (the project's whole footage folder),
// and the line says so; without it they get nothing and nothing is said.
TEST(ProxyJobs, RawClipsGoToProxyGenerator) {
  FakeFfmpeg ffmpeg;
  World world;
  world.hint = " · hint";
  const QString p = project({"2-RUSHS/J1/A.BRAW", "2-RUSHS/J1/B.MP4"});
  const struct {
    bool installed;
    ProxyEngine engine;
    QStringList paths;
    QStringList lines;
  } cases[] = {
      {true,
       ProxyEngine::ffmpeg,
       {"2-RUSHS/J1/A.BRAW"},
       {"Proxys confiés à Blackmagic Proxy Generator (dossier « Proxy » à côté des fichiers) · hint"}},
      {true,
       ProxyEngine::ffmpeg,
       {"2-RUSHS/J1/A.BRAW", "2-RUSHS/J1/B.MP4"},
       {"Proxys : 0 / 1…", "Proxys : 1 / 1…", "Proxys prêts dans 8-PROXY : 1 · RAW confiés à Proxy Generator · hint"}},
      {false, ProxyEngine::blackmagic, {"2-RUSHS/J1/A.BRAW", "2-RUSHS/J1/B.MP4"}, {}},
      {false, ProxyEngine::ffmpeg, {"2-RUSHS/J1/A.BRAW"}, {}},
  };
  for (const auto& c : cases) {
    QFile::remove(p + "/8-PROXY/J1/B.mov");
    FakeGenerator generator;
    generator.installed = c.installed;
    world.settings.proxyEngine = c.engine;
    ProxyJobs jobs(world.host());
    jobs.setMaker(ffmpeg.maker());
    jobs.setLauncher(std::make_unique<ProxyGeneratorLauncher>(generator.system()));
    EXPECT_EQ(queueAndWait(jobs, p, c.paths).lines, c.lines);
    EXPECT_EQ(generator.watchList,
              c.installed ? std::optional<QStringList>(QStringList{p + "/2-RUSHS"}) : std::nullopt);
    EXPECT_EQ(generator.opens, c.installed ? 1 : 0);
  }
  EXPECT_TRUE(world.reports.isEmpty());
}

TEST(ProxyGeneratorLauncher, FindsTheApplication) {
  FakeGenerator inResolve;
  EXPECT_EQ(ProxyGeneratorLauncher(inResolve.system("/Applications/DaVinci Resolve")).appURL(),
            "/Applications/DaVinci Resolve/Blackmagic Proxy Generator Lite.app");
  FakeGenerator absent;
  absent.installed = false;
  EXPECT_EQ(ProxyGeneratorLauncher(absent.system()).appURL(), std::nullopt);
  EXPECT_EQ(ProxyGeneratorLauncher().appURL(), std::nullopt);  // no build for this system
}

TEST(ProxyGeneratorLauncher, WatchedFolders) {
  FakeGenerator g;
  ProxyGeneratorLauncher launcher(g.system());
  EXPECT_FALSE(launcher.isWatched("/media/T/P-Film/2-RUSHS"));
  g.watchList = QStringList{"/media/Autre", "/media/T/P-Film/2-RUSHS/"};
  for (const char* folder : {"/media/T/P-Film/2-RUSHS", "/media/T/P-Film/2-RUSHS/J1", "/media/T/P-Film/./2-RUSHS/"})
    EXPECT_TRUE(launcher.isWatched(folder)) << folder;
  for (const char* folder : {"/media/T/P-Film/2-RUSHS-B", "/media/T/P-Film", "/media/Autres"})
    EXPECT_FALSE(launcher.isWatched(folder)) << folder;
}

// The hand-over of a folder: quit, rewrite the list, start again; or nothing, or the message that says why not.
TEST(ProxyGeneratorLauncher, HandOver) {
  const QString folder = "/media/T/P-Film/2-RUSHS";
  const struct {
    const char* name;
    bool installed, running, refuses;
    std::optional<QStringList> before;
    std::optional<QString> message;
    std::optional<QStringList> after;
    int quits, opens;
  } cases[] = {
      {"running, list missing", true, true, false, std::nullopt, std::nullopt, QStringList{folder}, 1, 1},
      {"not running", true, false, false, QStringList{"/x"}, std::nullopt, QStringList{folder, "/x"}, 0, 1},
      {"running, already watched", true, true, false, QStringList{"/media/T"}, std::nullopt, QStringList{"/media/T"}, 0,
       0},
      {"stopped, already watched", true, false, false, QStringList{folder}, std::nullopt, QStringList{folder}, 0, 1},
      {"refuses to quit", true, true, true, QStringList{"/x"},
       "Proxy Generator n'a pas pu être relancé : ajoute /media/T/P-Film/2-RUSHS à ses dossiers surveillés.",
       QStringList{"/x"}, 1, 0},
      {"not installed", false, false, false, std::nullopt, "Proxy Generator introuvable : proxys non lancés.",
       std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    FakeGenerator g;
    g.installed = c.installed;
    g.running = c.running;
    g.refusesToQuit = c.refuses;
    g.watchList = c.before;
    ProxyGeneratorLauncher launcher(g.system());
    QObject context;
    std::optional<std::optional<QString>> answer;
    launcher.watchAndLaunch(folder, &context, [&](const std::optional<QString>& m) { answer = m; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); })) << c.name;
    EXPECT_EQ(*answer, c.message) << c.name;
    EXPECT_EQ(g.watchList, c.after) << c.name;
    EXPECT_EQ(g.quits, c.quits) << c.name;
    EXPECT_EQ(g.opens, c.opens) << c.name;
  }
  // A list that cannot be written: the read-back says so.
  FakeGenerator stuck;
  auto system = stuck.system();
  system.writeWatchList = [](const QStringList&) {};
  ProxyGeneratorLauncher launcher(system);
  QObject context;
  std::optional<QString> message;
  launcher.watchAndLaunch(folder, &context, [&](std::optional<QString> m) { message = std::move(m); });
  EXPECT_EQ(message, "Impossible d'ajouter le dossier à Proxy Generator : ajoute-le à la main.");
}

// What is made again later: recent imports on mounted work disks, their encodable clips still there whose proxy is
// missing, sub-projects included, each clip once; then made in path order, counted.
TEST(ProxyJobs, ResumeMakesWhatIsMissing) {
  FakeFfmpeg ffmpeg;
  World world;
  const QString root = makeTempDir("work");
  const QString p = root + "/P-Film";
  for (const char* f : {"2-RUSHS/J1/B.MP4", "2-RUSHS/J1/A.MP4", "2-RUSHS/J1/DONE.MP4", "8-PROXY/J1/DONE.mov",
                        "SP1/2-RUSHS/J1/C.MXF", "2-RUSHS/J1/R.BRAW", "2-RUSHS/J1/I.JPG"})
    writeFile(p + "/" + f, "x");
  AppDatabase::PendingBackup mounted;
  mounted.project = "P-Film";
  mounted.workUUID = "work-uuid";
  mounted.workRoot = root + "/";
  mounted.relativeTargets = {"2-RUSHS/J1/B.MP4", "2-RUSHS/J1/DONE.MP4", "SP1/2-RUSHS/J1/C.MXF", "2-RUSHS/J1/R.BRAW",
                             "2-RUSHS/J1/I.JPG", "2-RUSHS/J1/GONE.MP4", "2-RUSHS/J1/A.MP4",     "2-RUSHS/J1/B.MP4"};
  AppDatabase::PendingBackup elsewhere = mounted;
  elsewhere.workUUID = "unplugged";
  elsewhere.relativeTargets = {"2-RUSHS/J1/Z.MP4"};
  writeFile(p + "/2-RUSHS/J1/Z.MP4", "x");

  const QList<ProxyRouting::Pair> pairs = ProxyJobs::missing({mounted, elsewhere}, {"work-uuid"});
  EXPECT_EQ(pairs, (QList<ProxyRouting::Pair>{{p + "/2-RUSHS/J1/B.MP4", p + "/8-PROXY/J1/B.mov"},
                                              {p + "/SP1/2-RUSHS/J1/C.MXF", p + "/SP1/8-PROXY/J1/C.mov"},
                                              {p + "/2-RUSHS/J1/A.MP4", p + "/8-PROXY/J1/A.mov"}}));

  ProxyJobs jobs(world.host());
  jobs.setMaker(ffmpeg.maker());
  std::optional<int> resumed;
  QObject::connect(&jobs, &ProxyJobs::resumed, [&](int n) { resumed = n; });
  jobs.resume(pairs);
  EXPECT_TRUE(jobs.resuming());
  jobs.resume(pairs);  // dropped while one runs
  ASSERT_TRUE(waitUntil([&] { return !jobs.resuming(); }));
  EXPECT_EQ(resumed, 3);
  EXPECT_EQ(ffmpeg.runs(), (QStringList{p + "/8-PROXY/J1/A.mov.part", p + "/8-PROXY/J1/B.mov.part",
                                        p + "/SP1/8-PROXY/J1/C.mov.part"}));
  EXPECT_TRUE(ProxyJobs::missing({mounted}, {"work-uuid"}).isEmpty());
}

// A disk slow to answer holds the look for a clip's proxy, never the window: queue() returns while that look waits,
// and the batch goes on once the disk answers.
TEST(ProxyJobs, ClipsAreRoutedOffTheMainThread) {
  if (!isRoot()) GTEST_SKIP() << "needs root to mount the disk";
  FaultyCard disk(makeTempDir(QStringLiteral("disk")) + QStringLiteral("/P-Film"));
  disk.addFile("2-RUSHS/J1/A001.MP4", "clip");
  ASSERT_TRUE(disk.mount());
  disk.holdProperties("8-PROXY");
  std::atomic<bool> queued = false;
  bool gaveUp = false;
  // The disk answers once queue() returned, or after 10 s when queue() waits on it.
  std::thread answer([&] {
    for (int i = 0; i < 200 && !queued; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gaveUp = !queued;
    disk.release();
  });
  World world;
  ProxyJobs jobs(world.host());
  jobs.setMaker([](const QString&, const QString&) { return true; });
  auto run = std::make_shared<BatchRun>();
  QObject::connect(
      &jobs, &ProxyJobs::batchFinished, &jobs, [run] { run->finished = true; }, Qt::SingleShotConnection);
  jobs.queue(disk.mountPoint(), {"2-RUSHS/J1/A001.MP4"}, std::nullopt, [run](const QString& t) { run->lines << t; });
  queued = true;
  answer.join();
  EXPECT_FALSE(gaveUp) << "queue() waited for the disk";
  ASSERT_TRUE(waitUntil([&] { return run->finished; }));
  EXPECT_EQ(run->lines, (QStringList{"Proxys : 0 / 1…", "Proxys : 1 / 1…", "Proxys prêts dans 8-PROXY : 1"}));
}

// A clip's encode is given time for its length, which the import recorded in the library: the length is found for
// the clip at its place on a mounted disk, and for no other file.
TEST(ProxyJobs, ClipLengthComesFromTheLibrary) {
  const auto db = Library::inMemory();
  QList<CopyResult> results;
  QHash<QString, MediaInfo> infos;
  const struct {
    const char* name;
    std::optional<double> seconds;
  } clips[] = {{"LONG.MP4", 1200.0}, {"UNPROBED.MP4", std::nullopt}, {"ZERO.MP4", 0.0}};
  for (const auto& c : clips) {
    const CardFile source{QStringLiteral("/carte/") + c.name, QStringLiteral("DCIM/") + c.name, 1000,
                          QDateTime::currentDateTimeUtc(), MediaKind::video};
    results << CopyResult(PlannedCopy{source, QStringLiteral("2-RUSHS/J1/") + c.name}, 1, {{"W1", true}});
    MediaInfo info;
    info.duration = c.seconds;
    infos.insert(source.path, info);
  }
  db->indexImported({"W1", "Travail", true, "/media/W1"}, "P-Film", results, infos, {});
  const QList<VolumeIdentity> volumes{{"W2", "Autre", true, "/media/W"}, {"W1", "Travail", true, "/media/W1"}};

  const struct {
    const char* source;
    std::optional<double> seconds;
  } cases[] = {
      {"/media/W1/P-Film/2-RUSHS/J1/LONG.MP4", 1200.0},
      {"/media/W1//P-Film/2-RUSHS/J1/./LONG.MP4", 1200.0},
      {"/media/W1/P-Film/2-RUSHS/J1/UNPROBED.MP4", std::nullopt},
      {"/media/W1/P-Film/2-RUSHS/J1/ZERO.MP4", std::nullopt},
      {"/media/W1/P-Film/2-RUSHS/J1/OTHER.MP4", std::nullopt},
      {"/media/W1x/P-Film/2-RUSHS/J1/LONG.MP4", std::nullopt},  // another disk whose name starts alike
      {"/media/W2/P-Film/2-RUSHS/J1/LONG.MP4", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProxyJobs::clipLength(*db, volumes, QString::fromUtf8(c.source)), c.seconds) << c.source;
  EXPECT_EQ(ProxyJobs::clipLength(*db, {{"W1", "Travail", true, std::nullopt}}, "/media/W1/P-Film/2-RUSHS/J1/LONG.MP4"),
            std::nullopt);
}

// Without a maker of its own, each file's length is asked for on the main thread and read on the worker.
TEST(ProxyJobs, EachFileAsksForItsLength) {
  World world;
  ProxyJobs::Host host = world.host();
  std::atomic<int> asked = 0;
  QStringList readFor;
  std::mutex lock;
  host.clipLengths = [&]() -> std::function<std::optional<double>(const QString&)> {
    ++asked;
    return [&](const QString& source) -> std::optional<double> {
      std::lock_guard guard(lock);
      readFor << source;
      return 1.0;
    };
  };
  ProxyJobs jobs(host);
  const QString p = project({"2-RUSHS/J1/A001.MP4", "2-RUSHS/J1/A002.MP4"});
  queueAndWait(jobs, p, {"2-RUSHS/J1/A001.MP4", "2-RUSHS/J1/A002.MP4"});
  EXPECT_EQ(asked, 2);
  std::lock_guard guard(lock);
  EXPECT_EQ(readFor, (QStringList{p + "/2-RUSHS/J1/A001.MP4", p + "/2-RUSHS/J1/A002.MP4"}));
}
