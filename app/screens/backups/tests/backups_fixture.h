#pragma once

#include "core/copy/xxh64.h"
#include "core/ingest/copy_progress.h"
#include "core/ingest/ingest_plan.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QString>

// A verified copy result of a file written under the project on one disk, as an import leaves it in the library.
inline CopyResult onDisk(const QString& disk, const QString& relative, const QByteArray& bytes,
                         const QString& projectRoot) {
  CardFile f;
  f.path = projectRoot + QLatin1Char('/') + relative;
  f.relativePath = QFileInfo(relative).fileName();
  f.size = bytes.size();
  f.modified = QDateTime::currentDateTimeUtc();
  f.kind = MediaKind::video;
  XXH64Hasher h;
  h.update(bytes);
  return CopyResult(PlannedCopy{f, relative}, h.finalize(), {{disk, true}});
}
