#include "app/state/error_log.h"

#include "core/ingest/tool_error.h"
#include "platform/app_paths.h"
#include "platform/file_io.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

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

// Writes the waiting lines and `line` at the end of the log.
void write(const QString& file, const QByteArray& line) {
  trimIfTooLarge(file);
  QFile out(file);
  // The first line of a first launch may come before anything made the application folder.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Append) &&
      (!QDir().mkpath(QFileInfo(file).absolutePath()) || !out.open(QIODevice::WriteOnly | QIODevice::Append)))
    return;
  out.write(g_waiting + line);
  g_waiting.clear();
}

void keepWaiting(const QByteArray& line) {
  g_waiting += line;
  if (g_waiting.size() <= kLimit / 2) return;
  const qsizetype newline = g_waiting.indexOf('\n', g_waiting.size() - kLimit / 2 - 1);
  g_waiting = newline < 0 ? QByteArray() : g_waiting.mid(newline + 1);
}

}  // namespace

void append(const QString& text) {
  const QString file = path();
  QMutexLocker lock(&g_lock);
  // Stamped under the lock, so the file's order is the stamps' order.
  const QByteArray line =
      (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8();
  if (!AppPaths::mayWriteIn(AppPaths::appSupport())) {
    keepWaiting(line);
    return;
  }
  write(file, line);
}

void writeWaiting() {
  QMutexLocker lock(&g_lock);
  if (g_waiting.isEmpty() || !AppPaths::mayWriteIn(AppPaths::appSupport())) return;
  write(path(), QByteArray());
}

void failure(const QString& what, const std::exception& error) {
  const auto* tool = dynamic_cast<const ToolError*>(&error);
  if (tool && tool->reason() == ToolError::Reason::stopped) return;
  const auto* own = dynamic_cast<const VantelError*>(&error);
  append(what + (own ? own->description() : QString::fromUtf8(error.what())));
}

}  // namespace ErrorLog
