#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/database/index_backup.h"
#include "core/database/zip_archive.h"
#include "common/vantel_error.h"
#include "core/library/library.h"
#include "tests/support/absent_disk.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <limits>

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

// Every entry of a folder, hidden ones too, by name.
std::string entriesOf(const QString& folder) {
  return QDir(folder)
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
      .join(u' ')
      .toStdString();
}

QStringList names(const QStringList& paths) {
  QStringList out;
  for (const QString& p : paths) out << QFileInfo(p).fileName();
  return out;
}

struct Entry {
  const char* name;
  unsigned type;
  unsigned mode = 0644;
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
    archive_entry_set_perm(entry, e.mode);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, "/etc");
    archive_entry_set_size(entry, e.type == AE_IFREG ? 2 : 0);
    archive_write_header(a, entry);
    if (e.type == AE_IFREG) archive_write_data(a, "ok", 2);
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// A zip of `count` empty files under Thumbnails/.
void writeManyEntriesZip(const QString& zip, int count) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_filename(a, QFile::encodeName(zip).constData());
  for (int i = 0; i < count; ++i) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, QStringLiteral("Thumbnails/%1.heic").arg(i).toUtf8().constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, 0);
    archive_write_header(a, entry);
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

// Several copies made in one day push out no earlier day's last copy: the newest seven stay, and the newest copy of
// each earlier day, up to seven days in all.
TEST(IndexBackup, CopiesOfOneDayLeaveTheLastCopyOfEachEarlierDay) {
  struct Case {
    const char* what;
    QList<int> earlierDays;  // days of December before the 21st, one copy each
    int today;               // copies made on the 21st after them
    std::string kept;        // copies kept per day, newest day first
  };
  const QList<Case> cases{
      {"two starts today, yesterday's copy kept", {20}, 9, "21:7 20:1"},
      {"ten earlier days: six of them kept",
       {10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
       9,
       "21:7 19:1 18:1 17:1 16:1 15:1 14:1"},
      {"one copy a day: the newest seven", {14, 15, 16, 17, 18, 19, 20}, 1, "21:1 20:1 19:1 18:1 17:1 16:1 15:1"},
  };
  for (const Case& c : cases) {
    const QString dir = vantel::test::makeTempDir(QStringLiteral("days"));
    auto db = Library::open(dir + QStringLiteral("/app/vantel.sqlite"));
    const QString folder = dir + QStringLiteral("/Copies");
    const auto at = [](int day) { return QDateTime(QDate(2026, 12, day), QTime(23, 30, 15)); };
    for (int day : c.earlierDays) IndexBackup::backup(*db, dir + QStringLiteral("/absent"), folder, 7, {}, at(day));
    for (int n = 0; n < c.today; ++n) IndexBackup::backup(*db, dir + QStringLiteral("/absent"), folder, 7, {}, at(21));
    std::map<int, int, std::greater<>> perDay;
    for (const QString& name : names(IndexBackup::copies(folder))) ++perDay[name.mid(21, 2).toInt()];
    std::string kept;
    for (const auto& [day, n] : perDay)
      kept += (kept.empty() ? "" : " ") + std::to_string(day) + ':' + std::to_string(n);
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

// The copy just made is the newest, whatever the dates of the copies beside it: copies dated ahead (made while the
// clock ran ahead, or the clock set back since, to a dead battery's year) never make it the oldest, deleted as soon
// as it is made while the last copy is said done. A disk that keeps no birth dates gives the dates a test can set.
TEST(IndexBackup, TheCopyJustMadeIsKeptBesideCopiesDatedAhead) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const QString dir = vantel::test::makeTempDir(QStringLiteral("copies-ahead"));
  auto db = Library::open(dir + QStringLiteral("/app/vantel.sqlite"));
  const QString root = vantel::test::makeTempDir(QStringLiteral("faulty"));
  vantel::test::FaultyDisk disk(root);
  ASSERT_TRUE(disk.mount());
  const QString folder = root + QStringLiteral("/Copies");
  QStringList ahead;
  for (int day = 1; day <= 7; ++day) {
    ahead << IndexBackup::backup(*db, QString(), folder, 7, {}, QDateTime(QDate(2031, 5, day), QTime(9, 0)));
    const QDateTime when = QDateTime::currentDateTimeUtc().addDays(day);
    const struct timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ahead.last()).constData(), times, 0), 0);
  }
  ASSERT_FALSE(QFileInfo(ahead.last()).birthTime().isValid()) << "the dates set must be the ones read";

  const QString made = IndexBackup::backup(*db, QString(), folder, 7, {}, moment);
  EXPECT_TRUE(QFileInfo::exists(made + QStringLiteral("/vantel.sqlite")));
  const QStringList kept = IndexBackup::copies(folder);
  EXPECT_EQ(kept.size(), 7);
  EXPECT_TRUE(kept.contains(made));
  EXPECT_FALSE(kept.contains(ahead.first())) << "the copy dated nearest goes";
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
  ASSERT_TRUE(vantel::test::writeFile(directory + QStringLiteral("/tls/key.pem"), "PRIVATE"));
  ::chmod(QFile::encodeName(config).constData(), 0644);

  const mode_t umaskWas = ::umask(022);  // a desktop's usual umask
  const QString copy =
      IndexBackup::backup(*db, thumbs, dir + QStringLiteral("/copies"), 7,
                          {config, dir + QStringLiteral("/app/equipe-a-distance-noms.json"), directory}, moment);
  ::umask(umaskWas);
  const QString teamZip = copy + QStringLiteral("/Equipe.zip");
  EXPECT_EQ(modeOf(teamZip), 0600u);
  // The library's copy is its owner's too, whatever the umask: the folder and every file of it.
  EXPECT_EQ(modeOf(copy), 0700u);
  for (const QString& name : QDir(copy).entryList(QDir::Files | QDir::Hidden))
    EXPECT_EQ(modeOf(copy + QLatin1Char('/') + name), 0600u) << name.toStdString();
  EXPECT_EQ(modeOf(copy + QStringLiteral("/vantel.sqlite")), 0600u);
  // Only what a restore uses: no -wal nor -shm left by the check that read the library back.
  EXPECT_EQ(entriesOf(copy), "Equipe.zip Thumbnails.zip vantel.sqlite");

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
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/Annuaire de l'équipe/tls"))) << "the private key stays here";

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
      {"../dehors", AE_IFREG},      {"Thumbnails/../../dehors", AE_IFREG}, {"/tmp/dehors", AE_IFREG},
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
  const QString copy = IndexBackup::backup(*db, thumbs, dir + QStringLiteral("/copies"), 7,
                                           {app + QStringLiteral("/equipe-a-distance.json"),
                                            app + QStringLiteral("/annuaire-sur-ce-mac.json")},
                                           moment);

  addVolume(*db, "apres-copie");
  QFile::remove(thumbs + QStringLiteral("/d_1_0.heic"));
  QFile::remove(app + QStringLiteral("/annuaire-sur-ce-mac.json"));
  ASSERT_TRUE(vantel::test::writeFile(app + QStringLiteral("/equipe-a-distance.json"), "actuel"));

  IndexBackup::stageRestore(copy, app);
  // Reading the copy for the restore leaves nothing beside it either.
  EXPECT_EQ(entriesOf(copy), "Equipe.zip Thumbnails.zip vantel.sqlite");
  EXPECT_EQ(db->queue().read([](DatabaseConnection& c) {
    Query q = c.prepare("SELECT count(*) FROM volume");
    q.step();
    return q.int64(0);
  }),
            2);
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

