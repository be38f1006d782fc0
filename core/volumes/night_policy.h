#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// When and how idle external disks are put to sleep. Minutes count from midnight.
struct NightPolicy {
  bool enabled = false;
  std::optional<QString> diskUUID;
  std::optional<qint64> startMinute = 1320;  // 22:00
  qint64 endMinute = 420;                    // 07:00, not part of the window
  std::optional<qint64> idleMinutes = 30;    // none, 0 or less: no idle rule
  QStringList neverSleep;                    // volume UUIDs

  // Quiet seconds a disk needs before the night window may put it to sleep.
  static constexpr qint64 nightQuietSeconds = 600;

  // Whether the date lies in the night window, read as a time of day in that zone; false when the policy is off or
  // has no window. A window whose start is later than its end crosses midnight; an equal start and end is empty.
  bool isNight(const QDateTime& at, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

  // Whether the rules ask for the disk to sleep now: never while off, unmounted or copying; at night after 10 quiet
  // minutes; at any hour after the idle time.
  bool shouldUnmount(const QDateTime& now, const QDateTime& lastActivity, bool copying, bool mounted,
                     const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

  // The idle rule alone: set, above 0, and the quiet time reached.
  bool idleReached(qint64 quietSeconds) const;

  // "diskUUID" left out without a value; "startMinute" and "idleMinutes" written as null without one.
  QJsonObject toJson() const;
  // Lenient with what is left out: missing members take their defaults, a null start or idle time gives none, a
  // null end or list its default; a wrong JSON type makes the whole object unreadable.
  static std::optional<NightPolicy> fromJson(const QJsonObject& o);

  friend bool operator==(const NightPolicy&, const NightPolicy&) = default;
};
