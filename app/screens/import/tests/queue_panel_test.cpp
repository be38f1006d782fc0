/*
 * Builds the queue panel over the test's models and checks what it shows against the order of the
 * waiting cards. Each test sets the jobs in the imports model, adds the ids of the waiting ones to
 * its queue, then creates the panel, so a row needs both a queue entry and a job. The helpers read
 * the rows back from the child widgets by object name, as a user would see them. Clicks on a row's
 * buttons are then checked in the model's queue, in the services or in the rows filled again.
 */
#include "app/screens/import/job_panel.h"
#include "app/screens/import/queue_panel.h"
#include "app/screens/import/tests/screens_fixture.h"

#include <QAccessible>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

class QueuePanelTest : public ScreensTest {
 protected:
  // Each job gets a fresh id, so two jobs with the same title would still be different cards to
  // the queue. The default size is the one expected as "2,5 Go" in the rows.
  ImportJob job(const QString& title, ImportJob::Step step, qint64 bytes = 2'500'000'000) {
    ImportJob j;
    j.id = QUuid::createUuid();
    j.title = title;
    j.cardPath = QStringLiteral("/cards/") + title;
    j.bytes = bytes;
    j.step = step;
    return j;
  }
  // Queues the cards: they wait, since nobody has asked for their turn yet.
  void enqueue(const QList<ImportJob>& jobs) {
    for (const ImportJob& j : jobs) model().importsModel().queue().add(j.id, std::nullopt);
  }

  // What one row shows, with up and down telling whether its two move buttons are enabled. The
  // defaulted comparison lets a whole list be checked at once, and GoogleTest finds PrintTo by
  // itself to make a failed comparison readable.
  struct Row {
    QString badge, title, size;
    bool up, down;
    friend bool operator==(const Row&, const Row&) = default;
    friend void PrintTo(const Row& r, std::ostream* os) {
      *os << r.badge.toStdString() << ' ' << r.title.toStdString() << ' ' << r.size.toStdString() << ' ' << r.up
          << r.down;
    }
  };
  // Reads the shown rows, starting from the title labels and taking each one's direct parent as
  // its row. A title placed in a nested widget would break this, as the size and the buttons are
  // searched below that parent.
  static QList<Row> rows(const QueuePanel& panel) {
    QList<Row> result;
    const QList<QLabel*> titles = panel.findChildren<QLabel*>(QStringLiteral("queuedTitle"));
    for (QLabel* title : titles) {
      QWidget* row = title->parentWidget();
      // Row widgets are filled again in place, so one that is hidden may exist without standing
      // for a card.
      if (!shown(row)) continue;
      QString badge;
      // The badge is recognised as the label without an object name. Another unnamed label in the
      // row could be taken for it, as the last one found wins.
      for (QLabel* l : row->findChildren<QLabel*>())
        if (l->objectName().isEmpty()) badge = l->text();
      result.append({badge, title->text(), row->findChild<QLabel*>(QStringLiteral("queuedSize"))->text(),
                     row->findChild<QToolButton*>(QStringLiteral("earlier"))->isEnabled(),
                     row->findChild<QToolButton*>(QStringLiteral("later"))->isEnabled()});
    }
    return result;
  }
  // Finds a row by its title's full text, hidden rows included, and gives nullptr when no row
  // carries it. Since a move refills the rows, look the row up again after each click.
  static QWidget* rowOf(const QueuePanel& panel, const QString& title) {
    for (QLabel* l : panel.findChildren<QLabel*>(QStringLiteral("queuedTitle")))
      if (l->text() == title) return l->parentWidget();
    return nullptr;
  }
};

TEST_F(QueuePanelTest, TakesNoRoomWhileNothingWaits) {
  model().importsModel().setJobs({job(QStringLiteral("A001"), ImportJob::Step::copying)});
  QueuePanel panel(model().importsModel(), model().cardsModel(), services_);
  EXPECT_TRUE(panel.isHidden());
}

