/*
 * Checks that event and sub-project records come back from an in-memory library as they went in,
 * and that card states convert to their label texts and back. Inserts and reads share one write
 * block on the same connection, so each read sees the rows just inserted.
 */
#include "core/database/app_database.h"
#include "core/database/record_table.h"
#include "core/events/event_card.h"
#include "core/events/event_record.h"
#include "core/events/sub_project_record.h"
#include "core/library/library.h"

#include <gtest/gtest.h>

#include <QTimeZone>

TEST(EventRecords, StoredInTheLibraryTables) {
  const auto db = Library::inMemory();
  db->queue().write([](DatabaseConnection& c) {
    // The 250 ms are there so that the comparisons also cover a fraction of a second.
    const QDateTime start = QDateTime(QDate(2026, 3, 5), QTime(8, 0, 0, 250), QTimeZone::utc());
    EventRecord open{std::nullopt,        QStringLiteral("P-Mariage"),
                     QStringLiteral("W"), QStringLiteral("B"),
                     std::nullopt,        start,
                     std::nullopt};
    Records::insert(c, open);
    // insert writes the new id into the record it was given, and the fetch below relies on it.
    ASSERT_TRUE(open.id);
    EXPECT_EQ(Records::fetchOne<EventRecord>(c, *open.id), open);
    EventRecord closed = open;
    // Without its id the copy goes in as a new row next to the first.
    closed.id.reset();
    closed.closedAt = start.addDays(1);
    Records::insert(c, closed);
    EXPECT_EQ(Records::fetchAll<EventRecord>(c, "id ASC"), (QList<EventRecord>{open, closed}));

    SubProjectRecord day{QStringLiteral("P-Mariage"), QStringLiteral("Jour 1"), start};
    Records::insert(c, day);
    SubProjectRecord again = day;
    again.created = start.addDays(2);
    Records::insert(c, again);  // the pair is stored once, the first creation kept
    EXPECT_EQ(Records::fetchAll<SubProjectRecord>(c), QList<SubProjectRecord>{day});
  });
}

TEST(EventRecords, CardStatesByTheirLabels) {
  for (EventCard::State state : EventCard::allStates()) EXPECT_EQ(eventCardStateFromString(toString(state)), state);
  EXPECT_EQ(toString(EventCard::State::mirrored), QStringLiteral("Formatable · vérifiée sur Travail et Sauvegarde"));
  // A hyphen in place of the middle dot is enough to make the label unknown.
  EXPECT_FALSE(eventCardStateFromString(QStringLiteral("Formatable - vérifiée sur Travail et Sauvegarde")));
  QList<EventCard::State> formattable;
  for (EventCard::State state : EventCard::allStates())
    if (EventCard::canFormat(state)) formattable << state;
  // The list also fixes the order in which allStates gives these three.
  EXPECT_EQ(formattable, (QList<EventCard::State>{EventCard::State::mirrored, EventCard::State::archived,
                                                  EventCard::State::backup}));
}
