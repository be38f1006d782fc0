#include "core/events/listing_error.h"
#include "core/events/mirror_sync.h"
#include "core/events/unsafe_path_error.h"
#include "core/copy/xxh64.h"
#include "core/events/tests/tree_fixture.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cerrno>

using namespace treetest;
using MirrorSync::Diff;
using MirrorSync::Entry;

namespace {

QStringList keys(const MirrorSync::Listing& listing) {
  QStringList out = listing.keys();
  out.sort();
  return out;
}

QStringList paths(const QList<Entry>& entries) {
  QStringList out;
  for (const Entry& e : entries) out << e.relativePath;
  return out;
}

}  // namespace

TEST(MirrorSync, IgnoreRule) {
  const struct {
    const char* path;
    bool ignored;
  } cases[] = {
      {"2-RUSHS/A001.MOV", false},
      {".DS_Store", true},
      {"2-RUSHS/.Trashes/A001.MOV", true},
      {"2-RUSHS/._A001.MOV", true},
      // Hidden names are a project's files like any other, but for this application's own while it writes.
      {"2-RUSHS/.hidden/A001.MOV", false},
      {"2-RUSHS/.A001.MOV", false},
      {"2-RUSHS/.vantel-0123456789abcdef.remplacement", true},
      {".evenement.json.tmp-3fa2", true},
      {"_SUPPRIMES/2025-06-14_100000/A.MOV", true},
      {"2-RUSHS/_SUPPRIMES/A.MOV", true},
      {"2-RUSHS/_supprimes/A.MOV", false},  // case counts
      {"2-RUSHS/A001.MOV.part", true},
      {"2-RUSHS/A001.PART", false},
      {"2-RUSHS/x.part/A001.MOV", false},  // only the whole path's end
      {"projet.cosessiondb/x", false},
      {"a.b/c", false},
      {"//2-RUSHS//A001.MOV", false},  // empty components are dropped
  };
  for (const auto& c : cases) EXPECT_EQ(MirrorSync::ignored(QString::fromUtf8(c.path)), c.ignored) << c.path;
}

TEST(MirrorSync, ListingHasRegularFilesOnlyAndNeverEntersIgnoredFolders) {
  Tree t(vantel::test::makeTempDir());
  t.file("2-RUSHS/A001.MOV", 100)
      .file("2-RUSHS/clip.PART", 3)
      .file("2-RUSHS/clip.mov.part", 3)
      .file("2-RUSHS/ancien.part/B001.MOV", 4)
      .file(".DS_Store", 1)
      .file(".cache/x.mov", 1)
      .file("_SUPPRIMES/2025-06-14_100000/2-RUSHS/A001.MOV", 1)
      .file("1-PROJET/p.cosessiondb/db", 7)
      .folder("3-SONS/vide");
  ::symlink(QFile::encodeName(t.at("2-RUSHS/A001.MOV")).constData(), QFile::encodeName(t.at("lien.mov")).constData());
  ::symlink(QFile::encodeName(t.at("2-RUSHS")).constData(), QFile::encodeName(t.at("dossier-lien")).constData());
  // An ignored folder that cannot be read does not fail the listing: it is never entered.
  t.folder(".Spotlight-V100/Store");
  ::chmod(QFile::encodeName(t.at(".Spotlight-V100")).constData(), 0);

  withoutPrivileges([&] {
    const MirrorSync::Listing listing = MirrorSync::list(t.root + QLatin1Char('/'));
    EXPECT_EQ(keys(listing), (QStringList{".cache/x.mov", "1-PROJET/p.cosessiondb/db", "2-RUSHS/A001.MOV",
                                          "2-RUSHS/ancien.part/B001.MOV", "2-RUSHS/clip.PART"}));
    EXPECT_EQ(listing.value("2-RUSHS/A001.MOV"), (Entry{"2-RUSHS/A001.MOV", 100, base()}));
  });
  ::chmod(QFile::encodeName(t.at(".Spotlight-V100")).constData(), 0755);

  EXPECT_EQ(MirrorSync::entry("2-RUSHS/A001.MOV", t.root), (Entry{"2-RUSHS/A001.MOV", 100, base()}));
  EXPECT_EQ(MirrorSync::entry(".DS_Store", t.root)->size, 1);  // the ignore rule is not applied to one entry
  EXPECT_FALSE(MirrorSync::entry("lien.mov", t.root));
  EXPECT_FALSE(MirrorSync::entry("2-RUSHS", t.root));
  EXPECT_FALSE(MirrorSync::entry("2-RUSHS/../2-RUSHS/A001.MOV", t.root));
}

