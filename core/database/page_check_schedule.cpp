#include "core/database/page_check_schedule.h"
#include "platform/app_paths.h"
#include "platform/file_io.h"

#include <QFile>

#include <sys/stat.h>

#include <utility>

PageCheckSchedule::PageCheckSchedule(QString folder, QString library)
    : folder_(std::move(folder)), library_(std::move(library)) {}

QString PageCheckSchedule::runningMark() const { return folder_ + QStringLiteral("/.session-en-cours"); }

QString PageCheckSchedule::lastCheck() const { return folder_ + QStringLiteral("/.dernier-controle-des-pages"); }

QString PageCheckSchedule::fileIdentity() const {
  struct stat st {};
  if (::stat(QFile::encodeName(folder_ + u'/' + library_).constData(), &st) != 0) return QString();
  return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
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
