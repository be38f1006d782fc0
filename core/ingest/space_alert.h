#pragma once

#include <QString>

#include <functional>
#include <optional>

// The warning shown before an import that will leave a disk under the user's space alert.
namespace SpaceAlert {

// Nothing when the import does not fit (the destination check says so) or leaves enough room; otherwise the
// French warning, with byte counts written by format.
std::optional<QString> warning(qint64 free, qint64 need, int alertGB, const QString& disk,
                               const std::function<QString(qint64)>& format);

}  // namespace SpaceAlert