// A restore is put in place only once the library's new names are on the disk: a disk that does not flush the
// application folder after them keeps the library in place under its name and the stage for the next start, which
// applies it once the disk flushes.
TEST(IndexBackup, ARestoreTheDiskDoesNotFlushKeepsTheLibraryInPlaceAndTheStage) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const QString dir = vantel::test::makeTempDir(QStringLiteral("restore-unflushed"));
  auto db = Library::open(dir + QStringLiteral("/running/vantel.sqlite"));
  addVolume(*db, "avant-copie");
  const QString older = IndexBackup::backup(*db, QString(), dir + QStringLiteral("/copies"), 7, {}, moment);
  addVolume(*db, "apres-copie");
  const QString newer = IndexBackup::backup(*db, QString(), dir + QStringLiteral("/copies"), 7, {}, moment.addSecs(60));
  db.reset();

  const QString root = vantel::test::makeTempDir(QStringLiteral("faulty"));
  vantel::test::FaultyDisk disk(root);
  ASSERT_TRUE(disk.mount());
  const QString app = root + QStringLiteral("/app");
  const QString library = app + QStringLiteral("/vantel.sqlite");
  const QString staged = app + QLatin1Char('/') + IndexBackup::stagedFolderName();
  ASSERT_TRUE(QDir().mkpath(app));
  ASSERT_TRUE(QFile::copy(newer + QStringLiteral("/vantel.sqlite"), library));
  ASSERT_TRUE(vantel::test::writeFile(library + QStringLiteral("-wal"), "ancien journal"));
  IndexBackup::stageRestore(older, app);

  disk.failFlush("app", EIO);
  try {
    IndexBackup::applyStagedRestore(app, moment);
    ADD_FAILURE() << "said restored";
  } catch (const VantelError& e) {
    EXPECT_TRUE(
        e.description().startsWith(QStringLiteral("La mémoire restaurée n'a pas pu être écrite jusqu'au disque : ")))
        << e.description().toStdString();
  }
  // Nothing is left set aside: the library and its log are back under their names.
  const std::string left = entriesOf(app);
  EXPECT_EQ(left.find("avant-restauration"), std::string::npos) << left;
  EXPECT_EQ(left.find("ancien"), std::string::npos) << left;
  EXPECT_EQ(vantel::test::readFile(library + QStringLiteral("-wal")), "ancien journal");
  QFile::remove(library + QStringLiteral("-wal"));
  QFile::remove(library + QStringLiteral("-shm"));
  EXPECT_EQ(volumesIn(library), (QStringList{QStringLiteral("apres-copie"), QStringLiteral("avant-copie")}));
  EXPECT_EQ(entriesOf(staged), "vantel.sqlite");

  disk.failFlush("app", 0);
  ASSERT_TRUE(IndexBackup::applyStagedRestore(app, moment).has_value());
  EXPECT_EQ(volumesIn(library), QStringList{QStringLiteral("avant-copie")});
  EXPECT_FALSE(QFileInfo::exists(staged));
}

