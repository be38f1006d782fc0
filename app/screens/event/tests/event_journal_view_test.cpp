#include "app/screens/event/event_journal_view.h"
#include "app/screens/shell/theme.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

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

  const QDateTime midnight(QDate(2026, 5, 2), QTime(0, 0));
  view.set({line(midnight.addSecs(-60), "Tournage démarré : T7 + LaCie", 0),
            line(midnight.addSecs(60), "Sauvegarde débranchée (LaCie).", 1),
            line(midnight.addSecs(9 * 3600 + 300), "Import arrêté : A002.", 2),
            line(midnight.addSecs(9 * 3600 + 360), "Poste de montage arrêté.", -1)});
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("empty")));
  const auto days = view.findChildren<QWidget*>(QStringLiteral("day"));
  ASSERT_EQ(days.size(), 2);
  QStringList titles;
  for (QWidget* d : days) titles.append(d->findChildren<QLabel*>().first()->text());
  // Section labels are drawn in capitals.
  EXPECT_EQ(titles, (QStringList{QStringLiteral("SAMEDI 2 MAI 2026"), QStringLiteral("VENDREDI 1 MAI 2026")}));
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

}  // namespace
