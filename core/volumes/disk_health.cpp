#include "core/volumes/disk_health.h"

#include "core/copy/process_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <exception>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace DiskHealth {

namespace {

// Which device a mount point's source is, from /proc/self/mountinfo (for file systems such as btrfs whose st_dev is
// not a block device); empty when not found.
QString mountSource(const QString& mountPoint) {
  QFile f(QStringLiteral("/proc/self/mountinfo"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QString wanted = QDir::cleanPath(mountPoint);
  QString source;
  // Later lines mount over earlier ones: the last match is the one in force.
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QList<QByteArray> fields = raw.split(' ');
    const qsizetype dash = fields.indexOf("-");
    if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size()) continue;
    QByteArray point = fields[4];
    point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
    if (QFile::decodeName(point) == wanted) source = QFile::decodeName(fields[dash + 2]);
  }
  return source;
}

std::optional<dev_t> blockDevice(const QString& mountPoint) {
  struct stat st;
  if (::stat(QFile::encodeName(mountPoint).constData(), &st) != 0) return std::nullopt;
  if (major(st.st_dev) != 0) return st.st_dev;
  const QString source = mountSource(mountPoint);
  if (!source.startsWith(QLatin1String("/dev/"))) return std::nullopt;
  if (::stat(QFile::encodeName(source).constData(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
  return st.st_rdev;
}

std::optional<QString> fromSysfs(dev_t device) {
  const QString link = QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device));
  const QString real = QFileInfo(link).canonicalFilePath();
  if (real.isEmpty()) return std::nullopt;
  // A partition lies inside the folder of its disk.
  if (QFileInfo::exists(real + QStringLiteral("/partition"))) return QFileInfo(QFileInfo(real).path()).fileName();
  return QFileInfo(real).fileName();
}

std::optional<QString> fromLsblk(const QString& mountPoint) {
  const QString source = mountSource(mountPoint);
  if (!source.startsWith(QLatin1String("/dev/"))) return std::nullopt;
  const QString lsblk = QStandardPaths::findExecutable(QStringLiteral("lsblk"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
  if (lsblk.isEmpty()) return std::nullopt;
  try {
    const auto out = ProcessRunner::run(lsblk, {QStringLiteral("-no"), QStringLiteral("PKNAME"), QStringLiteral("--"), source},
                                        std::nullopt, lsblkTimeout, 3);
    if (out.timedOut || out.reason != ProcessRunner::Output::Reason::exit || out.status != 0) return std::nullopt;
    const QString parent = QString::fromUtf8(out.data).split(QLatin1Char('\n')).value(0).trimmed();
    // No parent: the source is a whole disk itself.
    return parent.isEmpty() ? QFileInfo(source).fileName() : parent;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

QString toString(Status status) {
  switch (status) {
    case Status::verified: return QStringLiteral("verified");
    case Status::failing: return QStringLiteral("failing");
    case Status::unknown: break;
  }
  return QStringLiteral("unknown");
}

std::optional<Status> statusFromString(const QString& text) {
  for (Status s : {Status::verified, Status::failing, Status::unknown})
    if (toString(s) == text) return s;
  return std::nullopt;
}

bool isPlainDeviceName(const QString& name) {
  static const QRegularExpression plain(
      QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9._-]{0,63}")));
  return plain.match(name).hasMatch();
}

std::optional<QString> wholeDisk(const QString& mountPoint) {
  std::optional<QString> disk;
  if (const auto device = blockDevice(mountPoint)) disk = fromSysfs(*device);
  if (!disk) disk = fromLsblk(mountPoint);
  if (!disk || !isPlainDeviceName(*disk)) return std::nullopt;
  return disk;
}

std::optional<QString> smartctl() {
  QString found = QStandardPaths::findExecutable(QStringLiteral("smartctl"));
  if (found.isEmpty())
    found = QStandardPaths::findExecutable(QStringLiteral("smartctl"), {QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/sbin"),
                                                                         QStringLiteral("/sbin")});
  if (found.isEmpty()) return std::nullopt;
  return found;
}

Status parseSmartctl(const QByteArray& json) {
  const QJsonDocument doc = QJsonDocument::fromJson(json);
  const QJsonValue passed = doc.object().value(QStringLiteral("smart_status")).toObject().value(QStringLiteral("passed"));
  if (!passed.isBool()) return Status::unknown;
  return passed.toBool() ? Status::verified : Status::failing;
}

Status probe(const QString& disk, const std::optional<QString>& smartctl, double timeout) {
  if (!smartctl || !isPlainDeviceName(disk)) return Status::unknown;
  try {
    // Its exit status is a bit mask that is not 0 for a failing drive either: the JSON alone decides.
    const auto out = ProcessRunner::run(*smartctl, {QStringLiteral("-j"), QStringLiteral("-H"), QStringLiteral("/dev/") + disk},
                                        std::nullopt, timeout, 3);
    if (out.timedOut || out.reason != ProcessRunner::Output::Reason::exit) return Status::unknown;
    return parseSmartctl(out.data);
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
