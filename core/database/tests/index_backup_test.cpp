#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/database/index_backup.h"
#include "core/database/zip_archive.h"
#include "common/vantel_error.h"
#include "core/library/library.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QDateTime moment(QDate(2026, 12, 21), QTime(23, 30, 15));

void addVolume(AppDatabase& db, const char* uuid) {
  db.queue().write([&](DatabaseConnection& c) {
    c.prepare("INSERT INTO volume (uuid, name) VALUES (?, ?)").bind(uuid, uuid).run();
  });
}

QStringList volumesIn(const QString& library) {
  DatabaseConnection c(library, SQLite::OPEN_READONLY);
  Query q = c.prepare("SELECT uuid FROM volume ORDER BY uuid");
  QStringList uuids;
  while (q.step()) uuids << q.text(0);
  return uuids;
}

mode_t modeOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 0777;
}

QStringList names(const QStringList& paths) {
  QStringList out;
  for (const QString& p : paths) out << QFileInfo(p).fileName();
  return out;
}

struct Entry {
  const char* name;
  unsigned type;
};

// A zip written entry by entry, for archives that this application would never make.
void writeZip(const QString& zip, const std::vector<Entry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_filename(a, QFile::encodeName(zip).constData());
  for (const Entry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name);
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, 0644);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, "/etc");
    archive_entry_set_size(entry, e.type == AE_IFREG ? 2 : 0);
    archive_write_header(a, entry);
    if (e.type == AE_IFREG) archive_write_data(a, "ok", 2);
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace

// Eight copies into one folder keep the seven newest; a copy cut short, whether a working folder left by a
// crash or an old dated folder without its library, is never counted, listed nor deleted.
TEST(IndexBackup, EightCopiesKeepSevenAndHalfMadeOnesNeverCount) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("copies"));
  auto db = Library::open(dir + QStringLiteral("/app/vantel.sqlite"));
  addVolume(*db, "disque-1");
  const QString folder = dir + QStringLiteral("/cle USB/Copies");
  const QString crashed = folder + QStringLiteral("/.Vantel-Index-en-cours-1234");
  const QString noLibrary = folder + QStringLiteral("/Vantel-Index_2099-01-01_0000");
  ASSERT_TRUE(vantel::test::writeFile(crashed + QStringLiteral("/vantel.sqlite"), "à moitié"));
  ASSERT_TRUE(QDir().mkpath(noLibrary));

  QStringList made;
  for (int i = 0; i < 8; ++i)
    made << IndexBackup::backup(*db, dir + QStringLiteral("/absent"), folder, IndexBackup::keep, {}, moment);

  EXPECT_EQ(names(made).first(), QStringLiteral("Vantel-Index_2026-12-21_2330"));
  EXPECT_EQ(names(made).at(1), QStringLiteral("Vantel-Index_2026-12-21_2330_2"));
  EXPECT_EQ(names(made).last(), QStringLiteral("Vantel-Index_2026-12-21_2330_8"));
  const QStringList kept = IndexBackup::copies(folder);
  QStringList newestFirst = made.mid(1);
  std::reverse(newestFirst.begin(), newestFirst.end());
  EXPECT_EQ(names(kept), names(newestFirst));
  EXPECT_FALSE(QFileInfo::exists(made.first()));
  EXPECT_TRUE(QFileInfo::exists(crashed + QStringLiteral("/vantel.sqlite")));
  EXPECT_TRUE(QFileInfo(noLibrary).isDir());
  EXPECT_EQ(volumesIn(kept.first() + QStringLiteral("/vantel.sqlite")), QStringList{QStringLiteral("disque-1")});
  for (const QString& copy : kept) EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/Thumbnails.zip")));

  // Only this run's working folders are cleared: none is left beside the copies.
  QStringList hidden = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  hidden.removeIf([](const QString& n) { return !n.startsWith(QLatin1Char('.')); });
  EXPECT_EQ(hidden, QStringList{QStringLiteral(".Vantel-Index-en-cours-1234")});

  EXPECT_THROW(IndexBackup::stageRestore(noLibrary, dir + QStringLiteral("/app")), VantelError);
  EXPECT_THROW(IndexBackup::stageRestore(crashed, dir + QStringLiteral("/app")), VantelError);
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/app/") + IndexBackup::stagedFolderName()));
}

