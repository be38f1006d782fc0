// Copies on a station's disk that came back shorter than what the central computer holds: a copy cut short is
// copied again, anything else of another size stays a conflict and is never written over.
#include "core/events/studio_sync.h"
#include "core/events/tests/tree_fixture.h"

#include <gtest/gtest.h>

using namespace treetest;
using StudioSync::Transfer;

namespace {

const QString clip = QStringLiteral("2-RUSHS/A001/C0001.MP4");

QByteArray whole() {
  QByteArray bytes;
  for (int i = 0; i < 5000; ++i) bytes.append(char('a' + (i * 7) % 26));
  return bytes;
}

QByteArray changedAt(QByteArray bytes, qsizetype at) {
  bytes[at] = char(bytes[at] ^ 0x5a);
  return bytes;
}

enum class Outcome { copiedAgain, conflict, leftAlone };

struct Case {
  const char* what;
  QByteArray central;  // copy 0, a local disk
  QByteArray station;  // copy 1
  bool overNetwork;    // whether copy 1 is reached over the network
  Outcome expected;
};

}  // namespace

TEST(StudioSyncCutShort, OnlyAStationsCopyHoldingTheFirstBytesOfTheWholeIsCopiedAgain) {
  const QByteArray w = whole();
  const Case cases[] = {
      {"empty", w, {}, true, Outcome::copiedAgain},
      {"short prefix", w, w.left(1234), true, Outcome::copiedAgain},
      {"prefix of one byte", w, w.left(1), true, Outcome::copiedAgain},
      {"same length, other bytes", w, changedAt(w, 4999), true, Outcome::leftAlone},
      {"longer, the whole then more", w, w + "suite", true, Outcome::conflict},
      {"prefix with one byte changed", w, changedAt(w.left(1234), 600), true, Outcome::conflict},
      {"prefix with its last byte changed", w, changedAt(w.left(1234), 1233), true, Outcome::conflict},
      {"prefix on a local disk", w, w.left(1234), false, Outcome::conflict},
      {"empty on a local disk", w, {}, false, Outcome::conflict},
      {"the central's copy cut short", w.left(1234), w, true, Outcome::conflict},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Tree central(vantel::test::makeTempDir(QStringLiteral("central")) + QStringLiteral("/P-Noces"));
    const Tree station(vantel::test::makeTempDir(QStringLiteral("poste")) + QStringLiteral("/P-Noces"));
    const Tree backup(vantel::test::makeTempDir(QStringLiteral("sauvegarde")) + QStringLiteral("/P-Noces"));
    Tree(central).file(clip, c.central);
    Tree(station).file(clip, c.station);
    const QSet<qint64> network = c.overNetwork ? QSet<qint64>{1} : QSet<qint64>{};
    const StudioSync::Plan plan = StudioSync::plan(
        {central.root, station.root, backup.root}, 2, [](qint64, const QString&) { return true; }, network);
    const MirrorSync::Entry source = *MirrorSync::entry(clip, central.root);
    switch (c.expected) {
      case Outcome::copiedAgain:
        EXPECT_TRUE(plan.conflicts.isEmpty());
        EXPECT_EQ(plan.transfers, (QList<Transfer>{{0, 1, source}, {0, 2, source}}));
        break;
      case Outcome::conflict:
        EXPECT_EQ(plan.conflicts, QStringList{clip});
        EXPECT_TRUE(plan.transfers.isEmpty());
        break;
      case Outcome::leftAlone:
        EXPECT_TRUE(plan.conflicts.isEmpty());
        EXPECT_EQ(plan.transfers, (QList<Transfer>{{0, 2, source}}));
        break;
    }

    // The sync itself writes over a copy cut short and nothing else; what it replaces is set aside.
    const QList<Destination> dests{{QStringLiteral("UUID-C"), QFileInfo(central.root).path()},
                                   {QStringLiteral("net:poste/P"), QFileInfo(station.root).path()},
                                   {QStringLiteral("UUID-S"), QFileInfo(backup.root).path()}};
    const QList<CopyResult> results = StudioSync::run(plan, {central.root, station.root, backup.root}, dests,
                                                      QStringLiteral("P-Noces"), {}, {}, {1}, network);
    for (const CopyResult& r : results) {
      EXPECT_EQ(r.file.relativeTarget, clip);
      EXPECT_TRUE(r.verified.first());
    }
    EXPECT_EQ(central.read(clip), c.central);
    if (c.expected == Outcome::copiedAgain) {
      EXPECT_EQ(results.size(), 2);
      EXPECT_EQ(station.read(clip), w);
      QStringList kept = station.everything();
      kept.removeAll(clip);
      ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
      EXPECT_TRUE(kept[0].startsWith(QLatin1String("_SUPPRIMES/"))) << kept[0].toStdString();
      EXPECT_TRUE(kept[0].endsWith(clip));
      EXPECT_EQ(station.read(kept[0]), c.station);
    } else {
      EXPECT_EQ(station.everything(), QStringList{clip});
      EXPECT_EQ(station.read(clip), c.station);
    }
  }
}