// A restore is said staged only once what the stage holds, and its name, are on the disk: a disk that does not flush
// one of them leaves no stage behind and the restore is told impossible.
TEST(IndexBackup, AStageTheDiskDoesNotFlushIsNotSaidStaged) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const QString dir = vantel::test::makeTempDir(QStringLiteral("stage-unflushed"));
  auto db = Library::open(dir + QStringLiteral("/running/vantel.sqlite"));
  addVolume(*db, "copie");
  const QString thumbs = dir + QStringLiteral("/running/Thumbnails");
  ASSERT_TRUE(vantel::test::writeFile(thumbs + QStringLiteral("/d_1_0.heic"), "v1"));
  const QString copy = IndexBackup::backup(*db, thumbs, dir + QStringLiteral("/copies"), 7, {}, moment);
  db.reset();

  const struct {
    const char* name;
    QByteArray refused;
  } cases[] = {
      {"an archive of the stage", "Thumbnails.zip"},
      {"the stage's name", "app"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = vantel::test::makeTempDir(QStringLiteral("faulty"));
    vantel::test::FaultyDisk disk(root);
    ASSERT_TRUE(disk.mount());
    const QString app = root + QStringLiteral("/app");
    ASSERT_TRUE(QDir().mkpath(app));
    disk.failFlush(c.refused, EIO);
    try {
      IndexBackup::stageRestore(copy, app);
      ADD_FAILURE() << "said staged";
    } catch (const VantelError& e) {
      EXPECT_TRUE(e.description().endsWith(QStringLiteral("erreur d'entrée-sortie"))) << e.description().toStdString();
    }
    EXPECT_EQ(entriesOf(app), "");
  }
}

