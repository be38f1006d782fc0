#include "app/state/error_log.h"

#include "common/log_line.h"
#include "core/ingest/tool_error.h"
#include "platform/app_paths.h"
#include "platform/file_io.h"
#include "platform/private_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <optional>

namespace ErrorLog {

namespace {
constexpr qint64 kLimit = 2'000'000;
QMutex g_lock;  // one writer at a time in the process, trim included
// The lines of a time the application folder's disk was not plugged in, oldest first, under g_lock: they go to the
// log, ahead of the next line, once the disk is back. The most recent half of the log's limit is kept.
QByteArray g_waiting;

void trimIfTooLarge(const QString& file) {
  const QFileInfo info(file);
  if (!info.exists() || info.size() <= kLimit) return;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return;
  const QByteArray all = in.readAll();
  in.close();
  QByteArray kept = all.right(all.size() / 2);
  // Keep whole lines only: drop the piece of line the cut fell into.
  if (all.size() > kept.size() && all.at(all.size() - kept.size() - 1) != '\n') {
    const qsizetype newline = kept.indexOf('\n');
    kept = newline < 0 ? QByteArray() : kept.mid(newline + 1);
  }
  FileIO::replaceWhole(file, kept);
}
}  // namespace

QString path() { return AppPaths::appSupport() + QStringLiteral("/erreurs.log"); }

namespace {

// While the disk is away the waiting lines are kept on this computer's disk, so that quitting before it is back
// loses none of them: the next run that reaches the log puts them in first. Only the lines that file cannot take
// wait in memory alone (g_waiting).
QString waitingFile() { return AppPaths::caches() + QStringLiteral("/erreurs-en-attente.log"); }

void keepMostRecent(QByteArray& lines) {
  if (lines.size() <= kLimit / 2) return;
  const qsizetype newline = lines.indexOf('\n', lines.size() - kLimit / 2 - 1);
  lines = newline < 0 ? QByteArray() : lines.mid(newline + 1);
}

// The lines waiting on this computer's disk, oldest first: read from a regular file only, at most the recent half
// of the log's limit, its whole lines without a NUL (what a power cut leaves). None when there is no such file.
std::optional<QByteArray> readWaitingFile() {
  const QFileInfo info(waitingFile());
  if (info.isSymLink() || !info.isFile()) return std::nullopt;
  QFile in(info.filePath());
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  const bool cut = in.size() > kLimit / 2;
  if (cut && !in.seek(in.size() - kLimit / 2)) return std::nullopt;
  QByteArray bytes = in.read(kLimit / 2);
  if (cut) bytes = bytes.mid(bytes.indexOf('\n') + 1);
  bytes.truncate(bytes.lastIndexOf('\n') + 1);
  QByteArray lines;
  for (qsizetype from = 0; from < bytes.size();) {
    const qsizetype end = bytes.indexOf('\n', from) + 1;
    const QByteArrayView one(bytes.constData() + from, end - from);
    if (!one.contains('\0')) lines += one;
    from = end;
  }
  return lines;
}

bool endsWithLine(const QString& file, qint64 size) {
  if (size == 0) return true;
  QFile in(file);
  char last = 0;
  return in.open(QIODevice::ReadOnly) && in.seek(size - 1) && in.getChar(&last) && last == '\n';
}

bool putInWaitingFile(const QByteArray& line) {
  const QString file = waitingFile();
  const QFileInfo info(file);
  // Its folder may be on the away disk too; anything but a file of its own there is left alone.
  if (!AppPaths::mayWriteIn(info.absolutePath()) || info.isSymLink() || (info.exists() && !info.isFile())) return false;
  if (!QDir().mkpath(info.absolutePath())) return false;
  // Appended a line at a time, and cut to its recent half once it holds twice that. A last line cut by a power cut
  // is dropped first, so that it does not run into the new one. The lines name cards, disks and projects, in a
  // folder others may read: the file is the user's alone.
  if (info.size() + line.size() > kLimit || !endsWithLine(file, info.size()))
    return PrivateFile::replace(file, readWaitingFile().value_or(QByteArray()) + line);
  return PrivateFile::append(file, line);
}

// Writes the waiting lines and `line` at the end of the log.
void write(const QString& file, const QByteArray& line) {
  const std::optional<QByteArray> earlier = readWaitingFile();
  trimIfTooLarge(file);
  QFile out(file);
  // The first line of a first launch may come before anything made the application folder.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Append) &&
      (!QDir().mkpath(QFileInfo(file).absolutePath()) || !out.open(QIODevice::WriteOnly | QIODevice::Append)))
    return;
  const QByteArray all = earlier.value_or(QByteArray()) + g_waiting + line;
  if (out.write(all) == all.size() && out.flush() && earlier) QFile::remove(waitingFile());
  g_waiting.clear();
}

void keepWaiting(const QByteArray& line) {
  if (putInWaitingFile(line)) return;
  g_waiting += line;
  keepMostRecent(g_waiting);
}

}  // namespace

void append(const QString& text) {
  const QString file = path();
  QMutexLocker lock(&g_lock);
  // Stamped under the lock, so the file's order is the stamps' order.
  const QByteArray line = (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') +
                           LogLine::oneLine(text) + QLatin1Char('\n'))
                              .toUtf8();
  if (!AppPaths::mayWriteIn(AppPaths::appSupport())) {
    keepWaiting(line);
    return;
  }
  write(file, line);
}

void writeWaiting() {
  QMutexLocker lock(&g_lock);
  if (!AppPaths::mayWriteIn(AppPaths::appSupport())) return;
  if (g_waiting.isEmpty() && !QFileInfo(waitingFile()).isFile()) return;
  write(path(), QByteArray());
}

void failure(const QString& what, const std::exception& error) {
  const auto* tool = dynamic_cast<const ToolError*>(&error);
  if (tool && tool->reason() == ToolError::Reason::stopped) return;
  const auto* own = dynamic_cast<const VantelError*>(&error);
  append(what + (own ? own->description() : QString::fromUtf8(error.what())));
}

}  // namespace ErrorLog
