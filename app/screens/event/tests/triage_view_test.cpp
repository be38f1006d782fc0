// The triage screen on a real model and real clips: keys only, the marks in the library and on the files, the filter,
// the folder pane, and the keys a text field keeps.
#include "app/screens/event/tests/event_clips_screen.h"
#include "app/screens/event/triage_view.h"
#include "app/screens/shell/tests/text_fit.h"

#include <QButtonGroup>
#include <QListView>
#include <QLocale>
#include <QScrollBar>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using vantel::test::waitUntil;

class TriageViewTest : public EventClipsScreenTest {
 protected:
  // Three one-second clips made by ffmpeg, shot a minute apart, in two card folders.
  void makeClips() {
    const QDateTime first(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
    QList<SeedClip> clips;
    int i = 0;
    for (const QString& path : {QStringLiteral("2-RUSHS/A001/a.mov"), QStringLiteral("2-RUSHS/A001/b.mov"),
                                QStringLiteral("2-RUSHS/B002/c.mov")}) {
      QDir().mkpath(QFileInfo(onWork(path)).path());
      ASSERT_EQ(vantel::test::runProgram(QStringLiteral("ffmpeg"),
                                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("testsrc=duration=1:size=320x240"), QStringLiteral("-c:v"),
                                          QStringLiteral("libx264"), onWork(path)}),
                0);
      SeedClip c = seedClip(path, first.addSecs(qint64(60) * i++));
      c.duration = 1.0;
      clips << c;
    }
    seedClips(*model().db(), work(), project, clips);
  }

  TriageView& open() {
    TriageView& view = place(new TriageView(parts(), clipParts(), marks()));
    EXPECT_TRUE(waitUntil([&] { return view.rows().size() == 3; }, 10000));
    settle();
    return view;
  }

  void key(TriageView& view, Qt::Key k) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, k);
    QCoreApplication::processEvents();
  }
  QString onScreen(TriageView& view) { return view.current() ? view.nameLabel()->text() : QStringLiteral("-"); }

  QStringList keywords(const QString& path) {
    for (const FileRow& r : model().db()->search(QString(), {}))
      if (r.file.relativePath.endsWith(path)) return model().db()->keywords(*r.file.id);
    return {QStringLiteral("absent")};
  }
  // What getfattr reads of the file's tags; empty when it has none.
  static QString tags(const QString& file) {
    const std::optional<QByteArray> out =
        vantel::test::standardOutputOf(QStringLiteral("getfattr"),
                                       {QStringLiteral("--absolute-names"), QStringLiteral("--only-values"),
                                        QStringLiteral("-n"), QStringLiteral("user.xdg.tags"), file});
    return out ? QString::fromUtf8(*out).trimmed() : QString();
  }
};

TEST_F(TriageViewTest, ThreeClipsSortedByKeysGiveTheirKeywordsAndLabels) {
  makeClips();
  TriageView& view = open();
  EXPECT_EQ(onScreen(view), QStringLiteral("a.mov"));
  EXPECT_EQ(view.counterLabel()->text(), QStringLiteral("1 / 3"));
  EXPECT_EQ(view.countsLabel()->text(), QStringLiteral("0 / 3 plans triés · 0 ★ gardés · 0 écartés"));
  save(*window_, QStringLiteral("triage-first-clip"));

  const struct {
    Qt::Key key;
    QString then;  // the clip on screen after the key
  } steps[] = {
      {Qt::Key_S, QStringLiteral("b.mov")},      // kept: it leaves "À trier", b takes its place
      {Qt::Key_Right, QStringLiteral("c.mov")},  // c
      {Qt::Key_Right, QStringLiteral("c.mov")},  // the last clip: nothing further
      {Qt::Key_X, QStringLiteral("b.mov")},      // rejected: the list is b alone now
      {Qt::Key_Left, QStringLiteral("b.mov")},   // the first clip: nothing before
      {Qt::Key_U, QStringLiteral("b.mov")},      // nothing to take off: U is not offered
  };
  for (const auto& s : steps) {
    key(view, s.key);
    EXPECT_EQ(onScreen(view), s.then) << QKeySequence(s.key).toString().toStdString();
  }
  EXPECT_EQ(view.countsLabel()->text(), QStringLiteral("2 / 3 plans triés · 1 ★ gardés · 1 écartés"));
  key(view, Qt::Key_S);
  EXPECT_FALSE(view.current());
  EXPECT_TRUE(view.emptyLabel()->isVisible());
  EXPECT_EQ(view.emptyLabel()->text(), QStringLiteral("Tout est trié ✓"));
  EXPECT_EQ(view.countsLabel()->text(), QStringLiteral("3 / 3 plans triés · 2 ★ gardés · 1 écartés"));
  EXPECT_EQ(view.progressBar()->value(), 3);
  save(*window_, QStringLiteral("triage-all-sorted"));

  // With every clip shown, U takes the mark off the clip on screen and the next one comes up.
  view.filterButtons()->button(3)->click();
  EXPECT_EQ(onScreen(view), QStringLiteral("a.mov"));
  EXPECT_TRUE(view.badgeLabel()->isVisible());
  key(view, Qt::Key_U);
  EXPECT_EQ(onScreen(view), QStringLiteral("b.mov"));
  save(*window_, QStringLiteral("triage-all-clips"));

  ASSERT_TRUE(waitUntil([&] { return !marks().busy(); }, 10000));
  EXPECT_EQ(keywords(QStringLiteral("a.mov")), QStringList());
  EXPECT_EQ(keywords(QStringLiteral("b.mov")), QStringList{QStringLiteral("sélection")});
  EXPECT_EQ(keywords(QStringLiteral("c.mov")), QStringList{QStringLiteral("écarté")});
  EXPECT_EQ(tags(onWork(QStringLiteral("2-RUSHS/A001/a.mov"))), QString());
  EXPECT_EQ(tags(onWork(QStringLiteral("2-RUSHS/A001/b.mov"))), QStringLiteral("Vert"));
  EXPECT_EQ(tags(onWork(QStringLiteral("2-RUSHS/B002/c.mov"))), QStringLiteral("Rouge"));
}

