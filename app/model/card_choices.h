#pragma once

#include <QString>

#include <optional>

// The user's choices for a card: the shown card's live in CardsModel, a queued card carries its own, and the plan,
// the blockers and the import's start read them as a value.
struct CardChoices {
  std::optional<QString> project;
  QString camera;
  QString operatorName;
  QString cardName;
  QString note;
  QString subProject = QStringLiteral("Général");
  bool twoDisks = true;
  std::optional<QString> work;    // chosen work disk UUID
  std::optional<QString> backup;  // chosen backup disk UUID
  // A queued card's video folder, standing in for the setting as fallback; the shown card has none.
  std::optional<QString> rushFolder;

  friend bool operator==(const CardChoices&, const CardChoices&) = default;
};
