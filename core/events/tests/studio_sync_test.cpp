/*
 * Drives the sync between several copies of a project: a plan lists transfers and conflicts, two
 * filters cut it down, and a run carries it out. A copy is known by its index in the list of
 * folders, and that index is used again in the transfers, in the question whether a copy wants a
 * path, for the backup and in the list of destinations. These lists must therefore stay in the
 * same order. Plans are compared as whole lists, so the order of transfers is fixed too.
 */
#include "core/copy/xxh64.h"
#include "core/events/listing_error.h"
#include "core/events/studio_sync.h"
#include "core/events/tests/tree_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace treetest;
using MirrorSync::Entry;
using StudioSync::Transfer;

namespace {

// Copies of one project: the central computer (0), two stations (1, 2) and the backup disk (3).
struct Studio {
  QList<Tree> copies;
  // Kept beside the trees, index for index, so that a test can point one copy at another folder
  // without touching its tree.
  QStringList folders;
  explicit Studio(int count) {
    for (int i = 0; i < count; ++i) {
      copies.append(Tree(vantel::test::makeTempDir(QStringLiteral("copie%1").arg(i)) + QStringLiteral("/P-Noces")));
      folders << copies.last().root;
    }
  }
};

// Read from the disk, so size and date match what a plan finds. The file must exist, since the
// optional is dereferenced unchecked.
Entry entryOf(const Tree& t, const QString& path) { return *MirrorSync::entry(path, t.root); }

}  // namespace

TEST(StudioSync, SharedPathsAndTables) {
  EXPECT_TRUE(StudioSync::isShared("2-RUSHS/A001.MOV"));
  // The empty path, the project folder itself, counts as shared.
  EXPECT_TRUE(StudioSync::isShared(""));
  EXPECT_FALSE(StudioSync::isShared("1-PROJET/RESOLVE/CacheClip/x.cache"));
  EXPECT_FALSE(StudioSync::isShared("Render Cache/x"));
  EXPECT_TRUE(StudioSync::isShared("1-PROJET/render cache/x"));  // names are exact
  EXPECT_EQ(StudioSync::mediaFolders(), (QStringList{"2-RUSHS/", "3-SONS/", "4-GRAPHISMES/", "7-PHOTOS/BRUTES/"}));
  EXPECT_EQ(StudioSync::perEditorFolders().size(), 8);
  EXPECT_EQ(StudioSync::perEditorFolders().last(), QStringLiteral("5-EXPORTS/INTERMEDIAIRES"));
}

TEST(StudioSync, PlanCopiesWhatACopyLacksFromTheLowestHolder) {
  Studio s(4);
  // The names are references into s.copies, so files added through them land in the folders given
  // to the plan.
  auto [central, one, two, backup] = std::tie(s.copies[0], s.copies[1], s.copies[2], s.copies[3]);
  central.file("2-RUSHS/A.MOV", 20);
  two.file("2-RUSHS/A.MOV", 20, base().addDays(2));  // newer, but copy 0 is the source
  central.file("2-RUSHS/conflit.MOV", 10);
  // 10 bytes against 12: shared copies of different sizes are a conflict, and no transfer of this
  // file is planned, not even to the backup.
  one.file("2-RUSHS/conflit.MOV", 12);
  central.file("3-SONS/dates.wav", 5);
  // The same size under three dates is no conflict. The two stations are left alone and the
  // backup, which lacks the file, gets it from copy 0.
  one.file("3-SONS/dates.wav", 5, base().addDays(1));
  two.file("3-SONS/dates.wav", 5, base().addDays(2));
  one.file("1-PROJET/Render Cache/r.bin", 7);
  // Held by the backup alone, this file appears in no expected transfer: while a copy serves as
  // backup it receives and does not give.
  backup.file("2-RUSHS/seulement-sauvegarde.MOV", 3);
  two.file("4-GRAPHISMES/logo.png", 4);

  // Records each question the plan asks, so that the loop below can check what was never asked.
  QList<std::pair<qint64, QString>> asked;
  const auto wanted = [&](qint64 copy, const QString& path) {
    asked.append({copy, path});
    return copy != 2;  // station 2 checked nothing
  };
  const StudioSync::Plan plan = StudioSync::plan(s.folders, 3, wanted);
  // Sorted by path, then by target. The source is the lowest index that holds the file, whatever
  // the dates.
  const QList<Transfer> expected{
      {1, 3, entryOf(one, "1-PROJET/Render Cache/r.bin")},  // local only: the backup alone
      {0, 1, entryOf(central, "2-RUSHS/A.MOV")},
      {0, 3, entryOf(central, "2-RUSHS/A.MOV")},
      {0, 3, entryOf(central, "3-SONS/dates.wav")},
      {2, 0, entryOf(two, "4-GRAPHISMES/logo.png")},  // station 2 receives nothing but still gives
      {2, 1, entryOf(two, "4-GRAPHISMES/logo.png")},
      {2, 3, entryOf(two, "4-GRAPHISMES/logo.png")},
  };
  EXPECT_EQ(plan.transfers, expected);
  EXPECT_EQ(plan.conflicts, QStringList{"2-RUSHS/conflit.MOV"});
  // Counted per transfer, not per file: A.MOV goes to two copies and adds 20 twice, logo.png goes
  // to three and adds 4 three times.
  EXPECT_EQ(plan.bytes(), 7 + 20 + 20 + 5 + 4 + 4 + 4);
  for (const auto& [copy, path] : asked) {
    EXPECT_NE(copy, 3) << "the backup is never asked";
    EXPECT_FALSE(path.contains(QLatin1String("Render Cache")));
  }

  // Drops the four transfers whose target is copy 3 and keeps the other three in their order.
  const StudioSync::Plan spared = StudioSync::sparing(plan, {3});
  EXPECT_EQ(spared.transfers, (QList<Transfer>{expected[1], expected[4], expected[5]}));
  EXPECT_EQ(spared.conflicts, plan.conflicts);

  // Without a backup copy, local-only files go nowhere and every copy can give.
  const StudioSync::Plan noBackup =
      StudioSync::plan(s.folders, std::nullopt, [](qint64, const QString&) { return true; });
  for (const Transfer& t : noBackup.transfers) EXPECT_FALSE(t.entry.relativePath.contains(QLatin1String("Render")));
  EXPECT_TRUE(std::any_of(noBackup.transfers.cbegin(), noBackup.transfers.cend(), [](const Transfer& t) {
    return t.from == 3 && t.entry.relativePath == QLatin1String("2-RUSHS/seulement-sauvegarde.MOV");
  }));
}