// The pictures and team files a restore unpacks reach the disk before they are moved in and the stage goes: a disk
// that does not flush one of them keeps the library in place and the stage for the next start, which applies it
// whole once the disk flushes.
TEST(IndexBackup, RestoredPicturesTheDiskDoesNotFlushKeepTheStage) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const QString dir = vantel::test::makeTempDir(QStringLiteral("restore-pictures-unflushed"));
  const QString running = dir + QStringLiteral("/running");
  auto db = Library::open(running + QStringLiteral("/vantel.sqlite"));
  addVolume(*db, "avant-copie");
  ASSERT_TRUE(vantel::test::writeFile(running + QStringLiteral("/Thumbnails/d_1_0.heic"), "v1"));
  ASSERT_TRUE(vantel::test::writeFile(running + QStringLiteral("/equipe-a-distance.json"), "copie"));
  const QString copy =
      IndexBackup::backup(*db, running + QStringLiteral("/Thumbnails"), dir + QStringLiteral("/copies"), 7,
                          {running + QStringLiteral("/equipe-a-distance.json")}, moment);
  addVolume(*db, "apres-copie");
  db.reset();

  const struct {
    const char* name;
    QByteArray refused;
  } cases[] = {
      {"a picture", "d_1_0.heic"},
      {"the pictures' folder", "Thumbnails"},
      {"a team file", "equipe-a-distance.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = vantel::test::makeTempDir(QStringLiteral("faulty"));
    vantel::test::FaultyDisk disk(root);
    ASSERT_TRUE(disk.mount());
    const QString app = root + QStringLiteral("/app");
    const QString library = app + QStringLiteral("/vantel.sqlite");
    const QString staged = app + QLatin1Char('/') + IndexBackup::stagedFolderName();
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/Thumbnails")));
    ASSERT_TRUE(QFile::copy(running + QStringLiteral("/vantel.sqlite"), library));
    IndexBackup::stageRestore(copy, app);

    disk.failFlush(c.refused, EIO);
    try {
      IndexBackup::applyStagedRestore(app, moment);
      ADD_FAILURE() << "said restored";
    } catch (const VantelError& e) {
      EXPECT_TRUE(e.description().contains(QStringLiteral("jusqu'au disque"))) << e.description().toStdString();
    }
    EXPECT_EQ(entriesOf(app), "restauration-en-attente Thumbnails vantel.sqlite");
    EXPECT_EQ(entriesOf(app + QStringLiteral("/Thumbnails")), "");
    EXPECT_EQ(volumesIn(library), (QStringList{QStringLiteral("apres-copie"), QStringLiteral("avant-copie")}));
    EXPECT_EQ(entriesOf(staged), "Equipe.zip Thumbnails.zip vantel.sqlite");

    disk.failFlush(c.refused, 0);
    ASSERT_TRUE(IndexBackup::applyStagedRestore(app, moment).has_value());
    EXPECT_EQ(volumesIn(library), QStringList{QStringLiteral("avant-copie")});
    EXPECT_EQ(disk.content("app/Thumbnails/d_1_0.heic"), "v1");
    EXPECT_EQ(disk.content("app/equipe-a-distance.json"), "copie");
    EXPECT_FALSE(QFileInfo::exists(staged));
  }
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

// A run killed after a restore was chosen leaves the library's last writes in its write-ahead log only: the library
// set aside at the next start still holds them, folded into it or, when some could not be folded (a reader of an
// older state holds them back), with its log beside it under its own name.
TEST(IndexBackup, ALibraryLeftByACrashIsSetAsideWithItsLastWrites) {
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a reader holds an older state" : "nobody else reads it");
    const QString dir = vantel::test::makeTempDir(QStringLiteral("restore-crash"));
    const QString running = dir + QStringLiteral("/running/vantel.sqlite");
    auto db = Library::open(running);
    addVolume(*db, "avant-copie");
    const QString copy = IndexBackup::backup(*db, QString(), dir + QStringLiteral("/copies"), 7, {}, moment);
    addVolume(*db, "apres-copie");

    // The files as a kill leaves them, taken while the library is open.
    const QString app = dir + QStringLiteral("/app");
    const QString library = app + QStringLiteral("/vantel.sqlite");
    ASSERT_TRUE(QDir().mkpath(app));
    for (const char* suffix : {"", "-wal", "-shm"})
      ASSERT_TRUE(QFile::copy(running + QLatin1String(suffix), library + QLatin1String(suffix)));
    ASSERT_GT(QFileInfo(library + QStringLiteral("-wal")).size(), 0);
    db.reset();
    QStringList expected{QStringLiteral("apres-copie"), QStringLiteral("avant-copie")};
    std::unique_ptr<DatabaseConnection> older;
    if (reader) {
      older = std::make_unique<DatabaseConnection>(library, SQLite::OPEN_READONLY);
      older->execute("BEGIN; SELECT count(*) FROM volume");
      DatabaseConnection(library, SQLite::OPEN_READWRITE)
          .execute("INSERT INTO volume (uuid, name) VALUES ('pendant', 'p')");
      expected << QStringLiteral("pendant");
    }

    IndexBackup::stageRestore(copy, app);
    const std::optional<QString> setAside = IndexBackup::applyStagedRestore(app, moment);
    ASSERT_TRUE(setAside.has_value());
    EXPECT_EQ(QFileInfo::exists(*setAside + QStringLiteral("-wal")), reader);
    EXPECT_EQ(volumesIn(*setAside), expected);
    older.reset();
    EXPECT_EQ(volumesIn(library), QStringList{QStringLiteral("avant-copie")});
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("-wal")));
  }
}

