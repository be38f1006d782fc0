#pragma once

#include "core/volumes/night_policy.h"

#include <QList>
#include <QString>

#include <optional>

// The choices of the disk sleep settings and their summary sentence.
namespace SleepSettings {

struct Choice {
  std::optional<qint64> value;  // minutes; none for "Seulement la nuit" and "Non"
  QString label;
  friend bool operator==(const Choice&, const Choice&) = default;
};

// "15 min", "1 h": whole hours above 59 minutes.
QString duration(qint64 minutes);

// The choices of "Après", "Aussi la nuit" and "Jusqu'à", in order; a stored value that none offers is added last,
// so that it stays visible.
QList<Choice> idleChoices(const std::optional<qint64>& stored);
QList<Choice> startChoices(const std::optional<qint64>& stored);
QList<Choice> endChoices(qint64 stored);

// "Activée, après 30 min, et la nuit dès 22 h." — whether the policy is on or not.
QString summary(const NightPolicy& policy);

}  // namespace SleepSettings
