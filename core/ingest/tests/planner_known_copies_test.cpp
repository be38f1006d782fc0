#include "core/ingest/ingest_planner.h"
#include "core/ingest/media_kind.h"
#include "tests/support/test_support.h"

#include "core/ingest/tests/string_printers.h"

#include <gtest/gtest.h>

using vantel::test::makeTempDir;
using vantel::test::writeFile;

namespace {

CardFile clip(const QString& path, qint64 size) {
  return CardFile{QStringLiteral("/card/") + path, path, size, QDateTime(QDate(2024, 5, 1), QTime(10, 0)),
                  MediaKinds::kindForPath(path)};
}

const CardFile a = clip(QStringLiteral("CLIP/A.MP4"), 10);
const CardFile b = clip(QStringLiteral("CLIP/B.MP4"), 20);
const CardFile c = clip(QStringLiteral("CLIP/C.MP4"), 30);
const CardFile earlier = clip(QStringLiteral("CLIP/OLD.MP4"), 5);

IngestPlan planOf(const QList<PlannedCopy>& copies) {
  return IngestPlan{*ProjectName::existingFolder(QStringLiteral("P-Test")),
                    QStringLiteral("FX6"),
                    copies,
                    {earlier},
                    IngestPlan::sumOfSizes(copies),
                    {QStringLiteral("2024-05-01_FX6")}};
}

const IngestPlan plan =
    planOf({{a, QStringLiteral("new/A.MP4")}, {b, QStringLiteral("new/B.MP4")}, {c, QStringLiteral("new/C.MP4")}});

// The card's bytes as the copies recorded them: a file's digest is its size here.
std::optional<quint64> cardBytes(const CardFile& f) { return quint64(f.size); }

// A copy verified on the given disks against the digest of the card file's bytes.
KnownCopy copyOf(const QString& target, const QSet<QString>& on, const CardFile& f) {
  KnownCopy k{target, on};
  for (const QString& v : on) k.hashes.insert(v, quint64(f.size));
  return k;
}

QHash<QString, QString> targets(const IngestPlan& p) {
  QHash<QString, QString> out;
  for (const PlannedCopy& copy : p.copies) out.insert(copy.source.relativePath, copy.relativeTarget);
  return out;
}

}  // namespace

TEST(KnownCopies, TrustsTheLibraryWithoutADiskCheck) {
  EXPECT_EQ(IngestPlanner::applyKnown(plan, {}, {{QStringLiteral("W"), QStringLiteral("/nowhere")}}, false).copies,
            plan.copies);

  const QHash<FileFingerprint, KnownCopy> known = {
      {FileFingerprint::of(a), copyOf(QStringLiteral("old/A.MP4"), {QStringLiteral("W"), QStringLiteral("B")}, a)},
      {FileFingerprint::of(b), copyOf(QStringLiteral("old/B.MP4"), {QStringLiteral("W")}, b)},
  };
  const QList<Destination> both = {{QStringLiteral("W"), QStringLiteral("/w")},
                                   {QStringLiteral("B"), QStringLiteral("/b")}};

  // Verified on both disks: skipped. Verified on the work disk only: copied again to the same place.
  const IngestPlan twoDisks = IngestPlanner::applyKnown(plan, known, both, false, cardBytes);
  EXPECT_EQ(targets(twoDisks), (QHash<QString, QString>{{b.relativePath, QStringLiteral("old/B.MP4")},
                                                        {c.relativePath, QStringLiteral("new/C.MP4")}}));
  EXPECT_EQ(twoDisks.skipped, (QList<CardFile>{earlier, a}));
  EXPECT_EQ(twoDisks.totalBytes, 50);
  EXPECT_EQ(twoDisks.dayFolders, plan.dayFolders);
  EXPECT_EQ(twoDisks.project, plan.project);

  // The work disk alone holds both known files.
  const IngestPlan workOnly = IngestPlanner::applyKnown(plan, known, {both[0]}, false, cardBytes);
  EXPECT_EQ(workOnly.skipped, (QList<CardFile>{earlier, a, b}));
  EXPECT_EQ(workOnly.totalBytes, 30);

  // No destinations: nothing is ever skipped, known files still go back to their place.
  const IngestPlan none = IngestPlanner::applyKnown(plan, known, {}, false, cardBytes);
  EXPECT_EQ(none.skipped, QList<CardFile>{earlier});
  EXPECT_EQ(targets(none).value(a.relativePath), QStringLiteral("old/A.MP4"));

  // A remembered place outside the project is not followed.
  const QHash<FileFingerprint, KnownCopy> hostile = {
      {FileFingerprint::of(a), {QStringLiteral("../../etc/A.MP4"), {QStringLiteral("W")}}}};
  const IngestPlan kept = IngestPlanner::applyKnown(plan, hostile, both, false);
  EXPECT_EQ(kept.copies, plan.copies);
}

