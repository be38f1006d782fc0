/*
 * Checks the small value types used by an ingest: the kind of a file, the name of a project
 * folder, and the records for plans, fingerprints and remembered folders. Most tests run a table
 * of inputs against a fixed result, so a new rule is best added as a row. The JSON tests go both
 * ways and also require incomplete data to be refused rather than filled with defaults.
 */
#include "core/ingest/ingest_plan.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/project_name.h"

#include <gtest/gtest.h>

#include <QTimeZone>

// An unknown or missing extension gives sidecar, as with README and HEIC, so such a file still has
// a kind. A THMBNL or _CARTE folder anywhere in the path, in either case, overrides the extension:
// the JPG inside is a sidecar and not a photo.
TEST(MediaKind, ClassifiesByExtensionAndPath) {
  const struct {
    const char* path;
    MediaKind kind;
  } cases[] = {
      {"C0001.MP4", MediaKind::video},
      {"A001C002.braw", MediaKind::video},
      {"CLIP.MXF", MediaKind::video},
      {"IMG_0001.CR3", MediaKind::photo},
      {"DSC0001.ARW", MediaKind::photo},
      {"P1000001.JPG", MediaKind::photo},
      {"ZOOM0001.WAV", MediaKind::audio},
      {"C0001M01.XML", MediaKind::sidecar},
      {"C0001.THM", MediaKind::sidecar},
      {"INDEX.BIN", MediaKind::sidecar},
      {"README", MediaKind::sidecar},
      {"IMG_0001.HEIC", MediaKind::sidecar},
      {"IMG_0001.HIF", MediaKind::photo},
      {"IMG_0001.HEIF", MediaKind::photo},
      {"DCIM/100CANON/THMBNL/IMG_0001.JPG", MediaKind::sidecar},
      {"2-RUSHS/d/_CARTE/DCIM/IMG_0001.JPG", MediaKind::sidecar},
      {"DCIM/thmbnl/IMG_0001.JPG", MediaKind::sidecar},
      {"x/_carte/IMG_0001.JPG", MediaKind::sidecar},
      {"a//b.mov", MediaKind::video},
  };
  for (const auto& c : cases) EXPECT_EQ(MediaKinds::kindForPath(QString::fromUtf8(c.path)), c.kind) << c.path;
}

