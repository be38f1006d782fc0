#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// What a disk is used for; stored as its number.
enum class DiskUse { travail = 0, sauvegarde = 1, archive = 2 };

// The member's own name, for logs and texts; stored values are numbers.
QString toString(DiskUse value);
std::optional<DiskUse> diskUseFromString(const QString& name);

namespace DiskUses {
const QList<DiskUse>& allCases();
std::optional<DiskUse> fromInt(qint64 value);
QJsonValue toJson(DiskUse use);
std::optional<DiskUse> fromJson(const QJsonValue& value);
}  // namespace DiskUses
