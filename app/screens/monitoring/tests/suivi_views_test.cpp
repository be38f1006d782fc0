/*
 * Tries each monitoring widget by itself: it is given plain values through set(), then its labels,
 * tooltips, properties and geometry are read back. Rows added to a widget already on screen become
 * visible only when the event loop runs, so settle() stands between set() and the checks that need
 * them visible. Whole lists of visible texts are compared where nothing else may appear, such as a
 * time or a second sentence.
 */
#include "app/screens/monitoring/suivi_views.h"
#include "app/screens/shell/theme.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The labels come in the order of the object tree, not by their place on screen, so the expected
// lists follow that order.
QStringList texts(const QWidget& view) {
  QStringList out;
  for (const QLabel* l : view.findChildren<QLabel*>())
    if (l->isVisibleTo(&view) && !l->text().isEmpty()) out.append(l->text());
  return out;
}

// A null widget gives an empty tooltip, which fails the comparison instead of crashing.
QString tipOf(const QWidget* w) { return w ? w->toolTip() : QString(); }

// New rows are shown at the next turn of the loop, as in the window.
void settle() {
  QApplication::processEvents();
  QApplication::processEvents();
}

// Without a mirror value the transfer has a single destination: neither the mirror's name nor its
// progress is set. The finish is left empty for a test to fill in.
SuiviFlow flow(double work, std::optional<double> mirror) {
  SuiviFlow f;
  f.id = QStringLiteral("1");
  f.card = QStringLiteral("A001");
  f.camera = QStringLiteral("FX6");
  f.work = QStringLiteral("Travail");
  if (mirror) f.mirror = QStringLiteral("Sauvegarde");
  f.toWork = work;
  f.toMirror = mirror;
  f.speed = 87'600'000;
  f.icon = QStringLiteral("sdcard.fill");
  return f;
}

TEST(SuiviViews, NowSaysAllIsCopiedOrShowsEachTransfer) {
  SuiviNow now;
  now.resize(700, 200);
  now.show();
  // Before any set(), the widget already says that all is copied, but with no time beside it.
  EXPECT_EQ(texts(now), (QStringList{QStringLiteral("En ce moment"), QStringLiteral("Tout est copié et vérifié")}));
  now.set({}, QDateTime(QDate(2026, 5, 1), QTime(14, 5)));
  settle();
  EXPECT_EQ(texts(now), (QStringList{QStringLiteral("En ce moment"), QStringLiteral("Tout est copié et vérifié"),
                                     QStringLiteral("14:05")}));

  // With two copies the row follows the slower one: 0.8 and 0.3 give a bar at 0.3 and a tooltip
  // starting with "30 %". With one copy, that copy alone counts and the tooltip names only its
  // disk. Without a finish the label shows "…".
  SuiviFlow late = flow(0.8, 0.3);
  SuiviFlow ending = flow(0.8, std::nullopt);
  ending.finish = QDateTime(QDate(2026, 5, 1), QTime(21, 5));
  now.set({late, ending}, std::nullopt);
  settle();
  const auto rows = now.findChildren<QWidget*>(QStringLiteral("flow"));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_FALSE(texts(now).contains(QStringLiteral("Tout est copié et vérifié")));
  EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("finish"))->text(), QStringLiteral("…"));
  EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("finish"))->text(), QStringLiteral("fini vers 21:05"));
  EXPECT_DOUBLE_EQ(rows[0]->findChild<SuiviBar*>()->value(), 0.3);
  EXPECT_TRUE(tipOf(rows[0]).startsWith(QStringLiteral("30 %")));
  EXPECT_TRUE(tipOf(rows[1]).endsWith(QStringLiteral("→ Travail")));
}

