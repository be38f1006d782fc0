#include "app/root/tests/model_fixture.h"

#include "core/copy/card_queue.h"
#include "app/import/card_intake_controller.h"
#include "app/model/team_secrets.h"
#include "platform/file_io.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/database/index_backup.h"
#include "core/library/library.h"
#include "tests/support/library_open.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

TEST_F(ModelTest, StartsWithItsLibraryServicesAndPeriodicJobs) {
  AppModel& m = start();
  ASSERT_TRUE(m.db());
  EXPECT_TRUE(QFileInfo::exists(AppPaths::appSupport() + QStringLiteral("/vantel.sqlite")));
  EXPECT_FALSE(m.windowModel().lastError().has_value());
  EXPECT_TRUE(m.disksModel().watcher());

  // A fresh model's state.
  EXPECT_TRUE(m.cardsModel().twoDisks());
  EXPECT_EQ(m.windowModel().screen(), Screen::importer);
  EXPECT_EQ(m.cardsModel().cardSubProject(), QStringLiteral("Général"));
  EXPECT_FALSE(m.cardsModel().card().has_value());
  EXPECT_EQ(m.importsModel().queueVersion(), 0);

  // The settings were loaded (their one-time flags set) and the login item registered once, saved.
  EXPECT_TRUE(m.settings().loginItemDefaultApplied);
  EXPECT_TRUE(m.settings().roleSoloMigrated);
  EXPECT_TRUE(AppSettings::load().loginItemDefaultApplied);
  EXPECT_TRUE(QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
                                QStringLiteral("/autostart/vantel-studio.desktop")));

  // The model's periodic jobs, in order, and the heartbeat's timer.
  QStringList names;
  QList<double> periods;
  for (const Heartbeat::Job& job : m.heartbeat().jobs()) {
    names << job.name;
    periods << job.every;
  }
  EXPECT_EQ(names, (QStringList{"Partage du tournage", "Widget", "ordinateurs reliés", "Équipe à distance",
                                "Annuaire sur cet ordinateur : toujours là", "Resolve, mode nuit, fin de projet",
                                "Inventaire du tournage", "2e copie, projets cochés, archive continue",
                                "Poste de montage : import arrivé", "Copie de la mémoire de l'app", "Serveur Resolve",
                                "Description des fichiers", "Description : pause pendant les copies",
                                "Descriptions partagées avec l'équipe"}));
  EXPECT_EQ(periods, (QList<double>{5, 5, 10, 120, 60, 60, 120, 600, 30, 3600, 60, 120, 10, 120}));
  EXPECT_TRUE(m.heartbeat().isStarted());
  EXPECT_TRUE(logTexts().isEmpty());
}

TEST_F(ModelTest, AnUnreadableLibraryIsReportedAndTheApplicationStillStarts) {
  // The library file is a folder: it cannot be opened.
  QDir().mkpath(AppPaths::appSupport() + QStringLiteral("/vantel.sqlite"));
  const QString disk = volumeFolder(QStringLiteral("Rushs"), false);
  mount(disk, QStringLiteral("DISK-1"));
  AppModel& m = start();
  EXPECT_FALSE(m.db());
  ASSERT_TRUE(m.windowModel().lastError().has_value());
  EXPECT_TRUE(m.windowModel().lastError()->startsWith(QStringLiteral("Mémoire de l'app inaccessible : ")));
  EXPECT_TRUE(m.windowModel().lastError()->endsWith(
      QStringLiteral(". Quitte et relance Vantel ; si ça continue, restaure une copie (Mes disques › Copie de la "
                     "mémoire de l'app).")));
  const QStringList log = logTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0], QStringLiteral("Affiché : ") + *m.windowModel().lastError());
  EXPECT_TRUE(m.disksModel().scans().isEmpty());
  EXPECT_EQ(m.windowModel().screen(), Screen::importer);
  EXPECT_EQ(m.volumes().size(), 1);
}

