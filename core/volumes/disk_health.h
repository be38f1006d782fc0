#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Whether the drive behind a mounted volume calls itself healthy, from its SMART status read with smartctl's JSON
// output. Keeps no state and never throws: whatever cannot be read or decided gives unknown.
namespace DiskHealth {

enum class Status {
  verified,  // the drive reports a good SMART status
  failing,   // the drive reports a failure
  unknown,   // no verdict: not supported, not readable, tool missing, failed or too slow
};

QString toString(Status status);
std::optional<Status> statusFromString(const QString& text);

// Seconds smartctl may run.
inline constexpr double smartctlTimeout = 30;
// What smartctl may print: its answer is a few kilobytes.
inline constexpr qsizetype smartctlOutputLimit = 1024 * 1024;

// The status of the drive holding the volume mounted at `mountPoint`. Blocks while smartctl runs (at most its time
// limit): never on the main thread.
Status check(const QString& mountPoint);

// The drive under the volume mounted there, from the kernel's tables: "sda" for a volume on "sda1" or on an
// encrypted or LVM volume of it; absent when it cannot be told, when the volume spans several drives, or when the
// name is not a plain device name.
std::optional<QString> wholeDisk(const QString& mountPoint);

// Asks smartctl about "/dev/" + disk; `disk` must be a plain device name.
Status probe(const QString& disk, const std::optional<QString>& smartctl, double timeout = smartctlTimeout);

// smartctl's "-j -H" output: "smart_status" "passed" true or false decides; anything else is unknown.
Status parseSmartctl(const QByteArray& json);

// A device name that is safe after "/dev/": letters, digits, ".", "_" and "-", not starting with "." or "-".
bool isPlainDeviceName(const QString& name);

// smartctl on PATH, else in the system folders; looked up on every use; absent when not installed.
std::optional<QString> smartctl();

}  // namespace DiskHealth