TEST(StudioSync, NoCopiesPlanNothing) {
  // With no folders there is no path to ask about, so the empty callback is never called.
  const StudioSync::Plan plan = StudioSync::plan({}, std::nullopt, {});
  EXPECT_TRUE(plan.transfers.isEmpty());
  EXPECT_EQ(plan.bytes(), 0);
  EXPECT_TRUE(StudioSync::run(plan, {}, {}, QStringLiteral("P-Noces")).isEmpty());
}

// A station whose disk is not there yet receives everything; a copy that cannot be read plans nothing at all,
// since the files it holds (or lacks) are not known.
TEST(StudioSync, ACopyThatCannotBeReadIsAnError) {
  Studio s(2);
  s.copies[0].file("2-RUSHS/A.MOV", 20);
  // A folder that does not exist is taken as an empty copy, unlike one that exists and cannot be
  // read.
  s.folders[1] = s.copies[1].root + QStringLiteral("/pas-encore");
  const StudioSync::Plan plan = StudioSync::plan(s.folders, std::nullopt, [](qint64, const QString&) { return true; });
  EXPECT_EQ(plan.transfers, (QList<Transfer>{{0, 1, entryOf(s.copies[0], "2-RUSHS/A.MOV")}}));

  s.copies[1].file("2-RUSHS/B.MOV", 3);
  // Back to the real folder, whose subfolder is then closed to reading. Taken as empty, it would
  // hide B.MOV and make the station look as if it lacked everything.
  s.folders[1] = s.copies[1].root;
  ::chmod(QFile::encodeName(s.copies[1].at("2-RUSHS")).constData(), 0);
  withoutPrivileges([&] {
    EXPECT_THROW(StudioSync::plan(s.folders, std::nullopt, [](qint64, const QString&) { return true; }), ListingError);
  });
  ::chmod(QFile::encodeName(s.copies[1].at("2-RUSHS")).constData(), 0755);
}