TEST_F(TriageViewTest, ATextFieldWithTheFocusKeepsTheKeys) {
  makeClips();
  TriageView& view = open();
  field_->setFocus();
  for (Qt::Key k : {Qt::Key_S, Qt::Key_X, Qt::Key_Space, Qt::Key_Left}) QTest::keyClick(field_, k);
  EXPECT_EQ(field_->text(), QStringLiteral("sx "));
  EXPECT_TRUE(view.marks().isEmpty());
  EXPECT_EQ(onScreen(view), QStringLiteral("a.mov"));
  // Back on the screen, the same key marks.
  view.setFocus();
  key(view, Qt::Key_X);
  EXPECT_EQ(view.marks().size(), 1);
}

TEST_F(TriageViewTest, AFolderNarrowsTheClipsAndTheCounts) {
  makeClips();
  TriageView& view = open();
  QTreeWidget* pane = view.folderPane();
  ASSERT_GE(pane->topLevelItemCount(), 2);
  EXPECT_EQ(pane->topLevelItem(0)->text(0), QStringLiteral("Tout le tournage · 3"));
  QTreeWidgetItem* rushes = pane->topLevelItem(1);
  EXPECT_EQ(rushes->text(0), QStringLiteral("2-RUSHS · 3"));
  ASSERT_EQ(rushes->childCount(), 2);
  EXPECT_EQ(rushes->child(0)->text(0), QStringLiteral("A001 · 2"));
  QTreeWidgetItem* b002 = rushes->child(1);
  pane->scrollToItem(b002);
  QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, pane->visualItemRect(b002).center());
  settle();
  EXPECT_EQ(onScreen(view), QStringLiteral("c.mov"));
  EXPECT_EQ(view.breadcrumbLabel()->text(), QStringLiteral("P-Tournage › 2-RUSHS › B002"));
  EXPECT_EQ(view.countsLabel()->text(), QStringLiteral("0 / 1 plans triés · 0 ★ gardés · 0 écartés"));
  key(view, Qt::Key_S);
  EXPECT_EQ(view.emptyLabel()->text(), QStringLiteral("Tout est trié ✓"));
  EXPECT_EQ(pane->topLevelItem(0)->text(0), QStringLiteral("Tout le tournage · 3"));
}

