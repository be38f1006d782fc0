#pragma once

#include "core/ingest/card_file.h"
#include "core/ingest/media_info.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The camera that names a card: the short name of the first video or photo, in the card's sorted order, whose facts
// name a camera model. Probes may end in any order; the answer is known once that file and every video and photo
// before it have been probed. Not thread-safe: feed it one probe at a time.
class CameraSearch {
 public:
  using Table = QList<QPair<QString, QString>>;  // (model key, short name), as CardInspector::CameraTable

  CameraSearch(const QList<CardFile>& files, Table table);

  // The files the search reads, in the order they count: the videos and photos.
  const QStringList& candidates() const { return candidates_; }

  // One probe has ended; `info` is null when it failed, and a clip then counts with the camera its XML or its
  // folder names (ClipCamera::find reads the card, 30 s at most). Files the search does not read are passed over. True
  // when this probe settles the search.
  bool probed(const QString& path, const MediaInfo* info);

  bool settled() const { return settled_; }
  // The short camera name; nothing while unsettled, or when no file names a camera the table knows.
  const std::optional<QString>& camera() const { return camera_; }

 private:
  Table table_;
  QStringList candidates_;
  QHash<QString, qsizetype> position_;
  std::vector<bool> ended_;
  std::vector<bool> clip_;
  std::vector<std::optional<QString>> models_;
  qsizetype next_ = 0;  // every candidate before it ended without naming a camera
  bool settled_ = false;
  std::optional<QString> camera_;
};