namespace {

// Changes a file's and its folder's modification time to `ago` seconds before now.
void age(const QString& path, qint64 ago) {
  const QDateTime then = QDateTime::currentDateTime().addSecs(-ago);
  QFile f(path);
  const bool folder = QFileInfo(path).isDir();
  if (folder) {
    const struct timespec times[2] = {{then.toSecsSinceEpoch(), 0}, {then.toSecsSinceEpoch(), 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    return;
  }
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.setFileTime(then, QFileDevice::FileModificationTime);
}

// A zip of one file of `size` bytes: zeros (a bomb) or incompressible bytes.
void writeOneFileZip(const QString& zip, const char* name, qint64 size, bool zeros, bool stored = false) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  if (stored) archive_write_set_format_option(a, "zip", "compression", "store");
  archive_write_open_filename(a, QFile::encodeName(zip).constData());
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name);
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, size);
  archive_write_header(a, entry);
  QByteArray block(1 << 20, '\0');
  quint32 seed = 12345;
  for (qint64 done = 0; done < size;) {
    const qint64 n = std::min<qint64>(block.size(), size - done);
    if (!zeros)
      for (qint64 i = 0; i < n; ++i) block[i] = char((seed = seed * 1664525u + 1013904223u) >> 24);
    archive_write_data(a, block.constData(), size_t(n));
    done += n;
  }
  archive_entry_free(entry);
  archive_write_close(a);
  archive_write_free(a);
}

std::shared_ptr<AppDatabase> libraryWith(const QString& path, const char* uuid) {
  auto db = Library::open(path);
  addVolume(*db, uuid);
  return db;
}

QStringList setAsideIn(const QString& app) {
  return QDir(app).entryList({QStringLiteral("vantel.avant-restauration_*")}, QDir::Files);
}

}  // namespace

