/*
 * Keeps a plain text log of disk sleeps, one event per line. append formats through line and adds
 * to the end of the file, while recent reads the whole file back and relies on each event holding
 * a single line feed, at its end.
 */
#include "core/volumes/sleep_log.h"

#include "common/log_line.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace SleepLog {

QString path() { return AppPaths::appSupport() + QStringLiteral("/veille-disques.log"); }

QString line(const QString& text, const QDateTime& at) {
  return at.toLocalTime().toString(QStringLiteral("dd.MM HH:mm")) + QStringLiteral("  ") + LogLine::oneLine(text) +
         QLatin1Char('\n');
}

void append(const QString& text, const QDateTime& at, const QString& file) {
  if (!AppPaths::mayWriteIn(QFileInfo(file).absolutePath())) return;  // its disk not plugged in
  // O_CREAT makes the file but not its folder, so the folder must come first.
  QDir().mkpath(QFileInfo(file).absolutePath());
  const QByteArray bytes = line(text, at).toUtf8();
  // One write of the whole line in append mode: lines of two writers never mix.
  const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    // Interrupted before any byte was written: the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  ::close(fd);
}

QStringList recent(int count, const QString& file) {
  QFile f(file);
  if (count <= 0 || !f.open(QIODevice::ReadOnly)) return {};
  const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QStringList newest;
  // Walks back from the end: lines a, b, c with a count of 2 give c, b.
  for (qsizetype i = lines.size() - 1; i >= 0 && newest.size() < count; --i) newest.append(lines[i]);
  return newest;
}

}  // namespace SleepLog