TEST_F(ModelTest, ALibraryOnADiskNotPluggedInIsSaidMissingAndNoneIsMadeInItsPlace) {
  // The application folder was put on the disk LIB, which is not plugged in: its folder stands empty.
  const QString disk = mountRoot_ + QStringLiteral("/LIB");
  ASSERT_TRUE(QDir().mkpath(disk));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(AppPaths::appSupport()).absolutePath()));
  // Linked to the disk's folder itself, or to a folder on it.
  for (const QString& target : {disk, disk + QStringLiteral("/Vantel Studio")}) {
    ASSERT_TRUE(QFile::link(target, AppPaths::appSupport()));
    AppModel& m = start();
    EXPECT_FALSE(m.db());
    ASSERT_TRUE(m.windowModel().lastError().has_value());
    EXPECT_EQ(m.windowModel().lastError()->toStdString(),
              QStringLiteral("Mémoire de l'app inaccessible : le disque « LIB » où elle se trouve n'est pas branché, "
                             "branche-le. Quitte et relance Vantel ; si ça continue, restaure une copie (Mes disques "
                             "› Copie de la mémoire de l'app).")
                  .toStdString())
        << target.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/vantel.sqlite"))) << target.toStdString();
    ASSERT_TRUE(QFile::remove(AppPaths::appSupport()));
  }
}

// Nothing of the application lands in the empty folder of the library's disk while it is not plugged in: not the
// error log, the widget, the mark of a running library nor the card queue, as it runs or as it quits. The lines of
// the log wait for the disk and are written once it is back.
TEST_F(ModelTest, NothingIsWrittenInTheFolderOfALibrarysDiskNotPluggedIn) {
  const QString disk = mountRoot_ + QStringLiteral("/LIB");
  ASSERT_TRUE(QDir().mkpath(disk));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(AppPaths::appSupport()).absolutePath()));
  ASSERT_TRUE(QFile::link(disk, AppPaths::appSupport()));
  const std::shared_ptr<void> unlink(nullptr, [](void*) { QFile::remove(AppPaths::appSupport()); });
  const auto written = [&] { return QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
  AppModel& m = start();
  ASSERT_TRUE(m.windowModel().lastError().has_value());
  EXPECT_TRUE(
      m.windowModel().lastError()->contains(QStringLiteral("le disque « LIB » où elle se trouve n'est pas branché")))
      << m.windowModel().lastError()->toStdString();
  for (const Heartbeat::Job& job : m.heartbeat().jobs())
    if (job.name == QStringLiteral("Widget")) job.action();
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = mountRoot_ + QStringLiteral("/CARTE");
  m.importsModel().queue().add(entry.id, entry);
  settle();
  EXPECT_EQ(written(), QStringList());
  model_.reset();
  settle();
  EXPECT_EQ(written(), QStringList());

  qputenv("VANTEL_MOUNT_ROOTS", (mountRoot_ + QStringLiteral("/ailleurs")).toUtf8());  // the disk is back
  ErrorLog::writeWaiting();
  EXPECT_EQ(written(), QStringList{QStringLiteral("erreurs.log")});
  EXPECT_TRUE(vantel::test::readFile(disk + QStringLiteral("/erreurs.log"))
                  .contains(QStringLiteral("Affiché : Mémoire de l'app inaccessible : le disque « LIB »").toUtf8()));
}

