/*
 * Checks how event cards are split into a formatable list, sorted latest import first, and a list
 * of the others in the order given. The helpers build small cards and reduce each result to its
 * ids, so one comparison covers both membership and order.
 */
#include "app/event/event_card_lists.h"

#include <gtest/gtest.h>

namespace {

EventCard card(qint64 id, int minute, EventCard::State state) {
  EventCard c;
  c.id = id;
  c.label = QStringLiteral("C%1").arg(id);
  c.importedAt = QDateTime(QDate(2026, 5, 1), QTime(10, minute));
  c.state = state;
  return c;
}

QList<qint64> ids(const QList<EventCard>& cards) {
  QList<qint64> out;
  for (const EventCard& c : cards) out.append(c.id);
  return out;
}

TEST(EventCardLists, FormatableLatestFirstStableOthersAsGiven) {
  using S = EventCard::State;
  const QList<EventCard> cards{card(1, 0, S::mirrored), card(2, 5, S::archived), card(3, 9, S::running),
                               card(4, 2, S::backup),   card(5, 1, S::waiting),  card(6, 5, S::mirrored)};
  const auto lists = eventCardLists(cards);
  EXPECT_EQ(ids(lists.formatable), (QList<qint64>{2, 6, 4, 1}))
      << "10:05 twice in the controller's order, 10:02, 10:00";
  EXPECT_EQ(ids(lists.others), (QList<qint64>{3, 5}));
  // A card that turns formatable moves to the first list at the place of its import.
  QList<EventCard> later = cards;
  // Card 3 has the latest import, 10:09, so it goes ahead of cards 2 and 6 rather than to the end.
  later[2].state = S::mirrored;
  EXPECT_EQ(ids(eventCardLists(later).formatable), (QList<qint64>{3, 2, 6, 4, 1}));
  EXPECT_EQ(ids(eventCardLists(later).others), (QList<qint64>{5}));
}

}  // namespace
