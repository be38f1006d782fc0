#include "app/disks/index_copies.h"

#include "app/disks/tests/disks_fixture.h"
#include "core/database/index_backup.h"
#include "tests/support/faulty_disk.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimeZone>

#include <cerrno>

using vantel::test::makeTempDir;

namespace {

QStringList volumeNames(AppDatabase& db) {
  QStringList names;
  for (const VolumeRecord& r : db.volumes()) names.append(r.name);
  names.sort();
  return names;
}

void addVolume(AppDatabase& db, const QString& name) {
  db.upsertVolume({QStringLiteral("UUID-") + name, name, true, QStringLiteral("/media/") + name}, std::nullopt);
}

}  // namespace

// Copies go to every folder that is there, the newest seven kept; a folder that is not plugged in is passed over
// in silence, one that refuses the copy is named to the user.
TEST(IndexCopies, EightCopiesKeepSevenAndOnlyAReachableFolderThatFailsIsTold) {
  DisksRecorder host;
  IndexCopies copies(host.inputs());
  const QString dir = makeTempDir(QStringLiteral("copies"));
  const QString plugged = dir + QStringLiteral("/T7/Copies");
  const QString unplugged = dir + QStringLiteral("/absent/Copies");
  QDir().mkpath(plugged);

  copies.backupIndexIfDue();  // no folder: nothing
  settle();
  EXPECT_FALSE(host.settings().lastIndexBackup);

  host.settings_.indexBackupFolders = {unplugged, plugged};
  for (int i = 0; i < 8; ++i) {
    copies.backupIndex();
    copies.backupIndex();  // one runs: ignored, not queued
    settle();
  }
  EXPECT_EQ(IndexBackup::copies(plugged).size(), 7);
  EXPECT_FALSE(QFileInfo::exists(unplugged));
  EXPECT_TRUE(host.reports.isEmpty()) << host.reports.join(u'\n').toStdString();
  ASSERT_TRUE(host.settings().lastIndexBackup);

  // A copy a day: not again later the same day, at a day and a second.
  const QDateTime last = *host.settings().lastIndexBackup;
  copies.backupIndexIfDue(QDateTime(last.toLocalTime().date(), QTime(23, 59, 59)).toUTC());
  settle();
  EXPECT_EQ(host.settings().lastIndexBackup, last);
  copies.backupIndexIfDue(last.addSecs(86'401));
  settle();
  EXPECT_GT(*host.settings().lastIndexBackup, last);

  // A folder that is there but cannot take the copy.
  const QString blocked = dir + QStringLiteral("/fichier");
  ASSERT_TRUE(vantel::test::writeFile(blocked, "pas un dossier"));
  host.settings_.indexBackupFolders = {blocked};
  const QDateTime before = *host.settings().lastIndexBackup;
  copies.backupIndex();
  settle();
  ASSERT_EQ(host.reports.size(), 1);
  EXPECT_TRUE(host.reports.first().startsWith(QStringLiteral("Copie de la mémoire de l'app impossible vers ") +
                                              blocked + QStringLiteral(" : ")));
  EXPECT_TRUE(host.reports.first().endsWith(
      QStringLiteral(". Vérifie que ce dossier est branché, ou retire-le dans Réglages.")));
  EXPECT_EQ(host.settings().lastIndexBackup, before);
}

// A copy is made only once its name is on the disk: a disk that does not flush the folder of copies after the copy
// is named there is told to the user, the last copy's date stays, and no earlier copy is pruned for it.
TEST(IndexCopies, ACopyWhoseNameTheDiskDoesNotFlushIsToldAndPrunesNothing) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const QString root = makeTempDir(QStringLiteral("faulty"));
  vantel::test::FaultyDisk disk(root);
  ASSERT_TRUE(disk.mount());
  const QString folder = root + QStringLiteral("/Copies");
  ASSERT_TRUE(QDir().mkpath(folder));
  DisksRecorder host;
  IndexCopies copies(host.inputs());
  host.settings_.indexBackupFolders = {folder};
  for (int i = 0; i < IndexBackup::keep; ++i) {
    copies.backupIndex();
    settle();
  }
  const QStringList made = IndexBackup::copies(folder);
  ASSERT_EQ(made.size(), IndexBackup::keep);
  ASSERT_TRUE(host.reports.isEmpty()) << host.reports.join(u'\n').toStdString();
  const QDateTime last = *host.settings().lastIndexBackup;

  disk.failFlush("Copies", EIO);
  copies.backupIndex();
  settle();
  ASSERT_EQ(host.reports.size(), 1);
  EXPECT_TRUE(host.reports.first().startsWith(QStringLiteral("Copie de la mémoire de l'app impossible vers ") + folder +
                                              QStringLiteral(" : ")))
      << host.reports.first().toStdString();
  EXPECT_TRUE(host.reports.first().contains(QStringLiteral("erreur d'entrée-sortie")))
      << host.reports.first().toStdString();
  EXPECT_EQ(host.settings().lastIndexBackup, last);
  for (const QString& copy : made) EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/vantel.sqlite")));
}

// A last copy dated ahead of the clock (the computer's clock was set back, or ran in a wrong year at the last copy)
// does not hold the daily copy off until the clock catches up with it.
TEST(IndexCopies, ALastCopyDatedAheadOfTheClockMakesTheCopyDue) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const QDateTime& last : {now.addSecs(3600), QDateTime(QDate(2080, 6, 1), QTime(10, 0), QTimeZone::utc())}) {
    SCOPED_TRACE(last.toString(Qt::ISODate).toStdString());
    DisksRecorder host;
    IndexCopies copies(host.inputs());
    const QString folder = makeTempDir(QStringLiteral("copies"));
    host.settings_.indexBackupFolders = {folder};
    host.settings_.lastIndexBackup = last;
    copies.backupIndexIfDue(now);
    settle();
    EXPECT_EQ(IndexBackup::copies(folder).size(), 1);
    ASSERT_TRUE(host.settings().lastIndexBackup);
    EXPECT_LT(*host.settings().lastIndexBackup, last);
  }
}

