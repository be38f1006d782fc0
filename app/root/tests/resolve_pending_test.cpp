/*
 * Follows Resolve preparations from the table where they wait to the run that applies them, or the
 * failure that keeps them there. Most tests drive ResolvePendingModel directly: requests added to
 * it land in the SettingsModel's table, each run goes out through the Host's callbacks, and a
 * finished signal tells the test when to look. FakeResolve supplies those callbacks and holds a
 * run until its gate is released. The last two tests start the whole application on a table stored
 * beforehand, the final one with a stub Resolve process that records what it is sent.
 */
#include "app/editing/tests/resolve_stub.h"
#include "app/state/settings_writer.h"
#include "app/model/resolve_pending_model.h"
#include "app/model/settings_model.h"
#include "app/root/tests/model_fixture.h"
#include "core/integrations/resolve_pending_table.h"

#include <QJsonArray>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>

#include <atomic>
#include <mutex>

using namespace vantel::test;

namespace {

// Leaves onlyIfOpen and userAsked alone, so whatever a test reads there was set by the model. The
// 3840 x 2160 at 25 differs on purpose from the host's 1920 x 1080 at 50, which shows where a run
// took its timeline from.
ResolvePrepRequest request(const QString& project, const QStringList& clips) {
  ResolvePrepRequest r;
  r.projectName = project;
  r.timelineWidth = 3840;
  r.timelineHeight = 2160;
  r.fps = 25;
  r.bins = {{"2-RUSHS", clips}};
  return r;
}

// A Resolve whose runs the test lets through one at a time and answers as it is told.
struct FakeResolve {
  std::atomic<bool> ready = true;
  // Starts without a permit, and a run keeps the one it takes: release(2) lets exactly two runs
  // through, release(100) leaves the gate open in practice.
  QSemaphore gate;
  std::mutex lock;
  QList<ResolvePrepRequest> runs;
  // Given to every run until a test changes it, which is done between runs and not during one.
  EditingApps::ResolveOutcome answer = QStringLiteral("fait");
  QStringList reports, copied;
  std::optional<ResolvePendingModel::Follow> follow;

  // The callbacks hold a pointer to this object, so it has to outlive the model's use of them; the
  // tests declare it before the model for that reason.
  ResolvePendingModel::Host host() {
    ResolvePendingModel::Host h;
    h.resolveReady = [this] { return ready.load(); };
    h.run = [this](const ResolvePrepRequest& r) {
      // Waits before taking the lock: a run held at the gate with the lock in hand would block
      // runCount() too.
      gate.acquire();
      std::lock_guard guard(lock);
      runs.append(r);
      return answer;
    };
    h.report = [this](const QString& text) { reports << text; };
    h.copyPath = [this](const QString& path) { copied << path; };
    h.follow = [this] { return follow; };
    h.timelineWidth = [] { return 1920; };
    h.timelineHeight = [] { return 1080; };
    h.timelineFPS = [] { return 50.0; };
    return h;
  }
  // Takes the lock itself, and the mutex is not recursive: a test already holding it must read
  // runs directly.
  qsizetype runCount() {
    std::lock_guard guard(lock);
    return runs.size();
  }
};

class ResolvePendingTest : public ::testing::Test {
 protected:
  // The stored settings are emptied before the model is made, so that it finds no table left by an
  // earlier test.
  void SetUp() override {
    QSettings().clear();
    settings_ = std::make_unique<SettingsModel>();
  }
  std::unique_ptr<SettingsModel> settings_;
};

}  // namespace

// The run carries the request as it was when it began. P-A starts with /a/1 and gains /a/2
// meanwhile, so removing the entry on success would lose /a/2; it must stay, with both clips.
TEST_F(ResolvePendingTest, ARunRemovesItsEntryOnlyWhenNothingWasMergedInMeanwhile) {
  for (bool openedByTheUser : {false, true}) {
    FakeResolve resolve;
    ResolvePendingModel pending(*settings_);
    pending.setHost(resolve.host());
    pending.add(request("P-A", {"/a/1"}));
    pending.add(request("P-B", {"/b/1"}));

    // The string form lets one expression choose between the signals; their member pointers have
    // different types and could not share a conditional.
    QSignalSpy done(&pending, openedByTheUser ? SIGNAL(openFinished(QString)) : SIGNAL(flushFinished()));
    if (openedByTheUser)
      pending.openNow("P-A");
    else
      pending.flush();
    // While P-A's run is under way, an import merges one more clip into it.
    pending.add(request("P-A", {"/a/2"}));
    // The pass needs two permits, for P-A and P-B; opening P-A alone uses one.
    resolve.gate.release(2);
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; })) << openedByTheUser;

    const QMap<QString, ResolvePrepRequest>& left = settings_->resolvePending();
    ASSERT_TRUE(left.contains("P-A")) << openedByTheUser;
    EXPECT_EQ(left.value("P-A").bins.value("2-RUSHS"), (QStringList{"/a/1", "/a/2"}));
    EXPECT_EQ(left.contains("P-B"), openedByTheUser);  // the pass applied it, opening one project did not
    SettingsWriter::waitForWrites();                   // written off the window's thread
    EXPECT_EQ(ResolvePendingTable::decode(QSettings().value("resolvePending").toByteArray()).entries, left);

    std::lock_guard guard(resolve.lock);
    const ResolvePrepRequest& ran = resolve.runs.first();
    EXPECT_EQ(ran.projectName, "P-A");
    // A pass may only go into a project that is already open, while an opening the user asked for
    // carries userAsked and no such limit.
    EXPECT_EQ(ran.onlyIfOpen, openedByTheUser ? std::nullopt : std::optional<bool>(true));
    EXPECT_EQ(ran.userAsked, openedByTheUser ? std::optional<bool>(true) : std::nullopt);
    pending.setHost({});
    // Both rounds share settings_. With /a/2 left in the table, the second round's merge would add
    // nothing new.
    settings_->setResolvePending({});
  }
}

