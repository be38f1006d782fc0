#pragma once

#include <QString>

#include <optional>

// What diagnostics say about this build and this computer.
namespace DiagnosticsTexts {

// "Vantel Studio 0.1.0 (412)": the product name, the version and the build.
QString appDescription();
// The system's name and version, with the kernel's.
QString systemDescription();
// The computer's name; none when the system gives none.
std::optional<QString> hostName();
// The running build as a number, 0 when it is not one.
qint64 currentBuild();
// The file name a save panel proposes: the prefix, the product name with "-" for blanks, ".txt".
QString proposedName(const QString& prefix);

}  // namespace DiagnosticsTexts
