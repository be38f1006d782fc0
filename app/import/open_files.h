#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Which processes hold files open under a path, through lsof, always with a time limit.
namespace OpenFiles {

// lsof as this machine has it; absent when it is not installed.
const std::optional<QString>& lsof();

// True when some process holds a file open under the path. A path whose use cannot be known (lsof missing,
// failing to start, or overrunning its time limit) counts as in use. Blocks: never on the main thread.
bool any(const QString& path, const std::optional<QString>& lsof = OpenFiles::lsof());

// The names of the processes holding files open under the path, without repeats, sorted; empty when lsof cannot
// tell. The helpers this process started (ffmpeg making a proxy or a thumbnail) are its own work, not a program the
// user could close: they are left out. Blocks: never on the main thread.
QStringList processNames(const QString& path, const std::optional<QString>& lsof = OpenFiles::lsof());

// The command names of lsof's field output ("c" lines), without repeats, sorted; invalid UTF-8 replaced. Those of
// the processes whose parent ("R" line) is `parent` are left out.
QStringList commandNames(const QByteArray& fieldOutput, qint64 parent = 0);

// Seconds lsof may run.
inline constexpr double timeout = 30;

}  // namespace OpenFiles
