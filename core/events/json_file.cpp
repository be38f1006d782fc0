#include "core/events/json_file.h"

#include "platform/file_io.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>

namespace JsonFile {

void writeAtomically(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  const QString folder = info.path();
  const QString temporary = folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp-") +
                            QString::number(QRandomGenerator::system()->generate64(), 16);
  try {
    FileHandle out = FileHandle::createNew(temporary);
    out.write(bytes.constData(), bytes.size());
    out.flushToMedium();
    out.close();
    FileIO::replace(temporary, path);
  } catch (const FileError&) {
    FileIO::removeFile(temporary);
    throw;
  }
  FileIO::syncFolder(folder);
}

std::optional<QByteArray> read(const QString& path) {
  try {
    FileHandle in = FileHandle::openRead(path);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
      const qint64 n = in.read(buffer, sizeof buffer);
      if (n <= 0) break;
      if (bytes.size() + n > maxBytes) return std::nullopt;
      bytes.append(buffer, n);
    }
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
