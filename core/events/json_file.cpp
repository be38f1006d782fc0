/*
 * Writes a file through a temporary neighbour and a rename, and reads one in chunks up to a limit.
 * Readers on all threads share one set of paths already reported as too large, guarded by a mutex:
 * read adds a path when it passes the limit and removes it once it reads whole.
 */
#include "core/events/json_file.h"

#include "platform/file_io.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QSet>

#include <mutex>

namespace JsonFile {

void writeAtomically(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  const QString folder = info.path();
  // In the same folder, so that the rename stays within one file system; the random suffix keeps
  // two writers of one file apart.
  const QString temporary = folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp-") +
                            QString::number(QRandomGenerator::system()->generate64(), 16);
  try {
    FileHandle out = FileHandle::createNew(temporary);
    out.write(bytes.constData(), bytes.size());
    // Before the rename: otherwise a power cut could leave the final name on content that never
    // reached the disk.
    out.flushToMedium();
    out.close();
    FileIO::replace(temporary, path);
  } catch (const FileError&) {
    FileIO::removeFile(temporary);
    throw;
  }
  FileIO::syncFolder(folder);
}

namespace {

// The files skipped for their size, each said once until it reads again: a pass every 5 s would fill the log.
std::mutex skippedLock;
QSet<QString> skipped;

void sayTooLarge(const QString& path, qint64 limit) {
  {
    // The lock is released before the report, so a slow log does not hold up other readers.
    std::lock_guard guard(skippedLock);
    if (skipped.contains(path)) return;
    skipped.insert(path);
  }
  FileIO::reportProblem(
      QStringLiteral("« %1 » ignoré : plus de %2 Mio, plus que ce fichier peut contenir").arg(path).arg(limit >> 20));
}

void readAgain(const QString& path) {
  std::lock_guard guard(skippedLock);
  skipped.remove(path);
}

}  // namespace

std::optional<QByteArray> read(const QString& path, qint64 limit) {
  try {
    FileHandle in = FileHandle::openRead(path);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
      const qint64 n = in.read(buffer, sizeof buffer);
      if (n <= 0) break;
      // Tested before appending: a file of exactly `limit` bytes still passes.
      if (bytes.size() + n > limit) {
        sayTooLarge(path, limit);
        return std::nullopt;
      }
      bytes.append(buffer, n);
    }
    readAgain(path);
    return bytes;
  } catch (const FileError&) {
    return std::nullopt;
  }
}

std::optional<QJsonObject> readObject(const QString& path) {
  const auto bytes = read(path);
  if (!bytes) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

}  // namespace JsonFile
