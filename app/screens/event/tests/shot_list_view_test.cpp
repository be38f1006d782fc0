// The event's shot list on a real model: the folders and their copies, the disks' lines, the filter, the search that
// waits for a pause, the detail of a clip, and the way to triage.
#include "app/event/clips_loader.h"
#include "app/model/window_model.h"
#include "app/screens/event/clip_tiles.h"
#include "app/screens/event/shot_list_view.h"
#include "app/screens/event/tests/event_clips_screen.h"
#include "app/screens/event/triage_view.h"
#include "app/screens/shell/tests/text_fit.h"
#include "app/screens/library/clip_detail_view.h"

#include <QButtonGroup>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTreeWidget>

// Seeds a project of up to three one-second clips, puts a screen in the window and checks the
// texts, row counts and visibility a user would meet. The clips exist twice over: as files under
// the work and backup roots, and as database rows written by seedClips. Data goes in place before
// the view is built; the tests then wait on a condition, because rows and folders arrive after the
// widget does, and call settle before reading widgets. The open helper packs that order for the
// three-clip case, while tests with another number of clips or with triage build their views
// themselves.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using vantel::test::waitUntil;

// Adds no state to EventClipsScreenTest: the model, the disk roots and the window come from there.
// The static helpers read a view and change nothing.
class ShotListViewTest : public EventClipsScreenTest {
 protected:
  // Three clips of one card made by ffmpeg on Travail, the first two also on Sauvegarde; two kept, one rejected. With
  // a count, only the first ones.
  void makeClips(int count = 3) {
    const QDateTime first(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
    // The three rows fix the numbers used below: two clips of three on the backup, two kept and
    // one rejected. The two spellings of the first mark differ in case and must count as the same
    // one.
    const struct {
      QString name;
      bool onBackup;
      QString mark;
    } clips[] = {{QStringLiteral("a.mov"), true, QStringLiteral("sélection")},
                 {QStringLiteral("b.mov"), true, QStringLiteral("Sélection")},
                 {QStringLiteral("c.mov"), false, QStringLiteral("écarté")}};
    QList<SeedClip> seeds;
    int i = 0;
    for (const auto& c : clips) {
      // With a count of 1 only a.mov is made, which is on both disks. A count above three gives
      // the three clips.
      if (i == count) break;
      const QString path = QStringLiteral("2-RUSHS/A001/") + c.name;
      // ffmpeg does not create the folder it writes into, and neither does QFile::copy below.
      QDir().mkpath(QFileInfo(onWork(path)).path());
      // A failed ASSERT leaves makeClips, not the test that called it; the rows are then not
      // seeded, so the caller's wait for them fails too.
      ASSERT_EQ(vantel::test::runProgram(QStringLiteral("ffmpeg"),
                                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("testsrc=duration=1:size=320x180"), QStringLiteral("-c:v"),
                                          QStringLiteral("libx264"), onWork(path)}),
                0);
      if (c.onBackup) {
        const QString copy = backupRoot_ + u'/' + project + u'/' + path;
        QDir().mkpath(QFileInfo(copy).path());
        ASSERT_TRUE(QFile::copy(onWork(path), copy));
      }
      // i moves on here, after its use: the clips are filmed at 10:00, 10:01 and 10:02, so time
      // order and name order agree and tile 2 is c.mov.
      SeedClip s = seedClip(path, first.addSecs(qint64(60) * i++), {c.mark});
      s.duration = 1.0;
      seeds << s;
    }
    seedClips(*model().db(), work(), project, seeds);
  }

  ShotListView& open() {
    ShotListView& view = place(new ShotListView(parts(), clipParts()));
    // EXPECT, because ASSERT cannot be used in a function that returns a value. Rows and folders
    // are awaited together, since a test may read the folder column as soon as this returns.
    EXPECT_TRUE(waitUntil([&] { return view.rows().size() == 3 && !events().folders().isEmpty(); }, 10000));
    settle();
    return view;
  }
  // A hidden grid counts as no tiles, whatever its model still holds.
  static int tiles(ShotListView& view) { return view.grid()->isVisible() ? view.grid()->model()->rowCount() : 0; }
  // A disk with no line and one whose line is hidden both give "-", so a real "0 / 0" stays
  // distinct from nothing shown.
  static QString line(ShotListView& view, const QString& disk) {
    QWidget* w = view.presenceLine(disk);
    return w && w->isVisible() ? w->findChild<QLabel*>(QStringLiteral("count"))->text() : QStringLiteral("-");
  }
  static QList<QPushButton*> folderButtons(ShotListView& view) {
    return view.folderColumn()->findChildren<QPushButton*>(QStringLiteral("folder"));
  }
};

