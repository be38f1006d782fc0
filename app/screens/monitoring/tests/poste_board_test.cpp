/*
 * Drives a real PosteBoard through PosteState values and reads back what a user would see: texts,
 * tones, symbols, tints and tooltips, looked up by object name. States reach the board through the
 * fixture's show(), which runs the event loop afterwards so that rows dropped by the new state are
 * gone before anything is looked up. The table tests feed one board case after case, so a case
 * also fails if something remains from the one before. Sizes in the expected texts come from
 * FrenchCounts, so their format is not fixed here.
 */
#include "app/screens/monitoring/poste_board.h"
#include "app/screens/monitoring/suivi_views.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Rows taken away are deleted later, as in the window's loop.
void settle() {
  QApplication::processEvents();
  // With no event loop running around a test body, processEvents() leaves deleteLater() requests
  // pending, so they are sent by hand. Without this, findChildren() could still return rows that
  // the board has already replaced.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Deletions can post new layout events; this turn delivers them before the checks.
  QApplication::processEvents();
}

// One fixed day for every time, since the expected texts hold only hour and minute: at(9, 5) is
// read back as "09:05".
QDateTime at(int h, int m) { return QDateTime(QDate(2026, 5, 1), QTime(h, m)); }

// Collects the non-empty labels that would show if the view itself were shown. Without a name it
// takes every label below the view, at any depth.
QStringList texts(const QWidget* view, const QString& name = QString()) {
  QStringList out;
  for (const QLabel* l : view->findChildren<QLabel*>(name))
    if (l->isVisibleTo(view) && !l->text().isEmpty()) out.append(l->text());
  return out;
}

QString text(const QWidget* view, const QString& name) {
  const auto* label = view->findChild<QLabel*>(name);
  return label ? label->text() : QStringLiteral("<none>");
}

// Numbers the files from zero on three digits: a count of 2 gives C000.MOV and C001.MOV. Tests
// that check the first and last names shown rely on this order.
QStringList paths(const QString& folder, int count) {
  QStringList out;
  for (int i = 0; i < count; ++i) out << folder + QStringLiteral("/CLIP/C%1.MOV").arg(i, 3, 10, QLatin1Char('0'));
  return out;
}

// Google Test builds a new fixture for each test, so tests never share a board. The board is
// constructed before SetUp() applies the theme, and shown afterwards at a fixed size.
struct BoardTest : ::testing::Test {
  void SetUp() override {
    Theme::applyToApplication();
    board.resize(800, 900);
    board.show();
  }
  void show(const PosteState& s) {
    board.set(s);
    settle();
  }
  // Finds a row by its displayed name, because the id is not read from the row. Two ids with the
  // same display name would both give the first row, so a test needs ids whose names differ. Gives
  // null when no row matches.
  PosteFolderRow* row(const QString& id) {
    for (PosteFolderRow* r : board.folderRows())
      if (r->findChild<QLabel*>(QStringLiteral("name"))->text() == PosteFolderRow::displayName(id)) return r;
    return nullptr;
  }
  PosteBoard board;
};