// An unplugged disk, a folder that refuses to be read or a file in place of the folder never list as an empty
// tree: a comparison from such a source would call every copy deleted or, for a check, call nothing missing.
TEST(MirrorSync, ListingThatCannotReadTheTreeIsAnError) {
  Tree t(vantel::test::makeTempDir());
  t.file("ok/2-RUSHS/A.MOV", 10).file("partial/2-RUSHS/A.MOV", 10).file("partial/2-RUSHS/B/C.MOV", 10);
  t.file("closed/2-RUSHS/A.MOV", 10).file("a-file", 3);
  ::chmod(QFile::encodeName(t.at("partial/2-RUSHS/B")).constData(), 0);
  ::chmod(QFile::encodeName(t.at("closed")).constData(), 0);
  Tree copy(vantel::test::makeTempDir());
  copy.file("2-RUSHS/A.MOV", 10);

  const struct {
    const char* root;
    int code;
    bool evenWhenMissingIsEmpty;
  } cases[] = {
      {"missing", ENOENT, false},
      {"a-file", ENOTDIR, true},
      {"closed", EACCES, true},
      {"partial", EACCES, true},  // one folder deep inside: the tree is not whole
  };
  withoutPrivileges([&] {
    EXPECT_EQ(MirrorSync::list(t.at("ok")).size(), 1);
    for (const auto& c : cases) {
      const QString root = t.at(QString::fromUtf8(c.root));
      try {
        MirrorSync::list(root);
        ADD_FAILURE() << c.root << " listed";
      } catch (const ListingError& e) {
        EXPECT_EQ(e.code(), c.code) << c.root;
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Impossible de lire le dossier "))) << c.root;
      }
      if (c.evenWhenMissingIsEmpty)
        EXPECT_THROW(MirrorSync::listOrEmpty(root), ListingError) << c.root;
      else
        EXPECT_TRUE(MirrorSync::listOrEmpty(root).isEmpty()) << c.root;
      EXPECT_THROW(MirrorSync::diff(root, copy.root), ListingError) << c.root;
    }
    // A destination not made yet is empty: every source file is new.
    EXPECT_EQ(paths(MirrorSync::diff(copy.root, t.at("missing")).newFiles), QStringList{"2-RUSHS/A.MOV"});
  });
  ::chmod(QFile::encodeName(t.at("partial/2-RUSHS/B")).constData(), 0755);
  ::chmod(QFile::encodeName(t.at("closed")).constData(), 0755);
}

TEST(MirrorSync, ModifiedByTheSizeOrASourceMoreThanTwoSecondsNewer) {
  Tree src(vantel::test::makeTempDir()), dst(vantel::test::makeTempDir());
  const struct {
    const char* name;
    qint64 srcSize, dstSize;
    qint64 srcLaterMs;  // source date minus destination date
    bool modified;
  } cases[] = {
      {"same.mov", 10, 10, 0, false},
      {"two-seconds.mov", 10, 10, 2000, false},
      {"just-over.mov", 10, 10, 2001, true},
      {"two-and-a-half.mov", 10, 10, 2500, true},
      {"destination-newer.mov", 10, 10, -86'400'000, false},
      {"bigger.mov", 12, 10, 0, true},
      {"smaller-and-older.mov", 8, 10, -86'400'000, true},
  };
  QStringList expected;
  for (const auto& c : cases) {
    const QString p = QStringLiteral("2-RUSHS/") + QString::fromUtf8(c.name);
    src.file(p, c.srcSize, base().addMSecs(c.srcLaterMs));
    dst.file(p, c.dstSize, base());
    if (c.modified) expected << p;
  }
  src.file("2-RUSHS/nouveau.mov", 5);
  dst.file("2-RUSHS/ancien.mov", 6);
  const Diff d = MirrorSync::diff(src.root, dst.root);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(d.modified, expected);
  EXPECT_EQ(d.newFiles, (QList<Entry>{{"2-RUSHS/nouveau.mov", 5, base()}}));
  EXPECT_EQ(d.deletedOnSource, QStringList{"2-RUSHS/ancien.mov"});
  EXPECT_TRUE(d.moved.isEmpty());
  EXPECT_EQ(d.newBytes(), 5);
}

