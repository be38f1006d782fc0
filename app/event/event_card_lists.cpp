/*
 * Splits cards by EventCard::canFormat and words the advice for a state. The two judge the state
 * separately, so a change to one needs a matching change in the other, or a card listed as
 * formatable could be shown with "Ne formate pas".
 */
#include "app/event/event_card_lists.h"

#include <algorithm>

EventCardLists eventCardLists(const QList<EventCard>& cards) {
  EventCardLists lists;
  for (const EventCard& c : cards) (EventCard::canFormat(c.state) ? lists.formatable : lists.others).append(c);
  std::stable_sort(lists.formatable.begin(), lists.formatable.end(),
                   [](const EventCard& a, const EventCard& b) { return a.importedAt > b.importedAt; });
  return lists;
}

QString cardAdvice(EventCard::State state) {
  switch (state) {
    case EventCard::State::mirrored:
    case EventCard::State::archived:
    case EventCard::State::backup: return QStringLiteral("Tu peux formater la carte.");
    case EventCard::State::error:
      return QStringLiteral(
          "Ne formate pas : remets la carte et relance l'import (ce qui est vérifié n'est pas recopié).");
    case EventCard::State::partial:
      return QStringLiteral(
          "Ne formate pas : importe aussi les autres fichiers de la carte (dans ce projet ou un autre).");
    // Named without a default, so that a compiler can warn when a state is added and not handled
    // here.
    case EventCard::State::waiting:
    case EventCard::State::running:
    case EventCard::State::workOnly: break;
  }
  return QStringLiteral("Ne formate pas : attends le vert.");
}
