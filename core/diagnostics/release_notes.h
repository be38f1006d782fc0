#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What changed, build by build, as the application carries it.
struct ReleaseNote {
  qint64 build = 0;  // unique in the table
  QString date;
  QString title;
  QStringList items;
  friend bool operator==(const ReleaseNote&, const ReleaseNote&) = default;
};

namespace ReleaseNotes {

// Newest build first. The texts are this platform's (macOS words replaced).
const QList<ReleaseNote>& all();

// The notes of builds after `lastSeen` up to `current` (lastSeen < build ≤ current), newest first.
QList<ReleaseNote> unseen(qint64 lastSeen, qint64 current);

}  // namespace ReleaseNotes
