#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// When and how idle external disks are put to sleep. Minutes count from midnight.
struct NightPolicy {
  bool enabled = false;
  std::optional<QString> diskUUID;
  std::optional<qint64> startMinute = 1320;  // 22:00
  qint64 endMinute = 420;                    // 07:00
  std::optional<qint64> idleMinutes = 30;
  QStringList neverSleep;  // volume UUIDs

  // "diskUUID" left out without a value; "startMinute" and "idleMinutes" written as null without one.
  QJsonObject toJson() const;
  // Lenient: missing members take their defaults, a null start or idle time gives none; a wrong JSON type makes
  // the whole object unreadable.
  static std::optional<NightPolicy> fromJson(const QJsonObject& o);

  friend bool operator==(const NightPolicy&, const NightPolicy&) = default;
};