// An application opened each morning a little earlier than the day before and quit each evening: a day counted
// from the last copy would skip every other day. One copy each day, none more within the day, and one past midnight.
TEST(IndexCopies, OneCopyEachCalendarDayWhateverTheHourOfTheStart) {
  DisksRecorder host;
  QDateTime clock;
  IndexCopies copies(host.inputs(), [&clock] { return clock; });
  const QString folder = makeTempDir(QStringLiteral("copies"));
  host.settings_.indexBackupFolders = {folder};
  const auto at = [](const QDate& day, const QTime& time) { return QDateTime(day, time).toUTC(); };

  const QDate monday(2027, 1, 4);
  for (int d = 0; d < 5; ++d) {
    const QDate day = monday.addDays(d);
    SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
    struct Call {
      QTime time;
      bool copies;
    };
    // The start, the hourly checks, the evening.
    for (const Call& call : {Call{QTime(8, 0).addSecs(-600 * d), true}, Call{QTime(9, 0).addSecs(-600 * d), false},
                             Call{QTime(19, 0), false}}) {
      const std::optional<QDateTime> before = host.settings().lastIndexBackup;
      clock = at(day, call.time);
      copies.backupIndexIfDue();
      settle();
      SCOPED_TRACE(call.time.toString().toStdString());
      if (call.copies)
        EXPECT_EQ(host.settings().lastIndexBackup, clock);
      else
        EXPECT_EQ(host.settings().lastIndexBackup, before);
    }
  }

  // A copy late in the evening, the next start just past midnight.
  clock = at(monday.addDays(5), QTime(23, 50));
  copies.backupIndex();
  settle();
  clock = at(monday.addDays(6), QTime(0, 10));
  copies.backupIndexIfDue();
  settle();
  EXPECT_EQ(host.settings().lastIndexBackup, clock);
  EXPECT_TRUE(host.reports.isEmpty()) << host.reports.join(u'\n').toStdString();
}

// A restore is only staged while the library is open; the next start puts it in place before opening it.
TEST(IndexCopies, ARestoreIsAppliedAtTheNextStart) {
  const QString app = AppDatabase::appSupport();
  QDir(app).removeRecursively();
  auto host = std::make_unique<DisksRecorder>(app + QStringLiteral("/vantel.sqlite"));
  addVolume(*host->db(), QStringLiteral("AVANT"));
  ASSERT_TRUE(vantel::test::writeFile(app + QStringLiteral("/equipe-a-distance.json"), "équipe"));
  const QString folder = makeTempDir(QStringLiteral("copies"));
  host->settings_.indexBackupFolders = {folder};
  auto copies = std::make_unique<IndexCopies>(host->inputs());
  copies->backupIndex();
  settle();
  ASSERT_EQ(IndexBackup::copies(folder).size(), 1);
  addVolume(*host->db(), QStringLiteral("APRES"));
  QFile::remove(app + QStringLiteral("/equipe-a-distance.json"));

  // Under way from the ask until staged or refused, as the screens show it; a second ask meanwhile is ignored.
  QSignalSpy staged(copies.get(), &IndexCopies::restoreStaged);
  QSignalSpy running(copies.get(), &IndexCopies::runningChanged);
  copies->restoreIndex(folder + QStringLiteral("/pas-une-copie"));
  EXPECT_TRUE(copies->restoring());
  EXPECT_EQ(running.count(), 1);
  settle();
  EXPECT_FALSE(copies->restoring());
  EXPECT_EQ(running.count(), 2);
  EXPECT_EQ(staged.count(), 0);
  ASSERT_EQ(host->reports.size(), 1);
  EXPECT_TRUE(host->reports.first().startsWith(QStringLiteral("Restauration impossible : ")));
  EXPECT_TRUE(host->reports.first().endsWith(QStringLiteral(". Choisis un autre dossier de copie et réessaie.")));

  copies->restoreIndex(IndexBackup::copies(folder).first());
  copies->restoreIndex(IndexBackup::copies(folder).first());
  EXPECT_TRUE(copies->restoring());
  settle();
  EXPECT_FALSE(copies->restoring());
  EXPECT_EQ(staged.count(), 1);
  EXPECT_EQ(volumeNames(*host->db()), (QStringList{"APRES", "AVANT"})) << "the open library is left alone";

  // Quit, start again.
  copies.reset();
  host.reset();
  EXPECT_EQ(IndexCopies::applyStagedRestore(app), std::nullopt);
  DisksRecorder next(app + QStringLiteral("/vantel.sqlite"));
  EXPECT_EQ(volumeNames(*next.db()), QStringList{"AVANT"});
  EXPECT_EQ(vantel::test::readFile(app + QStringLiteral("/equipe-a-distance.json")), "équipe");
  EXPECT_EQ(IndexCopies::applyStagedRestore(app), std::nullopt);  // applied once
}

