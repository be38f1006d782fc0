#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A project whose new files go to an archive disk, under a year folder, as they arrive.
struct ContinuousArchive {
  QString diskUUID;
  qint64 year = 0;

  QJsonObject toJson() const;
  static std::optional<ContinuousArchive> fromJson(const QJsonObject& o);

  friend bool operator==(const ContinuousArchive&, const ContinuousArchive&) = default;
};
