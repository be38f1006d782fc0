#pragma once

// A synthetic card import shared by the report tests: 36 files copied to a work disk and a backup disk, one copy
// that failed its re-read on the backup disk, one source that could not be read, and names with accents, quotes,
// ";", "&", "<" and a line break.

#include "core/ingest/copy_progress.h"
#include "core/ingest/ingest_plan.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/project_name.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace report_fixture {

inline const QString kWork = QStringLiteral("9F2C-WORK");
inline const QString kBackup = QStringLiteral("1A7B-BACKUP");
inline const QString kMismatch = QStringLiteral("2-RUSHS/2024-05-01_FX6/C0007.MP4");
inline const QString kUnreadable = QStringLiteral("2-RUSHS/2024-05-02_FX6/C0023.MP4");

inline QMap<QString, QString> volumeNames() {
  return {{kWork, QStringLiteral("TRAVAIL A")}, {kBackup, QStringLiteral("Sauvegarde B")}};
}

inline QDateTime startedAt() { return QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9)); }
inline QDateTime endedAt() { return QDateTime(QDate(2024, 5, 1), QTime(14, 31, 47, 800)); }

inline PlannedCopy copy(const QString& cardPath, const QString& target, qint64 size, int minute) {
  const QString url = QStringLiteral("/media/card/FX6_A001/") + cardPath;
  return PlannedCopy{CardFile{url, cardPath, size, QDateTime(QDate(2024, 5, 1), QTime(9, minute)),
                              MediaKinds::kindForPath(cardPath)},
                     target};
}

inline QList<PlannedCopy> copies() {
  QList<PlannedCopy> list;
  const QString clip = QStringLiteral("PRIVATE/M4ROOT/CLIP/");
  for (int i = 1; i <= 30; ++i) {
    const QString name = QStringLiteral("C%1.MP4").arg(i, 4, 10, QChar(u'0'));
    const QString day = i <= 20 ? QStringLiteral("2024-05-01_FX6") : QStringLiteral("2024-05-02_FX6");
    list.append(copy(clip + name, QStringLiteral("2-RUSHS/") + day + u'/' + name, 150'000'000 + i * 7'654'321, i));
  }
  const QString day1 = QStringLiteral("2-RUSHS/2024-05-01_FX6/");
  int minute = 31;
  for (const QString& name : {QStringLiteral("Scène 1; prise \"2\".MP4"), QStringLiteral("Jour & nuit <b>.MP4"),
                              QStringLiteral("ligne\ncoupée.MP4")})
    list.append(copy(clip + name, day1 + name, 98'765'432, minute++));
  list.append(copy(QStringLiteral("AUDIO/ZOOM0001.WAV"), day1 + QStringLiteral("AUDIO/ZOOM0001.WAV"), 48'123'456, 40));
  list.append(copy(QStringLiteral("PRIVATE/M4ROOT/STATUS.BIN"),
                   day1 + QStringLiteral("_CARTE/PRIVATE/M4ROOT/STATUS.BIN"), 1'234, 41));
  list.append(copy(clip + QStringLiteral("C0001M01.XML"), day1 + QStringLiteral("C0001M01.XML"), 3'021, 42));
  return list;
}

inline IngestPlan plan() {
  const QList<PlannedCopy> list = copies();
  return IngestPlan{*ProjectName::existingFolder(QStringLiteral("P-ForetDeSapins")),
                    QStringLiteral("FX6"),
                    list,
                    {},
                    IngestPlan::sumOfSizes(list),
                    {QStringLiteral("2024-05-01"), QStringLiteral("2024-05-02")}};
}

// The backup disk's UUID sorts before the work disk's: the disk order of a report has to come from the names.
inline QList<CopyResult> results() {
  QList<CopyResult> list;
  quint64 hash = 0x243F6A8885A308D3ull;
  for (const PlannedCopy& c : copies()) {
    hash = hash * 6364136223846793005ull + 1442695040888963407ull;
    if (c.relativeTarget == kUnreadable) {
      list.append(CopyResult(c, 0, {{kWork, false}, {kBackup, false}}));
      continue;
    }
    const bool small = c.relativeTarget.endsWith(QStringLiteral("C0002.MP4"));
    list.append(CopyResult(c, small ? 255 : hash, {{kWork, true}, {kBackup, c.relativeTarget != kMismatch}}));
  }
  return list;
}

}  // namespace report_fixture
