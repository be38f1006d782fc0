#include "app/import/tests/import_fixture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace vantel::test;

// Editing applications that answer as told and note what they were asked.
class FakeApps : public EditingApps {
 public:
  // Guards resolveAnswer and libraryList, which tests rewrite while the controller may be reading
  // them. Setting them without it is fine only before the import starts.
  std::mutex lock;
  std::optional<ResolveOutcome> resolveAnswer;
  Outcome captureOneAnswer{true, QStringLiteral("session prête")};
  bool resolve = true, captureOne = false;
  // resolveRuns counts runs past the hold; mostInside keeps the highest number of runs in progress
  // together, so 1 means that none overlapped.
  std::atomic<int> resolveRuns{0}, inside{0}, mostInside{0};
  std::atomic<bool> holdResolve{false};  // while set, a run of the script waits (for a minute at most)
  QList<ResolvePrepRequest> pending;
  QStringList proxyPaths;
  bool proxiesAsked = false;
  std::function<void(const QString&)> proxyReport;
  QString libraryList;
  QString watchedFolder;

  bool resolveInstalled() const override { return resolve; }
  bool captureOneInstalled() const override { return captureOne; }
  ResolveOutcome runResolve(const ResolvePrepRequest&) override {
    const int now = ++inside;
    mostInside = std::max(mostInside.load(), now);
    // 6000 naps of 10 ms make the minute: a test that stops before clearing the flag still ends.
    for (int i = 0; i < 6000 && holdResolve; ++i) QThread::msleep(10);
    ++resolveRuns;
    --inside;
    // Taken after the hold, so a test can change the answer while a run waits, and the run gives
    // the answer in force when it ends.
    std::lock_guard guard(lock);
    return resolveAnswer.value_or(ResolveOutcome(QStringLiteral("projet prêt")));
  }
  Outcome runCaptureOne(const QString&, const QString&, const QStringList&, const QString&) override {
    return captureOneAnswer;
  }
  void addResolvePending(const ResolvePrepRequest& r) override { pending << r; }
  void queueProxies(const QString&, const QStringList& paths, const std::optional<ResolvePrepRequest>&,
                    std::function<void(const QString&)> report) override {
    proxiesAsked = true;
    proxyPaths = paths;
    // Reports before returning, so the proxy line needs no wait of its own.
    report(QStringLiteral("Proxys : 2 en file"));
  }
  QString resolveLibraryList() const override {
    // The method is const and the mutex is not mutable, hence the cast.
    std::lock_guard guard(const_cast<std::mutex&>(lock));
    return libraryList;
  }
  bool listsLibraryIn(const QString& text, const QString& folder) const override {
    // The added slash keeps ".../base" from matching ".../base2"; without the empty check, an
    // empty folder would match any text holding a slash.
    return !folder.isEmpty() && text.contains(folder + u'/');
  }
};

// Before the import fixture, which hands them to its controller.
struct WithFakeApps {
  FakeApps apps;
};

// Bases are built in this order and destroyed in reverse, so the fake outlives the controller that
// calls it.
struct HandOffFixture : WithFakeApps, ImportFixture {
  // A short interval lets the library tests see the retry quickly.
  HandOffFixture() : ImportFixture(&apps) { controller.setLibraryCheckInterval(std::chrono::milliseconds(20)); }
  // Imports a card; with `wait` off it returns once the job shows its hand-off lines, leaving waits running.
  QUuid importCard(bool wait = true) {
    const DetectedCard card = detect(makeCard(CardFamily::canonDcim, folder + QStringLiteral("/cartes")).root);
    const auto entry = entryFor(card, QStringLiteral("P-Mariage"), true);
    EXPECT_TRUE(controller.enqueue(card, entry));
    if (wait)
      EXPECT_TRUE(settle());
    else
      EXPECT_TRUE(waitFor([&] {
        // A job with no message yet reads as an empty string, so the wait goes on until the line
        // appears.
        return jobOf(entry.id).resolveMessage.value_or(QString()).startsWith(QStringLiteral("Resolve en attente"));
      }));
    return entry.id;
  }
};