TEST(MirrorSync, MovesNeedOneFileOfThatNameAndSizeOnEachSide) {
  Tree src(vantel::test::makeTempDir()), dst(vantel::test::makeTempDir());
  // Moved to another folder, dates play no part.
  src.file("2-RUSHS/JOUR2/A001.MOV", 100, base().addDays(3));
  dst.file("2-RUSHS/A001.MOV", 100);
  // Two candidates on the source for one on the destination: no move.
  src.file("A/clip.mov", 50).file("B/clip.mov", 50);
  dst.file("C/clip.mov", 50);
  // Renamed: new plus deleted.
  src.file("2-RUSHS/B002.MOV", 70);
  dst.file("2-RUSHS/B001.MOV", 70);
  // Same name, another size: no move.
  src.file("X/son.wav", 30);
  dst.file("Y/son.wav", 31);
  // A second unique move, to check the order by destination path.
  src.file("0-AVANT/z.mov", 9);
  dst.file("Z/z.mov", 9);

  const Diff d = MirrorSync::diff(src.root, dst.root);
  EXPECT_EQ(d.moved, (QList<Diff::Move>{{"Z/z.mov", "0-AVANT/z.mov"}, {"2-RUSHS/A001.MOV", "2-RUSHS/JOUR2/A001.MOV"}}));
  EXPECT_EQ(paths(d.newFiles), (QStringList{"2-RUSHS/B002.MOV", "A/clip.mov", "B/clip.mov", "X/son.wav"}));
  EXPECT_EQ(d.deletedOnSource, (QStringList{"2-RUSHS/B001.MOV", "C/clip.mov", "Y/son.wav"}));
  EXPECT_TRUE(d.modified.isEmpty());

  // Narrowing keeps a move by where it goes, whatever it comes from.
  const Diff narrowed = d.only([](const QString& p) { return p.startsWith(QLatin1String("2-RUSHS/")); });
  EXPECT_EQ(narrowed.moved, (QList<Diff::Move>{{"2-RUSHS/A001.MOV", "2-RUSHS/JOUR2/A001.MOV"}}));
  EXPECT_EQ(paths(narrowed.newFiles), QStringList{"2-RUSHS/B002.MOV"});
  EXPECT_EQ(narrowed.deletedOnSource, QStringList{"2-RUSHS/B001.MOV"});
  EXPECT_EQ(d.only({}), d);

  // Replayed on the destination, the moved files stand where the source has them; nothing else changes.
  EXPECT_EQ(MirrorSync::applyMoves(d.moved, dst.root), 2);
  EXPECT_TRUE(dst.has("2-RUSHS/JOUR2/A001.MOV"));
  EXPECT_TRUE(MirrorSync::diff(src.root, dst.root).moved.isEmpty());
}

TEST(MirrorSync, PathsAreEqualWhenCanonicallyEquivalent) {
  Tree src(vantel::test::makeTempDir()), dst(vantel::test::makeTempDir());
  const QString composed = QStringLiteral("2-RUSHS/Soir\u00E9e.mov");
  const QString decomposed = QStringLiteral("2-RUSHS/Soire\u0301e.mov");
  src.file(composed, 10);
  dst.file(decomposed, 10);
  // Order of scalar values: U+E000 comes before U+1F600, which UTF-16 units would put the other way round.
  src.file(QStringLiteral("b/\U0001F600.mov"), 1).file(QStringLiteral("b/\uE000.mov"), 1);
  const Diff d = MirrorSync::diff(src.root, dst.root);
  EXPECT_TRUE(d.modified.isEmpty());
  EXPECT_TRUE(d.deletedOnSource.isEmpty());
  EXPECT_EQ(paths(d.newFiles), (QStringList{QStringLiteral("b/\uE000.mov"), QStringLiteral("b/\U0001F600.mov")}));
}

TEST(MirrorSync, StableKeepsFilesThatStoppedGrowing) {
  Tree t(vantel::test::makeTempDir());
  t.file("grew.mov", 10).file("touched.mov", 10).file("gone.mov", 10);
  const MirrorSync::Listing listing = MirrorSync::list(t.root);
  t.file("grew.mov", 11).file("touched.mov", 10, base().addDays(1));
  QFile::remove(t.at("gone.mov"));
  const QList<Entry> given{listing.value("touched.mov"), listing.value("grew.mov"), listing.value("gone.mov")};
  EXPECT_EQ(MirrorSync::stable(given, t.root, std::chrono::milliseconds(1)),
            QList<Entry>{listing.value("touched.mov")});

  // A stop request ends the wait at once (an hour here would outlast the test's time limit).
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(MirrorSync::stable(given, t.root, std::chrono::hours(1), stop.get_token()).size(), 1);
}

