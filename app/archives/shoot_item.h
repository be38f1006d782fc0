#pragma once

#include "core/events/project_sync.h"
#include "core/events/shoot_return.h"

#include <QString>

#include <optional>

// One project of a shooting disk on its way home: one row of the shoot-return list.
struct ShootItem {
  QString name;    // the project folder's name on the shooting disk
  QString source;  // that folder
  std::optional<QString> homeUUID;
  bool found = false;  // the home disk was found when the list opened
  std::optional<ProjectSync::Pending> toCopy;
  QString step = QStringLiteral("Prêt");
  std::optional<ShootReturn::Verdict> verdict;
  bool running = false;

  const QString& id() const { return name; }
  friend bool operator==(const ShootItem&, const ShootItem&) = default;
};
