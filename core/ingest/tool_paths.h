#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the outside programs are: the application's own "tools" folder beside the executable first, then
// /usr/local/bin, then /usr/bin. Each program is looked up once per run, on first use.
namespace ToolPaths {

const std::optional<QString>& exiftool();
const std::optional<QString>& ffprobe();
const std::optional<QString>& ffmpeg();
// "exiftool" and "ffmpeg", in that order, each only when it was not found (ffprobe is not listed).
QStringList missing();

// The first candidate that is an executable file; the application's exiftool lives in a folder of its own
// (tools/exiftool/exiftool) beside its library.
std::optional<QString> find(const QString& name);
std::optional<QString> findIn(const QString& name, const QString& toolsFolder, const QStringList& folders);

// The application's tools folder: "tools" beside the executable.
QString toolsFolder();
// The system folders searched after it.
const QStringList& systemFolders();

}  // namespace ToolPaths
