#include "app/event/event_card_lists.h"

#include <algorithm>

EventCardLists eventCardLists(const QList<EventCard>& cards) {
  EventCardLists lists;
  for (const EventCard& c : cards) (EventCard::canFormat(c.state) ? lists.formatable : lists.others).append(c);
  std::stable_sort(lists.formatable.begin(), lists.formatable.end(),
                   [](const EventCard& a, const EventCard& b) { return a.importedAt > b.importedAt; });
  return lists;
}