TEST_F(ModelTest, ALibraryWhosePagesAreDamagedIsSaidDamagedInFrenchAndKeptAsItIs) {
  const QString library = AppPaths::appSupport() + QStringLiteral("/vantel.sqlite");
  {
    auto db = Library::open(library);
    db->queue().write([](DatabaseConnection& c) { vantel::test::writeManyFiles(c); });
    db->queue().writeWithoutTransaction([](DatabaseConnection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
  }
  // Every page but the first is noise: the schema that opening reads no longer holds together.
  QFile file(library);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const qint64 size = file.size();
  ASSERT_TRUE(file.seek(4096));
  ASSERT_EQ(file.write(QByteArray(size - 4096, '\x5a')), size - 4096);
  file.close();
  const QByteArray damaged = vantel::test::readFile(library);

  AppModel& m = start();
  EXPECT_FALSE(m.db());
  ASSERT_TRUE(m.windowModel().lastError().has_value());
  EXPECT_EQ(*m.windowModel().lastError(),
            QStringLiteral("Mémoire de l'app inaccessible : le fichier est abîmé, une partie ne se relit plus "
                           "(erreur SQLite 11). Quitte et relance Vantel ; si ça continue, restaure une copie (Mes "
                           "disques › Copie de la mémoire de l'app)."));
  // What is left of it stays for the copy it may be restored from, or for whoever can save more of it.
  EXPECT_EQ(vantel::test::readFile(library), damaged);
}

TEST_F(ModelTest, TheCardQueueLeftByTheLastRunIsTakenUpEntryByEntry) {
  const QString deletedFolder = vantel::test::makeTempDir(QStringLiteral("gone"));
  QDir(deletedFolder).removeRecursively();
  const QString internalFolder = vantel::test::makeTempDir(QStringLiteral("Import"));
  vantel::test::writeFile(internalFolder + QStringLiteral("/A001.MOV"), "x");
  const QString mountedCard = volumeFolder(QStringLiteral("EOS_R5"), true);
  const QString absentCard = mountRoot_ + QStringLiteral("/ABSENT");
  auto entry = [](const QString& path) {
    CardQueue::Entry e;
    e.id = QUuid::createUuid();
    e.cardPath = path;
    e.project = QStringLiteral("P-Mariage");
    return e;
  };
  const QList<CardQueue::Entry> entries{entry(deletedFolder), entry(internalFolder), entry(mountedCard),
                                        entry(absentCard)};
  QDir().mkpath(AppPaths::appSupport());
  ASSERT_TRUE(vantel::test::writeFile(AppPaths::appSupport() + QStringLiteral("/file-des-cartes.json"),
                                      CardQueue::encode(entries)));
  mount(mountedCard, QStringLiteral("CARD-1"));
  AppSettings s;
  s.workDisks = {{"W", ""}};  // a work disk that is not plugged in
  s.roleSoloMigrated = s.teamShareMigrated = true;
  s.save();

  // Restored before anything else is inspected.
  model_ = std::make_unique<AppModel>();
  AppModel& m = model();
  ASSERT_TRUE(vantel::test::waitForLibrary(m.libraryModel()));
  EXPECT_EQ(m.importsModel().resumeEntries().keys(), (QList<QString>{internalFolder, mountedCard}));
  QList<QUuid> saved;
  for (const CardQueue::Entry& e : m.importsModel().queue().saved()) saved << e.id;
  EXPECT_EQ(saved, (QList<QUuid>{entries[1].id, entries[2].id}));
  EXPECT_EQ(m.importsModel().queue().waiting(), (QList<QUuid>{entries[1].id, entries[2].id}));

  // Both were inspected, the folder as a folder and the mounted card as a volume, and taken up with their entry:
  // without their work disk they wait for it.
  settle();
  EXPECT_TRUE(m.importsModel().resumeEntries().isEmpty());
  const auto blocked = m.intake().resumeBlocked();
  EXPECT_EQ(blocked.keys(), (QList<QString>{internalFolder, mountedCard}));
  for (const auto& b : blocked) EXPECT_EQ(b.card.isFolder, b.entry.cardPath == internalFolder);
}

TEST_F(ModelTest, WhatIsAskedWhileTheLibraryOpensWaitsForItAndIsNoEntryLeftByTheLastRun) {
  const QString left = vantel::test::makeTempDir(QStringLiteral("Reste"));
  const QString added = vantel::test::makeTempDir(QStringLiteral("Nouveau"));
  CardQueue::Entry leftEntry, addedEntry;
  leftEntry.id = QUuid::createUuid();
  leftEntry.cardPath = left;
  addedEntry.id = QUuid::createUuid();
  addedEntry.cardPath = added;
  QDir().mkpath(AppPaths::appSupport());
  ASSERT_TRUE(vantel::test::writeFile(AppPaths::appSupport() + QStringLiteral("/file-des-cartes.json"),
                                      CardQueue::encode({leftEntry})));
  vantel::test::HeldLibraryOpen held;
  model_ = std::make_unique<AppModel>();
  AppModel& m = model();
  ASSERT_TRUE(held.waitUntilHeld());
  // Queued in the window while the library is still opening: it is saved with the one left by the last run.
  m.importsModel().queue().add(addedEntry.id, addedEntry);
  // A folder chosen meanwhile is read once the library is open.
  const QString chosen = vantel::test::makeTempDir(QStringLiteral("Choisi"));
  vantel::test::writeFile(chosen + QStringLiteral("/A001.MOV"), "x");
  m.inspectCard(chosen, true);
  QTest::qWait(100);
  EXPECT_FALSE(cardPaths().contains(chosen));
  held.release();
  ASSERT_TRUE(vantel::test::waitForLibrary(m.libraryModel()));
  // Only the card left by the last run is taken up as a resumed import.
  EXPECT_EQ(m.importsModel().resumeEntries().keys(), QList<QString>{left});
  EXPECT_EQ(m.importsModel().queue().waiting(), (QList<QUuid>{addedEntry.id, leftEntry.id}));
  QList<QUuid> saved;
  for (const CardQueue::Entry& e : m.importsModel().queue().saved()) saved << e.id;
  EXPECT_EQ(saved, (QList<QUuid>{leftEntry.id, addedEntry.id}));
  EXPECT_TRUE(vantel::test::waitUntil([&] { return cardPaths().contains(chosen); }));
}

TEST_F(ModelTest, AtStartOnlyVolumesWithoutRoleAreInspectedAndOnlyScannedDisksRescanned) {
  const QString work = volumeFolder(QStringLiteral("Travail"), true);
  const QString backup = volumeFolder(QStringLiteral("Sauvegarde"), true);
  const QString archive = volumeFolder(QStringLiteral("Archive"), true);
  const QString station = volumeFolder(QStringLiteral("Station"), true);
  const QString card = volumeFolder(QStringLiteral("CARTE"), true);
  const QString scanned = volumeFolder(QStringLiteral("Indexé"), false);
  const QString unscanned = volumeFolder(QStringLiteral("Jamais"), false);
  AppSettings s;
  s.workDisks = {{"W", ""}};
  s.backupDisks = {{"B", ""}};
  s.archiveDisks = {{"A", ""}};
  s.stationDisk = QStringLiteral("S");
  s.roleSoloMigrated = s.teamShareMigrated = true;
  s.save();
  for (const auto& [root, uuid] : QList<std::pair<QString, QString>>{
           {work, "W"}, {backup, "B"}, {archive, "A"}, {station, "S"}, {card, "C"}, {scanned, "X"}, {unscanned, "Y"}})
    mount(root, uuid);

  // A first run: the role disks are left alone; it records which disks the library has scanned.
  start();
  QStringList shown = cardPaths();
  shown.sort();
  EXPECT_EQ(shown, (QStringList{card, station}));
  markScanned(QStringLiteral("X"), scanned);
  model_.reset();
  settle();

  // As an archive station, its own disk is not read either; the other card takes the station's road.
  s.archiveStation = true;
  s.save();
  AppModel& m = start();
  EXPECT_TRUE(cardPaths().isEmpty());
  QStringList titles;
  for (const ImportJob& job : m.importsModel().jobs()) titles << job.title;
  ASSERT_EQ(titles.size(), 1);
  EXPECT_TRUE(titles[0].startsWith(QStringLiteral("CARTE"))) << titles[0].toStdString();
  EXPECT_EQ(firstScanStates().keys(), (QList<QString>{"X"}));
  EXPECT_EQ(firstScanStates().value("X").phase, QStringLiteral("Passage rapide"));
}

TEST_F(ModelTest, OldPartialCopiesOfTheApplicationAreRemovedFromTheProjectFoldersOfWorkDisks) {
  const QString work = volumeFolder(QStringLiteral("Travail"), false);
  auto part = [](const QString& path, bool own, int daysOld) {
    vantel::test::writeFile(path, "partial");
    if (own) FileIO::markOwnPart(path);
    const time_t when = time(nullptr) - time_t(daysOld) * 24 * 3600;
    struct utimbuf times {
      when, when
    };
    ::utime(QFile::encodeName(path).constData(), &times);
    return path;
  };
  const QString oldOwn = part(work + QStringLiteral("/Projets/P-Mariage/2-RUSHS/A001.MOV.part"), true, 8);
  const QString young = part(work + QStringLiteral("/Projets/P-Mariage/2-RUSHS/A002.MOV.part"), true, 6);
  const QString foreign = part(work + QStringLiteral("/Projets/P-Mariage/2-RUSHS/A003.MOV.part"), false, 8);
  const QString outsideProject = part(work + QStringLiteral("/Projets/Divers/A004.MOV.part"), true, 8);
  const QString secondFolder = part(work + QStringLiteral("/Autre/P-Client/A005.MOV.part"), true, 8);
  AppSettings s;
  // The same disk twice: only its first folder is cleaned.
  s.workDisks = {{"W", "Projets"}, {"W", "Autre"}};
  s.roleSoloMigrated = s.teamShareMigrated = true;
  s.save();
  mount(work, QStringLiteral("W"));
  start();
  EXPECT_FALSE(QFileInfo::exists(oldOwn));
  for (const QString& kept : {young, foreign, outsideProject, secondFolder})
    EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
}

// Backup and archive disks receive verified copies too: their abandoned partial copies go the same way.
TEST_F(ModelTest, OldPartialCopiesAreRemovedFromEveryDiskThatHasARole) {
  const struct {
    const char* name;
    QList<DiskRole> AppSettings::*role;
  } disks[] = {{"Travail", &AppSettings::workDisks},
               {"Sauvegarde", &AppSettings::backupDisks},
               {"Archive", &AppSettings::archiveDisks}};
  AppSettings s;
  s.roleSoloMigrated = s.teamShareMigrated = true;
  QStringList old;
  for (const auto& d : disks) {
    const QString root = volumeFolder(QString::fromUtf8(d.name), false);
    const QString path = root + QStringLiteral("/P-Mariage/2-RUSHS/A001.MOV.part");
    vantel::test::writeFile(path, "partial");
    FileIO::markOwnPart(path);
    FileIO::setModificationDate(path, QDateTime::currentDateTimeUtc().addDays(-8));
    old << path;
    (s.*d.role).append(DiskRole{QStringLiteral("UUID-") + QString::fromUtf8(d.name), QString()});
  }
  const QString noRole = volumeFolder(QStringLiteral("Autre"), false) + QStringLiteral("/P-Mariage/A001.MOV.part");
  vantel::test::writeFile(noRole, "partial");
  FileIO::markOwnPart(noRole);
  FileIO::setModificationDate(noRole, QDateTime::currentDateTimeUtc().addDays(-8));
  s.save();
  for (const auto& d : disks)
    mount(mountRoot_ + QLatin1Char('/') + QString::fromUtf8(d.name),
          QStringLiteral("UUID-") + QString::fromUtf8(d.name));
  mount(mountRoot_ + QStringLiteral("/Autre"), QStringLiteral("UUID-AUTRE"));
  start();
  for (const QString& path : old) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_TRUE(QFileInfo::exists(noRole));
}

TEST_F(ModelTest, TheCardQueueFollowsTheSettingsAndCountsItsChanges) {
  AppSettings s;
  s.parallelImports = 3;
  s.roleSoloMigrated = s.teamShareMigrated = true;
  s.save();
  AppModel& m = start();
  EXPECT_TRUE(m.importsModel().queue().saved().isEmpty());
  EXPECT_EQ(m.importsModel().queue().slotCount(), 3);
  // Each change the queue reports raises the version by exactly one.
  QSignalSpy changes(&m.importsModel(), &ImportsModel::queueVersionChanged);
  const int before = m.importsModel().queueVersion();
  const QUuid id = QUuid::createUuid();
  m.importsModel().queue().add(id, std::nullopt);
  m.importsModel().queue().finished(id);
  EXPECT_GE(changes.size(), 2);
  EXPECT_EQ(m.importsModel().queueVersion(), before + changes.size());
  m.changeSettings([](AppSettings& s) { s.parallelImports = 0; });
  EXPECT_EQ(m.importsModel().queue().slotCount(), 1);
}

TEST_F(ModelTest, PairingCodesLeaveTheSettingsForTheKeychainAtTheFirstStart) {
  QStringList read;
  keychain_->onRead([&read](const QString& service) { read << service; });
  AppSettings s;
  s.pairingCode = QStringLiteral("4821-ABCD");
  s.peerCodes = {{QStringLiteral("studio.local"), QStringLiteral("7777-KKKK")}};
  s.roleSoloMigrated = s.teamShareMigrated = true;
  s.save();

  AppModel& m = start();
  // Every secret the application knows is read once, off the main thread, at start-up.
  EXPECT_EQ(read, (QStringList{"ch.vantel.equipe-a-distance.jeton", "ch.vantel.equipe-a-distance.cle",
                               "ch.vantel.equipe", "ch.vantel.equipe.mac", "ch.vantel.studio.page"}));
  EXPECT_TRUE(m.settings().pairingCode.isEmpty());
  EXPECT_TRUE(m.settings().peerCodes.isEmpty());
  EXPECT_EQ(m.team().pairingCode(), QStringLiteral("4821-ABCD"));
  AppSettings::waitForSaves();
  const QByteArray stored = QSettings().value(AppSettings::key).toByteArray();
  EXPECT_TRUE(stored.contains(R"("pairingCode":"")")) << stored.constData();
  EXPECT_TRUE(stored.contains(R"("peerCodes":{})")) << stored.constData();
  EXPECT_FALSE(vantel::test::readFile(QSettings().fileName()).contains("4821"));
  EXPECT_FALSE(vantel::test::readFile(QSettings().fileName()).contains("7777"));
  EXPECT_EQ(keychain_->items().value(TeamSecrets::pairingService()), QByteArray("4821-ABCD"));
  EXPECT_EQ(keychain_->items().value(TeamSecrets::peerService()), QByteArray(R"({"studio.local":"7777-KKKK"})"));

  // The next start finds them in the keychain and moves nothing.
  model_.reset();
  settle();
  Keychain::useStore(keychain_);
  const int writes = keychain_->adds();
  AppModel& again = start();
  EXPECT_EQ(again.team().pairingCode(), QStringLiteral("4821-ABCD"));
  EXPECT_EQ(again.team().peerCodes().value(QStringLiteral("studio.local")), QStringLiteral("7777-KKKK"));
  Keychain::waitUntilIdle();
  EXPECT_EQ(keychain_->adds(), writes);
  keychain_->onRead({});
  EXPECT_TRUE(logTexts().isEmpty());
}

// A library with a damaged page still opens; the window says so at once and names the latest copy to restore.
TEST_F(ModelTest, ALibraryWithADamagedPageIsSaidWithTheLatestCopyToRestore) {
  const QString library = AppPaths::appSupport() + QStringLiteral("/vantel.sqlite");
  const QString copies = vantel::test::makeTempDir(QStringLiteral("copies")) + QStringLiteral("/Copies");
  QString latest;
  {
    auto db = Library::open(library);
    db->queue().write([](DatabaseConnection& c) { vantel::test::writeManyFiles(c); });
    IndexBackup::backup(*db, QString(), copies, 7, {}, QDateTime(QDate(2026, 12, 20), QTime(10, 30)));
    latest = IndexBackup::backup(*db, QString(), copies, 7, {}, QDateTime(QDate(2026, 12, 21), QTime(10, 30)));
    db->queue().writeWithoutTransaction([](DatabaseConnection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
  }
  ASSERT_TRUE(vantel::test::damageFileRowsPage(library));  // a page of file rows near the end turned to noise
  AppModel& m = startWith([&](AppSettings& s) {
    s.indexBackupFolders = {copies, QStringLiteral("/absent")};
    s.lastIndexBackup = QDateTime::currentDateTime();  // no copy due: the damaged library is not copied either
  });
  ASSERT_TRUE(m.db());
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return m.windowModel().lastError().has_value();
  }));
  EXPECT_FALSE(m.windowModel().lastError()->contains(QStringLiteral("***")))
      << m.windowModel().lastError()->toStdString();  // SQLite's finding, one line
  // and in French: the page it names, not SQLite's English.
  const QString finding = m.windowModel().lastError()->section(u'«', 1).section(u'»', 0, 0).trimmed();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^page \\d+ illisible$")).match(finding).hasMatch())
      << finding.toStdString();
  EXPECT_EQ(*m.windowModel().lastError(),
            QStringLiteral("La mémoire de l'app est abîmée (« ") +
                m.windowModel().lastError()->section(u'«', 1).section(u'»', 0, 0).trimmed() +
                QStringLiteral(" ») : des disques, des fichiers ou des recherches peuvent y manquer. "
                               "Restaure la dernière copie, « ") +
                QFileInfo(latest).fileName() + QStringLiteral(" » dans « ") + copies +
                QStringLiteral(" » : Mes disques › Copie de la mémoire de l'app › Restaurer…, puis "
                               "choisis ce dossier."));
  EXPECT_EQ(logTexts().filter(QStringLiteral("Affiché : La mémoire de l'app est abîmée")).size(), 1);
}

// With no copy folder chosen, the damage is said without asking to plug in one.
TEST_F(ModelTest, ALibraryWithADamagedPageAndNoCopyFolderAsksForACopyKeptElsewhere) {
  const QString library = AppPaths::appSupport() + QStringLiteral("/vantel.sqlite");
  {
    auto db = Library::open(library);
    db->queue().write([](DatabaseConnection& c) { vantel::test::writeManyFiles(c); });
    db->queue().writeWithoutTransaction([](DatabaseConnection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
  }
  ASSERT_TRUE(vantel::test::damageFileRowsPage(library));
  AppModel& m = startWith([](AppSettings&) {});
  ASSERT_TRUE(m.db());
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return m.windowModel().lastError().has_value();
  }));
  EXPECT_TRUE(m.windowModel().lastError()->endsWith(
      QStringLiteral(" ») : des disques, des fichiers ou des recherches peuvent y manquer. Aucun dossier de copie "
                     "n'est choisi : si tu as une copie de la mémoire, restaure-la (Mes disques › Copie de la "
                     "mémoire de l'app › Restaurer…), puis choisis un dossier de copie dans Réglages.")))
      << m.windowModel().lastError()->toStdString();
}

