#pragma once

#include "core/events/event_card.h"

#include <QList>
#include <QString>

// The running event's cards as its screen lists them: those that may be formatted, the latest import first (cards
// imported at one instant keep the controller's order), then the others in the controller's order.
struct EventCardLists {
  QList<EventCard> formatable;
  QList<EventCard> others;
  friend bool operator==(const EventCardLists&, const EventCardLists&) = default;
};

EventCardLists eventCardLists(const QList<EventCard>& cards);

// What the operator should do with a card in that state.
QString cardAdvice(EventCard::State state);
