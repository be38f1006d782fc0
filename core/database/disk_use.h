#pragma once

#include <QJsonValue>
#include <QList>

#include <optional>

// What a disk is used for; stored as its number.
enum class DiskUse { travail = 0, sauvegarde = 1, archive = 2 };

namespace DiskUses {
const QList<DiskUse>& allCases();
std::optional<DiskUse> fromInt(qint64 value);
QJsonValue toJson(DiskUse use);
std::optional<DiskUse> fromJson(const QJsonValue& value);
}  // namespace DiskUses