// The start reads every page only when it is owed: the first time, after a run that did not end cleanly, and then
// once a day. A damage that appears after a sound check is not read again by the next clean start, and is said by
// the start after a killed run.
TEST_F(ModelTest, TheLibraryPagesAreReadAfterAnAbnormalStopAndNotAtEveryStart) {
  const QString library = AppPaths::appSupport() + QStringLiteral("/vantel.sqlite");
  {
    auto db = Library::open(library);
    db->queue().write([](DatabaseConnection& c) { vantel::test::writeManyFiles(c); });
    db->queue().writeWithoutTransaction([](DatabaseConnection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
  }
  const auto noCopyDue = [](AppSettings& s) { s.lastIndexBackup = QDateTime::currentDateTime(); };
  const auto saysDamage = [&](AppModel& m) {
    return vantel::test::waitUntil(
        [&] {
          settle();
          return m.windowModel().lastError().has_value();
        },
        3000);
  };
  EXPECT_FALSE(saysDamage(startWith(noCopyDue)));  // checked, sound
  model_.reset();
  settle();
  ASSERT_TRUE(vantel::test::damageFileRowsPage(library));  // a page of file rows near the end turned to noise
  EXPECT_FALSE(saysDamage(startWith(noCopyDue)));          // a clean stop and a check of today: not read again
  model_.reset();
  settle();
  // The next run is killed: its mark stays.
  QFile mark(AppPaths::appSupport() + QStringLiteral("/.session-en-cours"));
  ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  mark.close();
  AppModel& m = startWith(noCopyDue);
  ASSERT_TRUE(saysDamage(m));
  EXPECT_TRUE(m.windowModel().lastError()->startsWith(QStringLiteral("La mémoire de l'app est abîmée")))
      << m.windowModel().lastError()->toStdString();
}

// The mark of a running application is there once the library has opened, and gone by the time the model is:
// the quit takes it away before the program ends, without a turn of the event loop.
TEST_F(ModelTest, TheRunningMarkGoesWithTheModel) {
  ASSERT_TRUE(QDir().mkpath(AppPaths::appSupport()));
  const QString mark = AppPaths::appSupport() + QStringLiteral("/.session-en-cours");
  AppModel& m = start();
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return !m.libraryModel().opening();
  }));
  EXPECT_TRUE(QFile::exists(mark));
  model_.reset();
  EXPECT_FALSE(QFile::exists(mark));
}