TEST(MirrorSync, FolderSkeleton) {
  Tree src(vantel::test::makeTempDir());
  src.folder("1-PROJET/RESOLVE").folder("2-RUSHS/JOUR1").folder("3-SONS").folder(".cache/x").folder(".Trashes/y");
  src.folder("_SUPPRIMES/2025-06-14_100000/2-RUSHS").folder("1-PROJET/session.cosessiondb/sub");
  const QString parent = vantel::test::makeTempDir();

  EXPECT_EQ(MirrorSync::copyFolders(src.root, parent + QStringLiteral("/absent/P-Copie")), 0);
  EXPECT_FALSE(FileIO::exists(parent + QStringLiteral("/absent")));

  Tree dst(parent + QStringLiteral("/P-Copie"));
  dst.folder("2-RUSHS");
  EXPECT_EQ(MirrorSync::copyFolders(src.root, dst.root, [](const QString& p) { return !p.startsWith("3-"); }), 5);
  EXPECT_TRUE(dst.has("1-PROJET/RESOLVE"));
  EXPECT_TRUE(dst.has("2-RUSHS/JOUR1"));
  EXPECT_FALSE(dst.has("3-SONS"));
  EXPECT_TRUE(dst.has(".cache/x"));
  EXPECT_FALSE(dst.has(".Trashes"));
  EXPECT_FALSE(dst.has("_SUPPRIMES"));
  EXPECT_FALSE(dst.has("1-PROJET/session.cosessiondb"));
  EXPECT_EQ(MirrorSync::copyFolders(src.root, dst.root), 1);  // only 3-SONS is still missing
}

TEST(MirrorSync, MovesReplayedWithoutOverwritingOrLeavingTheFolder) {
  Tree root(vantel::test::makeTempDir());
  Tree t(root.at("P-Noces"));
  t.file("a.mov", "A").file("b.mov", "B").file("c.mov", "C");
  root.file("dehors.mov", "X");
  const QList<Diff::Move> moves{
      {"a.mov", "b.mov"},             // occupied: both stay
      {"c.mov", "JOUR2/c.mov"},       // done
      {"absent.mov", "x.mov"},        // nothing to move
      {"../dehors.mov", "d.mov"},     // outside the project
      {"b.mov", "/tmp/b.mov"},        // absolute
      {"b.mov", "_SUPPRIMES/b.mov"},  // into the set-aside store
      {"b.mov", "./e.mov"},
  };
  EXPECT_EQ(MirrorSync::applyMoves(moves, t.root), 1);
  EXPECT_EQ(t.everything(), (QStringList{"JOUR2/c.mov", "a.mov", "b.mov"}));
  EXPECT_EQ(t.read("a.mov"), "A");
  EXPECT_EQ(t.read("b.mov"), "B");
  EXPECT_TRUE(root.has("dehors.mov"));
}

// Moves are kept between runs and exchanged between computers as JSON: only well-made moves of safe paths come back.
TEST(MirrorSync, MovesReadFromJsonAreChecked) {
  const QList<Diff::Move> moves{{"2-RUSHS/A.MOV", "2-RUSHS/JOUR2/A.MOV"},
                                {QStringLiteral("Soir\u00E9e/b.wav"), "c.wav"}};
  const QByteArray text = QJsonDocument(MirrorSync::toJson(moves)).toJson();
  EXPECT_EQ(QJsonDocument::fromJson(text).array().first().toObject().keys(), (QStringList{"from", "to"}));
  EXPECT_EQ(MirrorSync::movesFromJson(QJsonDocument::fromJson(text).array()), moves);

  const char* refused[] = {
      R"({"from": "../../etc/passwd", "to": "a"})",
      R"({"from": "a", "to": "/etc/passwd"})",
      R"({"from": "a//b", "to": "c"})",
      R"({"from": "a", "to": ""})",
      R"({"from": "a/./b", "to": "c"})",
      R"({"from": "a", "to": "x\u0000y"})",
      R"({"from": "a", "to": "_SUPPRIMES/a"})",
      R"({"from": "a", "to": ".Trashes/a"})",
      R"({"from": "a", "to": ".vantel-0123456789abcdef.remplacement"})",
      R"({"from": "a", "to": "a.mov.part"})",
      R"({"from": 1, "to": "a"})",
      R"({"from": "a"})",
      R"({"from": "a", "to": "b", "vers": "c"})",
      R"(["a", "b"])",
  };
  for (const char* json : refused) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + json + "]");
    ASSERT_TRUE(doc.isArray()) << json;
    EXPECT_FALSE(Diff::Move::fromJson(doc.array().first())) << json;
    EXPECT_TRUE(MirrorSync::movesFromJson(doc.array()).isEmpty()) << json;
  }
}