// Nothing copying is not everything safe: with cards on one copy or none, the board says how many, never that all
// is copied, and gives no calm time.
TEST(SuiviViews, NowWithNothingCopyingSaysAllIsCopiedOnlyWhenEveryCardIsSafe) {
  const QDateTime calm(QDate(2026, 5, 1), QTime(14, 5));
  // The calm time is passed in every case, so its absence from the expected texts shows that the
  // widget holds it back when notSafe is above 0. The values 1 and 3 cover singular and plural.
  struct Case {
    int notSafe;
    QStringList shown;
  };
  const Case cases[] = {
      {0, {QStringLiteral("En ce moment"), QStringLiteral("Tout est copié et vérifié"), QStringLiteral("14:05")}},
      {1, {QStringLiteral("En ce moment"), QStringLiteral("1 carte pas encore en sûreté")}},
      {3, {QStringLiteral("En ce moment"), QStringLiteral("3 cartes pas encore en sûreté")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notSafe);
    // A new widget for each case, so that no text of the previous one can be in the list.
    SuiviNow now;
    now.resize(700, 200);
    now.show();
    now.set({}, calm, c.notSafe);
    settle();
    EXPECT_EQ(texts(now), c.shown);
  }
  // A transfer running shows its row whatever is not safe yet.
  SuiviNow now;
  now.resize(700, 200);
  now.show();
  // Two cards are not safe here, but the running transfer takes the place of the sentence about
  // them.
  now.set({flow(0.5, 0.2)}, calm, 2);
  settle();
  EXPECT_EQ(now.findChildren<QWidget*>(QStringLiteral("flow")).size(), 1);
  EXPECT_FALSE(texts(now).contains(QStringLiteral("2 cartes pas encore en sûreté")));
}

TEST(SuiviViews, CardsToFormatTakeNoRoomWhenThereAreNone) {
  QWidget board;
  auto* box = new QVBoxLayout(&board);
  // The parent widget owns the view and deletes it; the reference only saves writing pointers.
  auto& view = *new SuiviToFormat(&board);
  box->addWidget(&view);
  board.resize(600, 300);
  board.show();
  EXPECT_FALSE(view.isVisible());
  SuiviCard waiting;
  waiting.title = QStringLiteral("B002");
  waiting.subtitle = QStringLiteral("A7S · 20 fichiers");
  // A waiting card is enough to show the block, even with nothing ready to format.
  view.set({}, {waiting});
  EXPECT_TRUE(view.isVisible());
  EXPECT_TRUE(texts(view).contains(QStringLiteral("À formater")));
  // The copies keep the subtitle, which is why the same camera and file count end the tooltips
  // below.
  SuiviCard done = waiting;
  done.title = QStringLiteral("A001");
  SuiviCard failed = waiting;
  failed.title = QStringLiteral("C003");
  failed.problem = true;
  view.set({done}, {waiting, failed});
  const auto pills = view.findChildren<QWidget*>(QStringLiteral("pill"));
  ASSERT_EQ(pills.size(), 3);
  QStringList symbols;
  for (const QWidget* p : pills) symbols.append(p->property("symbol").toString());
  // Ready cards come first, then the others in the order given. In the second list the problem
  // flag alone turns the clock into the failure symbol.
  EXPECT_EQ(symbols, (QStringList{QStringLiteral("checkmark.circle.fill"), QStringLiteral("clock.fill"),
                                  QStringLiteral("xmark.octagon.fill")}));
  EXPECT_EQ(tipOf(pills[0]), QStringLiteral("Vérifiée sur les 2 disques : formatable · A7S · 20 fichiers"));
  EXPECT_EQ(tipOf(pills[1]), QStringLiteral("A7S · 20 fichiers"));
  // Three pills of at least 160 pixels side by side in 600, on one line.
  settle();
  EXPECT_EQ(pills[0]->y(), pills[2]->y());
  // Three pills need 3 × 160 = 480 pixels, which 600 holds. In 340 there is room for two, 320
  // pixels, so the third must wrap.
  board.resize(340, 300);
  settle();
  EXPECT_GT(pills[2]->y(), pills[0]->y()) << "the third pill goes to the next line in a narrow board";
  // Emptying both lists must hide the block again, not only leave it hidden at the start.
  view.set({}, {});
  EXPECT_FALSE(view.isVisible());
}

TEST(SuiviViews, DisksAreGroupedByComputerAndAnUnpluggedOneIsGrey) {
  SuiviDisks view;
  view.resize(800, 300);
  view.show();
  SuiviDisk work;
  work.id = QStringLiteral("work");
  work.role = QStringLiteral("Travail");
  work.name = QStringLiteral("T7 Shield");
  // Both disks have the same free and total figures. This state is what makes the row say
  // "débranché" where the other says "50 Go libres": the last known space is not shown for a disk
  // that is away.
  work.state = QStringLiteral("Débranché");
  work.free = 50'000'000'000;
  work.total = 100'000'000'000;
  SuiviDisk mirror = work;
  mirror.id = QStringLiteral("mirror");
  mirror.role = QStringLiteral("Sauvegarde");
  mirror.state = QStringLiteral("À jour");
  view.set({{QStringLiteral("Régie"), {work, mirror}}});
  EXPECT_TRUE(view.findChildren<QLabel*>(QStringLiteral("mac")).isEmpty()) << "one computer: no name shown";
  const auto rows = view.findChildren<QWidget*>(QStringLiteral("disk"));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("free"))->text(), QStringLiteral("débranché"));
  EXPECT_EQ(rows[0]->property("tint").toInt(), int(Suivi::Tint::secondary));
  EXPECT_TRUE(rows[0]->graphicsEffect());
  EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("free"))->text(), QStringLiteral("50 Go libres"));
  EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("role"))->text(), QStringLiteral("sauvegarde"));
  EXPECT_EQ(tipOf(rows[1]), QStringLiteral("À jour"));
  // With a second computer the names become necessary, and they follow the order of the groups.
  // The first set() made no such label, so none can be left over to confuse the list.
  view.set({{QStringLiteral("Régie"), {work}}, {QStringLiteral("Montage 1"), {mirror}}});
  QStringList macs;
  for (const QLabel* l : view.findChildren<QLabel*>(QStringLiteral("mac"))) macs.append(l->text());
  EXPECT_EQ(macs, (QStringList{QStringLiteral("Régie"), QStringLiteral("Montage 1")}));
}

// On a bar 200 wide, 1.5 is held to the full 200 and 0.25 fills 50. A value of -0.2 still fills
// 10, the thickness of the bar, so that a round dot remains.
TEST(SuiviViews, ABarIsAtLeastADotAndAtMostFull) {
  SuiviBar bar(1.5, Theme::accent(), 10);
  bar.resize(200, 10);
  EXPECT_EQ(bar.filled(), 200);
  bar.set(-0.2, Theme::accent());
  EXPECT_EQ(bar.filled(), 10);
  bar.set(0.25, Theme::accent());
  EXPECT_EQ(bar.filled(), 50);
}

}  // namespace