// Rules held by the cases: without a comparison the board waits, whatever is counted as missing.
// After one, the number is the larger of missingCount and the files that the folder counts still
// wait for. A copy on its way replaces only the "complete" headline, never the "incomplete" one.
TEST_F(BoardTest, HeadlineSaysWhetherTheStationHasEveryFile) {
  // Cases are filled by position, so the order of the fields matters. An empty lastSync or
  // comparedAt means that it has not happened yet.
  struct Case {
    const char* what;
    std::optional<QDateTime> lastSync, comparedAt;
    int missingCount;
    qint64 missingBytes;
    QStringList changed;
    QString tone, symbol, headline, subline;
    QList<PosteState::FolderCount> folders;  // the central's counts beside the comparison
    QList<SuiviFlow> incoming;               // copies now arriving on this disk
  };
  // The headline cases depend on a flow being there, not on its figures: none of the expected
  // texts quotes its progress.
  SuiviFlow sync;
  sync.id = sync.card = QStringLiteral("Ordinateur central · Mariage → disques des monteurs");
  sync.toWork = 0.4;
  // Folder counts traced: 10 on the central and 4 here wait for 6, and 3 against 3 adds nothing,
  // so 6 is shown although missingCount is 0. With 10 against 12 the surplus counts as 0, not as
  // minus 2. With missingCount 2 and 5 files awaited, 5 is shown without a size, because the
  // 2,000,000 bytes cover only two of them.
  const QList<Case> cases = {
      {"no comparison yet",
       at(10, 12),
       {},
       0,
       0,
       {},
       "waiting",
       "hourglass",
       "Comparaison avec le central en attente",
       "Dernière synchro à 10:12",
       {},
       {}},
      {"no comparison, missing files do not count yet",
       {},
       {},
       5,
       100,
       {},
       "waiting",
       "hourglass",
       "Comparaison avec le central en attente",
       "Pas encore de synchro",
       {},
       {}},
      {"everything here",
       {},
       at(10, 15),
       0,
       0,
       {},
       "complete",
       "checkmark.seal.fill",
       "J'ai tous les fichiers",
       "Pas encore de synchro · comparé à 10:15",
       {},
       {}},
      {"one empty file",
       at(9, 5),
       at(21, 5),
       1,
       0,
       {},
       "incomplete",
       "tray.and.arrow.down.fill",
       "Il me manque 1 fichier",
       "Dernière synchro à 09:05 · comparé à 21:05",
       {},
       {}},
      {"three files",
       {},
       at(10, 15),
       3,
       3'000'000,
       {},
       "incomplete",
       "tray.and.arrow.down.fill",
       "Il me manque 3 fichiers · " + FrenchCounts::bytes(3'000'000),
       "Pas encore de synchro · comparé à 10:15",
       {},
       {}},
      {"only a changed file",
       {},
       at(10, 15),
       0,
       0,
       {"2-RUSHS/A001/a.mov"},
       "incomplete",
       "tray.and.arrow.down.fill",
       "Il me manque 0 fichier",
       "Pas encore de synchro · comparé à 10:15",
       {},
       {}},
      {"compared before the folder's files came: the counts still wait for six",
       {},
       at(10, 15),
       0,
       0,
       {},
       "incomplete",
       "tray.and.arrow.down.fill",
       "Il me manque 6 fichiers",
       "Pas encore de synchro · comparé à 10:15",
       {{"2-RUSHS/J1", 10, 4}, {"2-RUSHS/J2", 3, 3}},
       {}},
      {"the comparison misses more than the counts: its number and size",
       {},
       at(10, 15),
       3,
       3'000'000,
       {},
       "incomplete",
       "tray.and.arrow.down.fill",
       "Il me manque 3 fichiers · " + FrenchCounts::bytes(3'000'000),
       "Pas encore de synchro · comparé à 10:15",
       {{"2-RUSHS/J1", 10, 9}},
       {}},
      {"the counts wait for more than the comparison misses: no size that covers only part",
       {},
       at(10, 15),
       2,
       2'000'000,
       {},
       "incomplete",
       "tray.and.arrow.down.fill",
       "Il me manque 5 fichiers",
       "Pas encore de synchro · comparé à 10:15",
       {{"2-RUSHS/J1", 10, 5}},
       {}},
      {"more here than on the central is everything",
       {},
       at(10, 15),
       0,
       0,
       {},
       "complete",
       "checkmark.seal.fill",
       "J'ai tous les fichiers",
       "Pas encore de synchro · comparé à 10:15",
       {{"2-RUSHS/J1", 10, 12}},
       {}},
      {"nothing missing at the last comparison, but the central's sync is copying to this disk",
       at(10, 12),
       at(10, 15),
       0,
       0,
       {},
       "arriving",
       "arrow.down.circle.fill",
       "Des fichiers arrivent sur mon disque",
       "Dernière synchro à 10:12 · comparé à 10:15",
       {{"2-RUSHS/J1", 10, 10}},
       {sync}},
      {"files missing while a copy arrives: what is missing is still said",
       {},
       at(10, 15),
       2,
       0,
       {},
       "incomplete",
       "tray.and.arrow.down.fill",
       "Il me manque 2 fichiers",
       "Pas encore de synchro · comparé à 10:15",
       {},
       {sync}},
  };
  for (const Case& c : cases) {
    // A new state for each case, so that a field the case does not set keeps its default.
    PosteState s;
    s.disk = QStringLiteral("ROUGE");
    s.lastSync = c.lastSync;
    s.comparedAt = c.comparedAt;
    s.missingCount = c.missingCount;
    s.missingBytes = c.missingBytes;
    s.changed = c.changed;
    s.folders = c.folders;
    s.incoming = c.incoming;
    show(s);
    SCOPED_TRACE(c.what);
    // An absent property reads as an empty string, so it fails the comparison rather than
    // crashing.
    EXPECT_EQ(board.hero()->property("tone").toString(), c.tone);
    EXPECT_EQ(board.hero()->property("symbol").toString(), c.symbol);
    EXPECT_EQ(text(board.hero(), QStringLiteral("headline")), c.headline);
    EXPECT_EQ(text(board.hero(), QStringLiteral("subline")), c.subline);
  }
}

