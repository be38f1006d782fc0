// The event's clips and their marks on a real model: what a mark is made of, the load's order, folder and batches,
// the one load a screen keeps, and the marks written to the library, the files' labels and Resolve.
#include "app/event/clips_loader.h"
#include "app/event/event_shot_list.h"
#include "app/event/triage_marks.h"
#include "app/root/tests/event_clips.h"
#include "app/root/tests/event_fixture.h"
#include "core/ingest/finder_label.h"
#include "platform/extended_attributes.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

// GoogleTest finds this by argument-dependent lookup, and QString lives in the global namespace,
// so it has to stay outside the anonymous namespace below. With it, a failed comparison prints the
// quoted text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using vantel::test::waitUntil;
using namespace EventVantel;

// Matching ignores case and Unicode composition but takes whole keywords only, so the plurals give
// no mark. When both keywords are present, kept wins whichever comes first.
TEST(EventVantelMarks, TheKeywordsGiveOneMarkAndItsWords) {
  const struct {
    QStringList keywords;
    std::optional<QString> mark;
  } cases[] = {
      {{QStringLiteral("sélection"), QStringLiteral("écarté")}, kept},
      {{QStringLiteral("écarté"), QStringLiteral("Sélection")}, kept},
      {{QStringLiteral("SÉLECTION")}, kept},
      {{QStringLiteral("se\u0301lection")}, kept},  // written decomposed
      {{QStringLiteral("plage"), QStringLiteral("Écarté")}, rejected},
      {{QStringLiteral("sélections"), QStringLiteral("écartés")}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(markOf(c.keywords), c.mark) << c.keywords.join(u',').toStdString();

  // A mark outside the two known ones behaves like no mark at all: an empty word and no label, not
  // an error.
  const struct {
    std::optional<QString> mark;
    QString word;
    std::optional<int> label;
  } words[] = {{kept, QStringLiteral("keep"), FinderLabel::green},
               {rejected, QStringLiteral("reject"), FinderLabel::red},
               {std::nullopt, QString(), std::nullopt},
               {QStringLiteral("autre"), QString(), std::nullopt}};
  for (const auto& w : words) {
    EXPECT_EQ(resolveMark(w.mark), w.word);
    EXPECT_EQ(labelFor(w.mark), w.label);
  }
}

// The path is judged after its dots are resolved: "P-A/../../BLEU/a.mov" ends up beside the root
// and is refused. "../ROUGE2/a.mov" is the subtle one, as "/media/u/ROUGE2" begins with the same
// text as the root, so the comparison must stop at a slash. An absolute path, the root's parent
// and an empty path give nothing either.
TEST(EventVantelPaths, AFileStaysUnderItsDisk) {
  const QString root = QStringLiteral("/media/u/ROUGE");
  const struct {
    QString relative;
    std::optional<QString> file;
  } cases[] = {
      {QStringLiteral("P-A/2-RUSHS/a.mov"), QStringLiteral("/media/u/ROUGE/P-A/2-RUSHS/a.mov")},
      {QStringLiteral("P-A/./2-RUSHS//a.mov"), QStringLiteral("/media/u/ROUGE/P-A/2-RUSHS/a.mov")},
      {QStringLiteral("P-A/../../BLEU/a.mov"), std::nullopt},
      {QStringLiteral("../ROUGE2/a.mov"), std::nullopt},
      {QStringLiteral("/etc/passwd"), std::nullopt},
      {QStringLiteral(".."), std::nullopt},
      {QString(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fileOn(root, c.relative), c.file) << c.relative.toStdString();
  // A root that already ends in a slash must neither double it nor make the check fail.
  EXPECT_EQ(fileOn(root + u'/', QStringLiteral("a.mov")), QStringLiteral("/media/u/ROUGE/a.mov"));
}

// With one Resolve project per sub-project, the folder between the project and "2-RUSHS" is joined
// on with an underscore: "P-Fest/SCENE/2-RUSHS/…" gives "P-Fest_SCENE". A clip directly under the
// project, or the shared layout, keeps the plain project name.
TEST(EventVantelResolve, AClipGoesToItsSubProjectsResolveProject) {
  const QString p = QStringLiteral("P-Fest");
  const auto shared = SubProjects::ResolveLayout::shared;
  const auto per = SubProjects::ResolveLayout::perSubProject;
  EXPECT_EQ(resolveProject(p, QStringLiteral("P-Fest/2-RUSHS/A/a.mov"), per), p);
  EXPECT_EQ(resolveProject(p, QStringLiteral("P-Fest/SCENE/2-RUSHS/A/a.mov"), per), QStringLiteral("P-Fest_SCENE"));
  EXPECT_EQ(resolveProject(p, QStringLiteral("P-Fest/SCENE/2-RUSHS/A/a.mov"), shared), p);
}

class EventShotListTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    startWithDisks();
    activateEvent();
  }
  VolumeIdentity work() const { return {workUUID, QStringLiteral("ROUGE"), true, workRoot_}; }
  // Another name for the second argument puts the clips in a project that the active event is not
  // about.
  void seed(const QList<SeedClip>& clips, const QString& in = project) { seedClips(*model().db(), work(), in, clips); }
  Clips load(const std::optional<QString>& folder = std::nullopt, const QString& query = QString()) {
    return EventVantel::load(*model().db(), *model().event(), folder, query);
  }
  // Drops the first path component, the project's folder, so the expectations can be written
  // relative to the project while keeping the load's order.
  static QStringList paths(const Clips& c) {
    QStringList out;
    for (const FileRow& r : c.rows) out << r.file.relativePath.section(u'/', 1);
    return out;
  }
  // Tells three cases apart: the clip's mark, "-" for a clip loaded without one, and "absent" for
  // a clip that is not in the rows. The first row whose path ends with the text wins, so the
  // ending must be unique among the loaded clips.
  QString marked(const Clips& c, const QString& path) {
    for (const FileRow& r : c.rows)
      if (r.file.relativePath.endsWith(path)) return c.marks.value(r.identity(), QStringLiteral("-"));
    return QStringLiteral("absent");
  }
};

TEST_F(EventShotListTest, LoadsTheProjectsPicturesInShootingOrderWithTheirMarks) {
  const QDateTime ten(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
  SeedClip early = seedClip(QStringLiteral("2-RUSHS/A/c.mov"));
  // This clip is given only a modified time, 09:30, and must still sort ahead of those at 10:00.
  early.modified = ten.addSecs(-1800);
  // b.mov is seeded before a.mov with the same time, so the expected order also shows that the
  // path breaks ties. The sound file and the clip of the other project must not come back.
  seed({seedClip(QStringLiteral("2-RUSHS/A/b.mov"), ten, {QStringLiteral("ÉCARTÉ")}),
        seedClip(QStringLiteral("2-RUSHS/A/a.mov"), ten, {QStringLiteral("Sélection"), QStringLiteral("écarté")}),
        early, seedClip(QStringLiteral("7-PHOTOS/BRUTES/A/d.jpg"), ten.addSecs(60), {}, MediaKind::photo),
        seedClip(QStringLiteral("3-SONS/e.wav"), ten.addSecs(120), {}, MediaKind::audio)});
  seed({seedClip(QStringLiteral("2-RUSHS/A/x.mov"), ten)}, QStringLiteral("P-Autre"));

  const Clips all = load();
  EXPECT_EQ(paths(all), (QStringList{QStringLiteral("2-RUSHS/A/c.mov"), QStringLiteral("2-RUSHS/A/a.mov"),
                                     QStringLiteral("2-RUSHS/A/b.mov"), QStringLiteral("7-PHOTOS/BRUTES/A/d.jpg")}));
  EXPECT_EQ(marked(all, QStringLiteral("a.mov")), kept);
  EXPECT_EQ(marked(all, QStringLiteral("b.mov")), rejected);
  EXPECT_EQ(marked(all, QStringLiteral("c.mov")), QStringLiteral("-"));
  // Only marked clips have an entry: two for the four rows.
  EXPECT_EQ(all.marks.size(), 2);

  // The search, its blanks aside, and a project the library does not know.
  EXPECT_EQ(paths(load(std::nullopt, QStringLiteral(" \tc "))), QStringList{QStringLiteral("2-RUSHS/A/c.mov")});
  // A copy, so changing its project leaves the model's own event alone.
  EventRecord unknown = *model().event();
  unknown.project = QStringLiteral("P-Inconnu");
  EXPECT_EQ(EventVantel::load(*model().db(), unknown, std::nullopt, QString()), Clips());
}

// The folder is given relative to the project. "A/BC" starts with the text "A/B" without being
// inside it, so a bare prefix comparison would wrongly bring in z.mov.
TEST_F(EventShotListTest, AFolderHoldsItsSubFoldersButNotItsNamesakes) {
  seed({seedClip(QStringLiteral("A/B/x.mov")), seedClip(QStringLiteral("A/B/C/y.mov")),
        seedClip(QStringLiteral("A/BC/z.mov")), seedClip(QStringLiteral("A/w.mov"))});
  EXPECT_EQ(paths(load(QStringLiteral("A/B"))),
            (QStringList{QStringLiteral("A/B/C/y.mov"), QStringLiteral("A/B/x.mov")}));
  EXPECT_EQ(load(QStringLiteral("A")).rows.size(), 4);
}

TEST_F(EventShotListTest, TheMarksOfAWholeShootAreAllRead) {
  // More clips than one read takes: every batch's marks come back.
  QList<SeedClip> clips;
  for (int i = 0; i < 1234; ++i) {
    // The number is padded to four digits, so clip 7 is "C0007.mov" and no name is the ending of
    // another.
    SeedClip c = seedClip(QStringLiteral("2-RUSHS/A/C%1.mov").arg(i, 4, 10, QLatin1Char('0')));
    if (i % 7 == 0) c.keywords = {i % 2 ? kept : rejected};
    clips << c;
  }
  seed(clips);
  const Clips all = load();
  ASSERT_EQ(all.rows.size(), 1234);
  // The division rounds up, since clip 0 is marked too: the multiples of 7 from 0 to 1232 make
  // 177, and 1240 / 7 is 177. Clip 1232 is even, hence rejected; clip 7 is odd, hence kept.
  EXPECT_EQ(all.marks.size(), (1234 + 6) / 7);
  EXPECT_EQ(marked(all, QStringLiteral("C1232.mov")), rejected);
  EXPECT_EQ(marked(all, QStringLiteral("C0007.mov")), kept);
}

// ---- the one load of a screen

TEST(ClipsLoader, ALoadReplacedWhileItWaitsNeverRuns) {
  ClipsLoader loader;
  loader.setPauseMs(400);
  std::atomic<int> ran{0};
  std::atomic<bool> offMain{true};
  QThread* main = QThread::currentThread();
  QList<int> told;
  // Without a context object the lambda runs in the thread that emits the signal. The list has no
  // lock, so this relies on loaded being emitted in the test's own thread.
  QObject::connect(&loader, &ClipsLoader::loaded, [&](const Clips& c) { told << int(c.rows.size()); });
  for (int n = 1; n <= 4; ++n) {
    loader.request(
        [&, n] {
          ++ran;
          if (QThread::currentThread() == main) offMain = false;
          return Clips{QList<FileRow>(n), {}};
        },
        true);
    QTest::qWait(20);
  }
  // busy() has to cover the pause as well as the run; otherwise this wait would end at once, with
  // nothing run yet.
  ASSERT_TRUE(waitUntil([&] { return !loader.busy(); }, 5000));
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(offMain.load());
  EXPECT_EQ(told, QList<int>{4});
}

TEST(ClipsLoader, TheResultOfALoadReplacedWhileItRunsIsDropped) {
  ClipsLoader loader;
  QSemaphore release;
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  QList<int> told;
  QObject::connect(&loader, &ClipsLoader::loaded, [&](const Clips& c) { told << int(c.rows.size()); });
  // Builds a load that returns n empty rows and can block until released. The inner lambda copies
  // n and wait because they are gone once the outer one returns; the counters and the semaphore
  // belong to the test and are taken by reference.
  const auto work = [&](int n, bool wait) {
    return [&, n, wait] {
      most = std::max(most.load(), ++running);
      if (wait) release.acquire();
      --running;
      return Clips{QList<FileRow>(n), {}};
    };
  };
  loader.request(work(1, true), false);
  // Leaves load 1 time to start and block, so that the next two requests meet a running load and
  // not a waiting one.
  QTest::qWait(30);
  loader.request(work(2, false), false);
  loader.request(work(3, false), false);
  // One permit is enough, as load 1 alone acquires. Its result is dropped, load 2 has been
  // replaced by load 3, and only 3 is told.
  release.release();
  ASSERT_TRUE(waitUntil([&] { return !loader.busy(); }, 5000));
  EXPECT_EQ(told, QList<int>{3});
  EXPECT_EQ(most.load(), 1);  // never two reads of the library at once
}

// ---- marks written

class TriageMarksTest : public EventShotListTest {
 protected:
  // Stands in for Resolve and is shared between the test and the thread that makes a run. The lock
  // guards both lists; hold makes a run wait at the gate, and fail makes it report failure.
  struct Runs {
    QMutex lock;
    QList<ResolvePrepRequest> asked;
    QList<ResolvePrepRequest> pending;
    QSemaphore gate;
    std::atomic<bool> hold{false};
    std::atomic<bool> fail{false};
  };
  void SetUp() override {
    EventShotListTest::SetUp();
    QList<SeedClip> clips;
    for (const char* name : {"a", "b", "c"}) {
      const QString path = QStringLiteral("2-RUSHS/A/%1.mov").arg(QLatin1String(name));
      // The clips need real files here, because the colour label is written to the file itself.
      vantel::test::writeFile(workRoot_ + u'/' + project + u'/' + path, "images");
      clips << seedClip(path);
    }
    seed(clips);
    rows_ = load().rows;
    runs_ = std::make_shared<Runs>();
    EventController::Services& s = events().services();
    s.resolveReady = [] { return true; };
    s.sharedResolve = [](const ResolvePrepRequest& r) { return r; };
    // The lambda holds its own shared pointer, so the record outlives any run still using it.
    s.runResolve = [runs = runs_](const ResolvePrepRequest& r) {
      {
        // The lock covers the append only. Kept during the wait at the gate, it would block
        // asked() while the test watches a held run.
        QMutexLocker locked(&runs->lock);
        runs->asked << r;
      }
      if (runs->hold) runs->gate.acquire();
      return EventController::Services::ResolveOutcome{!runs->fail, QStringLiteral("fait"), false};
    };
    s.addResolvePending = [runs = runs_](const ResolvePrepRequest& r) {
      QMutexLocker locked(&runs->lock);
      runs->pending << r;
    };
    marks_ = std::make_unique<TriageMarks>(
        TriageMarks::Parts{model().libraryModel(), model().disksModel(), model().settingsModel(), events()});
  }
  void TearDown() override {
    // A run still held must be let go before the marks object is destroyed, and that object goes
    // before the base tears down the model it was built on. Clearing hold first keeps later runs
    // from stopping at the gate.
    runs_->hold = false;
    runs_->gate.release(10);
    marks_.reset();
    EventShotListTest::TearDown();
  }
  QString file(int i) const { return workRoot_ + u'/' + rows_[i].file.relativePath; }
  // A failed ASSERT in a helper returns from the helper only; the calling test goes on.
  void idle() {
    ASSERT_TRUE(waitUntil([&] { return !marks_->busy(); }, 10000));
  }
  QList<ResolvePrepRequest> asked() {
    QMutexLocker locked(&runs_->lock);
    return runs_->asked;
  }

  QList<FileRow> rows_;
  std::shared_ptr<Runs> runs_;
  std::unique_ptr<TriageMarks> marks_;
};

TEST_F(TriageMarksTest, AMarkIsAKeywordAndAColourLabelOfTheFile) {
  ASSERT_EQ(rows_.size(), 3);
  marks_->apply(rows_[0], kept);
  marks_->apply(rows_[1], rejected);
  marks_->apply(rows_[0], rejected);  // changed at once: the last one holds
  idle();
  const Clips after = load();
  EXPECT_EQ(marked(after, QStringLiteral("a.mov")), rejected);
  // The new mark replaces the earlier keyword instead of joining it.
  EXPECT_EQ(model().db()->keywords(*rows_[0].file.id), QStringList{rejected});
  EXPECT_EQ(FinderLabel::get(file(0)), FinderLabel::red);
  EXPECT_EQ(ExtendedAttributes::get(file(1), FinderLabel::tagsAttribute), QByteArray("Rouge"));

  // No mark takes a green or red label off, and leaves any other colour.
  FinderLabel::set(file(2), 4);
  marks_->apply(rows_[2], std::nullopt);
  marks_->apply(rows_[0], std::nullopt);
  idle();
  EXPECT_EQ(FinderLabel::get(file(2)), 4);
  // This file was labelled red above, so its label is cleared to 0, meaning none.
  EXPECT_EQ(FinderLabel::get(file(0)), 0);
  EXPECT_TRUE(model().db()->keywords(*rows_[0].file.id).isEmpty());
}

// The first mark starts a run, which blocks at the gate. The marks that follow gather meanwhile,
// and the second run takes them together; c.mov was marked twice, so only its last word, "reject",
// is sent.
TEST_F(TriageMarksTest, MarksWaitForTheRunningResolveRunAndGoTogether) {
  runs_->hold = true;
  for (int i = 0; i < 3; ++i) marks_->apply(rows_[i], kept);
  marks_->apply(rows_[2], rejected);
  ASSERT_TRUE(waitUntil([&] { return asked().size() == 1; }, 5000));
  // Gives a wrongly started second run time to show up before the count is checked again.
  QTest::qWait(100);
  EXPECT_EQ(asked().size(), 1);  // one run at a time
  runs_->hold = false;
  runs_->gate.release(5);
  idle();
  const QList<ResolvePrepRequest> runs = asked();
  ASSERT_EQ(runs.size(), 2);
  EXPECT_EQ(runs[0].projectName, project);
  EXPECT_EQ(runs[0].marks, (QMap<QString, QString>{{file(0), QStringLiteral("keep")}}));
  EXPECT_EQ(runs[1].marks,
            (QMap<QString, QString>{{file(1), QStringLiteral("keep")}, {file(2), QStringLiteral("reject")}}));
  // A run for marks alone carries no bins and asks to act only if the project is open.
  EXPECT_EQ(runs[1].onlyIfOpen, true);
  EXPECT_TRUE(runs[1].bins.isEmpty());
}

TEST_F(TriageMarksTest, AFailedRunWaitsInThePendingTable) {
  runs_->fail = true;
  marks_->apply(rows_[1], rejected);
  idle();
  // The lock is held to the end of the test body and is free again before TearDown.
  QMutexLocker locked(&runs_->lock);
  ASSERT_EQ(runs_->pending.size(), 1);
  EXPECT_EQ(runs_->pending[0].marks, (QMap<QString, QString>{{file(1), QStringLiteral("reject")}}));
}

TEST_F(TriageMarksTest, TheEventsAutoImportCarriesTheMarks) {
  marks_->apply(rows_[0], kept);
  marks_->apply(rows_[1], rejected);
  idle();
  ResolvePrepRequest r;
  // Only the first file is in the request, yet the marks of both come back, and the bins are left
  // as they were.
  r.bins[QStringLiteral("Poste/2-RUSHS/A")] = {file(0)};
  const ResolvePrepRequest out = events().services().resolveMarks(r);
  EXPECT_EQ(out.marks,
            (QMap<QString, QString>{{file(0), QStringLiteral("keep")}, {file(1), QStringLiteral("reject")}}));
  EXPECT_EQ(out.bins, r.bins);
}

}  // namespace
