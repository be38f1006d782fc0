/*
 * Finds the outside programs: the tools folder beside the application is tried first, then the
 * system folders in order, and the first executable regular file wins. The accessors for single
 * tools keep their first result, found or not, until the process ends, so a tool installed
 * meanwhile is not noticed.
 */
#include "core/ingest/tool_paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace ToolPaths {

namespace {

bool isExecutableFile(const QString& path) {
  // access() alone would accept a folder, whose execute bit means it can be entered.
  return QFileInfo(path).isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

}  // namespace

QString toolsFolder() {
  // applicationDirPath() needs an application object; without one the folder comes from the
  // process's own link, so /opt/v/app gives /opt/v/tools.
  const QString dir =
      QCoreApplication::instance()
          ? QCoreApplication::applicationDirPath()
          : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), 0, -2);
  return dir + QStringLiteral("/tools");
}

const QStringList& systemFolders() {
  static const QStringList folders{QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")};
  return folders;
}

std::optional<QString> findIn(const QString& name, const QString& toolsFolder, const QStringList& folders) {
  QStringList candidates;
  // An empty folder would otherwise yield a path at the root, such as /ffmpeg.
  if (!toolsFolder.isEmpty())
    candidates << toolsFolder + (name == QLatin1String("exiftool") ? QStringLiteral("/exiftool/exiftool")
                                                                   : QLatin1Char('/') + name);
  for (const QString& folder : folders) candidates << folder + QLatin1Char('/') + name;
  for (const QString& c : candidates)
    if (isExecutableFile(c)) return c;
  return std::nullopt;
}

std::optional<QString> find(const QString& name) { return findIn(name, toolsFolder(), systemFolders()); }

const std::optional<QString>& exiftool() {
  static const std::optional<QString> path = find(QStringLiteral("exiftool"));
  return path;
}

const std::optional<QString>& ffprobe() {
  static const std::optional<QString> path = find(QStringLiteral("ffprobe"));
  return path;
}

const std::optional<QString>& ffmpeg() {
  static const std::optional<QString> path = find(QStringLiteral("ffmpeg"));
  return path;
}

QStringList missing() {
  QStringList names;
  if (!exiftool()) names << QStringLiteral("exiftool");
  if (!ffmpeg()) names << QStringLiteral("ffmpeg");
  return names;
}

}  // namespace ToolPaths
