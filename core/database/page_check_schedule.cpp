#include "core/database/page_check_schedule.h"
#include "platform/app_paths.h"
#include "platform/file_io.h"
#include "platform/private_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <utility>

PageCheckSchedule::PageCheckSchedule(QString folder, QString library)
    : folder_(std::move(folder)), library_(std::move(library)) {}

QString PageCheckSchedule::runningMark() const { return folder_ + QStringLiteral("/.session-en-cours"); }

QString PageCheckSchedule::lastCheck() const { return folder_ + QStringLiteral("/.dernier-controle-des-pages"); }

QString PageCheckSchedule::oneDiskProjects() const { return folder_ + QStringLiteral("/.projets-sur-un-disque"); }

QString PageCheckSchedule::fileIdentity() const {
  struct statx st {};
  if (::statx(AT_FDCWD, QFile::encodeName(folder_ + u'/' + library_).constData(), 0, STATX_INO | STATX_BTIME, &st) != 0)
    return QString();
  const auto device = quint64(makedev(st.stx_dev_major, st.stx_dev_minor));
  QString identity = QStringLiteral("%1:%2").arg(device).arg(quint64(st.stx_ino));
  // A file made after the checked one was removed may be given its inode: its birth time tells it apart.
  if (st.stx_mask & STATX_BTIME)
    identity += QStringLiteral(":%1.%2").arg(qint64(st.stx_btime.tv_sec)).arg(quint32(st.stx_btime.tv_nsec));
  return identity;
}

bool PageCheckSchedule::due(const QDateTime& now) const {
  if (QFile::exists(runningMark())) return true;
  QFile file(lastCheck());
  if (!file.open(QIODevice::ReadOnly)) return true;
  const QStringList fields = QString::fromLatin1(file.read(256)).trimmed().split(u' ');
  if (fields.size() != 2 || fields[1] != fileIdentity()) return true;
  const QDateTime last = QDateTime::fromString(fields[0], Qt::ISODate);
  // A date ahead of the clock (the clock was set back) counts as no date.
  if (!last.isValid() || last > now) return true;
  return last.secsTo(now) >= periodSecs;
}

void PageCheckSchedule::runStarted() const {
  // No library runs in the empty folder of a disk that is not plugged in: no mark is left there either.
  if (!AppPaths::mayWriteIn(folder_)) return;
  // The first run comes before the folder: the library makes it only once it opens.
  PrivateFile::folder(folder_);
  QFile mark(runningMark());
  if (mark.open(QIODevice::WriteOnly | QIODevice::Truncate)) mark.write("1\n");
}

void PageCheckSchedule::runEnded() const { QFile::remove(runningMark()); }

void PageCheckSchedule::checked(const QDateTime& when) const {
  const QString identity = fileIdentity();
  if (identity.isEmpty()) return;
  FileIO::replaceWhole(lastCheck(), (when.toUTC().toString(Qt::ISODate) + u' ' + identity).toLatin1() + '\n');
}

void PageCheckSchedule::forget() const { QFile::remove(lastCheck()); }

void PageCheckSchedule::keepOneDiskProjects(const std::optional<QSet<QString>>& projects) const {
  const QString identity = projects ? fileIdentity() : QString();
  if (identity.isEmpty()) {
    QFile::remove(oneDiskProjects());
    return;
  }
  QJsonArray names;
  for (const QString& name : *projects) names.append(name);
  // A failed write leaves no old finding behind.
  if (!FileIO::replaceWhole(oneDiskProjects(),
                            identity.toLatin1() + '\n' + QJsonDocument(names).toJson(QJsonDocument::Compact)))
    QFile::remove(oneDiskProjects());
}

std::optional<QSet<QString>> PageCheckSchedule::takeOneDiskProjects() const {
  QFile file(oneDiskProjects());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  file.close();
  QFile::remove(oneDiskProjects());
  const qsizetype end = bytes.indexOf('\n');
  if (end < 0 || QString::fromLatin1(bytes.left(end)) != fileIdentity()) return std::nullopt;
  const QJsonDocument names = QJsonDocument::fromJson(bytes.mid(end + 1));
  if (!names.isArray()) return std::nullopt;
  QSet<QString> projects;
  for (const QJsonValue& name : names.array()) {
    if (!name.isString()) return std::nullopt;
    projects.insert(name.toString());
  }
  return projects;
}
