#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// The user's choice for a mounted volume: a card to offload, or a disk. Stored as its own word.
enum class VolumeKind { card, disk };

QString toString(VolumeKind kind);
std::optional<VolumeKind> volumeKindFromString(const QString& text);
inline size_t qHash(VolumeKind kind, size_t seed = 0) { return ::qHash(toString(kind), seed); }

namespace VolumeKinds {

// The user's choice wins; without one a volume is a card when it has camera folders and no disk role.
bool isCard(bool hasCardFolders, bool hasDiskRole, std::optional<VolumeKind> override);

}  // namespace VolumeKinds
