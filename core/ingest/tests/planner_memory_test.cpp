// What planning a big card costs in memory, and the set of given targets the plan's steps share.
#include "core/ingest/ingest_planner.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/target_names.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

long heapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return long(m.uordblks + m.hblkhd);
}

// Clips with their XML sidecar, then photos in folders of 999, over three days.
CardInspection bigCard(int files, QHash<QString, MediaInfo>& infos) {
  CardInspection card;
  const QDateTime start(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc());
  const int clips = files / 3;
  const auto add = [&](const QString& relative, const QDateTime& taken) {
    const CardFile f{QStringLiteral("/media/CARTE/") + relative, relative, 1000, taken,
                     MediaKinds::kindForPath(relative)};
    card.files.append(f);
    if (f.kind != MediaKind::sidecar) {
      MediaInfo info;
      info.captureDate = taken;
      infos.insert(f.path, info);
    }
  };
  for (int i = 0; i < clips; ++i) {
    const QString stem = QStringLiteral("PRIVATE/M4ROOT/CLIP/C%1").arg(i + 1, 5, 10, QLatin1Char('0'));
    add(stem + QStringLiteral(".MP4"), start.addSecs(qint64(i) * 3 * 86400 / clips));
    add(stem + QStringLiteral("M01.XML"), start.addSecs(qint64(i) * 3 * 86400 / clips));
  }
  for (int i = 0; i < files - 2 * clips; ++i)
    add(QStringLiteral("DCIM/%1CANON/IMG_%2.JPG").arg(100 + i / 999).arg(i % 9999 + 1, 4, 10, QLatin1Char('0')),
        start.addSecs(qint64(i) * 3 * 86400 / (files - 2 * clips)));
  std::sort(card.files.begin(), card.files.end(),
            [](const CardFile& a, const CardFile& b) { return a.relativePath < b.relativePath; });
  return card;
}

// The plan of a card holds, at its peak, less than half of what a copy of each file's texts per step would: the
// card's lists are not copied, and names are looked up by hash rather than kept once more as keys.
TEST(PlannerMemory, ABigCardPlansWithinAFewHundredBytesAFileAboveTheCard) {
  constexpr int files = 30000;
  QHash<QString, MediaInfo> infos;
  const CardInspection card = bigCard(files, infos);
  malloc_trim(0);
  const long before = heapBytes();
  std::atomic<long> peak{before};
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), heapBytes());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::optional<IngestPlan> plan =
      IngestPlanner::plan(card, infos, *ProjectName::existingFolder(QStringLiteral("P-2024-05_Grande")),
                          QStringLiteral("FX3"), {}, IngestPlanner::defaultRushFolder,
                          IngestPlanner::defaultPhotoFolder, QString(), {}, QString());
  done = true;
  sampler.join();
  ASSERT_EQ(plan->copies.size(), files);
  EXPECT_EQ(plan->copies.first().relativeTarget, QStringLiteral("7-PHOTOS/BRUTES/2024-05-01_FX3/IMG_0001.JPG"));
  const double perFile = double(peak - before) / files;
  EXPECT_LT(perFile, 450) << "bytes a file at the plan's peak";
}

// Targets meet when exFAT would take them for one name; the numbers a taken name gets go on from the last.
TEST(TargetNamesTest, NamesMeetIgnoringCaseAndNumberedNamesGoOn) {
  struct Case {
    QStringList given;
    QString asked;
    QString answer;
  };
  const QList<Case> cases = {
      {{}, "A/C0001.MP4", "A/C0001.MP4"},
      {{"A/C0001.MP4"}, "a/c0001.mp4", "a/c0001-2.mp4"},
      {{"A/C0001.MP4", "A/C0001-2.MP4"}, "A/C0001.MP4", "A/C0001-3.MP4"},
      {{"A/ÉTÉ.MOV"}, "A/été.mov", "A/été-2.mov"},
      {{"A/C0001.MP4"}, "B/C0001.MP4", "B/C0001.MP4"},
      {{"A/README"}, "A/readme", "A/readme-2"},
      // Two names that differ only in a byte that is no UTF-8 are two files.
      {{QStringLiteral("A/X") + QChar(0xDC80)},
       QStringLiteral("A/X") + QChar(0xDC81),
       QStringLiteral("A/X") + QChar(0xDC81)},
  };
  for (const Case& c : cases) {
    TargetNames names;
    for (const QString& g : c.given) names.insert(g);
    EXPECT_EQ(names.take(c.asked), c.answer) << c.asked.toStdString();
    EXPECT_TRUE(names.contains(c.answer));
  }
  // Each take after the first numbers on, and a key given by itself is found by any case of its target.
  TargetNames names;
  EXPECT_EQ(names.take("D/A.WAV"), "D/A.WAV");
  EXPECT_EQ(names.take("D/a.wav"), "D/a-2.wav");
  EXPECT_EQ(names.take("D/A.WAV"), "D/A-3.WAV");
  names.insertKey(TargetNames::key("E/B.JPG"));
  EXPECT_TRUE(names.contains("e/b.jpg"));
  EXPECT_TRUE(names.containsKey(TargetNames::key("E/B.jpg")));
  EXPECT_FALSE(names.contains("E/B.JPEG"));
}

}  // namespace
