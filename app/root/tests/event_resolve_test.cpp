// The event's new media handed to Resolve by themselves, and every Resolve request of an event pointed at the
// shared project's link.
#include "app/editing/shared_resolve_link.h"
#include "app/root/tests/event_fixture.h"
#include "core/database/shared_path.h"

#include <QFile>

#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace {

using Outcome = EventController::Services::ResolveOutcome;

// Drives EventController's automatic hand-off with a fake Resolve. A test writes files under dir_,
// sets the answer with reply(), calls handOff(), then reads what the fake recorded. startEvent()
// must come first, since it sets both dir_ and resolve_, which the other helpers use unchecked.
class EventResolveTest : public EventTest {
 protected:
  // What Resolve was asked, and what it answers next.
  struct Resolve {
    // Guards all the fields below. The fake services and the test's helpers both take it, so a
    // hand-off may run on another thread while the test reads.
    QMutex lock;
    QList<ResolvePrepRequest> runs;
    Outcome reply{true, QStringLiteral("3 clips importés"), false};
    // Number of calls to the sharedResolve service. It tells a hand-off that got as far as
    // preparing a request from one that stopped earlier, even when no script ran.
    int shared = 0;
    QList<ResolvePrepRequest> pending;
  };

  // The variable moves the shared folder into a temporary directory of this test, so links are not
  // made in the computer's real one. It is set before a test starts its event.
  void SetUp() override {
    EventTest::SetUp();
    sharedRoot_ = vantel::test::makeTempDir(QStringLiteral("Shared"));
    qputenv("VANTEL_SHARED_FOLDER", sharedRoot_.toUtf8());
  }
  // The base is torn down first, so the variable still points at the temporary folder for as long
  // as the base's own teardown runs.
  void TearDown() override {
    EventTest::TearDown();
    qunsetenv("VANTEL_SHARED_FOLDER");
  }

  // The event running on the two disks, with Resolve replaced by the stand-in.
  void startEvent(const std::function<void(AppSettings&)>& change = {}) {
    // The caller's change is applied after resolveAutoAdd is turned on, so a test can turn it off
    // again.
    startWithDisks([&](AppSettings& s) {
      s.resolveAutoAdd = true;
      if (change) change(s);
    });
    // A new fake for each start, so its counts begin at zero again. The lambdas below hold their
    // own reference to it, which keeps it alive even once resolve_ points to another.
    resolve_ = std::make_shared<Resolve>();
    EventController::Services& s = events().services();
    s.resolveReady = [] { return true; };
    s.runResolve = [r = resolve_](const ResolvePrepRequest& request) {
      QMutexLocker locked(&r->lock);
      r->runs.append(request);
      return r->reply;
    };
    // Counts the call and hands the request back as it came, so the bins a test checks hold the
    // real paths under dir_. SharedResolveTest covers the real adaptation.
    s.sharedResolve = [r = resolve_](const ResolvePrepRequest& request) {
      QMutexLocker locked(&r->lock);
      ++r->shared;
      return request;
    };
    s.addResolvePending = [r = resolve_](const ResolvePrepRequest& request) {
      QMutexLocker locked(&r->lock);
      r->pending.append(request);
    };
    // Activated only once the services are replaced, so nothing the activation starts can reach
    // the real Resolve.
    activateEvent();
    // The optional is dereferenced unchecked: the event must be active and its work disk present
    // by now.
    dir_ = *events().projectDir(workUUID);
  }
  void write(const QString& relative, const QByteArray& content = "media") {
    vantel::test::writeFile(dir_ + QLatin1Char('/') + relative, content);
  }
  // One heartbeat's hand-off, to its end.
  void handOff() {
    events().resolveAutoImport();
    settle();
    settle();
  }
  int runs() {
    QMutexLocker locked(&resolve_->lock);
    return int(resolve_->runs.size());
  }
  // Returns a copy, which stays valid after the lock is released. At least one run must have been
  // recorded, hence the ASSERT on runs() before most uses.
  ResolvePrepRequest lastRun() {
    QMutexLocker locked(&resolve_->lock);
    return resolve_->runs.last();
  }
  int sharedCalls() {
    QMutexLocker locked(&resolve_->lock);
    return resolve_->shared;
  }
  // Sets the answer for the runs that follow, until it is changed again; call it before handOff().
  void reply(const Outcome& outcome) {
    QMutexLocker locked(&resolve_->lock);
    resolve_->reply = outcome;
  }

  QString sharedRoot_;
  QString dir_;
  std::shared_ptr<Resolve> resolve_;
};

