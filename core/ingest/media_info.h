#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>

// The probed facts of one media file; every field may be absent.
struct MediaInfo {
  std::optional<QDateTime> captureDate;
  std::optional<QString> cameraModel;  // maker and model as one text, e.g. "SONY ILCE-7M4"
  std::optional<double> duration;      // seconds
  std::optional<int> width;
  std::optional<int> height;
  std::optional<double> fps;
  std::optional<QString> codec;         // ffprobe's codec name, or "Blackmagic RAW"
  std::optional<QString> colorProfile;  // the camera's gamma or picture profile, or "HLG"
  std::optional<QString> lens;
  std::optional<std::pair<double, double>> gps;  // latitude, longitude, signed degrees

  // From one object of exiftool's JSON list (dates as "yyyy-MM-ddTHH:mm:ss" with an optional zone, "#" tags numeric).
  void applyExif(const QJsonObject& exif);
  // From ffprobe's JSON object (-show_streams -show_format).
  void applyFFprobe(const QJsonObject& ffprobe);
  // What the raw-clip reader found: its codec, camera, lens, size, rate and duration win; the date only fills a gap.
  void mergeBraw(const MediaInfo& braw);
};

// A clip's length in ffprobe's JSON object (its "format" and its "streams" with their "start_time" and "duration"):
// the container's, unless every stream has a length and together they end sooner. A header may claim hours for a
// clip of seconds; what plays is what its streams hold. None when the container gives no number.
std::optional<double> ffprobeSeconds(const QJsonObject& ffprobe);
