#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// One camera card of an event, derived from the library's ingests each time it is asked for.
struct EventCard {
  // Stored and shown as its French label.
  enum class State { waiting, running, workOnly, mirrored, archived, error, backup, partial };

  static const QList<State>& allStates();
  // The card may be formatted.
  static bool canFormat(State state);

  qint64 id = 0;  // the card's latest ingest
  QString label;
  QString camera;
  std::optional<QString> cardOperator;
  int files = 0;  // distinct files copied from the card
  qint64 bytes = 0;
  QDateTime importedAt;
  State state = State::waiting;
  // Files listed on the card that none of its ingests copied and that are not on two disks elsewhere.
  int notImported = 0;

  friend bool operator==(const EventCard&, const EventCard&) = default;
};

QString toString(EventCard::State state);
std::optional<EventCard::State> eventCardStateFromString(const QString& label);

size_t qHash(const EventCard& card, size_t seed = 0);