TEST_F(ResolvePendingTest, APassNeedsARunningResolveAndKeepsWhatFails) {
  FakeResolve resolve;
  resolve.gate.release(100);
  ResolvePendingModel pending(*settings_);
  pending.setHost(resolve.host());
  QSignalSpy done(&pending, &ResolvePendingModel::flushFinished);

  pending.flush();  // empty table: nothing starts
  EXPECT_FALSE(pending.flushing());
  EXPECT_EQ(done.size(), 0);

  pending.add(request("P-A", {"/a/1"}));
  resolve.ready = false;
  pending.flush();
  pending.flush();  // one pass at a time
  // A pass that finds Resolve absent still signals its end, without a run. The two calls above
  // count as one pass.
  ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
  EXPECT_EQ(resolve.runCount(), 0);

  resolve.ready = true;
  resolve.answer = ResolvePrepError::otherProjectOpen("ouvert ailleurs");
  pending.flush();
  ASSERT_TRUE(waitUntil([&] { return done.size() == 2; }));
  EXPECT_EQ(resolve.runCount(), 1);
  EXPECT_TRUE(settings_->resolvePending().contains("P-A"));
  // A refused pass is silent and its entry waits on; only openNow is expected to report a failure.
  EXPECT_TRUE(resolve.reports.isEmpty());
}

TEST_F(ResolvePendingTest, OpeningNowTellsWhatStopsIt) {
  FakeResolve resolve;
  resolve.gate.release(100);
  ResolvePendingModel pending(*settings_);
  pending.setHost(resolve.host());
  QSignalSpy done(&pending, &ResolvePendingModel::openFinished);
  // A name absent from the table gives neither a run nor a signal, so the first openFinished
  // awaited below is P-A's.
  pending.openNow("P-Inconnu");
  pending.add(request("P-A", {"/a/1"}));

  resolve.answer = ResolvePrepError::needsLibrary("/w/P-A/1-PROJET", "P-A");
  pending.openNow("P-A");
  ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
  // The path handed to copyPath is the one the message tells the user is already copied.
  EXPECT_EQ(resolve.copied, QStringList{"/w/P-A/1-PROJET"});
  EXPECT_EQ(resolve.reports, QStringList{"Ajoute la bibliothèque du projet dans Resolve (Bibliothèques de projets ▸ + "
                                         "Ajouter, le chemin est copié), puis clique à nouveau."});

  resolve.answer = ResolvePrepError::failed("Python introuvable : absent");
  pending.openNow("P-A");
  ASSERT_TRUE(waitUntil([&] { return done.size() == 2; }));
  EXPECT_EQ(resolve.reports.last(), "Resolve : Python introuvable : absent");
  EXPECT_TRUE(settings_->resolvePending().contains("P-A"));
  EXPECT_EQ(resolve.runCount(), 2);  // the unknown name ran nothing
}

TEST_F(ResolvePendingTest, TheFollowUpAsksTheOpenProjectToShowItsFolders) {
  FakeResolve resolve;
  resolve.gate.release(100);
  ResolvePendingModel pending(*settings_);
  pending.setHost(resolve.host());
  QSignalSpy done(&pending, &ResolvePendingModel::followFinished);

  pending.follow();  // no project to follow
  EXPECT_FALSE(pending.following());

  // Only the parent folder is created here; P-A itself comes later, before the second follow().
  const QString folder = makeTempDir(QStringLiteral("work")) + QStringLiteral("/P-A");
  resolve.follow = ResolvePendingModel::Follow{"P-A", folder};
  pending.follow();  // the folder is not there
  ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
  EXPECT_EQ(resolve.runCount(), 0);

  QDir().mkpath(folder);
  pending.follow();
  ASSERT_TRUE(waitUntil([&] { return done.size() == 2; }));
  std::lock_guard guard(resolve.lock);
  ASSERT_EQ(resolve.runs.size(), 1);
  const ResolvePrepRequest& r = resolve.runs.first();
  EXPECT_EQ(r.projectName, "P-A");
  EXPECT_EQ(r.projectDir, folder);
  EXPECT_EQ(r.onlyIfOpen, true);
  // Without clips, the request does no more than name the project and its folder; the timeline
  // values come from the host.
  EXPECT_TRUE(r.bins.isEmpty());
  EXPECT_EQ(std::tuple(r.timelineWidth, r.timelineHeight, r.fps), std::tuple(1920, 1080, 50.0));
}