TEST(MirrorSync, CopiesAreVerifiedAndNeverReplaceWhatStandsThere) {
  Tree src(vantel::test::makeTempDir());
  Tree disk(vantel::test::makeTempDir());
  src.file("2-RUSHS/A001.MOV", 3 * 1'048'576 + 17, base(), 7).file("2-RUSHS/B001.MOV", 4096, base(), 8);
  // The destination already holds B001 with the same size and one flipped byte.
  QByteArray flipped = src.read("2-RUSHS/B001.MOV");
  flipped[2000] = char(flipped[2000] ^ 0x01);
  disk.file("P-Noces/2-RUSHS/B001.MOV", flipped);
  const Destination to{QStringLiteral("UUID-SAUVEGARDE"), disk.root};

  const MirrorSync::Listing listing = MirrorSync::list(src.root);
  QList<Entry> entries{listing.value("2-RUSHS/A001.MOV"), listing.value("2-RUSHS/B001.MOV")};
  const QList<CopyResult> results = MirrorSync::copy(entries, src.root, to, QStringLiteral("P-Noces"));
  ASSERT_EQ(results.size(), 2);

  EXPECT_EQ(results[0].file.relativeTarget, QStringLiteral("2-RUSHS/A001.MOV"));
  EXPECT_TRUE(results[0].verified.value(to.volumeUUID));
  EXPECT_EQ(xxh64Hex(results[0].sourceHash), xxhsum(src.at("2-RUSHS/A001.MOV")));
  EXPECT_EQ(xxhsum(disk.at("P-Noces/2-RUSHS/A001.MOV")), xxhsum(src.at("2-RUSHS/A001.MOV")));
  EXPECT_EQ(FileIO::modificationDate(disk.at("P-Noces/2-RUSHS/A001.MOV")), base());

  // A flipped byte is a different file: not verified, and left as it was.
  EXPECT_FALSE(results[1].verified.value(to.volumeUUID));
  EXPECT_EQ(xxh64Hex(results[1].sourceHash), xxhsum(src.at("2-RUSHS/B001.MOV")));
  EXPECT_NE(xxhsum(disk.at("P-Noces/2-RUSHS/B001.MOV")), xxhsum(src.at("2-RUSHS/B001.MOV")));
  EXPECT_EQ(disk.read("P-Noces/2-RUSHS/B001.MOV"), flipped);

  // Nothing to copy touches no disk, not even a missing one.
  const Destination gone{QStringLiteral("UUID-ABSENT"), disk.at("absent")};
  EXPECT_TRUE(MirrorSync::copy({}, src.root, gone, QStringLiteral("P-Noces")).isEmpty());
  EXPECT_FALSE(disk.has("absent"));
}

// Entries and folders that arrive in manifests, receipts and station files are checked before any path is built.
TEST(MirrorSync, CopyRefusesPathsThatLeaveTheProject) {
  Tree src(vantel::test::makeTempDir());
  Tree disk(vantel::test::makeTempDir());
  src.file("a.mov", 10);
  const Destination to{QStringLiteral("UUID-S"), disk.root};
  const Entry good{"a.mov", 10, base()};
  const struct {
    Entry entry;
    const char* folder;
  } cases[] = {
      {{"../a.mov", 10, base()}, "P-Noces"},
      {{"/etc/passwd", 10, base()}, "P-Noces"},
      {{"_SUPPRIMES/a.mov", 10, base()}, "P-Noces"},
      {good, "../P-Noces"},
      {good, "/tmp"},
      {good, ".P-Noces"},
      {good, "2025//P-Noces"},
      {good, " P-Noces"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(MirrorSync::copy({good, c.entry}, src.root, to, QString::fromUtf8(c.folder)), UnsafePathError)
        << c.entry.relativePath.toStdString() << " in " << c.folder;
  }
  EXPECT_TRUE(disk.everything().isEmpty());
  EXPECT_EQ(MirrorSync::copy({good}, src.root, to, QStringLiteral("2025/P-Noces")).size(), 1);
  EXPECT_EQ(disk.everything(), QStringList{"2025/P-Noces/a.mov"});
}