// Checks both the filter and the bin names. With no editor name set, the bin is "Poste-Test/" plus
// the file's folder in the project: 2-RUSHS/A001/C0001.MP4 goes in "Poste-Test/2-RUSHS/A001".
TEST_F(EventResolveTest, TheMediaFoldersFootageGoesInBinsOfThisComputerAndFolder) {
  startEvent();
  const struct {
    QString path;
    bool handed;
  } files[] = {
      {QStringLiteral("2-RUSHS/A001/C0001.MP4"), true},
      {QStringLiteral("2-RUSHS/A001/C0002.mov"), true},
      {QStringLiteral("4-GRAPHISMES/logo.png"), true},  // taken by Resolve though no footage kind
      {QStringLiteral("3-SONS/ZOOM/take.WAV"), true},
      {QStringLiteral("7-PHOTOS/BRUTES/J1/IMG_1.CR3"), true},
      {QStringLiteral("2-RUSHS/notes.txt"), false},
      {QStringLiteral("2-RUSHS/A001/CacheClip/C0001.mov"), false},  // this computer's own cache
      {QStringLiteral("1-PROJET/export.mov"), false},               // no media folder
      {QStringLiteral("7-PHOTOS/EXPORTS/IMG_1.jpg"), false},
      {QStringLiteral("2-RUSHS/A001/.C0003.MP4"), false},
  };
  // The expected bins are built from the table: five handed files give four bins, as C0001.MP4 and
  // C0002.mov share one. The lists are compared in order, so files of one folder must stay in name
  // order in the table.
  QMap<QString, QStringList> bins;
  for (const auto& f : files) {
    write(f.path);
    if (!f.handed) continue;
    const QString parent = f.path.left(f.path.lastIndexOf(QLatin1Char('/')));
    bins[QStringLiteral("Poste-Test/") + parent].append(dir_ + QLatin1Char('/') + f.path);
  }
  handOff();
  ASSERT_EQ(runs(), 1);
  const ResolvePrepRequest r = lastRun();
  EXPECT_EQ(r.bins, bins);
  EXPECT_EQ(r.projectName, project);
  EXPECT_EQ(r.timelineWidth, 3840);
  EXPECT_EQ(r.timelineHeight, 2160);
  EXPECT_EQ(r.fps, 25.0);
  EXPECT_EQ(r.onlyIfOpen, true);
  EXPECT_TRUE(r.keywords.isEmpty());
  EXPECT_FALSE(r.proxies);
  EXPECT_EQ(sharedCalls(), 1);
  EXPECT_EQ(events().resolveImportStatus(), QStringLiteral("3 clips importés"));
  EXPECT_EQ(events().log().last().text, QStringLiteral("Resolve : 3 clips importés"));
  EXPECT_EQ(events().log().last().level, 0);
}

// The run counts add up over the steps. The rename changes only the path, and the last write
// changes the size under the same path, from 5 bytes to 12; each must cause one more run.
TEST_F(EventResolveTest, AChangedListIsHandedOverAgainAndAnUnchangedOneNot) {
  startEvent([](AppSettings& s) { s.editorName = QStringLiteral("Alice"); });
  write(QStringLiteral("2-RUSHS/A001/C0001.MP4"));
  const struct {
    std::function<void()> change;
    int runs;
  } steps[] = {
      {[] {}, 1},
      {[] {}, 1},  // nothing changed since the last complete hand-off
      {[&] { QFile::rename(dir_ + "/2-RUSHS/A001/C0001.MP4", dir_ + "/2-RUSHS/A001/C0009.MP4"); }, 2},
      {[] {}, 2},
      {[&] { write(QStringLiteral("2-RUSHS/A001/C0009.MP4"), "longer media"); }, 3},
  };
  int step = 0;
  for (const auto& s : steps) {
    s.change();
    handOff();
    EXPECT_EQ(runs(), s.runs) << "step " << step++;
  }
  // The editor's name takes the place of "Poste-Test" at the head of the bin, and the earlier
  // hand-offs leave no other bin in the last request.
  EXPECT_EQ(lastRun().bins.keys(), QStringList{QStringLiteral("Alice/2-RUSHS/A001")});
}

TEST_F(EventResolveTest, NothingIsListedOrRunWhenTheSettingIsOffOrResolveIsMissing) {
  startEvent([](AppSettings& s) { s.resolveAutoAdd = false; });
  write(QStringLiteral("2-RUSHS/A001/C0001.MP4"));
  handOff();
  EXPECT_EQ(runs(), 0);
  EXPECT_EQ(sharedCalls(), 0);

  // The setting is now on, so only the missing Resolve can stop the second hand-off. The counts
  // are not reset: zero still means that neither attempt went through.
  model().settingsModel().changeSettings([](AppSettings& s) { s.resolveAutoAdd = true; });
  events().services().resolveReady = [] { return false; };
  handOff();
  EXPECT_EQ(runs(), 0);
  EXPECT_EQ(sharedCalls(), 0);
  EXPECT_EQ(events().resolveImportStatus(), std::nullopt);
}

