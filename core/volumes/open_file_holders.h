#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Which programs hold files open on a mounted disk, through lsof, always within a time limit.
namespace OpenFileHolders {

// Seconds lsof may run.
inline constexpr double timeout = 30;

// lsof as this machine has it (PATH, then the system folders); absent when it is not installed.
std::optional<QString> lsof();

// The command names of the programs holding a file open on the disk mounted at `mountPoint` (its whole file
// system, as lsof reads a mount point), without repeats and sorted; empty when none does. Absent when that cannot
// be known: lsof missing, failing, complaining about the path, or overrunning its time limit. Blocks: never on
// the main thread.
std::optional<QStringList> of(const QString& mountPoint, const std::optional<QString>& lsof = OpenFileHolders::lsof(),
                              double timeout = OpenFileHolders::timeout);

// Reads lsof's field output ("p" and "c" lines; anything else is lsof complaining): the sorted command names, or
// absent when a line is not a field of those two.
std::optional<QStringList> parse(const QByteArray& output);

}  // namespace OpenFileHolders