// The archives hold the thumbnails under their folder and the team files flat, owner-only, and unpack as such.
TEST(IndexBackup, ZipsHoldThumbnailsUnderTheirFolderAndTeamFilesOwnerOnly) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("zips"));
  auto db = Library::open(dir + QStringLiteral("/app/vantel.sqlite"));
  const QString thumbs = dir + QStringLiteral("/app/Thumbnails");
  ASSERT_TRUE(vantel::test::writeFile(thumbs + QStringLiteral("/disque_12_0.heic"), "vignette"));
  ASSERT_TRUE(vantel::test::writeFile(thumbs + QStringLiteral("/bande/disque_12_1.heic"), "bande"));
  const QString config = dir + QStringLiteral("/app/equipe-a-distance.json");
  const QString directory = dir + QStringLiteral("/app/Annuaire de l'équipe");
  ASSERT_TRUE(vantel::test::writeFile(config, "{\"jeton\":\"secret\"}"));
  ASSERT_TRUE(vantel::test::writeFile(directory + QStringLiteral("/membres.json"), "[]"));
  ::chmod(QFile::encodeName(config).constData(), 0644);

  const QString copy = IndexBackup::backup(*db, thumbs, dir + QStringLiteral("/copies"), 7,
                                           {config, dir + QStringLiteral("/app/equipe-a-distance-noms.json"), directory},
                                           moment);
  const QString teamZip = copy + QStringLiteral("/Equipe.zip");
  EXPECT_EQ(modeOf(teamZip), 0600u);

  const QString out = vantel::test::makeTempDir(QStringLiteral("unzip"));
  ZipArchive::unpack(copy + QStringLiteral("/Thumbnails.zip"), out);
  EXPECT_EQ(vantel::test::readFile(out + QStringLiteral("/Thumbnails/disque_12_0.heic")), "vignette");
  EXPECT_EQ(vantel::test::readFile(out + QStringLiteral("/Thumbnails/bande/disque_12_1.heic")), "bande");
  ZipArchive::unpack(teamZip, out);
  EXPECT_EQ(vantel::test::readFile(out + QStringLiteral("/equipe-a-distance.json")), "{\"jeton\":\"secret\"}");
  EXPECT_EQ(modeOf(out + QStringLiteral("/equipe-a-distance.json")), 0600u);
  EXPECT_EQ(modeOf(out + QStringLiteral("/Annuaire de l'équipe/membres.json")), 0600u);
  EXPECT_EQ(modeOf(out + QStringLiteral("/Annuaire de l'équipe")), 0700u);
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/equipe-a-distance-noms.json")));

  // No remote-team item at all: no team archive.
  const QString bare = IndexBackup::backup(*db, thumbs, dir + QStringLiteral("/copies"), 7,
                                           {dir + QStringLiteral("/app/absent.json")}, moment);
  EXPECT_FALSE(QFileInfo::exists(bare + QStringLiteral("/Equipe.zip")));
}

