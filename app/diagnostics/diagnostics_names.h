#pragma once

#include <QString>
#include <QStringList>

// The names diagnostics keep out of what leaves the computer and that no pattern can tell from other words: the
// disks and projects the library knows, and the disks mounted now.
namespace DiagnosticsNames {

// Disk names, project names and project folder names of `library` (read-only; none when it cannot be read), and
// the folders directly under each of `mountRoots`. Disk work: not on the main thread.
QStringList known(const QString& library, const QStringList& mountRoots);

}  // namespace DiagnosticsNames
