#pragma once

// The card the planning and window benchmarks share: 4,000 raw photos with one sidecar each, all in one camera
// folder, and the index of a project of 50,000 files that holds a twentieth of them.
#include "core/ingest/card_inspection.h"
#include "core/ingest/ingest_plan.h"
#include "core/ingest/media_info.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/project_match.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace PhotoCard {

constexpr int photoCount = 4000;
constexpr int projectFiles = 50000;

struct Card {
  CardInspection inspection;
  QHash<QString, MediaInfo> infos;
  QHash<FileFingerprint, KnownCopy> known;
  ProjectMatch::Index index;
  QSet<QString> picked;
};

// Photos two seconds apart over two shooting days; the sidecars are Lightroom's ".XMP" of each raw file.
inline Card makeCard() {
  Card card;
  const QDateTime start(QDate(2024, 5, 1), QTime(20, 0), QTimeZone::utc());
  for (int i = 1; i <= photoCount; ++i) {
    const QString stem = QStringLiteral("DCIM/100CANON/IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
    const QDateTime taken = start.addSecs(i * 20);
    for (const QString& ext : {QStringLiteral("CR3"), QStringLiteral("XMP")}) {
      const QString path = stem + QLatin1Char('.') + ext;
      const CardFile f{QStringLiteral("/media/card/") + path, path, ext == QLatin1String("CR3") ? 40'000'000 : 9'000,
                       taken, MediaKinds::kindForPath(path)};
      card.inspection.files.append(f);
      if (f.kind == MediaKind::photo) {
        MediaInfo info;
        info.captureDate = taken;
        card.infos.insert(f.path, info);
        card.picked.insert(path);
      }
      // A tenth of the card was copied by an earlier import, which the library remembers.
      if (i % 10 == 0)
        card.known.insert(FileFingerprint::of(f),
                          KnownCopy{QStringLiteral("7-PHOTOS/BRUTES/OLD/") + path.mid(14), {QStringLiteral("WORK")}});
    }
  }
  std::sort(card.inspection.files.begin(), card.inspection.files.end(),
            [](const CardFile& a, const CardFile& b) { return a.relativePath < b.relativePath; });
  card.inspection.isCameraCard = true;
  card.inspection.suggestedCamera = QStringLiteral("R5");
  // The project holds other cameras' files, and a twentieth of this card under its own names.
  for (int i = 0; i < projectFiles; ++i)
    card.index.insert(ProjectMatch::Key{QStringLiteral("C%1.MP4").arg(i, 5, 10, QLatin1Char('0')), 1000 + i},
                      QStringLiteral("2-RUSHS/2024-04-%1_FX6/C%2.MP4").arg(1 + i / 5000).arg(i));
  for (int i = 20; i <= photoCount; i += 20)
    card.index.insert(ProjectMatch::Key{QStringLiteral("IMG_%1.CR3").arg(i, 4, 10, QLatin1Char('0')), 40'000'000},
                      QStringLiteral("7-PHOTOS/BRUTES/2024-05-01_R5/IMG_%1.CR3").arg(i, 4, 10, QLatin1Char('0')));
  return card;
}

}  // namespace PhotoCard
