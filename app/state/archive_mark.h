#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The record that a project has been archived.
struct ArchiveMark {
  QDateTime date;  // when the archive copy was found complete
  QString disk;    // display name of the archive disk then
  qint64 year = 0;
  qint64 files = 0;           // files verified in the archive copy
  bool changedSince = false;  // a card copy into the project started afterwards
  std::optional<QString> diskUUID;

  QJsonObject toJson() const;
  static std::optional<ArchiveMark> fromJson(const QJsonObject& o);

  friend bool operator==(const ArchiveMark&, const ArchiveMark&) = default;
};