// A keyring slow with the run's first reads (a prompt to unlock it): the pairing codes asked from the window's
// thread meanwhile (the linking assistant opened) never hold it, and the codes of the settings leave them only
// once the keychain holds them, without replacing the codes it already had.
TEST_F(ModelTest, PairingCodesAskedBeforeTheKeyringAnswersNeverHoldTheWindowNorReplaceItsCodes) {
  keychain_->put(TeamSecrets::pairingService(), "7777-KKKK");
  keychain_->put(TeamSecrets::peerService(), R"({"atelier.local":"1111-AAAA"})");
  auto gate = std::make_shared<QSemaphore>();
  keychain_->onRead([gate](const QString&) {
    if (gate->tryAcquire(1, 20'000)) gate->release();
  });
  AppSettings s;
  s.pairingCode = QStringLiteral("4821-ABCD");
  s.peerCodes = {{QStringLiteral("studio.local"), QStringLiteral("2222-BBBB")}};
  s.roleSoloMigrated = s.teamShareMigrated = true;
  s.save();

  model_ = std::make_unique<AppModel>();
  QElapsedTimer clock;
  clock.start();
  TeamSecrets& team = model_->team();
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_EQ(model_->settings().pairingCode, QStringLiteral("4821-ABCD"));  // not in the keychain yet

  gate->release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return team.loaded(); }, 10'000));
  settle();
  EXPECT_EQ(team.pairingCode(), QStringLiteral("7777-KKKK"));
  EXPECT_EQ(team.peerCodes(), (QMap<QString, QString>{{QStringLiteral("atelier.local"), QStringLiteral("1111-AAAA")},
                                                      {QStringLiteral("studio.local"), QStringLiteral("2222-BBBB")}}));
  EXPECT_EQ(keychain_->items().value(TeamSecrets::pairingService()), QByteArray("7777-KKKK"));
  EXPECT_TRUE(model_->settings().pairingCode.isEmpty());
  EXPECT_TRUE(model_->settings().peerCodes.isEmpty());
  AppSettings::waitForSaves();
  EXPECT_FALSE(vantel::test::readFile(QSettings().fileName()).contains("4821"));
  EXPECT_FALSE(vantel::test::readFile(QSettings().fileName()).contains("2222"));
  keychain_->onRead({});
}

// A keyring that refuses writes (a locked default collection): the codes are kept in the owner-only file, the
// window says once where they are, and the next start finds them: the links made are not lost.
TEST_F(ModelTest, AKeyringThatRefusesWritesIsSaidOnceAndTheCodesOutliveTheRun) {
  keychain_->failAddsWith(7);
  Keychain::useStore(Keychain::withFallback(keychain_, Keychain::fallbackFile()));
  AppModel& m = start();
  m.team().setPairingCode(QStringLiteral("4821-ABCD"));
  m.team().setPeerCodes({{QStringLiteral("studio.local"), QStringLiteral("7777-KKKK")}});
  settle();
  const QString said = QStringLiteral(
                           "Le trousseau n'a pas enregistré les codes de Vantel (refus ou pas de réponse) : "
                           "ils sont gardés dans « %1 », que toi seul peux lire.")
                           .arg(Keychain::fallbackFile());
  EXPECT_EQ(m.windowModel().lastError(), said);
  EXPECT_EQ(logTexts().filter(QStringLiteral("Affiché : ") + said).size(), 1) << logTexts().join(u'\n').toStdString();
  EXPECT_TRUE(logTexts().contains(
      QStringLiteral("Trousseau : « %1 » non enregistré (erreur 7)").arg(TeamSecrets::pairingService())));
  EXPECT_TRUE(keychain_->items().isEmpty());

  model_.reset();
  settle();
  Keychain::useStore(Keychain::withFallback(keychain_, Keychain::fallbackFile()));
  AppModel& again = start();
  EXPECT_EQ(again.team().pairingCode(), QStringLiteral("4821-ABCD"));
  EXPECT_EQ(again.team().peerCodes().value(QStringLiteral("studio.local")), QStringLiteral("7777-KKKK"));
}