// Some entries are prefixes and the others are whole names, compared with their case. "._" covers
// ._C0001.MP4 and .Trash-1000 is left out, but .Trash2, .DS_Store.bak and .ds_store are kept. A
// wrong true here would mean a user's file is not imported, hence the many near misses.
TEST(MediaKind, OnlyTheSystemsClutterIsLeftOut) {
  const struct {
    const char* name;
    bool ignored;
  } cases[] = {
      // The operating systems' own clutter, in its one list.
      {".DS_Store", true},
      {"._C0001.MP4", true},
      {"._", true},
      {".Spotlight-V100", true},
      {".Trashes", true},
      {".fseventsd", true},
      {".TemporaryItems", true},
      {"System Volume Information", true},
      // The trash folders a Linux file manager and Windows make on a removable disk.
      {".Trash-1000", true},
      {".Trash", true},
      {"$RECYCLE.BIN", true},
      // Hidden files and folders a camera or a user made are the card's.
      {".IMG_0007.JPG", false},
      {".CACHE", false},
      {".hidden", false},
      {".Trashes2", false},
      {".Trash2", false},
      {"Trash-1000", false},
      {"RECYCLE.BIN", false},
      {"._notes", true},
      {".DS_Store.bak", false},
      {"DS_Store", false},
      {".ds_store", false},
      {"System Volume", false},
      // Two leading dots hide nothing either.
      {"..IMG_0006.JPG", false},
      {"..%2F..%2Fetc", false},
      {"...", false},
      {"DCIM", false},
      {"Spotlight-V100", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MediaKinds::isIgnored(QString::fromUtf8(c.name)), c.ignored) << c.name;
  // Every name of the list is left out, and the list holds only the systems' names.
  for (const MediaKinds::ClutterName& c : MediaKinds::clutter())
    EXPECT_TRUE(MediaKinds::isIgnored(c.prefix ? c.text + QStringLiteral("x") : c.text)) << c.text.toStdString();
  // Pins the size of the list, so that adding a name to it also means a change here.
  EXPECT_EQ(MediaKinds::clutter().size(), 10);
}

// A hidden file or folder does not alter the kind: .IMG_0007.JPG is still a photo. In ".mp4" the
// only dot is the one that hides the name, so there is no extension and the result is sidecar.
TEST(MediaKind, HiddenNamesTakeTheirKindFromTheirExtension) {
  const struct {
    const char* path;
    MediaKind kind;
  } cases[] = {
      {"DCIM/100MSDCF/.IMG_0007.JPG", MediaKind::photo},
      {"DCIM/.CACHE/DSC00023.JPG", MediaKind::photo},
      {".C0001.MP4", MediaKind::video},
      // The dot of a hidden name opens no extension.
      {".mp4", MediaKind::sidecar},
      {"DCIM/.JPG", MediaKind::sidecar},
  };
  for (const auto& c : cases) EXPECT_EQ(MediaKinds::kindForPath(QString::fromUtf8(c.path)), c.kind) << c.path;
}

// The words are matched with their case, so "Video" is refused. The loop guards the pairing of
// toString and its reverse for each listed kind.
TEST(MediaKind, StoredWords) {
  EXPECT_FALSE(mediaKindFromString(QStringLiteral("Video")).has_value());
  EXPECT_EQ(mediaKindFromString(QStringLiteral("ignored")), MediaKind::ignored);
  for (MediaKind k : MediaKinds::allCases()) EXPECT_EQ(mediaKindFromString(toString(k)), k);
}

// A space starts a new capital, while an apostrophe or hyphen just disappears: "l'été à Genève"
// gives LeteAGeneve. A typed "P-" is not doubled, but a lower-case "p-" counts as part of the name
// and gives Pforet. Accents are removed from their letters, whereas œ is dropped whole, so "œœ"
// leaves no name at all.
TEST(ProjectName, TypedAndExistingNames) {
  const struct {
    const char* typed;
    const char* folder;  // nullptr: no name
  } typed[] = {
      {"forêt de sapins 2024", "P-ForetDeSapins2024"},
      {"P-Forêt", "P-Foret"},
      {"p-forêt", "P-Pforet"},
      {"l'été à Genève", "P-LeteAGeneve"},
      {"iPhone 15", "P-IPhone15"},
      {"cœur", "P-Cur"},
      {"  ?! -- ", nullptr},
      {"œœ", nullptr},
      {"Ｒｕｓｈ", "P-Rush"},
  };
  for (const auto& c : typed) {
    const auto name = ProjectName::userInput(QString::fromUtf8(c.typed));
    if (!c.folder) {
      EXPECT_FALSE(name.has_value()) << c.typed;
    } else {
      ASSERT_TRUE(name.has_value()) << c.typed;
      EXPECT_EQ(name->folderName(), QString::fromUtf8(c.folder)) << c.typed;
    }
  }
  // The name is cut at 80 characters, and the prefix "P-" brings the folder name to 82.
  EXPECT_EQ(ProjectName::userInput(QString(100, QLatin1Char('a')))->folderName().size(), 82);

  // A folder already on disk keeps its name apart from outer spaces: no prefix is added and inner
  // spaces remain, otherwise the name would no longer lead to the folder.
  EXPECT_EQ(ProjectName::existingFolder(QStringLiteral("  P-Mariage  "))->folderName(), QStringLiteral("P-Mariage"));
  EXPECT_EQ(ProjectName::existingFolder(QStringLiteral("Archives 2023"))->folderName(),
            QStringLiteral("Archives 2023"));
  // Hidden names, dots, separators and blanks are refused, as none of them names one visible
  // folder directly on a disk.
  for (const char* bad : {".cache", ".", "..", "a/b", "", "   "})
    EXPECT_FALSE(ProjectName::existingFolder(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(IngestPlanRecords, FolderOfAPlannedCopy) {
  auto copy = [](const char* target, const char* source) {
    PlannedCopy c;
    c.source.relativePath = QString::fromUtf8(source);
    c.relativeTarget = QString::fromUtf8(target);
    return c.folder();
  };
  // The result is the target less the file's path on the card, hence _CARTE and not M4ROOT, the
  // direct parent.
  EXPECT_EQ(copy("2-RUSHS/D/_CARTE/PRIVATE/M4ROOT/STATUS.BIN", "PRIVATE/M4ROOT/STATUS.BIN"),
            QStringLiteral("2-RUSHS/D/_CARTE"));
  EXPECT_EQ(copy("2-RUSHS/D/C0001.MP4", "C0001.MP4"), QStringLiteral("2-RUSHS/D"));
  // The target does not contain the card's CLIP folder here, so the folder is simply the one that
  // holds the file.
  EXPECT_EQ(copy("2-RUSHS/D/C0001.MP4", "CLIP/C0001.MP4"), QStringLiteral("2-RUSHS/D"));
  // A target at the root of the project has an empty folder.
  EXPECT_EQ(copy("C0001.MP4", "X/C0001.MP4"), QString());
}

TEST(IngestPlanRecords, FingerprintJsonRoundTripAndStrictDecoding) {
  // The 250 milliseconds are there to prove that the round trip keeps fractions of a second.
  const QDateTime when(QDate(2024, 5, 1), QTime(10, 20, 30, 250), QTimeZone::utc());
  const FileFingerprint f{QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001.MP4"), 123456789, when};
  EXPECT_EQ(FileFingerprint::fromJson(f.toJson()), f);
  FileFingerprint g = f;
  // One millisecond is enough to make two fingerprints differ, so a coarser stored time would make
  // unchanged files look modified.
  g.modified = when.addMSecs(1);
  EXPECT_NE(f, g);
  EXPECT_FALSE(FileFingerprint::fromJson(R"({"name":"a","size":1})").has_value());
  // A number written as text is refused, not converted.
  EXPECT_FALSE(FileFingerprint::fromJson(R"({"name":"a","size":"1","modified":0})").has_value());
  // Zero stands for the start of 2001 in UTC, not for the Unix epoch of 1970. Reading the value as
  // Unix time would shift every stored date by 31 years.
  EXPECT_EQ(FileFingerprint::fromJson(R"({"name":"a","size":1,"modified":0})")->modified,
            QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

TEST(IngestPlanRecords, FolderMemoryKeepsTheOtherKind) {
  FolderMemory m;
  m.set(QStringLiteral("2-RUSHS/{date}"), QStringLiteral("P-A"), false);
  // A folder remembered for P-A is not used when no project is given; the fallback passed by the
  // caller is returned.
  EXPECT_EQ(m.folder(std::nullopt, false, QStringLiteral("fb")), QStringLiteral("fb"));
  // The flag separates the two kinds: the project is known, but nothing has been stored for it
  // under true yet.
  EXPECT_EQ(m.folder(QStringLiteral("P-A"), true, QStringLiteral("fb")), QStringLiteral("fb"));
  m.set(QStringLiteral("7-PHOTOS"), QStringLiteral("P-A"), true);
  // Storing the photo folder has left the rush folder of the same project as it was.
  EXPECT_EQ(m.folder(QStringLiteral("P-A"), false, QStringLiteral("fb")), QStringLiteral("2-RUSHS/{date}"));
  EXPECT_EQ(FolderMemory::fromJson(m.toJson()), m);
  EXPECT_FALSE(FolderMemory::fromJson(QJsonObject{}).has_value());
}