TEST_F(QueuePanelTest, QueuedCardsInOrderWithTheirSizesMovesAndRemoval) {
  const ImportJob running = job(QStringLiteral("A001 · R5C → P-Forel"), ImportJob::Step::copying);
  const ImportJob a = job(QStringLiteral("A002 · FX6 → P-Forel"), ImportJob::Step::waiting, 64'000'000'000);
  const ImportJob b = job(QStringLiteral("A003 · FX6 → P-Forel"), ImportJob::Step::waiting, 1'500'000);
  const ImportJob c = job(QStringLiteral("B001 · A7S → P-Forel"), ImportJob::Step::waiting, 0);
  model().importsModel().setJobs({c, b, a, running});  // newest first
  // The running job is in the job list but not in the queue, so it adds to the first count and
  // gets no row. The list runs c, b, a and the queue a, b, c, which proves that the rows follow
  // the queue.
  enqueue({a, b, c});
  services_.finish = QDateTime(QDate::currentDate(), QTime(18, 40));
  QueuePanel panel(model().importsModel(), model().cardsModel(), services_);
  shoot(&panel, QStringLiteral("queue"));

  ASSERT_FALSE(panel.isHidden());
  // Running jobs that never waited count too.
  EXPECT_EQ(text(&panel, "counts"), QStringLiteral("1 en copie · 3 en attente"));
  EXPECT_EQ(text(&panel, "queueFinish"), QStringLiteral("toute la file finie vers 18 h 40"));
  // Sizes are in decimal units with a comma: 1'500'000 bytes read "1,5 Mo", and an empty card
  // still gets "0 octets". The first row cannot go earlier nor the last one later.
  EXPECT_EQ(rows(panel), (QList<Row>{{"1", a.title, "64 Go", false, true},
                                     {"2", b.title, "1,5 Mo", true, true},
                                     {"3", c.title, "0 octets", true, false}}));
  EXPECT_FALSE(shown(find(&panel, "othersWaiting")));

  // Later, then earlier: the queue order changes and the rows follow it.
  rowOf(panel, a.title)->findChild<QToolButton*>(QStringLiteral("later"))->click();
  // One click moves a card by one place: a goes from first to second, and b takes the first.
  EXPECT_EQ(model().importsModel().queue().waiting(), (QList<QUuid>{b.id, a.id, c.id}));
  EXPECT_EQ(rows(panel)[0].title, b.title);
  EXPECT_EQ(rows(panel)[1].badge, QStringLiteral("2"));
  rowOf(panel, c.title)->findChild<QToolButton*>(QStringLiteral("earlier"))->click();
  EXPECT_EQ(model().importsModel().queue().waiting(), (QList<QUuid>{b.id, c.id, a.id}));

  // Taking a card out goes through the model.
  rowOf(panel, c.title)->findChild<QPushButton*>(QStringLiteral("remove"))->click();
  // Checks the request that reached the services, with the id of the clicked row's card.
  EXPECT_EQ(services_.removed, QList<QUuid>{c.id});

  // Without a known copy speed there is no end time.
  services_.finish.reset();
  // Resetting the field notifies nobody, so the signal is what makes the panel read the end time
  // again.
  emit services_.changed();
  EXPECT_FALSE(shown(find(&panel, "queueFinish")));
}

// Each row has the same three buttons: a screen reader hears each with its card, and the rows, filled again in place
// when the order changes, are heard with the card they now show.
TEST_F(QueuePanelTest, EachRowsButtonsAreHeardWithTheirCard) {
  const ImportJob a = job(QStringLiteral("A002 · FX6 → P-Forel"), ImportJob::Step::waiting);
  const ImportJob b = job(QStringLiteral("B001 · A7S → P-Forel"), ImportJob::Step::waiting);
  model().importsModel().setJobs({b, a});
  enqueue({a, b});
  QueuePanel panel(model().importsModel(), model().cardsModel(), services_);
  const auto heard = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
  // Runs before and after a move. An ASSERT in here leaves the lambda alone, not the test.
  const auto check = [&] {
    QStringList all;
    for (const QString& title : {a.title, b.title}) {
      QWidget* row = rowOf(panel, title);
      ASSERT_NE(row, nullptr);
      const struct {
        QAbstractButton* button;
        QString what;
      } buttons[] = {{row->findChild<QToolButton*>(QStringLiteral("earlier")), QStringLiteral("Passer plus tôt")},
                     {row->findChild<QToolButton*>(QStringLiteral("later")), QStringLiteral("Passer plus tard")},
                     {row->findChild<QPushButton*>(QStringLiteral("remove")), QStringLiteral("Retirer")}};
      for (const auto& k : buttons) {
        EXPECT_TRUE(heard(k.button).startsWith(k.what) && heard(k.button).contains(title))
            << heard(k.button).toStdString();
        all << heard(k.button);
      }
    }
    all.removeDuplicates();
    // Two cards with three buttons each must give six different names; a name left over from the
    // other card would make a duplicate and lower the count.
    EXPECT_EQ(all.size(), 6) << all.join(QStringLiteral(" | ")).toStdString();
  };
  check();
  rowOf(panel, a.title)->findChild<QToolButton*>(QStringLiteral("later"))->click();
  ASSERT_EQ(model().importsModel().queue().waiting(), (QList<QUuid>{b.id, a.id}));
  check();
}

TEST_F(QueuePanelTest, TwentyThousandQueuedCardsKeepTheWindowResponsive) {
  constexpr int kCards = 20000;
  QList<ImportJob> jobs;
  jobs.reserve(kCards);
  // Padding to five digits gives C00001 to C20000. Here the jobs are listed in queue order, so the
  // last job is also the last card waiting.
  for (int i = 1; i <= kCards; ++i)
    jobs << job(QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')), ImportJob::Step::waiting);
  model().importsModel().setJobs(jobs);
  enqueue(jobs);
  // Measures the CPU time of the process rather than the clock, and covers building the panel,
  // showing it and drawing it.
  double start = processCpuMs();
  QueuePanel panel(model().importsModel(), model().cardsModel(), services_);
  panel.resize(700, panel.sizeHint().height());
  panel.show();
  drawn();
  const double took = processCpuMs() - start;
  EXPECT_LT(took, 1000 * kSanitizerSlowdown) << "the queue took " << took << " ms of CPU to show";
  EXPECT_EQ(text(&panel, "counts"), QStringLiteral("0 en copie · 20000 en attente"));
  // A few rows, not one per card; the scroll bar walks the whole queue.
  EXPECT_LE(panel.findChildren<QLabel*>(QStringLiteral("queuedTitle")).size(), QueuePanel::shownRows);
  EXPECT_EQ(rows(panel).first(), (Row{"1", "C00001", "2,5 Go", false, true}));
  auto* scroll = find<QScrollBar>(&panel, "queueScroll");
  ASSERT_TRUE(shown(scroll));
  QTest::keyClick(scroll, Qt::Key_End);
  drawn();
  const QList<Row> end = rows(panel);
  ASSERT_FALSE(end.isEmpty());
  EXPECT_EQ(end.last(), (Row{"20000", "C20000", "2,5 Go", true, false}));
  // Every number fits its badge.
  for (QLabel* l : panel.findChildren<QLabel*>())
    if (l->objectName().isEmpty() && shown(l) && !l->text().isEmpty()) {
      // The badge is the unnamed label, and scrolled to the end it holds five-digit numbers, the
      // widest of this queue.
      EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
    }
  // The last card moved earlier, from its row, in a moment.
  start = processCpuMs();
  rowOf(panel, QStringLiteral("C20000"))->findChild<QToolButton*>(QStringLiteral("earlier"))->click();
  drawn();
  // The last of 20000 cards was at index 19999 and is now at 19998, which is kCards - 2. C19999
  // takes the last row in its place.
  EXPECT_EQ(model().importsModel().queue().waiting().at(kCards - 2), jobs.last().id);
  EXPECT_EQ(rows(panel).last().title, QStringLiteral("C19999"));
  EXPECT_LT(processCpuMs() - start, 1000 * kSanitizerSlowdown);
}

TEST_F(QueuePanelTest, AWaitingCardWithoutItsJobIsSkipped) {
  const ImportJob a = job(QStringLiteral("A002"), ImportJob::Step::waiting);
  const ImportJob gone = job(QStringLiteral("A003"), ImportJob::Step::waiting);
  const ImportJob c = job(QStringLiteral("A004"), ImportJob::Step::waiting);
  model().importsModel().setJobs({c, a});
  // The middle id is queued without a job. It must leave no gap: the count says 2 and the badges
  // run 1, 2, not 1, 3.
  enqueue({a, gone, c});
  QueuePanel panel(model().importsModel(), model().cardsModel(), services_);
  EXPECT_EQ(text(&panel, "counts"), QStringLiteral("0 en copie · 2 en attente"));
  EXPECT_EQ(rows(panel), (QList<Row>{{"1", a.title, "2,5 Go", false, true}, {"2", c.title, "2,5 Go", true, false}}));

  // One card left: it can move neither way.
  model().importsModel().setJobs({a});
  // The test changes the job list and leaves the queue alone, so the panel has to refresh when the
  // jobs change. A card that is both first and last has both buttons disabled.
  EXPECT_EQ(rows(panel), (QList<Row>{{"1", a.title, "2,5 Go", false, false}}));
}

TEST_F(QueuePanelTest, CardsWaitingForTheirSettingsAreCounted) {
  QueuePanel panel(model().importsModel(), model().cardsModel(), services_);
  model().cardsModel().setCardsWaiting(
      {card({file("DCIM/A.JPG", MediaKind::photo)}), card({file("DCIM/B.JPG", MediaKind::photo)})});
  // Nothing is queued here, so the cards waiting for their settings are enough to show the panel,
  // without adding to the queue's count or its rows.
  ASSERT_FALSE(panel.isHidden());
  EXPECT_EQ(text(&panel, "counts"), QStringLiteral("0 en copie · 0 en attente"));
  EXPECT_TRUE(rows(panel).isEmpty());
  EXPECT_EQ(text(&panel, "othersWaiting"),
            QStringLiteral("2 autre(s) carte(s) branchée(s) attendent leurs réglages : elles s'affichent l'une après "
                           "l'autre, dans l'ordre d'arrivée."));
  model().cardsModel().setCardsWaiting({});
  EXPECT_TRUE(panel.isHidden());
}

}  // namespace