// A folder is green once it holds at least as many files as the central, orange when it holds some
// of them and red when it holds none. A folder with 0 on both sides is green too: nothing is
// awaited, so the zero here does not make it red.
TEST_F(BoardTest, EachFolderSaysHowMuchIsHereAndUnfoldsOnlyWhenFilesAreMissing) {
  struct Case {
    int central, mine;
    int missing;
    QColor dot;
    QString count;
  };
  const QList<Case> cases = {
      {10, 10, 0, Theme::greenDot(), "tout est là"},  {10, 12, 0, Theme::greenDot(), "tout est là"},
      {0, 0, 0, Theme::greenDot(), "tout est là"},    {10, 4, 6, Theme::orange(), "6 à venir"},
      {10, 0, 10, Theme::red(), "pas encore arrivé"},
  };
  for (const Case& c : cases) {
    const QString id = QStringLiteral("2-RUSHS/A001");
    // The board keeps the row of a folder it already shows, together with its open state. Without
    // an empty state in between, the row opened for "6 à venir" would still be open in the next
    // case, and the click there would close it.
    show({});  // a new row each time, folded
    PosteState s;
    s.comparedAt = at(10, 0);
    s.folders = {{id, c.central, c.mine}};
    if (c.missing) s.missing = {{id, paths(id, c.missing)}};
    s.missingCount = c.missing;
    show(s);
    SCOPED_TRACE(c.count.toStdString() + " " + std::to_string(c.central) + "/" + std::to_string(c.mine));
    PosteFolderRow* r = row(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->findChild<QWidget*>(QStringLiteral("dot"))->property("colour").value<QColor>(), c.dot);
    EXPECT_EQ(text(r, QStringLiteral("count")), c.count);
    // Looked up again after the click, since unfolding may replace the label and settle() would
    // then have deleted this one.
    const QLabel* chevron = r->findChild<QLabel*>(QStringLiteral("chevron"));
    EXPECT_EQ(chevron != nullptr, c.missing > 0);
    // Complete folders are clicked as well, to prove that the click leaves them folded.
    QTest::mouseClick(r->button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(r->isOpen(), c.missing > 0);
    // The longest list here has 10 files, under the limit of 30 names, so each missing file has
    // its own label.
    EXPECT_EQ(texts(r, QStringLiteral("missingFile")).size(), c.missing);
    if (c.missing) {
      EXPECT_EQ(r->findChild<QLabel*>(QStringLiteral("chevron"))->property("symbol").toString(),
                QStringLiteral("chevron.down"));
    }
  }
}

// Follows one row through a whole life: folded, opened by a click, kept open across a new state,
// then folded by a second click. A neighbour whose id starts with the same text must not follow
// it.
TEST_F(BoardTest, AnUnfoldedFolderListsThirtyNamesThenHowManyMoreAndStaysOpenWhenDrawnAgain) {
  const QString rushes = QStringLiteral("2-RUSHS/A001"), photos = QStringLiteral("7-PHOTOS/BRUTES/JOUR 1");
  PosteState s;
  s.comparedAt = at(10, 0);
  // "2-RUSHS/A0010" shares the folder's text but is another folder; a path under no folder is only counted.
  s.folders = {{rushes, 50, 5}, {photos, 3, 3}, {QStringLiteral("2-RUSHS/A0010"), 2, 0}};
  s.missing = {{rushes, paths(rushes, 45)},
               {QStringLiteral("2-RUSHS/A0010"), paths(QStringLiteral("2-RUSHS/A0010"), 2)},
               {QStringLiteral("3-SONS"), {QStringLiteral("3-SONS/ambiance.wav")}}};
  // 45 + 2 + 1 files. The folder counts alone wait for 45 + 0 + 2 = 47, so the larger number, 48,
  // is the one in the headline.
  s.missingCount = 48;
  show(s);
  EXPECT_EQ(text(board.hero(), QStringLiteral("headline")), QStringLiteral("Il me manque 48 fichiers"));
  // Rows come from the folder counts, in their order; "3-SONS" has a missing file but no count, so
  // it gets no row.
  ASSERT_EQ(board.folderRows().size(), 3);
  // The name depends on the kind of folder: the photo folder keeps a word for its kind before the
  // last part of its path, while the rushes folder shows the last part alone.
  EXPECT_EQ(text(board.folderRows()[1], QStringLiteral("name")), QStringLiteral("Photos · JOUR 1"));
  EXPECT_EQ(text(board.folderRows()[0], QStringLiteral("name")), QStringLiteral("A001"));

  PosteFolderRow* r = row(rushes);
  EXPECT_FALSE(r->isOpen());
  EXPECT_TRUE(texts(r, QStringLiteral("missingFile")).isEmpty());
  QTest::mouseClick(r->button(), Qt::LeftButton);
  settle();
  const QStringList names = texts(r, QStringLiteral("missingFile"));
  // Stops the test here if the number is wrong, because first() and last() need a list that is not
  // empty. The labels hold bare file names, without the folder.
  ASSERT_EQ(names.size(), 30);
  EXPECT_EQ(names.first(), QStringLiteral("C000.MOV"));
  EXPECT_EQ(names.last(), QStringLiteral("C029.MOV"));
  EXPECT_EQ(text(r, QStringLiteral("moreMissing")), QStringLiteral("… et 15 autre(s)"));

  // The next pass brings the same folders with one file more here: the row stays the same row, still open.
  s.folders[0].mine = 6;
  // C000.MOV has arrived: 44 files remain, 30 of them are named and 14 are left for the last line.
  s.missing[0].files.removeFirst();
  show(s);
  // The same address means that the widget was kept. The open state is asked of the row itself, so
  // a new row would come back folded under the user's eyes.
  EXPECT_EQ(row(rushes), r);
  EXPECT_TRUE(r->isOpen());
  EXPECT_EQ(text(r, QStringLiteral("moreMissing")), QStringLiteral("… et 14 autre(s)"));
  // "2-RUSHS/A0010" begins with the text of the open folder's id, so matching by prefix would show
  // here as an opened row or as foreign files.
  EXPECT_EQ(texts(row(QStringLiteral("2-RUSHS/A0010")), QStringLiteral("missingFile")).size(), 0);
  QTest::mouseClick(row(QStringLiteral("2-RUSHS/A0010"))->button(), Qt::LeftButton);
  settle();
  EXPECT_EQ(texts(row(QStringLiteral("2-RUSHS/A0010")), QStringLiteral("missingFile")).size(), 2);
  QTest::mouseClick(r->button(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(r->isOpen());
  EXPECT_TRUE(texts(r, QStringLiteral("missingFile")).isEmpty());
}

// The two lists cut differently: missing files say how many more there are, whereas changed files
// stop at eight without a word on the rest.
TEST_F(BoardTest, ChangedFilesShowTheFirstEightAndArrivalsTheirWorkCopyOnly) {
  PosteState s;
  s.comparedAt = at(10, 0);
  for (int i = 0; i < 12; ++i) s.changed << QStringLiteral("3-SONS/MUSIQUE/Léa/piste %1.wav").arg(i);
  SuiviFlow f;
  f.id = f.card = QStringLiteral("A003 → monteurs");
  // 42.7 % must read "42 %": the figure is cut, not rounded. The mirror copy is set lower on
  // purpose, since a line that followed the slower copy would say 10 %.
  f.toWork = 0.427;
  f.toMirror = 0.1;
  f.speed = 87e6;
  f.finish = at(21, 5);
  SuiviFlow g = f;
  // The second arrival has no estimate, so its line stops after the percentage. It also keeps the
  // id of the first, and both must still be listed.
  g.finish.reset();
  s.incoming = {f, g};
  show(s);
  const QList<QWidget*> changed = board.findChildren<QWidget*>(QStringLiteral("changedFile"));
  ASSERT_EQ(changed.size(), 8);
  EXPECT_EQ(texts(changed[0]), QStringList{QStringLiteral("piste 0.wav")});
  // The label has only the file name, so the tooltip is where the full path can be read.
  EXPECT_EQ(changed[7]->toolTip(), QStringLiteral("3-SONS/MUSIQUE/Léa/piste 7.wav"));
  // The heading, the eight names and the sentence: nothing tells of the four others.
  const QStringList section = texts(board.findChild<QWidget*>(QStringLiteral("changed")));
  EXPECT_EQ(section.size(), 10) << section.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(section.first(), QStringLiteral("Modifié sur un autre ordinateur"));

  EXPECT_EQ(texts(&board, QStringLiteral("arrivalDone")),
            (QStringList{QStringLiteral("42 % · fini vers 21:05"), QStringLiteral("42 %")}));
  EXPECT_TRUE(texts(&board).contains(QStringLiteral("Arrive sur mon disque")));

  s.incoming.clear();
  s.changed.clear();
  show(s);
  EXPECT_FALSE(texts(&board).contains(QStringLiteral("Arrive sur mon disque")));
  EXPECT_FALSE(texts(&board).contains(QStringLiteral("Modifié sur un autre ordinateur")));
  // This state never had folder counts, so the folder section must not leave a heading over
  // nothing.
  EXPECT_FALSE(texts(&board).contains(QStringLiteral("Mes fichiers, par dossier")));
}

// The limit itself is still green: 200,000,000,000 bytes free passes, and only less turns orange.
// An unknown free space is not taken for a full disk; it gives green, "Branché" and an empty bar.
TEST_F(BoardTest, TheStationDiskTurnsOrangeBelowTwoHundredGigabytesFree) {
  struct Case {
    std::optional<qint64> free, total;
    Suivi::Tint tint;
    QString state;
    // The used part of the disk, from 0 to 1: 150 free out of 1000 gives 0.85.
    double bar;
  };
  const QList<Case> cases = {
      {150'000'000'000, 1'000'000'000'000, Suivi::Tint::orange, FrenchCounts::bytes(150'000'000'000) + " libres", 0.85},
      {200'000'000'000, 1'000'000'000'000, Suivi::Tint::green, FrenchCounts::bytes(200'000'000'000) + " libres", 0.8},
      {{}, 1'000'000'000'000, Suivi::Tint::green, "Branché", 0},
  };
  for (const Case& c : cases) {
    PosteState s;
    s.disk = QStringLiteral("ROUGE");
    s.free = c.free;
    s.total = c.total;
    show(s);
    SCOPED_TRACE(c.state.toStdString());
    const QList<QWidget*> rows = board.disks()->findChildren<QWidget*>(QStringLiteral("disk"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->property("tint").toInt(), int(c.tint));
    EXPECT_EQ(rows[0]->toolTip(), c.state);
    // The fraction is computed in floating point, so it is compared with a tolerance.
    EXPECT_NEAR(rows[0]->findChild<SuiviBar*>()->value(), c.bar, 1e-9);
    EXPECT_TRUE(texts(rows[0]).contains(QStringLiteral("ROUGE")));
    EXPECT_TRUE(texts(rows[0]).contains(QStringLiteral("mon disque")));
    // A station shows its own disk alone, so there is no computer name to tell groups apart.
    EXPECT_TRUE(board.disks()->findChildren<QLabel*>(QStringLiteral("mac")).isEmpty());
  }
}

// The work disk pulled out: the headline and the disk say so, whatever the last comparison with the central found
// on it.
TEST_F(BoardTest, AStationWhoseWorkDiskIsPulledOutSaysSoAndNeverThatItHasEveryFile) {
  PosteState s;
  s.disk = QStringLiteral("Mon disque");
  s.unplugged = true;
  // Compared and with nothing missing, this state would read "J'ai tous les fichiers" if the disk
  // were plugged in.
  s.comparedAt = at(10, 15);
  show(s);
  EXPECT_EQ(text(&board, QStringLiteral("headline")),
            QStringLiteral("Mon disque de travail est débranché : rebranche-le"));
  EXPECT_FALSE(texts(&board).contains(QStringLiteral("J'ai tous les fichiers")));
  const QList<QWidget*> rows = board.disks()->findChildren<QWidget*>(QStringLiteral("disk"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]->toolTip(), QStringLiteral("Débranché"));
  // A plugged disk without a known free space would be green, so this tint proves that the
  // unplugged state goes first.
  EXPECT_EQ(rows[0]->property("tint").toInt(), int(Suivi::Tint::secondary));
}

}  // namespace