// The request is adapted before it is known to be empty, so sharedCalls() reaches 1 with no run. A
// second listing would bring it to 2.
TEST_F(EventResolveTest, AProjectWithoutMediaRunsNoScriptAndIsNotListedAgain) {
  startEvent();
  write(QStringLiteral("1-PROJET/notes.txt"));
  handOff();
  EXPECT_EQ(runs(), 0);
  EXPECT_EQ(sharedCalls(), 1);
  EXPECT_EQ(events().resolveImportStatus(), std::nullopt);
  EXPECT_FALSE(journalTexts().join('|').contains(QStringLiteral("Resolve")));
  handOff();
  EXPECT_EQ(sharedCalls(), 1);  // the empty list was recorded as handed over
}

// A success is not tried again, and one that imported 0 clips shows in the status but not in the
// journal. A failure is tried again at the next hand-off, and its request also joins the pending
// ones when the answer's last flag is true.
TEST_F(EventResolveTest, RepliesAndFailuresOfResolve) {
  const struct {
    Outcome reply;
    std::optional<QString> logged;
    bool pending;
    bool triedAgain;
  } cases[] = {
      {{true, QStringLiteral("2 clips importés"), false}, QStringLiteral("Resolve : 2 clips importés"), false, false},
      {{true, QStringLiteral("Projet P : 0 clip importé"), false}, std::nullopt, false, false},
      {{false, QStringLiteral("Resolve a un autre projet ouvert."), true}, std::nullopt, true, true},
      {{false, QStringLiteral("Le script Resolve a échoué."), false}, std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    startEvent();
    write(QStringLiteral("2-RUSHS/A001/C0001.MP4"));
    reply(c.reply);
    // Counted before the hand-off, so lines the start of the event wrote are not taken for
    // Resolve's.
    const qsizetype lines = events().log().size();
    handOff();
    const std::string label = c.reply.message.toStdString();
    ASSERT_EQ(runs(), 1) << label;
    EXPECT_EQ(events().resolveImportStatus(), c.reply.message) << label;
    if (c.logged) {
      ASSERT_EQ(events().log().size(), lines + 1) << label;
      EXPECT_EQ(events().log().last().text, *c.logged);
    } else {
      QStringList added;
      for (qsizetype i = lines; i < events().log().size(); ++i) added << events().log().at(i).text;
      EXPECT_EQ(events().log().size(), lines) << label << "\n" << added.join(u'\n').toStdString();
    }
    {
      QMutexLocker locked(&resolve_->lock);
      EXPECT_EQ(resolve_->pending.size(), c.pending ? 1 : 0) << label;
      if (c.pending) {
        // What waits must be the very request that was run, with the same bins and settings.
        EXPECT_EQ(resolve_->pending[0], resolve_->runs[0]) << label;
      }
    }
    handOff();
    EXPECT_EQ(runs(), c.triedAgain ? 2 : 1) << label;
    // Ends this case's model before the next startEvent(), so two events do not run side by side
    // on the same fixture.
    model_.reset();
    settle();
  }
}

TEST_F(EventResolveTest, AFileStillBeingWrittenWaitsForALaterPass) {
  startEvent();
  write(QStringLiteral("2-RUSHS/A001/C0001.MP4"));
  write(QStringLiteral("2-RUSHS/A001/C0002.MP4"));
  EventController::Delays d = events().delays();
  // The writer adds 4 bytes about every 5 ms, so C0002 grows many times within a 300 ms wait,
  // while C0001 keeps its size.
  d.stableMs = 300;
  events().setDelays(d);
  // A camera file still arriving: it grows all through the wait.
  std::atomic<bool> stop{false};
  std::thread writer([&, path = dir_ + QStringLiteral("/2-RUSHS/A001/C0002.MP4")] {
    QFile f(path);
    if (!f.open(QIODevice::Append)) return;
    while (!stop) {
      // Without the flush the bytes could stay in QFile's buffer, and the file would look settled
      // from outside.
      f.write("more");
      f.flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  handOff();
  // The writer is stopped and joined before the first ASSERT: a failed one returns from the test,
  // and destroying a thread still joinable ends the whole program.
  stop = true;
  writer.join();
  ASSERT_EQ(runs(), 1);
  EXPECT_EQ(lastRun().bins.value(QStringLiteral("Poste-Test/2-RUSHS/A001")),
            QStringList{dir_ + QStringLiteral("/2-RUSHS/A001/C0001.MP4")});
  // The rest goes over once it has settled, though the list did not change since.
  handOff();
  ASSERT_EQ(runs(), 2);
  // The second run carries both files, not just the late one: an incomplete hand-off is not
  // recorded as done, and the full list is sent again.
  EXPECT_EQ(lastRun().bins.value(QStringLiteral("Poste-Test/2-RUSHS/A001")).size(), 2);
}

// --- The shared project's link, through the model's own adaptation

class SharedResolveTest : public EventResolveTest {
 protected:
  QString linkRoot() const { return sharedRoot_ + QStringLiteral("/Vantel"); }
  // Needs dir_ to be set. The host "caller" is a marker: finding it in the result shows that the
  // adaptation left the server fields alone.
  ResolvePrepRequest request() const {
    ResolvePrepRequest r;
    r.projectName = project;
    r.bins[QStringLiteral("A001")] = {dir_ + QStringLiteral("/2-RUSHS/A001/C0001.MP4")};
    r.projectDir = dir_;
    r.serverHost = QStringLiteral("caller");
    return r;
  }
  // Unlike startEvent(), this leaves the model's own services in place, so the real sharedResolve
  // is what gets tested.
  void startModelEvent() {
    startWithDisks();
    activateEvent();
    dir_ = *events().projectDir(workUUID);
  }
  ResolvePrepRequest adapt(const ResolvePrepRequest& r) { return model().desktopEditingApps().sharedResolve(r); }
};

// Only the front of each path changes: dir_ becomes the link, and the rest, such as
// /2-RUSHS/A001/C0001.MP4, stays. The bin names are kept.
TEST_F(SharedResolveTest, DuringAnEventPathsGoThroughTheProjectLink) {
  startModelEvent();
  const QString link = linkRoot() + QLatin1Char('/') + project;
  const ResolvePrepRequest r = adapt(request());
  EXPECT_EQ(r.bins.value(QStringLiteral("A001")), QStringList{link + QStringLiteral("/2-RUSHS/A001/C0001.MP4")});
  EXPECT_EQ(r.projectDir, link);
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), dir_);
  // The controller's own hand-off goes through the same adaptation.
  EXPECT_EQ(events().services().sharedResolve(request()), r);
  // The server's reachability is not known yet: the caller's server fields stay.
  EXPECT_EQ(r.serverHost, QStringLiteral("caller"));
  // The links' folder is this user's alone.
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(linkRoot()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The link left by an older mount path is replaced; one that points here is kept.
  QFile::remove(link);
  ASSERT_TRUE(QFile::link(sharedRoot_, link));
  EXPECT_EQ(adapt(request()).projectDir, link);
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), dir_);
  EXPECT_EQ(adapt(request()).projectDir, link);
  // Hidden and System are asked for so that names starting with a dot and broken links are listed
  // too; a leftover of either kind would otherwise go unseen.
  EXPECT_TRUE(QDir(linkRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) ==
              QStringList{project})
      << "no temporary link is left behind";
}

// The adaptation replaces a link but not a real folder: it gives the request back with its own
// paths and logs the reason at each attempt, hence two lines for two calls.
TEST_F(SharedResolveTest, AFolderAtTheLinksPlaceIsLeftAloneAndLogged) {
  startModelEvent();
  QDir().mkpath(linkRoot() + QLatin1Char('/') + project + QStringLiteral("/mine"));
  for (int i = 0; i < 2; ++i) {
    const ResolvePrepRequest r = adapt(request());
    EXPECT_EQ(r.projectDir, dir_);  // this computer's own paths
    EXPECT_EQ(r.bins, request().bins);
  }
  EXPECT_TRUE(QFileInfo::exists(linkRoot() + QLatin1Char('/') + project + QStringLiteral("/mine")));
  const QStringList log = logTexts().filter(QStringLiteral("Raccourci du projet partagé (") + project + ") : ");
  EXPECT_EQ(log.size(), 2);
  // Said where the editor works too, and no more once the link is made.
  settle();
  ASSERT_TRUE(events().sharedLinkProblem());
  EXPECT_TRUE(events().sharedLinkProblem()->startsWith(QStringLiteral("Raccourci du projet partagé : ")));
  EXPECT_TRUE(events().sharedLinkProblem()->contains(QStringLiteral("n'est pas un raccourci")));
  // With the folder gone the next adaptation can make its link, and that success is what clears
  // the problem shown to the editor.
  QDir(linkRoot() + QLatin1Char('/') + project).removeRecursively();
  adapt(request());
  settle();
  EXPECT_FALSE(events().sharedLinkProblem());
}

TEST_F(SharedResolveTest, WithoutAnEventOrItsWorkDiskTheRequestIsUnchanged) {
  startWithDisks();
  // Set by hand because no event is active yet to give the project's folder, and request() builds
  // its paths from it.
  dir_ = workRoot_ + QLatin1Char('/') + project;
  EXPECT_EQ(adapt(request()), request());
  EXPECT_FALSE(QFileInfo::exists(linkRoot()));
  activateEvent();
  // The event stays active but its work disk is gone, so there is no folder for a link to point
  // at.
  fake_.unmount(workRoot_);
  settle();
  EXPECT_EQ(adapt(request()), request());
}

TEST(SharedResolveLink, TheServerIsUsedOnlyWhenSetUpAnsweringAndNamed) {
  const struct {
    ResolveServerPlace place;
    std::optional<bool> reachable;
    QString host;
    std::optional<QString> used;
  } cases[] = {
      {ResolveServerPlace::ceMac, true, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")},
      {ResolveServerPlace::autreMac, true, QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.2")},
      {ResolveServerPlace::autreMac, std::nullopt, QStringLiteral("10.0.0.2"), std::nullopt},
      {ResolveServerPlace::autreMac, false, QStringLiteral("10.0.0.2"), std::nullopt},
      {ResolveServerPlace::autreMac, true, QString(), std::nullopt},
      {ResolveServerPlace::aucun, true, QStringLiteral("10.0.0.2"), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SharedResolveLink::serverHost(c.place, c.reachable, c.host), c.used) << c.host.toStdString();

  // The "Vantel" folder does not exist yet; adapt() has to create it before it can put the link
  // there.
  const QString root = vantel::test::makeTempDir(QStringLiteral("Links")) + QStringLiteral("/Vantel");
  const QString real = vantel::test::makeTempDir(QStringLiteral("Real"));
  ResolvePrepRequest r;
  r.projectDir = real;
  const SharedResolveLink::Adapted a =
      SharedResolveLink::adapt(r, QStringLiteral("P-Gala"), real, QStringLiteral("10.0.0.2"), QStringLiteral("Lib"),
                               root);
  EXPECT_EQ(a.error, std::nullopt);
  EXPECT_EQ(a.request.serverHost, QStringLiteral("10.0.0.2"));
  EXPECT_EQ(a.request.serverLibrary, QStringLiteral("Lib"));
  EXPECT_EQ(a.request.projectDir, root + QStringLiteral("/P-Gala"));
}

TEST(SharedResolveLink, NamesAndRootsThatCannotHoldTheLinkAreRefused) {
  const QString base = vantel::test::makeTempDir(QStringLiteral("Links"));
  const QString real = vantel::test::makeTempDir(QStringLiteral("Real"));
  // A name that would leave the folder is made one entry of it, or refused.
  EXPECT_EQ(SharedResolveLink::point(QStringLiteral("P-A/../B"), real, base + QStringLiteral("/one")),
            base + QStringLiteral("/one/P-A_.._B"));
  // These names have no slash to replace, yet they would mean the root itself or its parent
  // instead of an entry in it, so point() throws.
  for (const char* name : {"", ".", ".."})
    EXPECT_THROW(SharedResolveLink::point(QString::fromUtf8(name), real, base + QStringLiteral("/two")), VantelError)
        << name;
  // A root that is a link to somewhere else is not followed.
  QDir().mkpath(base + QStringLiteral("/elsewhere"));
  ASSERT_TRUE(QFile::link(base + QStringLiteral("/elsewhere"), base + QStringLiteral("/linked")));
  EXPECT_THROW(SharedResolveLink::point(QStringLiteral("P-A"), real, base + QStringLiteral("/linked")), VantelError);
  // The throw alone is not enough: nothing may have been made through the link before it.
  EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/elsewhere/P-A")));
  // A root every user may write into is made this user's alone before a link is put in it.
  QDir().mkpath(base + QStringLiteral("/open"));
  ::chmod(QFile::encodeName(base + QStringLiteral("/open")).constData(), 0777);
  SharedResolveLink::point(QStringLiteral("P-A"), real, base + QStringLiteral("/open"));
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(base + QStringLiteral("/open")).constData(), &st), 0);
  // Only writing by other users is checked here; the exact mode 0700 is checked on the folder made
  // during an event.
  EXPECT_EQ(st.st_mode & S_IWOTH, 0u);
}

}  // namespace
