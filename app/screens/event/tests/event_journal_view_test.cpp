/*
 * Checks how the event journal is drawn: entries grouped by day, latest first, each with its time,
 * its text and a colour for its level. The first case hands entries straight to the view through
 * set(). The second runs the view on a whole model set up as an editing station, drops a central
 * status file into the shared folder and checks that the view changes over to it. Widgets are
 * looked up by object name, so the names here must match those the view gives them.
 */
#include "app/event/event_share.h"
#include "app/screens/event/event_journal_view.h"
#include "app/screens/event/tests/event_screen_fixture.h"
#include "app/screens/shell/theme.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Stores the time in UTC whatever zone it was built in, so the expected days and hours hold in
// every zone only if the view converts back to local time.
EventLogEntry line(const QDateTime& at, const char* text, int level) {
  return {QUuid::createUuid(), at.toUTC(), QString::fromUtf8(text), level};
}

TEST(EventJournalView, DaysLatestFirstEachLineWithItsTimeAndLevel) {
  EventJournalView view;
  view.resize(700, 600);
  view.show();
  ASSERT_TRUE(view.findChild<QLabel*>(QStringLiteral("empty")));
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("empty"))->text(), QStringLiteral("Rien pour l'instant."));
  EXPECT_TRUE(view.findChildren<QWidget*>(QStringLiteral("day")).isEmpty());

  // Local midnight, so the offsets fall on both sides of a day change: -60 s is 1 May at 23:59, 60
  // s is 2 May at 0 h 01, 9 * 3600 + 300 s is 9 h 05.
  const QDateTime midnight(QDate(2026, 5, 2), QTime(0, 0));
  view.set({line(midnight.addSecs(-60), "Tournage démarré : T7 + LaCie", 0),
            line(midnight.addSecs(60), "Sauvegarde débranchée (LaCie).", 1),
            line(midnight.addSecs(9 * 3600 + 300), "Import arrêté : A002.", 2),
            line(midnight.addSecs(9 * 3600 + 360), "Poste de montage arrêté.", -1)});
  QApplication::processEvents();
  // processEvents() does not deliver a deleteLater() posted outside a running event loop; without
  // this call, widgets dropped that way would still be found below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("empty")));
  const auto days = view.findChildren<QWidget*>(QStringLiteral("day"));
  ASSERT_EQ(days.size(), 2);
  QStringList titles;
  for (QWidget* d : days) titles.append(d->findChildren<QLabel*>().first()->text());
  // Section labels are drawn in capitals.
  EXPECT_EQ(titles, (QStringList{QStringLiteral("SAMEDI 2 MAI 2026"), QStringLiteral("VENDREDI 1 MAI 2026")}));
  // days[0] is 2 May and holds three of the four entries. The level 0 line is alone on 1 May, so
  // its colour is not compared.
  const auto lines = days[0]->findChildren<QWidget*>(QStringLiteral("line"));
  ASSERT_EQ(lines.size(), 3);
  QStringList texts, times, colours;
  for (QWidget* l : lines) {
    texts.append(l->findChild<QLabel*>(QStringLiteral("text"))->text());
    times.append(l->findChildren<QLabel*>().first()->text());
    colours.append(l->findChild<QWidget*>(QStringLiteral("level"))->property("colour").toString());
  }
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Poste de montage arrêté."), QStringLiteral("Import arrêté : A002."),
                                QStringLiteral("Sauvegarde débranchée (LaCie).")}));
  EXPECT_EQ(times, (QStringList{QStringLiteral("9 h 06"), QStringLiteral("9 h 05"), QStringLiteral("0 h 01")}));
  EXPECT_EQ(colours, (QStringList{Theme::secondary().name(), Theme::red().name(), Theme::orange().name()}));
  const auto text = lines[0]->findChild<QLabel*>(QStringLiteral("text"));
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// An editing station's journal over a real model: its own until the central computer's status file has been read
// from the exchange folder, then the central's, its last 200 lines, with what another computer wrote neutralised.
class StationJournalTest : public EventPieceTest {
 protected:
  void SetUp() override {
    EventPieceTest::SetUp();
    shared_ = vantel::test::makeTempDir(QStringLiteral("partage"));
    // The model starts with the folder and the role already in its settings, which is why the
    // temporary folder is made first.
    startWithDisks([&](AppSettings& s) {
      s.sharedIndexFolder = shared_;
      s.eventRole = StationRole::monteur;
      s.editorName = QStringLiteral("Léa");
    });
    activateEvent();
  }

  static QStringList lineTexts(const EventJournalView& view) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (QWidget* l : view.findChildren<QWidget*>(QStringLiteral("line")))
      out << l->findChild<QLabel*>(QStringLiteral("text"))->text();
    return out;
  }

  QString shared_;
};

TEST_F(StationJournalTest, AStationShowsTheCentralComputersJournalOnceItsStatusIsRead) {
  events().note(QStringLiteral("Ligne du poste"), 0);
  auto& view = show<EventJournalView>();
  EXPECT_TRUE(lineTexts(view).contains(QStringLiteral("Ligne du poste"))) << lineTexts(view).join(u'|').toStdString();

  EventStatus central;
  central.central = QStringLiteral("Régie");
  central.project = project;
  central.updated = QDateTime::currentDateTimeUtc();
  const QDateTime first = central.updated.addSecs(-3600);
  // Appended oldest first, one second apart, so entry 250 is the newest and must head the list.
  for (int i = 1; i <= 250; ++i)
    central.log.append({QUuid::createUuid(), first.addSecs(i), QStringLiteral("Régie %1").arg(i), 0});
  // Text that would turn the rest of its line around on screen.
  central.log.last().text = QStringLiteral("Carte \u202EA001");
  const QString file = EventExchange::folder(shared_) + QStringLiteral("/evenement.json");
  ASSERT_TRUE(vantel::test::writeFile(file, central.encode()));
  model().share().tick();
  // The status may arrive after tick() has returned, so the case waits for it before it looks at
  // the lines.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model().share().status().has_value(); }));
  settle();

  const QStringList shown = lineTexts(view);
  // Of 250 lines the oldest 50 are left out: 250, whose text was replaced, comes first, then 249
  // down to 51.
  ASSERT_EQ(shown.size(), 200);
  EXPECT_EQ(shown.first(), QStringLiteral("Carte \uFFFDA001"));
  EXPECT_EQ(shown[1], QStringLiteral("Régie 249"));
  EXPECT_EQ(shown.last(), QStringLiteral("Régie 51"));
  EXPECT_FALSE(shown.contains(QStringLiteral("Ligne du poste")));
}

}  // namespace