// An archive with an entry that would land outside the folder, or that is not a plain file or folder, is refused
// before anything is written.
TEST(ZipArchive, RefusesEntriesThatLeaveTheFolder) {
  const struct {
    const char* name;
    unsigned type;
  } cases[] = {
      {"../dehors", AE_IFREG}, {"Thumbnails/../../dehors", AE_IFREG}, {"/tmp/dehors", AE_IFREG},
      {"./Thumbnails/a", AE_IFREG}, {"Thumbnails/lien", AE_IFLNK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = vantel::test::makeTempDir(QStringLiteral("bad-zip"));
    const QString zip = dir + QStringLiteral("/a.zip");
    writeZip(zip, {{"Thumbnails/avant", AE_IFREG}, {c.name, c.type}});
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/dans/ici")));
    EXPECT_THROW(ZipArchive::unpack(zip, dir + QStringLiteral("/dans/ici")), VantelError);
    EXPECT_TRUE(QDir(dir + QStringLiteral("/dans/ici")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/dans/dehors")));
  }
}

// A restore asked while the library is open changes nothing in place; the next start applies it before opening:
// the library in place is set aside with its old log, the copy takes its place, thumbnails come back and the team
// files already there are kept.
TEST(IndexBackup, StagedRestoreIsAppliedAtTheNextStartBeforeOpening) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("restore"));
  const QString app = dir + QStringLiteral("/app");
  const QString library = app + QStringLiteral("/vantel.sqlite");
  auto db = Library::open(library);
  addVolume(*db, "avant-copie");
  const QString thumbs = app + QStringLiteral("/Thumbnails");
  ASSERT_TRUE(vantel::test::writeFile(thumbs + QStringLiteral("/d_1_0.heic"), "v1"));
  ASSERT_TRUE(vantel::test::writeFile(app + QStringLiteral("/equipe-a-distance.json"), "copie"));
  ASSERT_TRUE(vantel::test::writeFile(app + QStringLiteral("/annuaire-sur-ce-mac.json"), "copie"));
  const QString copy = IndexBackup::backup(
      *db, thumbs, dir + QStringLiteral("/copies"), 7,
      {app + QStringLiteral("/equipe-a-distance.json"), app + QStringLiteral("/annuaire-sur-ce-mac.json")}, moment);

  addVolume(*db, "apres-copie");
  QFile::remove(thumbs + QStringLiteral("/d_1_0.heic"));
  QFile::remove(app + QStringLiteral("/annuaire-sur-ce-mac.json"));
  ASSERT_TRUE(vantel::test::writeFile(app + QStringLiteral("/equipe-a-distance.json"), "actuel"));

  IndexBackup::stageRestore(copy, app);
  EXPECT_EQ(db->queue().read([](DatabaseConnection& c) {
    Query q = c.prepare("SELECT count(*) FROM volume");
    q.step();
    return q.int64(0);
  }), 2);
  db.reset();
  // A log left by the last run must not be replayed into the restored library.
  ASSERT_TRUE(vantel::test::writeFile(library + QStringLiteral("-wal"), "ancien journal"));

  const std::optional<QString> setAside = IndexBackup::applyStagedRestore(app, moment);
  ASSERT_TRUE(setAside.has_value());
  EXPECT_EQ(*setAside, app + QStringLiteral("/vantel.avant-restauration_2026-12-21_233015.sqlite"));
  EXPECT_EQ(volumesIn(*setAside), (QStringList{QStringLiteral("apres-copie"), QStringLiteral("avant-copie")}));
  EXPECT_EQ(vantel::test::readFile(library + QStringLiteral("-wal.ancien")), "ancien journal");
  EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("-wal")));
  EXPECT_EQ(vantel::test::readFile(thumbs + QStringLiteral("/d_1_0.heic")), "v1");
  EXPECT_EQ(vantel::test::readFile(app + QStringLiteral("/equipe-a-distance.json")), "actuel");
  EXPECT_EQ(vantel::test::readFile(app + QStringLiteral("/annuaire-sur-ce-mac.json")), "copie");
  EXPECT_FALSE(QFileInfo::exists(app + QLatin1Char('/') + IndexBackup::stagedFolderName()));

  auto reopened = Library::open(library);
  EXPECT_EQ(volumesIn(library), QStringList{QStringLiteral("avant-copie")});
  reopened.reset();
  EXPECT_EQ(IndexBackup::applyStagedRestore(app, moment), std::nullopt);
}

// A restore into a folder without a library sets nothing aside.
TEST(IndexBackup, RestoreWithoutALibraryInPlaceSetsNothingAside) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("restore-empty"));
  auto db = Library::open(dir + QStringLiteral("/old/vantel.sqlite"));
  addVolume(*db, "seul");
  const QString copy = IndexBackup::backup(*db, QString(), dir + QStringLiteral("/copies"), 7, {}, moment);
  const QString app = dir + QStringLiteral("/neuf");
  IndexBackup::stageRestore(copy, app);
  EXPECT_EQ(IndexBackup::applyStagedRestore(app, moment), QString());
  EXPECT_EQ(volumesIn(app + QStringLiteral("/vantel.sqlite")), QStringList{QStringLiteral("seul")});
}
