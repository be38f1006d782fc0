#pragma once

#include <QString>

// The constants of this build: the product name names the application folder.
namespace Edition {
inline const QString name = QStringLiteral("Vantel Studio");
inline constexpr bool isStudio = true;
}  // namespace Edition
