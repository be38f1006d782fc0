#pragma once

#include <QString>

#include <optional>

// The user's choices for the shown card, saved and restored around the start of a queued card's copy.
struct ScreenChoices {
  std::optional<QString> project;
  QString camera;
  QString operatorName;
  QString cardName;
  QString note;
  bool twoDisks = true;
  std::optional<QString> work;    // chosen work disk UUID
  std::optional<QString> backup;  // chosen backup disk UUID
  std::optional<QString> rushFolder;

  friend bool operator==(const ScreenChoices&, const ScreenChoices&) = default;
};