// A refusal by Resolve does not undo the import: the step is done in each case, and only the
// message, the OK flag and the number of deferred requests differ.
TEST(ImportHandOffs, ResolveAnswersAsTheJobShowsThem) {
  struct Case {
    std::optional<EditingApps::ResolveOutcome> answer;
    QString message;
    bool ok;
    int pending;
  } cases[] = {
      {std::nullopt, "Resolve : projet prêt", true, 0},
      {ResolvePrepError::otherProjectOpen(QStringLiteral("Un autre projet est ouvert")),
       "Resolve : en attente, ajouté à la prochaine ouverture de P-Mariage.", false, 1},
      {ResolvePrepError::timedOut(5),
       "Resolve en attente : Resolve ne répond pas (plus de 5 min), la préparation est arrêtée. Tes copies ne sont "
       "pas touchées. Regarde si une fenêtre attend une réponse dans Resolve, puis clique « Réessayer ».",
       false, 0},
      {ResolvePrepError::failed(QStringLiteral("DaVinci Resolve n'est pas installé.")),
       "Resolve en attente : DaVinci Resolve n'est pas installé.", false, 0},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case, so that neither pending requests nor jobs carry over to the
    // next.
    HandOffFixture f;
    f.apps.resolveAnswer = c.answer;
    const ImportJob job = f.jobOf(f.importCard());
    EXPECT_EQ(job.step, ImportJob::Step::done);
    ASSERT_TRUE(job.resolveRequest);
    EXPECT_EQ(job.resolveMessage, c.message);
    EXPECT_EQ(job.resolveOK, c.ok);
    // Only the "other project open" answer defers the request to the project's next opening; a
    // timeout or a failure leaves it to the user to retry.
    EXPECT_EQ(f.apps.pending.size(), c.pending);
    EXPECT_FALSE(f.controller.appBusy());  // the turn was given back
  }
}

TEST(ImportHandOffs, NeedsLibraryWaitsForItAndRetriesByItself) {
  HandOffFixture f;
  const QString library = f.folder + QStringLiteral("/Bibliothèques/P-Mariage/base");
  f.apps.resolveAnswer = ResolvePrepError::needsLibrary(library, QStringLiteral("P-Mariage"));
  const QUuid id = f.importCard(false);
  EXPECT_EQ(f.jobOf(id).resolveMessage,
            QStringLiteral("Resolve en attente : ajoute la bibliothèque « P-Mariage » dans Resolve (le chemin est "
                           "copié) : l'import reprend tout seul ensuite."));
  {
    // The library checks may be reading at this moment. Both changes are made under one lock, so a
    // run started by the new list cannot still get the old needsLibrary answer.
    std::lock_guard guard(f.apps.lock);
    f.apps.resolveAnswer.reset();
    f.apps.libraryList = QStringLiteral("P-Mariage:") + library + QStringLiteral("/Resolve Disk Database\n");
  }
  ASSERT_TRUE(waitFor([&] { return f.jobOf(id).resolveOK; }, 60000));
  EXPECT_EQ(f.jobOf(id).resolveMessage, QStringLiteral("Resolve : projet prêt"));
  // One run that asked for the library and one after it was listed: the checks in between read the
  // list without running the script.
  EXPECT_EQ(f.apps.resolveRuns.load(), 2);
  EXPECT_TRUE(f.settle());
}

// A library named in Resolve with a line break or an override is asked for on the notice's one line.
TEST(ImportHandOffs, TheLibraryAskedForIsNamedOnOneLine) {
  HandOffFixture f;
  const QString library = f.folder + QStringLiteral("/Bibliothèques/P-Mariage/base");
  f.apps.resolveAnswer =
      ResolvePrepError::needsLibrary(library, QStringLiteral("P-\nMariage") + QChar(0x202e) + QStringLiteral("2"));
  const QUuid id = f.importCard(false);
  EXPECT_EQ(f.jobOf(id).resolveMessage,
            QStringLiteral("Resolve en attente : ajoute la bibliothèque « P-\\nMariage\\u202e2 » dans Resolve (le "
                           "chemin est copié) : l'import reprend tout seul ensuite."));
  {
    std::lock_guard guard(f.apps.lock);
    f.apps.resolveAnswer.reset();
    // The fake matches on the folder alone, so the odd name asked for does not keep the wait from
    // ending.
    f.apps.libraryList = QStringLiteral("P-Mariage:") + library + QStringLiteral("/Resolve Disk Database\n");
  }
  ASSERT_TRUE(waitFor([&] { return f.jobOf(id).resolveOK; }, 60000));
  EXPECT_TRUE(f.settle());
}

