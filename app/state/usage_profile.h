#pragma once

#include <QList>
#include <QString>

#include <optional>

// How the user works; only used to propose next steps.
enum class UsageProfile { unset, solo, team, event };

QString toString(UsageProfile p);
std::optional<UsageProfile> usageProfileFromString(const QString& s);
// Every case, in order.
QList<UsageProfile> allUsageProfiles();
// The name the settings page shows.
QString shownName(UsageProfile p);