TEST(KnownCopies, DiskCheckLooksAtEveryDestination) {
  const QString work = makeTempDir(QStringLiteral("work"));
  const QString backup = makeTempDir(QStringLiteral("backup"));
  const QList<Destination> both = {{QStringLiteral("W"), work}, {QStringLiteral("B"), backup}};
  const QSet<QString> onBoth = {QStringLiteral("W"), QStringLiteral("B")};
  // a: right size on both disks. b: right size on the work disk, another size on the backup disk.
  // c: another size on the backup disk only, missing on the work disk.
  ASSERT_TRUE(writeFile(work + QStringLiteral("/P-Test/old/A.MP4"), QByteArray(10, 'a')));
  ASSERT_TRUE(writeFile(backup + QStringLiteral("/P-Test/old/A.MP4"), QByteArray(10, 'a')));
  ASSERT_TRUE(writeFile(work + QStringLiteral("/P-Test/old/B.MP4"), QByteArray(20, 'b')));
  ASSERT_TRUE(writeFile(backup + QStringLiteral("/P-Test/old/B.MP4"), QByteArray(19, 'b')));
  ASSERT_TRUE(writeFile(backup + QStringLiteral("/P-Test/old/C.MP4"), QByteArray(29, 'c')));
  const QHash<FileFingerprint, KnownCopy> known = {
      {FileFingerprint::of(a), copyOf(QStringLiteral("old/A.MP4"), onBoth, a)},
      {FileFingerprint::of(b), copyOf(QStringLiteral("old/B.MP4"), onBoth, b)},
      {FileFingerprint::of(c), copyOf(QStringLiteral("old/C.MP4"), onBoth, c)},
  };

  const IngestPlan checked = IngestPlanner::applyKnown(plan, known, both, true, cardBytes);
  EXPECT_EQ(checked.skipped, (QList<CardFile>{earlier, a}));
  EXPECT_EQ(targets(checked), (QHash<QString, QString>{{b.relativePath, QStringLiteral("old/B.MP4")},
                                                       {c.relativePath, QStringLiteral("new/C.MP4")}}));
  EXPECT_EQ(checked.totalBytes, 50);

  // With the disk check and no destinations, known files keep the target they have.
  EXPECT_EQ(IngestPlanner::applyKnown(plan, known, {}, true, cardBytes).copies, plan.copies);
}

// Two cameras started together, sidecars of a fixed length, clocks never set: the same name, size and date hold
// other bytes. Only a card file whose bytes hash to the digest of its copy on every disk is left out.
TEST(KnownCopies, AFileIsSavedOnlyWhenItsBytesMatchEveryCopy) {
  const QList<Destination> both = {{QStringLiteral("W"), QStringLiteral("/w")},
                                   {QStringLiteral("B"), QStringLiteral("/b")}};
  const KnownCopy onBoth = copyOf(QStringLiteral("old/A.MP4"), {QStringLiteral("W"), QStringLiteral("B")}, a);
  KnownCopy backupDiffers = onBoth;
  backupDiffers.hashes[QStringLiteral("B")] = 99;
  KnownCopy noDigest = onBoth;
  noDigest.hashes.clear();
  const auto other = [](const CardFile&) -> std::optional<quint64> { return 77; };
  const auto unread = [](const CardFile&) -> std::optional<quint64> { return std::nullopt; };
  const struct {
    const char* what;
    KnownCopy known;
    IngestPlanner::CardHash hash;
    bool skipped;
    const char* target;
  } cases[] = {
      {"the same bytes on both disks", onBoth, cardBytes, true, nullptr},
      {"other bytes: a new file, at its own place", onBoth, other, false, "new/A.MP4"},
      {"the backup's copy was of other bytes", backupDiffers, cardBytes, false, "new/A.MP4"},
      {"the card not read: copied again to its place", onBoth, unread, false, "old/A.MP4"},
      {"no way to read the card", onBoth, {}, false, "old/A.MP4"},
      {"copies recorded without a digest", noDigest, cardBytes, false, "old/A.MP4"},
  };
  for (const auto& t : cases) {
    const IngestPlan p = IngestPlanner::applyKnown(plan, {{FileFingerprint::of(a), t.known}}, both, false, t.hash);
    EXPECT_EQ(p.skipped.contains(a), t.skipped) << t.what;
    if (!t.skipped) {
      EXPECT_EQ(targets(p).value(a.relativePath), QString::fromUtf8(t.target)) << t.what;
    }
  }
}

TEST(KnownCopies, AKnownPlaceIsNeverGivenToTwoFiles) {
  const QList<Destination> both = {{QStringLiteral("W"), QStringLiteral("/w")},
                                   {QStringLiteral("B"), QStringLiteral("/b")}};
  const QSet<QString> onWork{QStringLiteral("W")};
  const struct {
    const char* what;
    QHash<FileFingerprint, KnownCopy> known;
    QHash<QString, QString> targets;
  } cases[] = {
      // An earlier card's copy of A was numbered onto the name this plan gives B.
      {"a known place that is another file's planned target",
       {{FileFingerprint::of(a), {QStringLiteral("new/B.MP4"), onWork}}},
       {{a.relativePath, "new/B.MP4"}, {b.relativePath, "new/B-2.MP4"}, {c.relativePath, "new/C.MP4"}}},
      {"the same place in another letter case",
       {{FileFingerprint::of(a), {QStringLiteral("new/b.mp4"), onWork}}},
       {{a.relativePath, "new/b.mp4"}, {b.relativePath, "new/B-2.MP4"}, {c.relativePath, "new/C.MP4"}}},
      {"two known files at one place: the first goes back there, the other keeps its planned target",
       {{FileFingerprint::of(a), {QStringLiteral("old/X.MP4"), onWork}},
        {FileFingerprint::of(c), {QStringLiteral("old/X.MP4"), onWork}}},
       {{a.relativePath, "old/X.MP4"}, {b.relativePath, "new/B.MP4"}, {c.relativePath, "new/C.MP4"}}},
  };
  for (const auto& t : cases) {
    const IngestPlan p = IngestPlanner::applyKnown(plan, t.known, both, false);
    EXPECT_EQ(targets(p), t.targets) << t.what;
    EXPECT_EQ(p.totalBytes, 60) << t.what;
  }
}