// An application that is not installed leaves no message at all on the job, rather than a failure.
TEST(ImportHandOffs, CaptureOneFailureAndNoTurnWithoutEitherApp) {
  {
    HandOffFixture f;
    f.apps.resolve = false;
    f.apps.captureOne = true;
    f.parts.change([](AppSettings& s) { s.openCaptureOne = true; });
    f.apps.captureOneAnswer = {false, QStringLiteral("Capture One ne répond pas (une fenêtre attend peut-être une "
                                                     "réponse)")};
    const ImportJob job = f.jobOf(f.importCard());
    // The controller puts its own "Capture One : " before the answer, so the name appears twice
    // here.
    EXPECT_EQ(job.captureOneMessage,
              QStringLiteral("Capture One : Capture One ne répond pas (une fenêtre attend peut-être une réponse)"));
    EXPECT_FALSE(job.captureOneOK);
    EXPECT_FALSE(job.resolveMessage);
  }
  {
    HandOffFixture f;
    f.apps.resolve = false;
    f.parts.change([](AppSettings& s) { s.launchProxyGenerator = true; });
    bool turnTaken = false;
    // Sampled at each change of the jobs and latched, because a turn taken and given back during
    // the import would not show at the end.
    QObject::connect(&f.parts.imports, &ImportsModel::jobsChanged,
                     [&] { turnTaken = turnTaken || f.controller.appBusy(); });
    const ImportJob job = f.jobOf(f.importCard());
    EXPECT_FALSE(turnTaken);
    EXPECT_FALSE(job.resolveMessage);
    EXPECT_FALSE(job.captureOneMessage);
    // Proxies still go: the verified clips only, by their place in the project.
    EXPECT_TRUE(f.apps.proxiesAsked);
    EXPECT_EQ(f.apps.proxyPaths.size(), 2);
    for (const QString& p : f.apps.proxyPaths) EXPECT_TRUE(p.endsWith(QStringLiteral(".MP4"))) << p.toStdString();
    EXPECT_EQ(job.proxyMessage, QStringLiteral("Proxys : 2 en file"));
  }
}

TEST(ImportHandOffs, RetriesTakeTurnsAndSkipARemovedJob) {
  HandOffFixture f;
  f.apps.resolveAnswer = ResolvePrepError::failed(QStringLiteral("Resolve ne répond pas."));
  // Waits for the import to settle, so the first, failed run is already counted before the
  // retries.
  const QUuid id = f.importCard();
  {
    std::lock_guard guard(f.apps.lock);
    f.apps.resolveAnswer.reset();
  }
  // Held until both asks are made, however long the second one takes to come.
  f.apps.holdResolve = true;
  f.controller.retryResolve(id);
  EXPECT_EQ(f.jobOf(id).resolveMessage, QStringLiteral("Resolve : préparation en cours…"));
  // Asked while the first retry is held: it must wait for the turn, neither running beside it nor
  // being dropped.
  f.controller.retryResolve(id);
  f.apps.holdResolve = false;
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.apps.mostInside.load(), 1);
  // The import's failed run plus the two retries.
  EXPECT_EQ(f.apps.resolveRuns.load(), 3);
  EXPECT_EQ(f.jobOf(id).resolveMessage, QStringLiteral("Resolve : projet prêt"));

  // The job leaves the list while the script works: its answer changes nothing.
  f.apps.holdResolve = true;
  f.controller.retryResolve(id);
  // Done while the script is held, so its answer comes back for an id the list no longer has.
  f.parts.imports.setJobs({});
  f.apps.holdResolve = false;
  ASSERT_TRUE(f.settle());
  EXPECT_TRUE(f.parts.imports.jobs().isEmpty());
  // The turn is given back even when the job is gone; otherwise later hand-offs would wait for
  // ever.
  EXPECT_FALSE(f.controller.appBusy());
}

}  // namespace