TEST_F(ModelTest, AnUnreadablePendingEntryCostsOnlyItselfAtStartUp) {
  ResolvePrepRequest good = request("P-A", {"/a/1"});
  good = good.merged(good);
  QJsonObject broken = good.toJson();
  // One missing key is enough to make the entry unreadable, while P-A beside it stays whole.
  broken.remove("keywords");
  QJsonObject stored{{"P-A", good.toJson()}, {"P-Cassé", broken}};
  SettingsWriter::set("resolvePending", QJsonDocument(stored).toJson(QJsonDocument::Compact));

  AppModel& m = start();
  EXPECT_EQ(m.settingsModel().resolvePending(), (QMap<QString, ResolvePrepRequest>{{"P-A", good}}));
  EXPECT_TRUE(logTexts().join("\n").contains("P-Cassé")) << logTexts().join("\n").toStdString();

  // The next change keeps the broken entry as it was.
  m.resolvePendingModel().add(request("P-B", {"/b/1"}));
  SettingsWriter::waitForWrites();  // written off the window's thread
  const QJsonObject after = QJsonDocument::fromJson(QSettings().value("resolvePending").toByteArray()).object();
  // The entry that could not be read must survive the rewrite caused by adding P-B, key for key.
  EXPECT_EQ(after.value("P-Cassé").toObject(), broken);
  EXPECT_EQ(after.keys(), (QStringList{"P-A", "P-B", "P-Cassé"}));
}

// An import met another project open in Resolve; at the next start, with Resolve running that project, the waiting
// preparation goes into it through our script and leaves the table.
TEST_F(ModelTest, APreparationThatWaitedRunsAtTheNextStartIntoTheOpenProject) {
  const QString root = makeTempDir(QStringLiteral("resolve"));
  const QString log = makeTempDir(QStringLiteral("stub-log"));
  ASSERT_TRUE(ResolveStub::install(root));
  qputenv("VANTEL_RESOLVE_ROOT", root.toUtf8());
  qputenv("VANTEL_STUB_LOG", log.toUtf8());
  qputenv("VANTEL_STUB_RESOLVE", "ok");
  // The stub's starting state: P-Mariage is the current project and has no bins, so a bin found at
  // the end came from the run.
  ASSERT_TRUE(writeFile(log + "/state.json", R"({"current": "P-Mariage", "database": null, "projects": {"P-Mariage":
      {"settings": {}, "bins": {}, "keywords": {}, "proxies": {}, "colours": {}}}})"));
  const QString clip = makeTempDir(QStringLiteral("work")) + "/P-Mariage/2-RUSHS/A001.MOV";
  ASSERT_TRUE(writeFile(clip, "clip"));
  ResolvePendingTable table;
  table.add(request("P-Mariage", {clip}));
  // Stored before the application starts, as a previous session would have left it.
  SettingsWriter::set("resolvePending", table.encode());

  QProcess resolve;  // DaVinci Resolve, running
  resolve.start(root + "/bin/resolve", {});
  // Resolve has to be running before the model is made, since the preparation is expected to go
  // out at start-up.
  ASSERT_TRUE(resolve.waitForStarted());

  AppModel& m = start();
  // An empty table means the run succeeded; a failure would have kept the entry.
  EXPECT_TRUE(waitUntil([&] { return m.settingsModel().resolvePending().isEmpty(); }));
  resolve.kill();
  resolve.waitForFinished();
  qunsetenv("VANTEL_RESOLVE_ROOT");

  QList<QJsonObject> sent = ResolveStub::requests(log);
  sent.removeIf([](const QJsonObject& o) { return !o.contains("projectName"); });  // the project backups
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].value("onlyIfOpen"), QJsonValue(true));
  EXPECT_EQ(sent[0].value("folders").toArray().size(), 4);
  // Beyond the request sent, the stub's state shows its effect: 2-RUSHS now holds that one clip.
  EXPECT_EQ(ResolveStub::state(log)
                .value("projects")
                .toObject()
                .value("P-Mariage")
                .toObject()
                .value("bins")
                .toObject()
                .value("2-RUSHS")
                .toArray(),
            QJsonArray{clip});
}