// A copy and a restore asked at once never run together, whichever comes first: the copy's pruning never takes the
// copy being restored, the oldest of those kept.
TEST(IndexCopies, ACopyMadeMeanwhileNeverPrunesTheCopyBeingRestored) {
  const struct {
    const char* name;
    bool restoreFirst;
  } cases[] = {
      {"a copy asked while a restore is staged", true},
      {"a restore asked while a copy runs", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString app = AppDatabase::appSupport();
    QDir(app).removeRecursively();
    DisksRecorder host;
    const QString folder = makeTempDir(QStringLiteral("copies"));
    host.settings_.indexBackupFolders = {folder};
    IndexCopies copies(host.inputs());
    for (int i = 0; i < IndexBackup::keep; ++i) {
      copies.backupIndex();
      settle();
    }
    const QStringList made = IndexBackup::copies(folder);
    ASSERT_EQ(made.size(), IndexBackup::keep);
    const QString oldest = made.last();

    QSignalSpy staged(&copies, &IndexCopies::restoreStaged);
    if (c.restoreFirst) {
      copies.restoreIndex(oldest);
      copies.backupIndex();
    } else {
      copies.backupIndex();
      copies.restoreIndex(oldest);
      EXPECT_TRUE(copies.restoring());
    }
    settle();
    EXPECT_FALSE(copies.restoring());
    EXPECT_TRUE(QFileInfo::exists(oldest + QStringLiteral("/vantel.sqlite")));
    EXPECT_EQ(staged.count(), 1);
    EXPECT_TRUE(host.reports.isEmpty()) << host.reports.join(u'\n').toStdString();
    QDir(app).removeRecursively();
  }
}

// A folder of copies on a disk that is not plugged in lies in that disk's empty mount folder, on the computer's own
// disk: a copy put there is on no backup disk, and the disk plugged in again hides it. Such a folder is passed over
// as one that is not there; once the disk is back, the copy goes onto it.
TEST(IndexCopies, NoCopyIntoTheEmptyFolderOfADiskNotPluggedIn) {
  const QString media = makeTempDir(QStringLiteral("media"));
  const QString disk = media + QStringLiteral("/SAUV");
  const struct Roots {
    QByteArray saved = qgetenv("VANTEL_MOUNT_ROOTS");
    ~Roots() { saved.isEmpty() ? qunsetenv("VANTEL_MOUNT_ROOTS") : qputenv("VANTEL_MOUNT_ROOTS", saved); }
  } roots;
  for (const QString& folder : {disk, disk + QStringLiteral("/Copies")}) {
    SCOPED_TRACE(folder.toStdString());
    qputenv("VANTEL_MOUNT_ROOTS", media.toUtf8());
    QDir(disk).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    DisksRecorder host;
    IndexCopies copies(host.inputs());
    host.settings_.indexBackupFolders = {folder};
    copies.backupIndexIfDue();
    settle();
    copies.backupIndex();
    settle();
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_FALSE(host.settings().lastIndexBackup);
    EXPECT_TRUE(host.reports.isEmpty()) << host.reports.join(u'\n').toStdString();

    qputenv("VANTEL_MOUNT_ROOTS", (media + QStringLiteral("/autre")).toUtf8());  // the disk is there again
    copies.backupIndex();
    settle();
    EXPECT_EQ(IndexBackup::copies(folder).size(), 1);
    EXPECT_TRUE(host.settings().lastIndexBackup);
  }
}