// At the window's smallest, middle and large sizes, with a card's worth of clips: the folder pane has its title below
// the window's top, every text shows whole (the filter's segments, the clip's facts beside the counter), and the strip
// scrolls sideways only.
TEST_F(TriageViewTest, TwentyOneClipsShowWholeAtEveryWindowSize) {
  const QDateTime first(QDate(2026, 5, 1), QTime(10, 11), Qt::UTC);
  QList<SeedClip> clips;
  for (int i = 0; i < 21; ++i) {
    SeedClip c =
        seedClip(QStringLiteral("2-RUSHS/2026-05-01_A7V/C%1.MP4").arg(i + 1, 4, 10, QChar(u'0')), first.addSecs(i));
    c.duration = 4.0;
    clips << c;
  }
  seedClips(*model().db(), work(), project, clips);
  // The main window less its sidebar (236 points and its edge).
  for (const QSize window : {QSize(1080, 620), QSize(1200, 700), QSize(1600, 900)}) {
    const QString size = QString::number(window.width()) + u'x' + QString::number(window.height());
    TriageView& view = place(new TriageView(parts(), clipParts(), marks()), window - QSize(237, 0));
    ASSERT_TRUE(waitUntil([&] { return view.rows().size() == 21; }, 10000)) << size.toStdString();
    settle();
    save(*window_, QStringLiteral("triage-") + size);
    EXPECT_EQ(view.counterLabel()->text(), QStringLiteral("1 / 21"));
    const QStringList cut = cutTexts(window_.get());
    EXPECT_TRUE(cut.isEmpty()) << size.toStdString() << ":\n" << cut.join(u'\n').toStdString();
    ASSERT_TRUE(view.folderTitle()->isVisible());
    EXPECT_EQ(view.folderTitle()->text().toLower(), QStringLiteral("dossiers du tournage"));
    EXPECT_GT(view.folderTitle()->mapTo(&view, QPoint(0, 0)).y(), 0);
    EXPECT_LT(view.folderTitle()->mapTo(&view, QPoint(0, 0)).y(), view.folderPane()->mapTo(&view, QPoint(0, 0)).y());
    QListView* strip = view.findChild<QListView*>(QStringLiteral("strip"));
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->verticalScrollBar()->isVisible()) << size.toStdString();
    EXPECT_EQ(strip->verticalScrollBar()->maximum(), 0) << size.toStdString();
    EXPECT_TRUE(strip->horizontalScrollBar()->isVisible()) << size.toStdString();
  }
}

// The clip's time of day beside its name is French whatever the session's language: 24 hours, no seconds, no
// « AM ».
TEST_F(TriageViewTest, TheClipsTimeIsFrenchInAnEnglishSession) {
  const QDateTime shot(QDate(2026, 5, 1), QTime(15, 11, 42), Qt::UTC);
  seedClips(*model().db(), work(), project, {seedClip(QStringLiteral("2-RUSHS/A001/a.mov"), shot)});
  struct SessionLocale {
    SessionLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~SessionLocale() { QLocale::setDefault(QLocale::system()); }
  } english;
  TriageView& view = place(new TriageView(parts(), clipParts(), marks()));
  ASSERT_TRUE(waitUntil([&] { return view.rows().size() == 1; }, 10000));
  settle();
  const QStringList facts = view.detailLabel()->text().split(QStringLiteral(" · "));
  EXPECT_TRUE(facts.contains(shot.toLocalTime().time().toString(QStringLiteral("HH:mm"))))
      << view.detailLabel()->text().toStdString();
}

TEST_F(TriageViewTest, HiddenShortcutsStayHiddenOnTheNextVisit) {
  makeClips();
  TriageView* view = &open();
  ASSERT_TRUE(view->shortcutsRow()->isVisible());
  auto* hide = view->shortcutsRow()->findChild<QPushButton*>();
  ASSERT_TRUE(hide);
  EXPECT_EQ(hide->text(), QStringLiteral("Masquer"));
  QTest::mouseClick(hide, Qt::LeftButton);
  settle();
  EXPECT_FALSE(view->shortcutsRow()->isVisible());
  view = &open();  // the screen made anew, as on coming back to it
  EXPECT_FALSE(view->shortcutsRow()->isVisible());
  EXPECT_EQ(onScreen(*view), QStringLiteral("a.mov"));
}

TEST_F(TriageViewTest, WithoutClipsTheScreenSaysWhereTheyWillBe) {
  TriageView& view = place(new TriageView(parts(), clipParts(), marks()));
  settle();
  EXPECT_TRUE(view.emptyLabel()->isVisible());
  EXPECT_EQ(view.emptyLabel()->text(), QStringLiteral("Les plans apparaîtront ici dès la première carte importée."));
  EXPECT_FALSE(view.progressBar()->isVisible());
  EXPECT_EQ(view.folderPane()->topLevelItem(0)->text(0), QStringLiteral("Tout le tournage · 0"));
}

}  // namespace
