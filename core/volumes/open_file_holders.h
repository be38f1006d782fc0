#pragma once

#include "common/edition.h"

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
// system, as lsof reads a mount point), without repeats and sorted; empty when none does. The helpers this process
// started (an ffmpeg making a proxy or a thumbnail) are named `ownWork`: they are the application's work, not a
// program the user could close. Absent when that cannot be known: lsof missing, failing, complaining about the
// path, or overrunning its time limit. Blocks: never on the main thread.
std::optional<QStringList> of(const QString& mountPoint, const std::optional<QString>& lsof = OpenFileHolders::lsof(),
                              double timeout = OpenFileHolders::timeout);

// The name that stands for this application's own helpers.
inline const QString ownWork = Edition::name;

// How the helpers of the parent given to parse() are told: as `ownWork`, or not at all.
enum class OwnHelpers { named, leftOut };

// Reads lsof's field output ("p", "R" and "c" lines; anything else is lsof complaining): the sorted command names, or
// absent when a line is not a field of those three. A process whose parent ("R", given before its command) is
// `parent` is one of its helpers, named `ownWork` or left out rather than named by its command.
std::optional<QStringList> parse(const QByteArray& output, qint64 parent = 0, OwnHelpers own = OwnHelpers::named);

}  // namespace OpenFileHolders