// Between the plan and the copy, the station's file may be written again: only a copy still cut short is replaced,
// one changed since is left as it is.
TEST(StudioSyncCutShort, AStationsFileChangedSinceThePlanIsNotReplaced) {
  const QByteArray w = whole();
  const Tree central(vantel::test::makeTempDir(QStringLiteral("central")) + QStringLiteral("/P-Noces"));
  const Tree station(vantel::test::makeTempDir(QStringLiteral("poste")) + QStringLiteral("/P-Noces"));
  Tree(central).file(clip, w);
  Tree(station).file(clip, QByteArray());
  const StudioSync::Plan plan =
      StudioSync::plan({central.root, station.root}, std::nullopt, [](qint64, const QString&) { return true; }, {1});
  ASSERT_EQ(plan.transfers.size(), 1);
  Tree(station).file(clip, QByteArray("montage"));
  const QList<Destination> dests{{QStringLiteral("UUID-C"), QFileInfo(central.root).path()},
                                 {QStringLiteral("net:poste/P"), QFileInfo(station.root).path()}};
  StudioSync::run(plan, {central.root, station.root}, dests, QStringLiteral("P-Noces"), {}, {}, {1}, {1});
  EXPECT_EQ(station.everything(), QStringList{clip});
  EXPECT_EQ(station.read(clip), "montage");
}