// A restore is checked whole before anything moves: a copy whose thumbnails or team archive would be refused, or
// whose library is not one of ours, is refused when it is chosen, and a stage that went bad before the next start
// leaves the library in place where it was, nothing set aside.
TEST(IndexBackup, ARestoreThatWouldBeRefusedMovesNothing) {
  const auto foreignLibrary = [](const QString& path) {
    QFile::remove(path);
    DatabaseConnection other(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    other.execute("CREATE TABLE volume (uuid TEXT PRIMARY KEY, name TEXT); INSERT INTO volume VALUES ('x', 'y')");
  };
  const struct {
    const char* name;
    std::function<void(const QString& folder)> spoil;
  } cases[] = {
      {"thumbnails climb out",
       [](const QString& f) {
         writeZip(f + "/Thumbnails.zip", {{"Thumbnails/../../x", AE_IFREG}});
       }},
      {"thumbnails at an absolute path",
       [](const QString& f) {
         writeZip(f + "/Thumbnails.zip", {{"/tmp/x", AE_IFREG}});
       }},
      {"a link among the thumbnails",
       [](const QString& f) {
         writeZip(f + "/Thumbnails.zip", {{"Thumbnails/l", AE_IFLNK}});
       }},
      {"a link in the team files",
       [](const QString& f) {
         writeZip(f + "/Equipe.zip", {{"annuaire", AE_IFLNK}});
       }},
      {"more thumbnails than the library could have",
       [](const QString& f) { writeManyEntriesZip(f + "/Thumbnails.zip", 100'001); }},
      {"a thumbnails bomb",
       [](const QString& f) { writeOneFileZip(f + "/Thumbnails.zip", "Thumbnails/a.heic", 50 << 20, true); }},
      {"the archive is a link",
       [](const QString& f) {
         QFile::remove(f + "/Thumbnails.zip");
         QFile::link(QStringLiteral("/etc/hostname"), f + "/Thumbnails.zip");
       }},
      {"another application's library", [&](const QString& f) { foreignLibrary(f + "/vantel.sqlite"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = vantel::test::makeTempDir(QStringLiteral("restore-refused"));
    const QString app = dir + QStringLiteral("/app");
    const QString library = app + QStringLiteral("/vantel.sqlite");
    auto db = libraryWith(library, "en-place");
    const QString thumbs = app + QStringLiteral("/Thumbnails");
    ASSERT_TRUE(vantel::test::writeFile(thumbs + QStringLiteral("/d_1_0.heic"), "v1"));
    const QString copy = IndexBackup::backup(*db, thumbs, dir + QStringLiteral("/copies"), 7, {}, moment);

    // Chosen while the application runs: refused, nothing staged.
    const QString spoiled = dir + QStringLiteral("/abimee/") + IndexBackup::prefix() + QStringLiteral("x");
    ASSERT_TRUE(QDir().mkpath(spoiled));
    ASSERT_TRUE(QFile::copy(copy + QStringLiteral("/vantel.sqlite"), spoiled + QStringLiteral("/vantel.sqlite")));
    ASSERT_TRUE(QFile::copy(copy + QStringLiteral("/Thumbnails.zip"), spoiled + QStringLiteral("/Thumbnails.zip")));
    c.spoil(spoiled);
    EXPECT_THROW(IndexBackup::stageRestore(spoiled, app), VantelError);
    EXPECT_FALSE(QFileInfo::exists(app + QLatin1Char('/') + IndexBackup::stagedFolderName()));

    // Staged sound, spoiled before the next start: the start opens what was in place, as it says.
    IndexBackup::stageRestore(copy, app);
    db.reset();
    c.spoil(app + QLatin1Char('/') + IndexBackup::stagedFolderName());
    EXPECT_THROW(IndexBackup::applyStagedRestore(app, moment), VantelError);
    EXPECT_EQ(volumesIn(library), QStringList{QStringLiteral("en-place")});
    EXPECT_TRUE(setAsideIn(app).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(app + QLatin1Char('/') + IndexBackup::stagedFolderName()));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/x")));
    EXPECT_EQ(vantel::test::readFile(thumbs + QStringLiteral("/d_1_0.heic")), "v1");
  }
}

// A power cut once the restored library is in place, before the stage went, leaves the stage without its library:
// the next start puts in place the pictures and team files it had unpacked, tells no failure, and leaves the library
// as it is.
TEST(IndexBackup, ARestoreCutShortOnceItsLibraryIsInPlaceIsFinishedAtTheNextStart) {
  const struct {
    const char* name;
    bool unpacked;
  } cases[] = {
      {"its pictures and team files not moved in yet", true},
      {"only its archives left", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = vantel::test::makeTempDir(QStringLiteral("restore-cut"));
    const QString app = dir + QStringLiteral("/app");
    const QString library = app + QStringLiteral("/vantel.sqlite");
    auto db = libraryWith(library, "restauree");
    db.reset();
    const QString staged = app + QLatin1Char('/') + IndexBackup::stagedFolderName();
    ASSERT_TRUE(vantel::test::writeFile(app + QStringLiteral("/Thumbnails/d_1_0.heic"), "avant"));
    ASSERT_TRUE(vantel::test::writeFile(staged + QStringLiteral("/Thumbnails.zip"), "archive"));
    if (c.unpacked) {
      ASSERT_TRUE(vantel::test::writeFile(staged + QStringLiteral("/extrait/vignettes/Thumbnails/d_1_0.heic"), "v1"));
      ASSERT_TRUE(vantel::test::writeFile(staged + QStringLiteral("/extrait/vignettes/Thumbnails/d_2_0.heic"), "v2"));
      ASSERT_TRUE(vantel::test::writeFile(staged + QStringLiteral("/extrait/equipe/equipe-a-distance.json"), "copie"));
    }

    EXPECT_NO_THROW(IndexBackup::applyStagedRestore(app, moment));
    EXPECT_FALSE(QFileInfo::exists(staged));
    EXPECT_EQ(volumesIn(library), QStringList{QStringLiteral("restauree")});
    EXPECT_TRUE(setAsideIn(app).isEmpty());
    EXPECT_EQ(vantel::test::readFile(app + QStringLiteral("/Thumbnails/d_1_0.heic")), c.unpacked ? "v1" : "avant");
    EXPECT_EQ(QFileInfo::exists(app + QStringLiteral("/Thumbnails/d_2_0.heic")), c.unpacked);
    EXPECT_EQ(QFileInfo::exists(app + QStringLiteral("/equipe-a-distance.json")), c.unpacked);
  }
}

// Whatever bits an archive gives its entries, what it unpacks is the owner's alone; past its count of entries an
// archive is refused before anything is written.
TEST(ZipArchive, UnpacksForTheOwnerOnlyAndCountsItsEntries) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("zip-modes"));
  const QString zip = dir + QStringLiteral("/modes.zip");
  writeZip(zip, {{"Thumbnails/", AE_IFDIR, 0777},
                 {"Thumbnails/ouvert.heic", AE_IFREG, 0777},
                 {"Thumbnails/partage.heic", AE_IFREG, 0666},
                 {"Thumbnails/fermé.heic", AE_IFREG, 0000},
                 {"equipe/", AE_IFDIR, 0755}});
  const QString out = dir + QStringLiteral("/dans");
  ASSERT_TRUE(QDir().mkpath(out));
  ZipArchive::unpack(zip, out);
  const struct {
    const char* path;
    mode_t mode;
  } expected[] = {{"Thumbnails", 0700},
                  {"Thumbnails/ouvert.heic", 0700},
                  {"Thumbnails/partage.heic", 0600},
                  {"Thumbnails/fermé.heic", 0600},
                  {"equipe", 0700}};
  for (const auto& e : expected) EXPECT_EQ(modeOf(out + u'/' + QString::fromUtf8(e.path)), e.mode) << e.path;

  const QString many = dir + QStringLiteral("/nombreux.zip");
  writeManyEntriesZip(many, 51);
  ZipArchive::Limits fifty;
  fifty.maxEntries = 50;
  const QString empty = dir + QStringLiteral("/vide");
  ASSERT_TRUE(QDir().mkpath(empty));
  EXPECT_THROW(ZipArchive::check(many, empty, fifty), VantelError);
  EXPECT_THROW(ZipArchive::unpack(many, empty, false, fifty), VantelError);
  EXPECT_TRUE(QDir(empty).isEmpty());
  fifty.maxEntries = 51;
  ZipArchive::unpack(many, empty, false, fifty);
  EXPECT_EQ(QDir(empty + QStringLiteral("/Thumbnails")).entryList(QDir::Files).size(), 51);
}

// Unpacking trusts no size: what the entries declare is held against a limit and the archive's own size before
// a byte is written, and the bytes really written are counted.
TEST(ZipArchive, RefusesWhatNoThumbnailStoreCouldHold) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("zip-sizes"));
  const QString out = dir + QStringLiteral("/dans");
  ASSERT_TRUE(QDir().mkpath(out));

  // 50 Mio of zeros in a few dozen Kio.
  const QString bomb = dir + QStringLiteral("/bombe.zip");
  writeOneFileZip(bomb, "Thumbnails/a.heic", 50 << 20, true);
  ASSERT_LT(QFileInfo(bomb).size(), 1 << 20);
  EXPECT_THROW(ZipArchive::unpack(bomb, out), VantelError);
  EXPECT_THROW(ZipArchive::check(bomb), VantelError);
  EXPECT_TRUE(QDir(out).isEmpty());

  // Incompressible, but more than the limit.
  const QString big = dir + QStringLiteral("/gros.zip");
  writeOneFileZip(big, "Thumbnails/b.heic", 3 << 20, false);
  ZipArchive::Limits small;
  small.maxBytes = 2 << 20;
  EXPECT_THROW(ZipArchive::unpack(big, out, false, small), VantelError);
  EXPECT_TRUE(QDir(out).isEmpty());
  EXPECT_EQ(ZipArchive::check(big, out), qint64(3) << 20);
  ZipArchive::unpack(big, out);
  EXPECT_EQ(QFileInfo(out + QStringLiteral("/Thumbnails/b.heic")).size(), qint64(3) << 20);

  // No room where it would land: refused before a byte is written.
  ZipArchive::Limits full;
  full.freeSpace = [](const QString&) -> std::optional<qint64> { return qint64(40) << 20; };
  const QString elsewhere = dir + QStringLiteral("/ailleurs");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  EXPECT_THROW(ZipArchive::check(big, elsewhere, full), VantelError);
  EXPECT_THROW(ZipArchive::unpack(big, elsewhere, false, full), VantelError);
  EXPECT_TRUE(QDir(elsewhere).isEmpty());

  // An entry that says 1 000 bytes and holds 1 Mio stops at its declared size: nothing of it stays.
  const QString liar = dir + QStringLiteral("/menteur.zip");
  writeOneFileZip(liar, "Thumbnails/c.heic", 1 << 20, false, true);
  {
    QFile f(liar);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype central = bytes.lastIndexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(central, 0);
    const QByteArray declared("\xe8\x03\x00\x00", 4);
    bytes.replace(central + 24, 4, declared);
    bytes.replace(22, 4, declared);
    f.seek(0);
    f.write(bytes);
  }
  EXPECT_THROW(ZipArchive::unpack(liar, out), VantelError);
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/Thumbnails/c.heic")));
}

// A copy cut short leaves its hidden working folder; the next copy into that folder clears it once nothing has
// written into it for a while, and leaves alone one that may still be written.
TEST(IndexBackup, TheNextCopyClearsAWorkingFolderLeftByACopyCutShort) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("copies-left"));
  auto db = libraryWith(dir + QStringLiteral("/app/vantel.sqlite"), "disque");
  const QString folder = dir + QStringLiteral("/Copies");
  const QString left = folder + QStringLiteral("/.Vantel-Index-en-cours-ancien");
  const QString running = folder + QStringLiteral("/.Vantel-Index-en-cours-recent");
  const QString other = folder + QStringLiteral("/.autre-dossier");
  for (const QString& f : {left, running, other})
    ASSERT_TRUE(vantel::test::writeFile(f + QStringLiteral("/vantel.sqlite"), "à moitié"));
  for (const QString& f : {left, other}) {
    age(f + QStringLiteral("/vantel.sqlite"), 3600);
    age(f, 3600);
  }
  IndexBackup::backup(*db, QString(), folder, 7, {}, moment);
  EXPECT_FALSE(QFileInfo::exists(left));
  EXPECT_TRUE(QFileInfo::exists(running + QStringLiteral("/vantel.sqlite")));
  EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/vantel.sqlite")));
  EXPECT_EQ(IndexBackup::copies(folder).size(), 1);
}

// The application folder on a disk that is not plugged in: a restore is refused naming the disk, and nothing is put
// in the disk's empty folder, where the restored library would be hidden once the disk is back.
TEST(IndexBackup, NoRestoreIntoTheEmptyFolderOfADiskNotPluggedIn) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("restauration"));
  auto db = Library::open(dir + QStringLiteral("/app/vantel.sqlite"));
  addVolume(*db, "copie");
  const QString copy =
      IndexBackup::backup(*db, dir + QStringLiteral("/app/Thumbnails"), dir + QStringLiteral("/copies"), 7, {}, moment);
  db.reset();
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  try {
    IndexBackup::stageRestore(copy, AppPaths::appSupport());
    ADD_FAILURE() << "restored";
  } catch (const VantelError& e) {
    EXPECT_EQ(e.description(),
              QStringLiteral("le disque « LIB » où se trouve la mémoire de l'app n'est pas branché, branche-le"));
  }
  EXPECT_EQ(disk.written(), QStringList());
}