TEST_F(ShotListViewTest, TheHeaderCountsTheCopiesAndTheMarksAndTheFilterNarrowsTheTiles) {
  makeClips();
  ShotListView& view = open();
  EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("Tout le projet"));
  EXPECT_EQ(line(view, QStringLiteral("Travail")), QStringLiteral("3 / 3"));
  EXPECT_EQ(line(view, QStringLiteral("Sauvegarde")), QStringLiteral("2 / 3"));
  EXPECT_EQ(line(view, QStringLiteral("Archive")), QStringLiteral("-"));
  EXPECT_EQ(view.summaryLabel()->text(), QStringLiteral("2 ★ · 1 écartés"));
  EXPECT_EQ(tiles(view), 3);
  // The stills are made on the pool: the picture waits for them.
  for (int i = 0; i < 10; ++i) {
    // Nothing is asserted about the stills, so there is no condition to wait on: ten turns of 200
    // ms give the pool about two seconds.
    QTest::qWait(200);
    settle();
  }
  save(*window_, QStringLiteral("shot-list"));

  // Pairs of a filter button's id and the tiles it must leave. Choice 0 comes last to show that
  // the list widens back to three after being narrowed.
  const struct {
    int choice;
    int tiles;
  } filters[] = {{1, 1}, {2, 2}, {3, 1}, {0, 3}};
  for (const auto& f : filters) {
    view.filterButtons()->button(f.choice)->click();
    settle();
    EXPECT_EQ(tiles(view), f.tiles) << ShotListView::filterTexts()[f.choice].toStdString();
  }
}

TEST_F(ShotListViewTest, AFolderButtonNarrowsTheListAndClosesTheDetail) {
  makeClips();
  ShotListView& view = open();
  const QList<QPushButton*> buttons = folderButtons(view);
  // One button for the whole project and one for the single card A001.
  ASSERT_EQ(buttons.size(), 2);
  const auto text = [](QPushButton* b, const char* name) {
    return b->findChild<QLabel*>(QString::fromLatin1(name))->text();
  };
  EXPECT_EQ(text(buttons[0], "name"), QStringLiteral("Tout le projet"));
  EXPECT_EQ(text(buttons[1], "name"), QStringLiteral("A001"));
  // c.mov is the one clip of three without a copy on Sauvegarde.
  EXPECT_EQ(text(buttons[1], "detail"), QStringLiteral("1 / 3 pas encore sur Sauvegarde"));
  EXPECT_EQ(buttons[1]->findChild<QWidget*>(QStringLiteral("dot"))->property("colour").toString(),
            Theme::orange().name());

  // A click on a tile shows its detail; a folder closes it.
  QListView* grid = view.grid();
  // An item view takes its mouse events through its viewport, and visualRect is in the viewport's
  // coordinates, so the click goes there and not to the grid itself.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(2, 0)).center());
  settle();
  ASSERT_TRUE(view.detail()->isVisible());
  EXPECT_EQ(view.detail()->nameLabel()->text(), QStringLiteral("c.mov"));
  save(*window_, QStringLiteral("shot-list-detail"));
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  // The three clips all lie in A001, so the row count is 3 before and after the click and could
  // not tell that the new read is over; the loader's busy state can.
  ASSERT_TRUE(waitUntil([&] { return !view.loader().busy(); }, 5000));
  settle();
  EXPECT_FALSE(view.detail()->isVisible());
  EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("A001"));
  EXPECT_EQ(view.folder(), QStringLiteral("2-RUSHS/A001"));
  EXPECT_EQ(view.rows().size(), 3);
}

// A folder wholly on both disks says how many files it holds, in the singular for one.
TEST_F(ShotListViewTest, AFolderOfOneClipOnBothDisksSaysOneFile) {
  makeClips(1);
  // Not open(), which waits for three rows where this project has one.
  ShotListView& view = place(new ShotListView(parts(), clipParts()));
  ASSERT_TRUE(waitUntil([&] { return view.rows().size() == 1 && !events().folders().isEmpty(); }, 10000));
  settle();
  const QList<QPushButton*> buttons = folderButtons(view);
  ASSERT_EQ(buttons.size(), 2);
  // The project and its one folder hold the same file, so both buttons must carry the same text.
  for (QPushButton* b : buttons)
    EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("detail"))->text(), QStringLiteral("1 fichier · en double ✓"))
        << b->findChild<QLabel*>(QStringLiteral("name"))->text().toStdString();
}

// The folder column, the presence line and the triage's first row count the same files: the clips and photos, never
// the XML files beside them nor the card's technical files.
TEST_F(ShotListViewTest, TheFolderColumnCountsTheClipsAsTheHeaderAndTriageDo) {
  makeClips();
  for (const QString& side : {QStringLiteral("2-RUSHS/A001/a.XML"), QStringLiteral("2-RUSHS/A001/c.XML"),
                              QStringLiteral("2-RUSHS/A001/_CARTE/MEDIAPRO.XML")}) {
    QDir().mkpath(QFileInfo(onWork(side)).path());
    ASSERT_TRUE(vantel::test::writeFile(onWork(side), "<xml/>"));
  }
  // With this copy, counting every file would give six on Travail and three on Sauvegarde, hence
  // "3 / 6" in the folder column instead of "1 / 3".
  ASSERT_TRUE(vantel::test::writeFile(backupRoot_ + u'/' + project + QStringLiteral("/2-RUSHS/A001/a.XML"), "<xml/>"));
  ShotListView& view = open();
  const QList<QPushButton*> buttons = folderButtons(view);
  ASSERT_EQ(buttons.size(), 2);
  for (QPushButton* b : buttons)
    EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("detail"))->text(),
              QStringLiteral("1 / 3 pas encore sur Sauvegarde"))
        << b->findChild<QLabel*>(QStringLiteral("name"))->text().toStdString();
  EXPECT_EQ(line(view, QStringLiteral("Travail")), QStringLiteral("3 / 3"));
  EXPECT_EQ(line(view, QStringLiteral("Sauvegarde")), QStringLiteral("2 / 3"));
  TriageView& triage = place(new TriageView(parts(), clipParts(), marks()));
  ASSERT_TRUE(waitUntil([&] { return triage.rows().size() == 3; }, 10000));
  settle();
  EXPECT_EQ(triage.folderPane()->topLevelItem(0)->text(0), QStringLiteral("Tout le tournage · 3"));
}

