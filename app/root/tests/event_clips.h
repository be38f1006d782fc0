/*
 * Puts clips in a test library without copying any file itself. Each description becomes a copy
 * result, its media info and its keywords, and a single call then indexes them all under one
 * project and disk. The last two are looked up by the clip's source path, so paths must differ
 * within a call.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/ingest/copy_progress.h"
#include "core/ingest/media_info.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

// Clips of an event's project put in the library as an import on the work disk puts them.
struct SeedClip {
  QString path;  // inside the project folder
  std::optional<QDateTime> captured;
  QDateTime modified = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
  QStringList keywords;
  MediaKind kind = MediaKind::video;
  std::optional<double> duration;
};

// Leaves the modified date and the duration at their defaults; a test that needs others sets them
// on the returned clip.
inline SeedClip seedClip(const QString& path, const std::optional<QDateTime>& captured = std::nullopt,
                         const QStringList& keywords = {}, MediaKind kind = MediaKind::video) {
  SeedClip c;
  c.path = path;
  c.captured = captured;
  c.keywords = keywords;
  c.kind = kind;
  return c;
}

inline void seedClips(AppDatabase& db, const VolumeIdentity& disk, const QString& project,
                      const QList<SeedClip>& clips) {
  QList<CopyResult> results;
  QHash<QString, MediaInfo> infos;
  QHash<QString, QStringList> keywords;
  // Counts up from 1, so no two clips of a call share a hash.
  quint64 hash = 1;
  for (const SeedClip& c : clips) {
    const CardFile source{QStringLiteral("/carte/") + c.path, c.path, 1000, c.modified, c.kind};
    results << CopyResult(PlannedCopy{source, c.path}, hash++, {{disk.uuid, true}});
    MediaInfo info;
    info.captureDate = c.captured;
    info.duration = c.duration;
    infos.insert(source.path, info);
    keywords.insert(source.path, c.keywords);
  }
  db.indexImported(disk, project, results, infos, keywords);
}