TEST(StudioSync, RunCopiesPairByPairInTheTextOrderOfTheirKeys) {
  Studio s(12);
  s.copies[0].file("2-RUSHS/A.MOV", 1'048'576 + 3, base(), 5).file("3-SONS/b.wav", 999, base(), 6);
  QList<Destination> dests;
  QList<Tree> disks;
  for (int i = 0; i < 12; ++i) {
    // The disks written to are not the folders planned from: a run reads its sources in s.folders
    // and writes under the destination's root, in a folder named after the project.
    disks.append(Tree(vantel::test::makeTempDir(QStringLiteral("poste%1").arg(i))));
    dests.append(Destination{QStringLiteral("UUID-%1").arg(i), disks.last().root});
  }
  const Entry a = entryOf(s.copies[0], "2-RUSHS/A.MOV"), b = entryOf(s.copies[0], "3-SONS/b.wav");
  // Copy 2 is listed before copy 10, but as text "10" sorts before "2", so both files for copy 10
  // come first in the results. Within one pair the order of the plan is kept.
  const StudioSync::Plan plan{{{0, 2, a}, {0, 10, a}, {0, 10, b}}, {}};
  const QList<CopyResult> results = StudioSync::run(plan, s.folders, dests, QStringLiteral("P-Noces"));
  ASSERT_EQ(results.size(), 3);
  // Each result covers one file on one destination, so its map has a single key, the destination's
  // identifier.
  EXPECT_EQ(results[0].verified.keys(), QStringList{"UUID-10"});
  EXPECT_EQ(results[0].file.relativeTarget, a.relativePath);
  EXPECT_EQ(results[1].verified.keys(), QStringList{"UUID-10"});
  EXPECT_EQ(results[1].file.relativeTarget, b.relativePath);
  EXPECT_EQ(results[2].verified.keys(), QStringList{"UUID-2"});
  for (const CopyResult& r : results) EXPECT_TRUE(r.verified.first());
  EXPECT_EQ(xxhsum(disks[10].at("P-Noces/2-RUSHS/A.MOV")), xxhsum(s.copies[0].at("2-RUSHS/A.MOV")));
  EXPECT_EQ(xxh64Hex(results[0].sourceHash), xxhsum(s.copies[0].at("2-RUSHS/A.MOV")));
  // The disk holds the one file and nothing else, so no temporary file is left behind.
  EXPECT_EQ(disks[2].everything(), QStringList{"P-Noces/2-RUSHS/A.MOV"});

  // Twelve copies have indexes 0 to 11, so 12 is the first one out of range and the run throws.
  EXPECT_THROW(StudioSync::run({{{0, 12, a}}, {}}, s.folders, dests, QStringLiteral("P-Noces")), std::out_of_range);
}

// Names the disks here take but a network share refuses: not sent to a copy reached over the network, still sent
// to the others; each path named once.
TEST(StudioSync, NamesANetworkShareRefusesGoOnlyToLocalCopies) {
  // Each part of the path is judged, folders included: "A:1" and "A001." are refused as folder
  // names. A dot or space is refused at the end of a name, but ".5 mm.MOV" passes, with one in
  // front and one inside.
  const struct {
    const char* path;
    bool carried;
  } cases[] = {
      {"2-RUSHS/A001/C0001.MP4", true},   {"2-RUSHS/A001/clip é ü.MOV", true}, {"2-RUSHS/A:1/C0001.MP4", false},
      {"2-RUSHS/A001/a\"b.MOV", false},   {"2-RUSHS/A001/a<b.MOV", false},     {"2-RUSHS/A001/a>b.MOV", false},
      {"2-RUSHS/A001/a\\b.MOV", false},   {"2-RUSHS/A001/a|b.MOV", false},     {"2-RUSHS/A001/a?b.MOV", false},
      {"2-RUSHS/A001/a*b.MOV", false},    {"2-RUSHS/A001/a\nb.MOV", false},    {"2-RUSHS/A001./C0001.MP4", false},
      {"2-RUSHS/A001/C0001.MP4 ", false}, {"2-RUSHS/A001/.5 mm.MOV", true},
  };
  for (const auto& c : cases) EXPECT_EQ(StudioSync::carriedOverNetwork(QString::fromUtf8(c.path)), c.carried) << c.path;

  // These entries are made up and have no file behind them, since the filter goes by the path and
  // the target.
  const MirrorSync::Entry odd{QStringLiteral("2-RUSHS/A:1.MOV"), 3, {}};
  const MirrorSync::Entry plain{QStringLiteral("2-RUSHS/A2.MOV"), 3, {}};
  StudioSync::Plan plan;
  plan.transfers = {{0, 1, odd}, {0, 2, odd}, {0, 3, odd}, {0, 1, plain}};
  plan.conflicts = {QStringLiteral("x")};
  QStringList left;
  // Copies 1 and 2 are the ones reached over the network. The odd name loses two of its three
  // transfers and keeps the one to copy 3, while the plain name still goes to copy 1.
  const StudioSync::Plan kept = StudioSync::carriedOnly(plan, {1, 2}, &left);
  EXPECT_EQ(kept.transfers, (QList<Transfer>{{0, 3, odd}, {0, 1, plain}}));
  EXPECT_EQ(kept.conflicts, plan.conflicts);
  EXPECT_EQ(left, QStringList{odd.relativePath});
}
