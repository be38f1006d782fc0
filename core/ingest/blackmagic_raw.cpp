/*
 * Finds the outside programs and the SDK folder needed for Blackmagic RAW clips, and turns the
 * tool's JSON answer into a MediaInfo. The lookups keep their first result in static variables, so
 * something installed while the application runs is noticed only after a restart. read() takes its
 * paths as arguments, runs the tool with infoArguments() and passes the decoded object to parse(),
 * which can also be used without any tool.
 */
#include "core/ingest/blackmagic_raw.h"

#include "core/ingest/run_tool.h"
#include "core/ingest/tool_paths.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace BlackmagicRaw {

namespace {

// A JSON integer greater than 0.
std::optional<int> positiveInt(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  // JSON numbers arrive as doubles. The upper bound must be checked before the cast, because
  // converting a double that does not fit an int is undefined behaviour.
  if (d != std::trunc(d) || d <= 0 || d > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(d);
}

// Empty text counts as absent, so a blank answer never shows up as a camera or lens name.
std::optional<QString> nonEmptyText(const QJsonValue& v) {
  if (v.isString() && !v.toString().isEmpty()) return v.toString();
  return std::nullopt;
}

// "yyyy:MM:dd" in the local zone, at midnight.
std::optional<QDateTime> recordingDay(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^(\\d{1,4}):(\\d{1,2}):(\\d{1,2})$"));
  const auto m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  // The pattern checks only the form: "2024:02:30" matches it and is refused here.
  if (!day.isValid()) return std::nullopt;
  static const QTimeZone zone = QTimeZone::systemTimeZone();
  // Some zones skip midnight when the clocks change; startOfDay then gives the first moment that
  // exists.
  return day.startOfDay(zone);
}

}  // namespace

const std::optional<QString>& tool() {
  // The build puts the tool beside the application itself: that folder comes after the tools folder.
  static const std::optional<QString> path = [] {
    const QString tools = ToolPaths::toolsFolder();
    // Dropping the last path part turns "/opt/app/tools" into "/opt/app". The system folders are
    // listed after it.
    return ToolPaths::findIn(QStringLiteral("vantel-braw"), tools,
                             QStringList{tools.section(QLatin1Char('/'), 0, -2)} + ToolPaths::systemFolders());
  }();
  return path;
}

QString sdkMarker() { return QStringLiteral("libBlackmagicRawAPI.so"); }

const QStringList& sdkCandidates() {
  static const QStringList folders{
      QStringLiteral("/opt/resolve/libs"),
      QStringLiteral("/usr/lib64/blackmagic/BlackmagicRAWPlayer"),
      QStringLiteral("/usr/lib64/blackmagic/BlackmagicRAWSDK/Linux/Libraries"),
  };
  return folders;
}

std::optional<QString> libraryIn(const QStringList& candidates) {
  // Returns the folder, not the library file, since the folder is what the tool takes as its first
  // argument.
  for (const QString& folder : candidates)
    if (QFileInfo::exists(folder + QLatin1Char('/') + sdkMarker())) return folder;
  return std::nullopt;
}

const std::optional<QString>& library() {
  static const std::optional<QString> folder = libraryIn(sdkCandidates());
  return folder;
}

const std::optional<QString>& player() {
  static const std::optional<QString> app = [] {
    const QString path = QStringLiteral("/usr/lib64/blackmagic/BlackmagicRAWPlayer/BlackmagicRAWPlayer");
    return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
  }();
  return app;
}

// Once this is true both optionals can be dereferenced for the rest of the run, as neither changes
// after its first lookup.
bool available() { return tool() && library(); }

// Only the last extension counts: "A001.BRAW" passes, "A001.braw.tmp" does not.
bool isBraw(const QString& path) { return QFileInfo(path).suffix().toLower() == QLatin1String("braw"); }

QStringList infoArguments(const QString& library, const QString& clip) {
  return {library, QStringLiteral("info"), clip};
}

// A missing key yields an undefined value that fails the type checks, so its field stays empty and
// the others are still filled. The codec is set whatever the answer holds.
MediaInfo parse(const QJsonObject& answer) {
  MediaInfo info;
  info.codec = QStringLiteral("Blackmagic RAW");
  info.width = positiveInt(answer.value(QLatin1String("largeur")));
  info.height = positiveInt(answer.value(QLatin1String("hauteur")));
  const QJsonValue rate = answer.value(QLatin1String("images_par_seconde"));
  // The rate may be fractional, so positiveInt does not suit it. The duration is computed inside
  // this branch because it divides by the rate: 250 images at 25 per second last 10 seconds.
  if (rate.isDouble() && rate.toDouble() > 0) {
    info.fps = rate.toDouble();
    if (const auto frames = positiveInt(answer.value(QLatin1String("images")))) info.duration = *frames / *info.fps;
  }
  info.cameraModel = nonEmptyText(answer.value(QLatin1String("camera")));
  info.lens = nonEmptyText(answer.value(QLatin1String("objectif")));
  if (const auto date = nonEmptyText(answer.value(QLatin1String("date")))) info.captureDate = recordingDay(*date);
  return info;
}

std::optional<MediaInfo> read(const QString& tool, const QString& library, const QString& clip, double timeout) {
  QByteArray out;
  // A failed run becomes an empty result instead of an exception.
  try {
    out = runTool(tool, infoArguments(library, clip), timeout);
  } catch (const std::exception&) {
    return std::nullopt;  // the clip keeps what exiftool and ffprobe found
  }
  const QJsonDocument doc = QJsonDocument::fromJson(out);
  // Output that is not valid JSON gives a null document, which is refused here as well.
  if (!doc.isObject()) return std::nullopt;
  return parse(doc.object());
}

}  // namespace BlackmagicRaw
