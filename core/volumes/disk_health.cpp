/*
 * Goes from a mount point to a health verdict in three steps: find the one drive under the volume,
 * run smartctl on it, read the JSON answer. A step that can't answer ends in unknown, so failing
 * is given only when the drive itself reports it. The device name is checked when it is found and
 * again before it goes into the command.
 */
#include "core/volumes/disk_health.h"

#include "platform/child_process.h"
#include "platform/physical_disk.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <exception>

namespace DiskHealth {

QString toString(Status status) {
  switch (status) {
    case Status::verified: return QStringLiteral("verified");
    case Status::failing: return QStringLiteral("failing");
    case Status::unknown: break;
  }
  return QStringLiteral("unknown");
}

// Compares with toString() itself, so the spellings stay the same both ways; a new status must be
// added to this list. Text that matches none gives nothing rather than unknown.
std::optional<Status> statusFromString(const QString& text) {
  for (Status s : {Status::verified, Status::failing, Status::unknown})
    if (toString(s) == text) return s;
  return std::nullopt;
}

bool isPlainDeviceName(const QString& name) {
  // With no slash allowed and no leading dot, the name can't lead out of "/dev/": "sda1" passes,
  // "../sda" doesn't. 64 characters at most.
  static const QRegularExpression plain(
      QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9._-]{0,63}")));
  return plain.match(name).hasMatch();
}

std::optional<QString> wholeDisk(const QString& mountPoint) {
  // One drive only: a volume spread over several ("+"), or without a block device ("fs:"), has no one answer.
  const std::optional<QString> drive = PhysicalDisk::of(mountPoint);
  if (!drive || drive->startsWith(QLatin1String("fs:")) || drive->contains(QLatin1Char('+'))) return std::nullopt;
  const QString name = QFileInfo(*drive).fileName();
  if (!isPlainDeviceName(name)) return std::nullopt;
  return name;
}

std::optional<QString> smartctl() {
  QString found = QStandardPaths::findExecutable(QStringLiteral("smartctl"));
  // The system folders are often not on an ordinary user's PATH, so they are searched separately.
  if (found.isEmpty())
    found = QStandardPaths::findExecutable(QStringLiteral("smartctl"),
                                           {QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/sbin"),
                                            QStringLiteral("/sbin")});
  if (found.isEmpty()) return std::nullopt;
  return found;
}

Status parseSmartctl(const QByteArray& json) {
  const QJsonDocument doc = QJsonDocument::fromJson(json);
  const QJsonValue passed =
      doc.object().value(QStringLiteral("smart_status")).toObject().value(QStringLiteral("passed"));
  // Broken JSON or a missing key yields an undefined value here, which is not a bool.
  if (!passed.isBool()) return Status::unknown;
  return passed.toBool() ? Status::verified : Status::failing;
}

Status probe(const QString& disk, const std::optional<QString>& smartctl, double timeout) {
  if (!smartctl || !isPlainDeviceName(disk)) return Status::unknown;
  try {
    ChildProcess::Options options{ChildProcess::ErrorOutput::merged, false, std::nullopt};
    // A tool that pours out output is stopped at once, before it fills the memory of the whole application.
    options.outputLimit = smartctlOutputLimit;
    const auto out =
        ChildProcess::run(*smartctl, {QStringLiteral("-j"), QStringLiteral("-H"), QStringLiteral("/dev/") + disk},
                          options, timeout, 3);
    // Its exit status is a bit mask that is not 0 for a failing drive either: the JSON alone decides.
    if (out.outputCut || out.timedOut || out.exit.signalled) return Status::unknown;
    return parseSmartctl(out.output);
  } catch (const std::exception&) {
    return Status::unknown;
  }
}

Status check(const QString& mountPoint) {
  const auto disk = wholeDisk(mountPoint);
  if (!disk) return Status::unknown;
  return probe(*disk, smartctl());
}

}  // namespace DiskHealth
