#include "core/copy/verified_copier_order.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

struct Planned {
  const char* target;
  MediaKind kind;
};

IngestPlan planOf(const std::vector<Planned>& files) {
  IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Test")), {}, {}, {}, 0, {}};
  for (const Planned& p : files) {
    CardFile source;
    source.relativePath = QString::fromUtf8(p.target);
    source.path = QStringLiteral("/media/op/CARTE/") + source.relativePath;
    source.size = 1000;
    source.kind = p.kind;
    plan.copies.append(PlannedCopy{source, source.relativePath});
    plan.totalBytes += source.size;
  }
  return plan;
}

QStringList targets(const QList<PlannedCopy>& copies) {
  QStringList out;
  for (const PlannedCopy& c : copies) out.append(c.relativeTarget);
  return out;
}

}  // namespace

// A sidecar is copied just after the clip (or photo) whose folder it shares and whose longest stem begins its own;
// one that comes after its clip, or pairs with none, stays where the plan put it. Each copy knows its clip, and its
// index in the plan as asked.
TEST(CopyOrder, MovesEachSidecarJustAfterItsClip) {
  constexpr MediaKind video = MediaKind::video, photo = MediaKind::photo, side = MediaKind::sidecar;
  const struct {
    const char* name;
    std::vector<Planned> asked;
    QStringList copied;  // the targets in the order copied
    QStringList clips;   // for each copied target, its clip's target; empty for none
  } cases[] = {
      {"a sidecar after its clip stays",
       {{"A/C0001.MP4", video}, {"A/C0001M01.XML", side}},
       {"A/C0001.MP4", "A/C0001M01.XML"},
       {"", "A/C0001.MP4"}},
      {"a sidecar before its clip follows it",
       {{"A/C0001.LRF", side}, {"A/C0001.MP4", video}},
       {"A/C0001.MP4", "A/C0001.LRF"},
       {"", "A/C0001.MP4"}},
      {"the longest stem that begins the sidecar's is its clip",
       {{"A/C0001M01.XML", side}, {"A/C0001.MP4", video}, {"A/C0001M01.JPG", photo}},
       {"A/C0001.MP4", "A/C0001M01.JPG", "A/C0001M01.XML"},
       {"", "", "A/C0001M01.JPG"}},
      {"a clip of another folder is no sidecar's clip",
       {{"B/C0001.XML", side}, {"A/C0001.MP4", video}},
       {"B/C0001.XML", "A/C0001.MP4"},
       {"", ""}},
      {"several sidecars before one clip keep their order behind it",
       {{"A/C1.LRF", side}, {"A/C1.XML", side}, {"A/C1.MP4", video}, {"A/C2.MP4", video}},
       {"A/C1.MP4", "A/C1.LRF", "A/C1.XML", "A/C2.MP4"},
       {"", "A/C1.MP4", "A/C1.MP4", ""}},
      {"a sidecar of no clip stays",
       {{"MISC/INDEX.BIN", side}, {"A/C0001.MP4", video}},
       {"MISC/INDEX.BIN", "A/C0001.MP4"},
       {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IngestPlan asked = planOf(c.asked);
    const CopyOrder order(asked);
    const QList<PlannedCopy>& copies = order.plan().copies;
    EXPECT_EQ(targets(copies), c.copied);
    EXPECT_EQ(order.plan().totalBytes, asked.totalBytes);
    ASSERT_EQ(order.clips().size(), copies.size());
    for (qsizetype i = 0; i < copies.size(); ++i) {
      const qsizetype clip = order.clips()[i];
      EXPECT_EQ(clip < 0 ? QString() : copies[clip].relativeTarget, c.clips[i])
          << copies[i].relativeTarget.toStdString();
      EXPECT_EQ(asked.copies[order.askedIndex(i)].relativeTarget, copies[i].relativeTarget);
    }
    // Results come back in the plan's order as asked, whatever order they were made in.
    QList<CopyResult> results;
    for (const PlannedCopy& copy : copies) results.append(CopyResult(copy, 1, {}));
    order.restore(results);
    QList<PlannedCopy> restored;
    for (const CopyResult& r : results) restored.append(r.file);
    EXPECT_EQ(targets(restored), targets(asked.copies));
  }
}
