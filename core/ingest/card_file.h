#pragma once

#include "core/ingest/media_kind.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QTimeZone>

// One regular file found under a walked root (a card volume or a folder).
struct CardFile {
  QString path;          // absolute path as the walk delivered it
  QString relativePath;  // below the walked root, "/"-separated, no leading "/"
  qint64 size = 0;       // 0 when unreadable
  QDateTime modified;    // the distant past when unreadable
  MediaKind kind = MediaKind::sidecar;

  friend bool operator==(const CardFile&, const CardFile&) = default;
};

inline size_t qHash(const CardFile& f, size_t seed = 0) {
  return qHashMulti(seed, f.path, f.relativePath, f.size, f.modified.toMSecsSinceEpoch(), toString(f.kind));
}