// At the window's smallest, middle and large sizes every text of the screen shows whole: the search's example, the
// filter, the presence line and the folder column, also with a clip's detail open.
TEST_F(ShotListViewTest, EveryTextShowsWholeAtEveryWindowSize) {
  makeClips();
  for (const QSize window : {QSize(1080, 620), QSize(1200, 700), QSize(1600, 900)}) {
    const std::string size = std::to_string(window.width()) + "x" + std::to_string(window.height());
    // The view gets the window's size less 237 in width: 1080 x 620 leaves it 843 x 620. A new
    // view is placed for each size.
    ShotListView& view = place(new ShotListView(parts(), clipParts()), window - QSize(237, 0));
    ASSERT_TRUE(waitUntil([&] { return view.rows().size() == 3 && !events().folders().isEmpty(); }, 10000));
    settle();
    save(*window_, QStringLiteral("shot-list-") + QString::fromStdString(size));
    QStringList cut = cutTexts(window_.get());
    EXPECT_TRUE(cut.isEmpty()) << size << ":\n" << cut.join(u'\n').toStdString();
    QListView* grid = view.grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    settle();
    ASSERT_TRUE(view.detail()->isVisible());
    save(*window_, QStringLiteral("shot-list-detail-") + QString::fromStdString(size));
    // Measured again because the open detail brings its own texts and shares the screen with the
    // others.
    cut = cutTexts(window_.get());
    EXPECT_TRUE(cut.isEmpty()) << size << " with the detail:\n" << cut.join(u'\n').toStdString();
  }
}

TEST_F(ShotListViewTest, TheSearchReadsOnceTheTypingPauses) {
  makeClips();
  ShotListView& view = open();
  // "c.mo" ends inside the extension and matches c.mov alone; "mo" would have kept the three
  // clips.
  QTest::keyClicks(view.searchField(), QStringLiteral("c.mo"));
  QCoreApplication::processEvents();
  EXPECT_EQ(view.rows().size(), 3);  // not yet: the typing may go on
  ASSERT_TRUE(waitUntil([&] { return view.rows().size() == 1; }, 5000));
  EXPECT_TRUE(view.rows()[0].file.relativePath.endsWith(QStringLiteral("c.mov")));
  view.searchField()->clear();
  // Emptying the field brings the full list back, again after a read, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return view.rows().size() == 3; }, 5000));
}

TEST_F(ShotListViewTest, MarksJustMadeInTriageShowOnceWritten) {
  makeClips();
  auto& triage = place(new TriageView(parts(), clipParts(), marks()));
  ASSERT_TRUE(waitUntil([&] { return triage.rows().size() == 3; }, 10000));
  triage.filterButtons()->button(3)->click();  // "Tout": a is on screen
  // The key rejects a.mov, which was kept: 2 kept and 1 rejected become 1 and 2.
  QTest::keyClick(&triage, Qt::Key_X);
  ShotListView& view = place(new ShotListView(parts(), clipParts(), &marks()));
  // Waits on the text and not on the rows: there are three rows with the old marks as well, and
  // the new mark may still be on its way to the database.
  ASSERT_TRUE(waitUntil([&] { return view.summaryLabel()->text() == QStringLiteral("1 ★ · 2 écartés"); }, 10000))
      << view.summaryLabel()->text().toStdString();
}

TEST_F(ShotListViewTest, TheTriageButtonOpensTriage) {
  makeClips();
  ShotListView& view = open();
  QTest::mouseClick(view.triageButton(), Qt::LeftButton);
  // The button's effect is read from the window model; the triage view itself is not built here.
  EXPECT_EQ(model().windowModel().screen(), Screen::triage);
}

TEST_F(ShotListViewTest, WithoutClipsTheGridSaysWhenTheyCome) {
  ShotListView& view = place(new ShotListView(parts(), clipParts()));
  settle();
  EXPECT_TRUE(view.emptyLabel()->isVisible());
  EXPECT_EQ(view.emptyLabel()->text(),
            QStringLiteral("Aucun plan pour l'instant : ils apparaissent dès qu'une carte est importée."));
  // A known disk keeps its line without clips, with zero over zero.
  EXPECT_EQ(line(view, QStringLiteral("Sauvegarde")), QStringLiteral("0 / 0"));
}

}  // namespace
