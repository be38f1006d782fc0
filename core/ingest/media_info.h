#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

// The probed facts of one media file; every field may be absent.
struct MediaInfo {
  std::optional<QDateTime> captureDate;
  std::optional<QString> cameraModel;
  std::optional<double> duration;  // seconds
  std::optional<int> width;
  std::optional<int> height;
  std::optional<double> fps;
  std::optional<QString> codec;
  std::optional<QString> colorProfile;
  std::optional<QString> lens;
  std::optional<std::pair<double, double>> gps;  // latitude, longitude, signed degrees
};