// The backup disk too can be pulled out or lose power mid-write: its copy that holds only the first bytes of the
// source's is copied again, never counted as there; one of any other size is left as it stands.
TEST(StudioSyncCutShort, TheBackupsCopyCutShortIsCopiedAgainAndNoOtherIsTouched) {
  const QByteArray w = whole();
  const struct {
    const char* what;
    QByteArray onBackup;
    bool copiedAgain;
  } cases[] = {
      {"empty", {}, true},
      {"short prefix", w.left(1234), true},
      {"all but the last byte", w.left(w.size() - 1), true},
      {"same length, other bytes", changedAt(w, 10), false},
      {"longer, the whole then more", w + "suite", false},
      {"prefix with one byte changed", changedAt(w.left(1234), 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Tree central(vantel::test::makeTempDir(QStringLiteral("central")) + QStringLiteral("/P-Noces"));
    const Tree station(vantel::test::makeTempDir(QStringLiteral("poste")) + QStringLiteral("/P-Noces"));
    const Tree backup(vantel::test::makeTempDir(QStringLiteral("sauvegarde")) + QStringLiteral("/P-Noces"));
    Tree(central).file(clip, w);
    Tree(station).file(clip, w);
    Tree(backup).file(clip, c.onBackup);
    const QStringList dirs{central.root, station.root, backup.root};
    const StudioSync::Plan plan = StudioSync::plan(
        dirs, 2, [](qint64, const QString&) { return true; }, QSet<qint64>{1});
    EXPECT_TRUE(plan.conflicts.isEmpty());
    const MirrorSync::Entry source = *MirrorSync::entry(clip, central.root);
    EXPECT_EQ(plan.transfers, (c.copiedAgain ? QList<Transfer>{{0, 2, source}} : QList<Transfer>{}));

    const QList<Destination> dests{{QStringLiteral("UUID-C"), QFileInfo(central.root).path()},
                                   {QStringLiteral("net:poste/P"), QFileInfo(station.root).path()},
                                   {QStringLiteral("UUID-S"), QFileInfo(backup.root).path()}};
    const QList<CopyResult> results =
        StudioSync::run(plan, dirs, dests, QStringLiteral("P-Noces"), {}, {}, {1}, QSet<qint64>{1});
    ASSERT_EQ(results.size(), c.copiedAgain ? 1 : 0);
    if (!c.copiedAgain) {
      EXPECT_EQ(backup.everything(), QStringList{clip});
      EXPECT_EQ(backup.read(clip), c.onBackup);
      continue;
    }
    EXPECT_TRUE(results[0].verified.value(QStringLiteral("UUID-S")));
    EXPECT_EQ(backup.read(clip), w);
    QStringList kept = backup.everything();
    kept.removeAll(clip);
    ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    EXPECT_TRUE(kept[0].startsWith(QLatin1String("_SUPPRIMES/")) && kept[0].endsWith(clip)) << kept[0].toStdString();
    EXPECT_EQ(backup.read(kept[0]), c.onBackup);
  }
}

// The plans of one pass (the sync's, the status shown after it) read a station's copy cut short once while it and
// the whole copy stay as they were; a change of size is read again. The run never goes by what the plans read: a
// file rewritten since with other bytes, under the same size and date, is left as it stands.
TEST(StudioSyncCutShort, ThePlansOfAPassReadACopyCutShortOnceAndTheRunLooksAgain) {
  const QByteArray w = whole();
  const Tree central(vantel::test::makeTempDir(QStringLiteral("central")) + QStringLiteral("/P-Noces"));
  const Tree station(vantel::test::makeTempDir(QStringLiteral("poste")) + QStringLiteral("/P-Noces"));
  Tree(central).file(clip, w);
  Tree(station).file(clip, w.left(1234));
  const QStringList dirs{central.root, station.root};
  const auto all = [](qint64, const QString&) { return true; };
  StudioSync::PrefixReads reads;
  const StudioSync::Plan first = StudioSync::plan(dirs, std::nullopt, all, {1}, &reads);
  ASSERT_EQ(first.transfers.size(), 1);
  EXPECT_EQ(StudioSync::plan(dirs, std::nullopt, all, {1}, &reads), first);
  EXPECT_EQ(reads.reads(), 1);

  // Other bytes under the same size and date: the pass keeps its reading, the run reads again and writes nothing.
  const QString short_ = station.root + u'/' + clip;
  const QDateTime date = *FileIO::modificationDate(short_);
  Tree(station).file(clip, changedAt(w.left(1234), 5));
  ASSERT_TRUE(FileIO::setModificationDate(short_, date));
  EXPECT_EQ(StudioSync::plan(dirs, std::nullopt, all, {1}, &reads), first);
  EXPECT_EQ(reads.reads(), 1);
  const QList<Destination> dests{{QStringLiteral("UUID-C"), QFileInfo(central.root).path()},
                                 {QStringLiteral("net:poste/P"), QFileInfo(station.root).path()}};
  EXPECT_TRUE(StudioSync::run(first, dirs, dests, QStringLiteral("P-Noces"), {}, {}, {1}, {1}).isEmpty());
  EXPECT_EQ(station.read(clip), changedAt(w.left(1234), 5));

  // Another size is another reading: this one is no copy cut short.
  Tree(station).file(clip, changedAt(w.left(1000), 5));
  const StudioSync::Plan later = StudioSync::plan(dirs, std::nullopt, all, {1}, &reads);
  EXPECT_EQ(reads.reads(), 2);
  EXPECT_EQ(later.conflicts, QStringList{clip});
  EXPECT_TRUE(later.transfers.isEmpty());
}
