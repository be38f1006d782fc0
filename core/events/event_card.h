#pragma once

#include <QList>
#include <QString>

#include <optional>

// One camera card of an event.
struct EventCard {
  // Stored and shown as its French label.
  enum class State { waiting, running, workOnly, mirrored, archived, error, backup, partial };

  static const QList<State>& allStates();
  // The card may be formatted.
  static bool canFormat(State state);
};

QString toString(EventCard::State state);
std::optional<EventCard::State> eventCardStateFromString(const QString& label);
