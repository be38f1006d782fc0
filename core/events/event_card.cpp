/*
 * Ties each event card state to its French label and to the right to format the card.
 * eventCardStateFromString has no table of its own: it runs toString over allStates, so a state
 * absent from that list could not be read back.
 */
#include "core/events/event_card.h"

const QList<EventCard::State>& EventCard::allStates() {
  static const QList<State> states{State::waiting,  State::running, State::workOnly, State::mirrored,
                                   State::archived, State::error,   State::backup,   State::partial};
  return states;
}

bool EventCard::canFormat(State state) {
  return state == State::mirrored || state == State::archived || state == State::backup;
}

// These labels are also the stored form, so rewording one makes values saved with the old text
// unreadable.
QString toString(EventCard::State state) {
  switch (state) {
    case EventCard::State::waiting: return QStringLiteral("Attends · pas encore copiée");
    case EventCard::State::running: return QStringLiteral("Attends · copie en cours");
    case EventCard::State::workOnly: return QStringLiteral("Attends · Sauvegarde pas encore vérifiée");
    case EventCard::State::mirrored: return QStringLiteral("Formatable · vérifiée sur Travail et Sauvegarde");
    case EventCard::State::archived: return QStringLiteral("Formatable · vérifiée sur Travail, Sauvegarde et Archive");
    case EventCard::State::error: return QStringLiteral("Problème · copie incomplète");
    case EventCard::State::backup: return QStringLiteral("Formatable · vérifiée sur ce disque et l'ordinateur central");
    case EventCard::State::partial: return QStringLiteral("Attends · fichiers de la carte pas encore importés");
  }
  return {};
}

// Needs the exact label, and labels must stay distinct because the first match wins.
std::optional<EventCard::State> eventCardStateFromString(const QString& label) {
  for (EventCard::State s : EventCard::allStates())
    if (toString(s) == label) return s;
  return std::nullopt;
}

// An absent operator and an empty one hash alike though they compare unequal, which a hash allows.
size_t qHash(const EventCard& c, size_t seed) {
  return qHashMulti(seed, c.id, c.label, c.camera, c.cardOperator.value_or(QString()), c.files, c.bytes, c.importedAt,
                    int(c.state), c.notImported);
}
