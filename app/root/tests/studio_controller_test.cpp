// The central computer's sync of the editing stations' disks, on the real model: the disks are folders under the
// test's mount root, a station's disk reached over the network is a volume whose identity begins with "net:".
#include "app/cards/import_job.h"
#include "app/event/studio_controller.h"
#include "app/model/imports_model.h"
#include "app/root/tests/event_fixture.h"
#include "common/french_counts.h"
#include "core/copy/copy_coordinator.h"
#include "core/copy/xxh64.h"
#include "core/events/backup_receipt.h"
#include "core/events/receipt_seal.h"
#include "platform/app_paths.h"
#include "platform/file_io.h"
#include "tests/support/faulty_card.h"
#include "tests/support/faulty_disk.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QTimeZone>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Files = QMap<QString, QByteArray>;
using vantel::test::readFile;
using vantel::test::waitUntil;

const QString followed = QStringLiteral("P-Concert");
const QString netA = QStringLiteral("net:poste-a/MONTAGE-A");
const QString netB = QStringLiteral("net:poste-b/MONTAGE-B");
const QString localC = QStringLiteral("LOCAL-C");
const QString localD = QStringLiteral("LOCAL-D");
const QString safeUUID = QStringLiteral("SAUVE-S");

quint64 hashOf(const QByteArray& bytes) {
  XXH64Hasher h;
  h.update(bytes);
  return h.finalize();
}

// The files below a folder, relative path → content.
Files tree(const QString& root) {
  Files files;
  QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString relative = QDir(root).relativeFilePath(it.next());
    files.insert(relative, readFile(root + u'/' + relative));
  }
  return files;
}

void write(const QString& folder, const Files& files) {
  const QDateTime date(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc());
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    const QString path = folder + u'/' + it.key();
    ASSERT_TRUE(vantel::test::writeFile(path, *it)) << path.toStdString();
    ASSERT_TRUE(FileIO::setModificationDate(path, date));
  }
}

}  // namespace

// Two editors' disks over the network (A, B), two local disks (C, D) and a backup disk (S), all mounted before the
// model starts, so that no mount starts a sync of its own; the exchange folder is a folder of the test.
class StudioSyncTest : public EventTest {
 protected:
  struct Disk {
    QString uuid;
    QString root;
  };

  void mountStudioDisks() {
    const auto net = [this](const QString& name, const QString& host) {
      QString root = volumeFolder(name, false);
      mount(root, std::nullopt, 4'000'000'000'000, host);
      return root;
    };
    disks_[netA] = net(QStringLiteral("MONTAGE-A"), QStringLiteral("poste-a"));
    disks_[netB] = net(QStringLiteral("MONTAGE-B"), QStringLiteral("poste-b"));
    disks_[localC] = disk(QStringLiteral("LOCAL-C"), localC);
    disks_[localD] = disk(QStringLiteral("LOCAL-D"), localD);
    disks_[safeUUID] = disk(QStringLiteral("SAUVE"), safeUUID);
  }

  // The model as the central computer, following `followed` on the editors' disks and the backup disk given.
  AppModel& startCentral(const QStringList& editors, const std::optional<QString>& backup = safeUUID,
                         const std::function<void(AppSettings&)>& change = {}) {
    mountStudioDisks();
    startWithDisks([&](AppSettings& s) {
      s.studioMode = true;
      s.eventRole = StationRole::central;
      s.studioDisks = editors;
      s.studioBackup = backup;
      s.studioProjects = {followed};
      if (change) change(s);
    });
    exchange_ = vantel::test::makeTempDir(QStringLiteral("echange"));
    StudioController::Services& s = studio().services();
    s.exchangeFolder = [dir = exchange_]() -> std::optional<QString> { return dir; };
    s.keepAwake = [st = stand_](const QString& reason) -> std::shared_ptr<void> {
      ++st->awake;
      {
        QMutexLocker locked(&st->lock);
        st->watched.append(reason);  // the reasons given, kept beside the watchers' folders
      }
      return std::shared_ptr<void>(new int(0), [st](void* p) {
        --st->awake;
        delete static_cast<int*>(p);
      });
    };
    studio().setDelays({50, 300, 5000, 300000});
    settle();
    return model();
  }

  StudioController& studio() { return model().studio(); }
  QString copyOf(const QString& uuid) const { return disks_.value(uuid) + u'/' + followed; }
  void follow(const std::function<void(AppSettings&)>& change) {
    model().changeSettings(change);
    settle();
  }

  // Runs the periodic sync's action (syncAll) and waits until every pass started has ended.
  void syncAll() {
    studio().syncAll();
    idle();
  }
  // The event loop turns while a sync runs, as in the application: only then is the pool waited for.
  void idle() {
    EXPECT_TRUE(waitUntil([&] { return !studio().busy(); }));
    settle();
    EXPECT_TRUE(waitUntil([&] { return !studio().busy(); }));
    settle();
  }
  void refreshStatus() {
    studio().refresh();
    settle();
  }
  std::optional<BackupReceipt> receipt() const {
    return BackupReceipt::load(exchange_ + QStringLiteral("/recus/") + followed + QStringLiteral(".json"));
  }

  QMap<QString, QString> disks_;
  QString exchange_;
};

// The periodic sync exists only in studio mode: then the status is there at once and the first sync comes 300 s
// later, not before.
TEST_F(StudioSyncTest, StartRegistersThePeriodicSyncAndTheStatusOnlyInStudioMode) {
  for (const bool studioMode : {false, true}) {
    SCOPED_TRACE(studioMode);
    model_.reset();
    settle();
    startCentral({netA, localC}, safeUUID, [&](AppSettings& s) { s.studioMode = studioMode; });
    write(copyOf(netA), {{"2-RUSHS/A001.MOV", "image"}});
    const QDateTime started = QDateTime::currentDateTimeUtc();
    studio().start();
    settle();
    ASSERT_EQ(jobsNamed(QStringLiteral("Synchro des monteurs")), studioMode ? 1 : 0);
    EXPECT_EQ(studio().status().contains(followed), studioMode);
    if (!studioMode) continue;
    EXPECT_EQ(studio().status().value(followed).transfers, 2);  // to C and to the backup
    Heartbeat& beat = model().heartbeat();
    beat.tick(started.addSecs(200));
    idle();
    EXPECT_FALSE(QFileInfo::exists(copyOf(localC) + QStringLiteral("/2-RUSHS/A001.MOV")));
    beat.tick(started.addSecs(301));
    idle();
    EXPECT_EQ(tree(copyOf(localC)), (Files{{"2-RUSHS/A001.MOV", "image"}}));
    EXPECT_EQ(tree(copyOf(safeUUID)), (Files{{"2-RUSHS/A001.MOV", "image"}}));
  }
}

// A sync that is refused or returns early copies nothing, leaves the last sync's time alone and says why; the
// status still shows the copies to make.
TEST_F(StudioSyncTest, ASyncThatDoesNotRunLeavesTheLastSyncAndSaysWhy) {
  startCentral({localC, localD});
  write(copyOf(localC), {{"2-RUSHS/C001.MOV", "plan C"}});
  struct Case {
    const char* name;
    std::function<void(AppSettings&)> settings;
    bool importRunning;
    QString why;
    std::optional<QString> cloneOf = std::nullopt;  // a disk whose clone is plugged in beside it
  };
  const QString notCentral = QStringLiteral("Pas de synchro : cet ordinateur n'est pas l'ordinateur central.");
  const QString cloneRoot = volumeFolder(QStringLiteral("SAUVE-1"), false);
  const QList<Case> cases{
      {"local disks only", [](AppSettings&) {}, false,
       QStringLiteral("Pas de synchro : aucun disque de poste relié par le réseau.")},
      {"alone", [](AppSettings& s) { s.eventRole = StationRole::seul; }, false, notCentral},
      {"editing station", [](AppSettings& s) { s.eventRole = StationRole::monteur; }, false, notCentral},
      {"archive role", [](AppSettings& s) { s.eventRole = StationRole::stationArchive; }, false, notCentral},
      {"archive station", [](AppSettings& s) { s.archiveStation = true; }, false, notCentral},
      {"one disk", [](AppSettings& s) { s.studioDisks = {netA}, s.studioBackup.reset(); }, false,
       QStringLiteral("Pas de synchro : moins de deux disques du projet branchés.")},
      {"card import", [](AppSettings&) {}, true, QStringLiteral("Pas de synchro : un import de carte est en cours.")},
      {"a clone of the backup disk", [](AppSettings& s) { s.studioDisks.prepend(netA); }, false,
       "Pas de synchro : " + cloneRoot +
           " porte le même identifiant (un disque cloné ?). Débranche l'un des deux pour que les copies soient faites "
           "et vérifiées sur le bon disque.",
       safeUUID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    follow([&](AppSettings& s) {
      s.eventRole = StationRole::central;
      s.archiveStation = false;
      s.studioDisks = {localC, localD};
      s.studioBackup = safeUUID;
      if (c.importRunning) s.studioDisks.prepend(netA);
      c.settings(s);
    });
    ImportJob job;
    job.id = QUuid::createUuid();
    job.step = ImportJob::Step::copying;
    model().importsModel().setJobs(c.importRunning ? QList<ImportJob>{job} : QList<ImportJob>{});
    if (c.cloneOf) {
      mountClone(cloneRoot, *c.cloneOf, QStringLiteral("SAUVE"));
      settle();
      idle();
    }
    syncAll();
    EXPECT_EQ(studio().lastSkip(), c.why) << studio().lastSkip().value_or(QString()).toStdString();
    EXPECT_FALSE(studio().lastSync());
    EXPECT_FALSE(studio().message());
    EXPECT_EQ(stand_->awake, 0);
    EXPECT_TRUE(tree(copyOf(localD)).isEmpty());
    for (const QString& backup : {copyOf(safeUUID), cloneRoot + u'/' + followed})
      EXPECT_TRUE(tree(backup).isEmpty()) << backup.toStdString();
    EXPECT_FALSE(receipt());
    if (c.cloneOf) {
      fake_.unmount(cloneRoot);
      settle();
    }
  }
  model().importsModel().setJobs({});
  // The same disks, shown: the status does not apply the refusals.
  follow([](AppSettings& s) { s.studioDisks = {localC, localD}; });
  refreshStatus();
  EXPECT_EQ(studio().status().value(followed).transfers, 2);
  EXPECT_EQ(studio().status().value(followed).bytes, 2 * qint64(QByteArray("plan C").size()));
}

// A sync over a station's disk: every shared file reaches every editor's disk and the backup byte for byte, what
// stays local is left, the copies keep the computer awake, and the receipt lists only what the backup holds
// verified. A file the backup already holds under the same size with other bytes is checked and left out.
TEST_F(StudioSyncTest, ASyncCopiesByteForByteAndTheReceiptListsOnlyVerifiedFiles) {
  startCentral({netA, localC});
  write(copyOf(netA), {{"2-RUSHS/JOUR 1/A001.MOV", "image de A"},
                       {"2-RUSHS/JOUR 1/A002.MOV", "deuxième A"},
                       {"2-RUSHS/JOUR 1/CacheClip/cache.bin", "cache de A"}});
  write(copyOf(localC), {{"3-SONS/MUSIQUE/theme.wav", "musique de C"}});
  // On the backup already with A002's size but not its bytes: checked, not identical.
  write(copyOf(safeUUID), {{"2-RUSHS/JOUR 1/A002.MOV", "deuxième X"}});
  int awakeWhileBusy = 0;
  bool toldAsTransfer = false;  // the rest of the application sees a transfer running
  QObject::connect(&studio(), &StudioController::changed, &studio(), [&] {
    awakeWhileBusy = std::max(awakeWhileBusy, int(stand_->awake));
    if (studio().busy()) toldAsTransfer = model().transferRunning();
  });
  QList<std::pair<int, int>> checks;
  QObject::connect(&studio(), &StudioController::progressChanged, &studio(), [&] {
    awakeWhileBusy = std::max(awakeWhileBusy, int(stand_->awake));
    if (studio().checking()) checks << *studio().checking();
  });

  syncAll();
  const Files shared{{"2-RUSHS/JOUR 1/A001.MOV", "image de A"},
                     {"2-RUSHS/JOUR 1/A002.MOV", "deuxième A"},
                     {"3-SONS/MUSIQUE/theme.wav", "musique de C"}};
  Files onA = shared;
  onA.insert("2-RUSHS/JOUR 1/CacheClip/cache.bin", "cache de A");
  EXPECT_EQ(tree(copyOf(netA)), onA);
  EXPECT_EQ(tree(copyOf(localC)), shared);
  Files onBackup = shared;
  onBackup.insert("2-RUSHS/JOUR 1/A002.MOV", "deuxième X");             // nothing is overwritten
  onBackup.insert("2-RUSHS/JOUR 1/CacheClip/cache.bin", "cache de A");  // the backup receives everything
  EXPECT_EQ(tree(copyOf(safeUUID)), onBackup);

  const std::optional<BackupReceipt> r = receipt();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->disk, safeUUID);
  EXPECT_EQ(r->diskName, QStringLiteral("SAUVE"));
  EXPECT_EQ(r->files.keys(),
            (QStringList{"2-RUSHS/JOUR 1/A001.MOV", "2-RUSHS/JOUR 1/CacheClip/cache.bin", "3-SONS/MUSIQUE/theme.wav"}));
  for (auto it = r->files.cbegin(); it != r->files.cend(); ++it) {
    const QByteArray bytes = onBackup.value(it.key());
    EXPECT_EQ(*it, (BackupReceipt::File{bytes.size(), hashOf(bytes)})) << it.key().toStdString();
  }
  EXPECT_EQ(studio().message(), followed + QStringLiteral(" : 1 fichier(s) non identique(s) après copie, à vérifier."));
  EXPECT_TRUE(studio().lastSync());
  EXPECT_FALSE(studio().lastSkip());
  EXPECT_FALSE(studio().progress());
  EXPECT_FALSE(studio().checking());
  // A002 as the backup holds it, checked against A's copy, then C's.
  EXPECT_EQ(checks, (QList<std::pair<int, int>>{{0, 2}, {1, 2}}));
  EXPECT_GE(awakeWhileBusy, 1);
  EXPECT_TRUE(toldAsTransfer);
  EXPECT_FALSE(model().transferRunning());
  EXPECT_EQ(stand_->awake, 0);
  {
    QMutexLocker locked(&stand_->lock);
    EXPECT_TRUE(stand_->watched.contains(QStringLiteral("Synchro des disques")));
  }
}

// Files that can never reach a station, and a followed disk that is not there, are never called « à jour ».
TEST_F(StudioSyncTest, TheSummaryNeverSaysInStepWhatCannotBeSeenOrCarried) {
  const QString away = QStringLiteral("MONTAGE-ABSENT");
  startCentral({netA, localC});
  const struct {
    const char* name;
    QStringList editors;
    Files onA, onC, onBackup;
    StudioController::Summary summary;
  } cases[] = {
      {"P-Nom-Refuse",
       {netA, localC},
       {{"2-RUSHS/X.MOV", "x"}},
       {{"2-RUSHS/X.MOV", "x"}, {"2-RUSHS/Y?.MOV", "y"}},
       {{"2-RUSHS/X.MOV", "x"}, {"2-RUSHS/Y?.MOV", "y"}},
       {QStringLiteral("Synchro des disques des monteurs : 1 fichier(s) ne peuvent pas aller sur les postes par le "
                       "réseau (nom refusé)"),
        2}},
      {"P-Poste-Absent",
       {netA, localC, away},
       {{"2-RUSHS/X.MOV", "x"}},
       {{"2-RUSHS/X.MOV", "x"}},
       {{"2-RUSHS/X.MOV", "x"}},
       {QStringLiteral("3 disques à jour, 1 disque(s) de monteur absent(s) : leurs copies attendent leur retour"), 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString project = QString::fromUtf8(c.name);
    write(disks_[netA] + u'/' + project, c.onA);
    write(disks_[localC] + u'/' + project, c.onC);
    write(disks_[safeUUID] + u'/' + project, c.onBackup);
    follow([&](AppSettings& s) {
      s.studioProjects = {project};
      s.studioDisks = c.editors;
    });
    refreshStatus();
    EXPECT_EQ(studio().summary(project), c.summary);
  }
}

// What a connected station says it still lacks is said in its own units, and « à jour » never while one lacks
// files: also before this computer sees the stations' disks again after a restart, and beside the copies to make.
TEST_F(StudioSyncTest, TheSummarySaysWhatTheStationsStillLackInTheirOwnCount) {
  startCentral({netA, localC});
  const QString head = QStringLiteral("Synchro des disques des monteurs : ");
  const QString lacks7 = QStringLiteral("Montage 1 attend 7 fichiers \u00B7 ") + FrenchCounts::bytes(833'700'000);
  const StudioController::StationLack montage1{QStringLiteral("Montage 1"), 7, 833'700'000};
  using Summary = StudioController::Summary;
  const struct {
    const char* name;
    QStringList editors;
    Files onA, onC;
    QList<StudioController::StationLack> lacking;
    Summary summary;
    Summary once;  // when the stations say they lack nothing
  } cases[] = {
      {"P-A-Jour",
       {netA, localC},
       {{"2-RUSHS/X.MOV", "x"}},
       {{"2-RUSHS/X.MOV", "x"}},
       {},
       Summary{QStringLiteral("3 disques à jour"), 0},
       Summary{QStringLiteral("3 disques à jour"), 0}},
      {"P-Manque-Au-Poste",
       {netA, localC},
       {{"2-RUSHS/X.MOV", "x"}},
       {{"2-RUSHS/X.MOV", "x"}},
       {montage1},
       Summary{head + lacks7, 1},
       Summary{QStringLiteral("3 disques à jour"), 0}},
      {"P-Deux-Postes",
       {netA, localC},
       {{"2-RUSHS/X.MOV", "x"}},
       {{"2-RUSHS/X.MOV", "x"}},
       {montage1, {QStringLiteral("Montage 2"), 1, 0}},
       Summary{head + lacks7 + QStringLiteral(", Montage 2 attend 1 fichier"), 1},
       Summary{QStringLiteral("3 disques à jour"), 0}},
      {"P-Copie-A-Faire",
       {netA, localC},
       {{"2-RUSHS/X.MOV", "x"}},
       {},
       {montage1},
       Summary{head + QStringLiteral("1 copie à faire (") + lacks7 + QLatin1Char(')'), 1},
       Summary{head + QStringLiteral("1 copie à faire"), 1}},
      // The station's disk not mounted here again yet, as after a restart: the station's count is all there is.
      {"P-Poste-Pas-Encore-Monte",
       {localC, QStringLiteral("net:poste-z/MONTAGE-Z")},
       {},
       {{"2-RUSHS/X.MOV", "x"}},
       {montage1},
       Summary{head + lacks7, 1},
       Summary{QStringLiteral(
                   "2 disques à jour, 1 disque(s) de monteur absent(s) : leurs copies attendent leur retour"),
               1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString project = QString::fromUtf8(c.name);
    write(disks_[netA] + u'/' + project, c.onA);
    write(disks_[localC] + u'/' + project, c.onC);
    write(disks_[safeUUID] + u'/' + project, c.onA);
    write(disks_[safeUUID] + u'/' + project, c.onC);
    follow([&](AppSettings& s) {
      s.studioProjects = {project};
      s.studioDisks = c.editors;
    });
    refreshStatus();
    const auto said = [&] {
      const std::optional<Summary> summary = studio().summary(project);
      return summary ? summary->text.toStdString() + " / " + std::to_string(summary->level) : std::string("none");
    };
    studio().setStationsLacking(project, c.lacking);
    EXPECT_EQ(studio().summary(project), c.summary) << said();
    studio().setStationsLacking(project, {});
    EXPECT_EQ(studio().summary(project), c.once) << said();
  }
}

// The summary of each followed project, from its status: conflicts first, then a lone disk, then the copies to make,
// then the disks in step with the time of the last sync once there is one.
TEST_F(StudioSyncTest, TheSummarySaysConflictsLoneDisksCopiesToMakeAndDisksInStep) {
  startCentral({netA, localC});
  struct Case {
    QString project;
    Files onA, onC, onBackup;
    std::optional<StudioController::Summary> summary;
  };
  const QList<Case> cases{
      {"P-Un-Conflit",
       {{"2-RUSHS/X.MOV", "abz"}},
       {{"2-RUSHS/X.MOV", "abcd"}},
       {},
       StudioController::Summary{
           QStringLiteral("1 fichier en conflit entre les disques des monteurs (rien n'est écrasé)"), 2}},
      {"P-Deux-Conflits",
       {{"2-RUSHS/X.MOV", "abz"}, {"2-RUSHS/Y.MOV", "z"}},
       {{"2-RUSHS/X.MOV", "abcd"}, {"2-RUSHS/Y.MOV", "yy"}},
       {},
       StudioController::Summary{
           QStringLiteral("2 fichiers en conflit entre les disques des monteurs (rien n'est écrasé)"), 2}},
      {"P-Une-Copie",
       {{"2-RUSHS/X.MOV", "x"}},
       {},
       {{"2-RUSHS/X.MOV", "x"}},
       StudioController::Summary{QStringLiteral("Synchro des disques des monteurs : 1 copie à faire"), 1}},
      {"P-Trois-Copies",
       {{"2-RUSHS/X.MOV", "x"}, {"2-RUSHS/Y.MOV", "y"}, {"2-RUSHS/Z.MOV", "z"}},
       {},
       {{"2-RUSHS/X.MOV", "x"}, {"2-RUSHS/Y.MOV", "y"}, {"2-RUSHS/Z.MOV", "z"}},
       StudioController::Summary{QStringLiteral("Synchro des disques des monteurs : 3 copies à faire"), 1}},
      {"P-A-Jour",
       {{"2-RUSHS/X.MOV", "x"}},
       {{"2-RUSHS/X.MOV", "x"}},
       {{"2-RUSHS/X.MOV", "x"}},
       StudioController::Summary{QStringLiteral("3 disques à jour"), 0}},
  };
  QStringList projects;
  for (const Case& c : cases) {
    projects << c.project;
    write(disks_[netA] + u'/' + c.project, c.onA);
    write(disks_[localC] + u'/' + c.project, c.onC);
    write(disks_[safeUUID] + u'/' + c.project, c.onBackup);
  }
  follow([&](AppSettings& s) { s.studioProjects = projects; });
  refreshStatus();
  for (const Case& c : cases) EXPECT_EQ(studio().summary(c.project), c.summary) << c.project.toStdString();
  EXPECT_FALSE(studio().summary(QStringLiteral("P-Pas-Suivi")));
  // The projects on the editors' disks are offered, sorted; the backup disk's are not looked at.
  write(disks_[safeUUID] + QStringLiteral("/P-Sauvegarde-Seule"), {{"a.txt", "a"}});
  refreshStatus();
  EXPECT_EQ(studio().offeredProjects(),
            (QStringList{"P-A-Jour", "P-Deux-Conflits", "P-Trois-Copies", "P-Un-Conflit", "P-Une-Copie"}));

  // One disk left connected: whatever the files, only one disk is said.
  follow([](AppSettings& s) {
    s.studioProjects = {QStringLiteral("P-A-Jour")};
    s.studioDisks = {netA};
    s.studioBackup.reset();
  });
  refreshStatus();
  EXPECT_EQ(studio().summary(QStringLiteral("P-A-Jour")),
            (StudioController::Summary{QStringLiteral("Synchro des disques des monteurs : un seul disque branché"),
                                       -1}));
  EXPECT_FALSE(studio().summary(QStringLiteral("P-Un-Conflit")));  // no longer followed

  // After a sync that ran, the time of day follows.
  follow([](AppSettings& s) {
    s.studioDisks = {netA, localC};
    s.studioBackup = safeUUID;
  });
  const QDateTime at = QDateTime(QDate(2026, 6, 2), QTime(16, 5)).toUTC();
  studio().services().now = [at] { return at; };
  syncAll();
  ASSERT_EQ(studio().lastSync(), at);
  // In 24 hours in any session language: no « 4:05 PM » under LANG=en_US.
  struct SessionLocale {
    SessionLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~SessionLocale() { QLocale::setDefault(QLocale::system()); }
  } english;
  EXPECT_EQ(studio().summary(QStringLiteral("P-A-Jour")),
            (StudioController::Summary{QStringLiteral("3 disques à jour \u00B7 16:05"), 0}));
}

// A followed disk unplugged is no longer counted among the disks in step: the status is listed again at once, not at
// the next periodic sync five minutes later, and the summary says the one disk left.
TEST_F(StudioSyncTest, ADiskUnpluggedIsNoLongerSaidInStep) {
  startCentral({netA, localC});
  for (const QString& uuid : {netA, localC, safeUUID}) write(copyOf(uuid), {{"2-RUSHS/X.MOV", "x"}});
  refreshStatus();
  ASSERT_EQ(studio().summary(followed), (StudioController::Summary{QStringLiteral("3 disques à jour"), 0}));
  fake_.unmount(disks_[localC]);
  fake_.unmount(disks_[safeUUID]);
  EXPECT_TRUE(waitUntil([&] { return studio().status().value(followed).disks == 1; }, 5000))
      << studio().status().value(followed).disks;
  EXPECT_EQ(studio().summary(followed),
            (StudioController::Summary{QStringLiteral("Synchro des disques des monteurs : un seul disque branché"),
                                       -1}));
}

// A card import that ends while another project syncs is queued and synced right after; that queued sync does not
// change the last sync's time, and a syncAll() asked meanwhile is not queued.
TEST_F(StudioSyncTest, AnImportEndingDuringASyncIsSyncedAfterWithoutChangingTheLastSync) {
  startCentral({netA, localC});
  studio().setDelays({400, 300});
  const QString second = QStringLiteral("P-Second");
  write(copyOf(netA), {{"2-RUSHS/A001.MOV", "premier"}});
  write(disks_[netA] + u'/' + second, {{"2-RUSHS/B001.MOV", "second"}});
  int tick = 0;
  const QDateTime base(QDate(2026, 6, 2), QTime(9, 0), QTimeZone::utc());
  studio().services().now = [&] { return base.addSecs(qint64(60) * ++tick); };
  QStringList busy;
  std::optional<QDateTime> lastSyncWhenSecondStarted;
  QObject::connect(&studio(), &StudioController::changed, &studio(), [&] {
    const std::optional<QString> now = studio().busy();
    if (now && (busy.isEmpty() || busy.last() != *now)) {
      busy << *now;
      if (*now == second) lastSyncWhenSecondStarted = studio().lastSync();
    }
    if (!now && !busy.isEmpty() && busy.last() != QStringLiteral("-")) busy << QStringLiteral("-");
  });

  studio().syncAll();
  ASSERT_TRUE(waitUntil([&] { return studio().busy() == followed; }));
  studio().importFinished(second, netA);
  studio().syncAll();  // while busy: nothing, not even queued
  idle();
  ASSERT_TRUE(waitUntil([&] { return busy.size() >= 4; }, 10000));
  idle();
  EXPECT_EQ(busy, (QStringList{followed, "-", second, "-"}));
  EXPECT_EQ(model().settings().studioProjects, (QStringList{followed, second}));
  EXPECT_EQ(tree(disks_[localC] + u'/' + second), (Files{{"2-RUSHS/B001.MOV", "second"}}));
  ASSERT_TRUE(lastSyncWhenSecondStarted);
  EXPECT_EQ(studio().lastSync(), lastSyncWhenSecondStarted);
}

// The event's work disk is never written by the sync; its mirror disk only when it is the stations' backup, as
// the event's central set-up makes it: the station's card then reaches it, with a receipt signed by this computer.
TEST_F(StudioSyncTest, TheEventsOwnDisksAreWrittenOnlyAsTheStationsBackup) {
  startCentral({netA, localC});
  write(copyOf(netA), {{"2-RUSHS/A001.MOV", "image"}});
  struct Case {
    const char* name;
    std::optional<QString> backup;
    bool receipt;
  };
  for (const Case& c :
       {Case{"another backup disk", safeUUID, true}, Case{"the mirror is the backup", backupUUID, true}}) {
    SCOPED_TRACE(c.name);
    QFile::remove(exchange_ + QStringLiteral("/recus/") + project + QStringLiteral(".json"));
    follow([&](AppSettings& s) {
      s.studioDisks = {netA, workUUID};
      s.studioBackup = c.backup;
      s.studioProjects = {project};
    });
    write(disks_[netA] + u'/' + project, {{"2-RUSHS/A001.MOV", "image"}});
    if (!model().event()) activateEvent();
    syncAll();
    EXPECT_TRUE(tree(workRoot_ + u'/' + project).isEmpty());
    const QString backupRoot = c.backup == safeUUID ? disks_[safeUUID] : backupRoot_;
    EXPECT_EQ(tree(backupRoot + u'/' + project), (Files{{"2-RUSHS/A001.MOV", "image"}}));
    if (c.backup == safeUUID) {
      EXPECT_TRUE(tree(backupRoot_ + u'/' + project).isEmpty());
    }
    const std::optional<BackupReceipt> written =
        BackupReceipt::load(exchange_ + QStringLiteral("/recus/") + project + QStringLiteral(".json"));
    ASSERT_EQ(bool(written), c.receipt);
    EXPECT_EQ(written->disk, *c.backup);
    EXPECT_EQ(written->files.keys(), QStringList{"2-RUSHS/A001.MOV"});
    EXPECT_TRUE(written->authentic(*ReceiptSeal::publicKey(*ReceiptSeal::loadOrCreate(ReceiptSeal::file()))));
    EXPECT_FALSE(studio().message());
  }
}

// A file still growing during the check of its size is left for the next pass, which copies it whole.
TEST_F(StudioSyncTest, AGrowingFileWaitsForTheNextPass) {
  startCentral({netA, localC});
  studio().setDelays({300, 300, 5000, 300000});
  write(copyOf(netA), {{"2-RUSHS/A001.MOV", "fini"}, {"2-RUSHS/A002.MOV", "en cours"}});
  QTimer grow;
  QObject::connect(&grow, &QTimer::timeout, &grow, [&] {
    QFile f(copyOf(netA) + QStringLiteral("/2-RUSHS/A002.MOV"));
    if (f.open(QIODevice::Append)) f.write("+");
  });
  QObject::connect(&studio(), &StudioController::changed, &grow, [&] {
    if (studio().busy() && !grow.isActive()) grow.start(20);
  });
  syncAll();
  grow.stop();
  QObject::disconnect(&studio(), &StudioController::changed, &grow, nullptr);
  EXPECT_EQ(tree(copyOf(localC)), (Files{{"2-RUSHS/A001.MOV", "fini"}}));
  EXPECT_EQ(tree(copyOf(safeUUID)), (Files{{"2-RUSHS/A001.MOV", "fini"}}));

  syncAll();
  const QByteArray grown = readFile(copyOf(netA) + QStringLiteral("/2-RUSHS/A002.MOV"));
  EXPECT_GT(grown.size(), QByteArray("en cours").size());
  EXPECT_EQ(readFile(copyOf(localC) + QStringLiteral("/2-RUSHS/A002.MOV")), grown);
  EXPECT_EQ(readFile(copyOf(safeUUID) + QStringLiteral("/2-RUSHS/A002.MOV")), grown);
}

// A disk that goes away during the sync stops it: the message says it will resume, one error-log line, nothing
// left running, no new last-sync time; the disk mounted again starts a new pass that completes the copies.
TEST_F(StudioSyncTest, ADiskGoneDuringTheSyncStopsItAndItsReturnResumesIt) {
  startCentral({netA, localC});
  studio().setDelays({300, 300, 5000, 300000});
  write(copyOf(netA), {{"2-RUSHS/A001.MOV", "image"}});
  // Refused first, while a card is imported: that reason goes once a sync has run, even one that stopped.
  ImportJob importing;
  importing.step = ImportJob::Step::copying;
  model().importsModel().setJobs({importing});
  syncAll();
  ASSERT_TRUE(studio().lastSkip());
  model().importsModel().setJobs({});
  const QString gone = disks_[localC];
  const QStringList before = logTexts();
  bool pulled = false;
  QObject::connect(&studio(), &StudioController::changed, &studio(), [&] {
    if (!studio().busy() || pulled) return;
    pulled = true;
    ASSERT_TRUE(QDir(gone).removeRecursively());  // during the check of the sources' sizes
  });
  syncAll();
  ASSERT_TRUE(pulled);
  ASSERT_TRUE(studio().message());
  EXPECT_TRUE(studio().message()->startsWith(followed + QStringLiteral(" : synchro arrêtée (")));
  EXPECT_TRUE(studio().message()->endsWith(QStringLiteral("). Elle reprendra quand le disque sera de nouveau là.")));
  QStringList added = logTexts().mid(before.size());
  added.removeIf([](const QString& line) { return !line.startsWith(QStringLiteral("Studio ")); });
  ASSERT_EQ(added.size(), 1);
  EXPECT_TRUE(added[0].startsWith(QStringLiteral("Studio ") + followed + QStringLiteral(" : ")));
  EXPECT_FALSE(studio().busy());
  EXPECT_FALSE(studio().progress());
  EXPECT_FALSE(studio().checking());
  EXPECT_FALSE(studio().lastSync());
  EXPECT_FALSE(studio().lastSkip());

  QObject::disconnect(&studio(), &StudioController::changed, &studio(), nullptr);
  fake_.unmount(gone);
  settle();
  QDir().mkpath(gone);
  mount(gone, localC, 4'000'000'000'000);
  idle();
  EXPECT_EQ(tree(copyOf(localC)), (Files{{"2-RUSHS/A001.MOV", "image"}}));
  EXPECT_FALSE(studio().message());
  EXPECT_TRUE(studio().lastSync());
}

// Beside a plugged disk of the same name, the sync's texts name its disks with the beginning of their UUID, as the
// sidebar does: the backup the stations' cards wait for, and the disk that went away in the middle of a copy.
TEST_F(StudioSyncTest, DisksOfTheSyncBesideAnotherOfTheirNameAreSaidWithTheirMark) {
  startCentral({netA, localC});
  studio().setDelays({300, 300, 5000, 300000});
  mountLabelled(volumeFolder(QStringLiteral("autre-sauve"), false), QStringLiteral("ZZZZ-2"), QStringLiteral("SAUVE"),
                QStringLiteral("/dev/sdy2"));
  mountLabelled(volumeFolder(QStringLiteral("autre-local"), false), QStringLiteral("ZZZZ-1"), QStringLiteral("LOCAL-C"),
                QStringLiteral("/dev/sdy1"));
  settle();
  write(copyOf(netA), {{"2-RUSHS/A001.MOV", QByteArray(4 << 20, 'a')}});
  StationStatus station;
  station.name = QStringLiteral("Montage A");
  station.project = followed;
  station.updated = QDateTime::currentDateTimeUtc();
  station.imports = {{QStringLiteral("A001"), station.updated, true}};
  const std::function<std::optional<QString>()> away = studio().stationCardsAway(followed, {station});
  ASSERT_TRUE(away);
  EXPECT_EQ(away().value_or(QString()),
            QStringLiteral("1 fichier des postes n'est pas encore sur SAUVE · SAUV, la sauvegarde des postes"));

  const QString gone = disks_[localC];
  bool pulled = false;
  QObject::connect(&studio(), &StudioController::changed, &studio(), [&] {
    if (!studio().busy() || pulled) return;
    pulled = true;
    ASSERT_TRUE(QDir(gone).removeRecursively());
  });
  syncAll();
  ASSERT_TRUE(pulled);
  ASSERT_TRUE(studio().message());
  EXPECT_TRUE(studio().message()->contains(QStringLiteral("LOCAL-C · LOCA débranché")))
      << studio().message()->toStdString();
}

// A station's disk pulled out behind its share: the share then serves the empty folder the disk was mounted on, on
// the station's own disk. The project copy seen there before is not made again in that folder, the sync says it
// stopped for that disk, and once the disk is back its retry brings the disk in step.
TEST_F(StudioSyncTest, AStationsDiskPulledOutBehindItsShareGetsNothingUntilItIsBack) {
  startCentral({netA, localC});
  write(copyOf(netA), {{"2-RUSHS/A001.MOV", "image"}});
  syncAll();
  ASSERT_EQ(tree(copyOf(localC)), (Files{{"2-RUSHS/A001.MOV", "image"}}));
  ASSERT_FALSE(studio().message());

  const QString aside = vantel::test::makeTempDir(QStringLiteral("debranche"));
  ASSERT_TRUE(QDir().rename(copyOf(netA), aside + u'/' + followed));
  write(copyOf(localC), {{"2-RUSHS/C001.MOV", "image de C"}});
  syncAll();
  EXPECT_FALSE(QFileInfo::exists(copyOf(netA))) << "the project was made again on the station's own disk";
  ASSERT_TRUE(studio().message());
  EXPECT_EQ(*studio().message(), followed + QStringLiteral(" : synchro arrêtée (MONTAGE-A : le dossier ") + followed +
                                     QStringLiteral(" n'y est plus, disque du poste débranché ?). Elle reprendra "
                                                    "quand le disque sera de nouveau là."));
  EXPECT_TRUE(studio().retryInMs());
  // The other disks are not held back by it.
  EXPECT_EQ(readFile(copyOf(safeUUID) + QStringLiteral("/2-RUSHS/C001.MOV")), "image de C");

  ASSERT_TRUE(QDir().rename(aside + u'/' + followed, copyOf(netA)));
  syncAll();
  EXPECT_EQ(tree(copyOf(netA)), (Files{{"2-RUSHS/A001.MOV", "image"}, {"2-RUSHS/C001.MOV", "image de C"}}));
  EXPECT_FALSE(studio().message());
}

// A station's disk pulled out in the middle of a sync, behind a share that stays: the copies after it are not made
// in the folder the share then serves (the station computer's own disk), the sync says the disk is pulled out as
// one found so at its start, and its retry keeps saying so while it runs.
TEST_F(StudioSyncTest, AStationsDiskPulledOutInTheMiddleOfASyncGetsNothingMore) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  startCentral({localC, netA});
  const QString root = disks_[netA];
  fake_.unmount(root);
  settle();
  vantel::test::FaultyDisk station(root);
  ASSERT_TRUE(station.mount());
  ASSERT_TRUE(QDir().mkpath(copyOf(netA) + QStringLiteral("/2-RUSHS")));
  mount(root, std::nullopt, 4'000'000'000'000, QStringLiteral("poste-a"));
  settle();
  write(copyOf(localC), {{"2-RUSHS/A001.MOV", "premier plan"}, {"2-RUSHS/A002.MOV", "second plan"}});
  const QString said = followed + QStringLiteral(" : synchro arrêtée (MONTAGE-A : le dossier ") + followed +
                       QStringLiteral(
                           " n'y est plus, disque du poste débranché ?). Elle reprendra quand le disque "
                           "sera de nouveau là.");
  // Its first file held at its flush, the disk goes: what the share serves from then on has no project folder.
  station.holdFlushes();
  studio().setDelays({50, 300, 60000, 300000});
  studio().syncAll();
  ASSERT_TRUE(station.flushHeld(std::chrono::seconds(20))) << "the sync did not reach the station's disk";
  {
    // Moved aside inside the disk rather than by a call through it, which the held flush would keep waiting.
    std::lock_guard guard(station.lock);
    const QByteArray from = '/' + followed.toUtf8();
    QMap<QByteArray, vantel::test::FaultyDisk::Node> kept;
    for (auto it = station.nodes.cbegin(); it != station.nodes.cend(); ++it)
      if (it.key() != from && !it.key().startsWith(from + '/')) kept.insert(it.key(), *it);
    station.nodes = kept;
  }
  station.release();
  idle();
  EXPECT_FALSE(QFileInfo::exists(copyOf(netA))) << "the project was made again on the station's own disk";
  EXPECT_EQ(studio().message().value_or(QString()).toStdString(), said.toStdString());
  // The retry finds it still out: the message stays while it runs.
  bool blanked = false;
  const QMetaObject::Connection watch = QObject::connect(&studio(), &StudioController::changed, &studio(),
                                                         [&] { blanked = blanked || !studio().message(); });
  syncAll();
  QObject::disconnect(watch);
  EXPECT_FALSE(blanked) << "the retry blanked the message while it ran";
  EXPECT_EQ(studio().message().value_or(QString()).toStdString(), said.toStdString());
  EXPECT_FALSE(QFileInfo::exists(copyOf(netA)));
  fake_.unmount(root);
  settle();
}

// A station's disk that is there but lacks room stops the sync: the message says it needs room, not that it will
// resume when the disk comes back, and the retries finish the copy once room is made on it.
TEST_F(StudioSyncTest, AStationsDiskWithoutRoomIsSaidToNeedRoomAndTheSyncResumesOnceItHasSome) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const struct {
    const char* what;
    std::function<void(vantel::test::FaultyDisk&)> fault;
  } cases[] = {
      {"too little room said before the copy", [](vantel::test::FaultyDisk& d) { d.sayRoom(2, qint64{4} << 30); }},
      {"filled up during the copy (another program wrote on it)",
       [](vantel::test::FaultyDisk& d) { d.failWrite("A001.MOV", 0, ENOSPC); }},
  };
  startCentral({localC, netA});
  write(copyOf(localC), {{"2-RUSHS/A001.MOV", "image de la carte"}});
  const QString root = disks_[netA];
  fake_.unmount(root);
  settle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    studio().setDelays({50, 300, 400, 300000});
    vantel::test::FaultyDisk station(root);
    c.fault(station);
    ASSERT_TRUE(station.mount());
    ASSERT_TRUE(QDir().mkpath(copyOf(netA) + QStringLiteral("/2-RUSHS")));
    mount(root, std::nullopt, 4'000'000'000'000, QStringLiteral("poste-a"));
    syncAll();
    ASSERT_TRUE(studio().message());
    const QString said = *studio().message();
    EXPECT_TRUE(said.startsWith(followed + QStringLiteral(" : synchro arrêtée ("))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("de nouveau là"))) << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("Elle reprendra quand le disque aura de la place.")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral(".)."))) << said.toStdString();
    EXPECT_TRUE(station.content(followed.toUtf8() + "/2-RUSHS/A001.MOV").isEmpty());
    ASSERT_TRUE(studio().retryInMs());

    // Room made on it: a retry copies the file by itself, and the message goes.
    {
      std::lock_guard guard(station.lock);
      station.faults.clear();
      station.freeBytes = qint64{1} << 30;
    }
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return !studio().busy() && !studio().message();
    })) << studio().message().value_or(QString()).toStdString();
    EXPECT_EQ(station.content(followed.toUtf8() + "/2-RUSHS/A001.MOV"), QByteArray("image de la carte"));
    fake_.unmount(root);
    settle();
  }
}

// A sync marks that it is under way while its copies run: a program killed then (or its computer restarted) finds
// the mark at its next start and takes the sync up at once, not at the periodic sync five minutes later; without
// the mark a start waits for the period as before.
TEST_F(StudioSyncTest, ASyncCutByTheProgramsEndIsTakenUpAtTheNextStart) {
  startCentral({netA, localC});
  const QString cut = studio().services().cutFile;
  ASSERT_FALSE(cut.isEmpty());
  write(copyOf(netA), {{"2-RUSHS/A001.MOV", "image"}});
  bool markedWhileCopying = false;
  QObject::connect(&studio(), &StudioController::progressChanged, &studio(), [&] {
    if (studio().progress()) markedWhileCopying = markedWhileCopying || QFileInfo::exists(cut);
  });
  syncAll();
  EXPECT_TRUE(markedWhileCopying);
  EXPECT_FALSE(QFileInfo::exists(cut)) << "the sync ended and left its mark";
  EXPECT_EQ(tree(copyOf(localC)), (Files{{"2-RUSHS/A001.MOV", "image"}}));

  write(copyOf(netA), {{"2-RUSHS/A002.MOV", "autre"}});
  const QString late = copyOf(localC) + QStringLiteral("/2-RUSHS/A002.MOV");
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked);
    model_.reset();
    settle();
    // As a killed run leaves it.
    if (marked) {
      ASSERT_TRUE(vantel::test::writeFile(cut, followed.toUtf8()));
    }
    startCentral({netA, localC});
    EXPECT_EQ(waitUntil([&] { return QFileInfo::exists(late) && !studio().busy(); }, marked ? 20000 : 3000), marked);
    settle();
    EXPECT_FALSE(QFileInfo::exists(cut));
  }
  EXPECT_EQ(readFile(late), "autre");
}

// Each station receives the sub-projects it chose (a station that published no choice, everything); the backup
// receives everything.
TEST_F(StudioSyncTest, EachStationReceivesTheSubProjectsItChose) {
  startCentral({netA, netB, localC});
  studio().services().stationSubProjects = [] {
    return QList<ProjectsModel::StationChoice>{{netB, QStringList{QStringLiteral("Général"), QStringLiteral("CLIP-A")}},
                                               {localC, std::nullopt}};
  };
  const Files all{{"2-RUSHS/G001.MOV", "général"},
                  {"CLIP-A/2-RUSHS/A001.MOV", "clip A"},
                  {"CLIP-B/2-RUSHS/B001.MOV", "clip B"}};
  write(copyOf(netA), all);
  syncAll();
  EXPECT_EQ(tree(copyOf(netB)), (Files{{"2-RUSHS/G001.MOV", "général"}, {"CLIP-A/2-RUSHS/A001.MOV", "clip A"}}));
  EXPECT_EQ(tree(copyOf(localC)), all);
  EXPECT_EQ(tree(copyOf(safeUUID)), all);
  EXPECT_EQ(studio().summary(followed),
            (StudioController::Summary{QStringLiteral("4 disques à jour \u00B7 ") +
                                           studio().lastSync()->toLocalTime().toString(QStringLiteral("HH:mm")),
                                       0}));
}

// A sync whose copy job finds one of the same project already waiting its turn copies nothing and says so, with
// neither a message nor a receipt nor a new last-sync time.
TEST_F(StudioSyncTest, ASyncRefusedByTheCopyQueueSaysSoAndLeavesTheLastSync) {
  startCentral({netA, localC});
  write(copyOf(netA), {{"2-RUSHS/A001.MOV", "image"}});
  CopyCoordinator& copies = model().importsModel().copies();
  const QSet<CopyCoordinator::Target> targets{{netA, followed}};
  std::atomic<bool> release{false};
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    copies.run(QStringLiteral("carte"), CopyCoordinator::Kind::card, QStringLiteral("Carte"), targets, [&] {
      holding = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return 0;
    });
  });
  ASSERT_TRUE(waitUntil([&] { return bool(holding); }));
  std::thread waiting([&] {
    copies.run(QStringLiteral("synchro-") + followed, CopyCoordinator::Kind::sync, QStringLiteral("Synchro"), targets,
               [] { return 0; });
  });
  ASSERT_TRUE(waitUntil([&] { return copies.snapshot().size() == 2; }));

  studio().syncAll();
  EXPECT_TRUE(waitUntil([&] { return !studio().busy(); }));
  release = true;
  holder.join();
  waiting.join();
  settle();
  EXPECT_EQ(studio().lastSkip(), QStringLiteral("Pas de synchro : une copie de ce projet attend déjà son tour."));
  EXPECT_FALSE(studio().lastSync());
  EXPECT_FALSE(studio().message());
  EXPECT_FALSE(receipt());
  EXPECT_TRUE(tree(copyOf(localC)).isEmpty());
}

// A card import that ends on the central computer brings its project and work disk into the sync, and its files
// reach the station's disk and the backup.
TEST_F(StudioSyncTest, AnImportThatEndsIsFollowedAndReachesTheStations) {
  mountStudioDisks();
  const QString card = vantel::test::makeTempDir(QStringLiteral("Carte"));
  for (int i = 1; i <= 2; ++i)
    vantel::test::writeRandomFile(card + QStringLiteral("/C00%1.MOV").arg(i), 200'000, quint64(i));
  // Left in the queue by the last run, the import is taken up at start.
  CardQueue::Entry e;
  e.id = QUuid::createUuid();
  e.cardPath = card;
  e.project = QStringLiteral("P-Mariage");
  e.cardName = QStringLiteral("C001");
  e.twoDisks = false;
  QDir().mkpath(AppPaths::appSupport());
  ASSERT_TRUE(vantel::test::writeFile(AppPaths::appSupport() + QStringLiteral("/file-des-cartes.json"),
                                      CardQueue::encode({e})));
  startWith([](AppSettings& s) {
    s.workDisks = {{localC, QString()}};
    s.studioMode = true;
    s.eventRole = StationRole::central;
    s.studioDisks = {netA};
    s.studioBackup = safeUUID;
  });
  ASSERT_TRUE(waitUntil(
      [&] { return !model().importsModel().jobs().isEmpty() && model().importsModel().jobs().first().finished(); }));
  EXPECT_EQ(model().importsModel().jobs().first().step, ImportJob::Step::done);
  EXPECT_EQ(model().settings().studioProjects, QStringList{QStringLiteral("P-Mariage")});
  EXPECT_EQ(model().settings().studioDisks, (QStringList{netA, localC}));
  ASSERT_TRUE(waitUntil([&] { return studio().lastSync().has_value(); }, 30'000));
  idle();
  Files onStation;
  for (const auto& [path, bytes] : tree(disks_[localC] + QStringLiteral("/P-Mariage")).asKeyValueRange())
    if (path.endsWith(QStringLiteral(".MOV"))) onStation.insert(path, bytes);
  ASSERT_EQ(onStation.size(), 2);
  for (const QString& uuid : {netA, safeUUID})
    for (auto it = onStation.cbegin(); it != onStation.cend(); ++it)
      EXPECT_EQ(readFile(disks_[uuid] + QStringLiteral("/P-Mariage/") + it.key()), *it) << it.key().toStdString();
}

// A station's disk GVfs mounted that goes away mid-sync is said by its label and its computer, on the screen and in
// erreurs.log, never by GVfs's folder name.
TEST_F(StudioSyncTest, AShareThatFailsIsSaidByItsLabelAndItsComputer) {
  const QString folder = QStringLiteral("smb-share:server=poste-g,share=montage-g,user=vantelstudio");
  const QString root = volumeFolder(folder, false);
  mount(root, std::nullopt, 4'000'000'000'000, QStringLiteral("poste-g"));
  const QString netG = QStringLiteral("net:poste-g/") + folder;
  startCentral({localC, netG});
  studio().setDelays({300, 300, 5000, 300000});
  write(copyOf(localC), {{"2-RUSHS/A001.MOV", QByteArray(4 << 20, 'i')}});
  const QStringList before = logTexts();
  bool pulled = false;
  QObject::connect(&studio(), &StudioController::changed, &studio(), [&] {
    if (!studio().busy() || pulled) return;
    pulled = true;
    ASSERT_TRUE(QDir(root).removeRecursively());
  });
  syncAll();
  ASSERT_TRUE(pulled);
  ASSERT_TRUE(studio().message());
  QStringList said{*studio().message()};
  for (const QString& line : logTexts().mid(before.size()))
    if (line.startsWith(QStringLiteral("Studio "))) said << line;
  ASSERT_EQ(said.size(), 2) << said.join(u'|').toStdString();
  for (const QString& text : said) {
    EXPECT_TRUE(text.contains(QStringLiteral("montage-g (poste-g)"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("smb-share"))) << text.toStdString();
  }
}

// A copy to a station's disk that fails is tried again within seconds, each failure doubling the wait, without
// waiting for the periodic sync; the retry that succeeds ends the retries and clears the message.
TEST_F(StudioSyncTest, AFailedCopyIsTriedAgainSoonWithADoublingWait) {
  startCentral({netA, localC});
  studio().setDelays({50, 300, 400, 1000});
  write(copyOf(netA), {{"2-RUSHS/A001.MOV", "image"}});
  // The station's project folder cannot be made: a file stands at its place.
  ASSERT_TRUE(vantel::test::writeFile(copyOf(localC), "bouchon"));
  syncAll();
  ASSERT_TRUE(studio().message());
  EXPECT_TRUE(studio().message()->startsWith(followed + QStringLiteral(" : synchro arrêtée (")));
  EXPECT_EQ(studio().retryInMs(), 400);
  // The retry runs by itself and fails again: the wait doubles, up to its bound.
  ASSERT_TRUE(waitUntil([&] { return studio().retryInMs() == 800; }, 5000));
  ASSERT_TRUE(waitUntil([&] { return studio().retryInMs() == 1000; }, 5000));
  ASSERT_TRUE(QFile::remove(copyOf(localC)));
  ASSERT_TRUE(waitUntil([&] { return !studio().retryInMs() && !studio().busy(); }, 5000));
  settle();
  EXPECT_EQ(tree(copyOf(localC)), (Files{{"2-RUSHS/A001.MOV", "image"}}));
  EXPECT_FALSE(studio().message());
  EXPECT_TRUE(studio().lastSync());
}

// A name a network share refuses is never sent to a station's disk over the network: the status names it, the
// other disks still get it, and the sync does not fail on it.
TEST_F(StudioSyncTest, ANameTheShareRefusesStaysOffTheStationsAndIsNamed) {
  startCentral({netA, localC});
  write(copyOf(localC), {{"2-RUSHS/A:1.MOV", "deux points"}, {"2-RUSHS/A2.MOV", "simple"}});
  syncAll();
  EXPECT_EQ(tree(copyOf(netA)), (Files{{"2-RUSHS/A2.MOV", "simple"}}));
  EXPECT_EQ(tree(copyOf(safeUUID)), (Files{{"2-RUSHS/A:1.MOV", "deux points"}, {"2-RUSHS/A2.MOV", "simple"}}));
  EXPECT_FALSE(studio().message());
  refreshStatus();
  ASSERT_TRUE(studio().status().contains(followed));
  EXPECT_EQ(studio().status().value(followed).untransferable, QStringList{"2-RUSHS/A:1.MOV"});
  EXPECT_EQ(studio().status().value(followed).transfers, 0);
}

// A station's disk that stops answering in the middle of a copy holds it in a read or write that only the network
// ends: once the copy has reported nothing for a while the message says it is stuck and why (the screens and the
// central's status show it), and when the disk answers again the copy goes on and the message goes.
TEST_F(StudioSyncTest, ACopyThatStopsMovingIsSaidStuckUntilItMovesAgain) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "a disk that stops answering is a FUSE mount: root only";
  startCentral({netA, localC});
  StudioController::Delays delays = studio().delays();
  delays.stallMs = 300;
  studio().setDelays(delays);
  // Station A's disk stops answering once the copy has read the clip's first part (the copier reads 8 MiB at once).
  vantel::test::FaultyCard stationA(disks_[netA]);
  const QByteArray path = (followed + QStringLiteral("/2-RUSHS/A001.MOV")).toUtf8();
  const QByteArray clip(12 << 20, 'x');
  stationA.addFile(path, clip);
  stationA.holdReads(path, 8 << 20);
  ASSERT_TRUE(stationA.mount());
  studio().syncAll();
  ASSERT_TRUE(waitUntil([&] { return studio().message().has_value(); }, 10000))
      << "the stuck copy is not said; busy " << studio().busy().value_or(QString()).toStdString() << ", "
      << (studio().progress() ? studio().progress()->bytesDone : -1) << " bytes copied, "
      << studio().lastSkip().value_or(QString()).toStdString();
  EXPECT_EQ(studio().busy(), followed);
  EXPECT_EQ(*studio().message(),
            followed + QStringLiteral(" : la copie vers les disques des monteurs est bloquée, un disque relié par le "
                                      "réseau ne répond plus (câble, Wi-Fi, poste éteint ?). Elle reprendra quand il "
                                      "répondra."));
  EXPECT_FALSE(studio().retryInMs()) << "a copy still running is no failure to try again";

  stationA.release();
  ASSERT_TRUE(waitUntil([&] { return !studio().busy(); }, 20000));
  settle();
  EXPECT_FALSE(studio().message());
  EXPECT_EQ(readFile(copyOf(localC) + QStringLiteral("/2-RUSHS/A001.MOV")), clip);
  EXPECT_TRUE(studio().lastSync());
}

// A station's disk pulled out before its system wrote what the share received comes back with those files short or
// empty: they are copied again from the whole copy (the short ones kept aside), while a file edited on the station
// stays a conflict and is never written over.
TEST_F(StudioSyncTest, AStationsCopiesCutShortAreCopiedAgainAndAnEditedOneStaysAConflict) {
  startCentral({netA, localC});
  const Files whole{{"2-RUSHS/A001.MOV", "premier plan entier"},
                    {"2-RUSHS/A002.MOV", "second plan entier"},
                    {"2-RUSHS/A003.MOV", "troisième plan"}};
  write(copyOf(localC), whole);
  write(copyOf(netA), {{"2-RUSHS/A001.MOV", ""},
                       {"2-RUSHS/A002.MOV", "second plan"},
                       {"2-RUSHS/A003.MOV", "troisième plan, version du monteur"}});
  const auto said = [&] {
    const std::optional<StudioController::Summary> s = studio().summary(followed);
    return s ? QString::number(s->level) + u' ' + s->text : QString();
  };
  const QString oneConflict =
      QStringLiteral("2 1 fichier en conflit entre les disques des monteurs (rien n'est écrasé)");
  refreshStatus();
  EXPECT_EQ(said(), oneConflict);

  syncAll();
  EXPECT_FALSE(studio().message());
  Files onA = tree(copyOf(netA)), aside;
  for (auto it = onA.begin(); it != onA.end();)
    if (it.key().startsWith(QLatin1String("_SUPPRIMES/"))) {
      aside.insert(it.key().section(u'/', 2), *it);
      it = onA.erase(it);
    } else {
      ++it;
    }
  EXPECT_EQ(onA, (Files{{"2-RUSHS/A001.MOV", "premier plan entier"},
                        {"2-RUSHS/A002.MOV", "second plan entier"},
                        {"2-RUSHS/A003.MOV", "troisième plan, version du monteur"}}));
  EXPECT_EQ(aside, (Files{{"2-RUSHS/A001.MOV", ""}, {"2-RUSHS/A002.MOV", "second plan"}}));
  EXPECT_EQ(tree(copyOf(localC)), whole);
  EXPECT_EQ(tree(copyOf(safeUUID)),
            (Files{{"2-RUSHS/A001.MOV", "premier plan entier"}, {"2-RUSHS/A002.MOV", "second plan entier"}}));
  refreshStatus();
  EXPECT_EQ(said(), oneConflict);
}

// The backup disk pulled out or out of power mid-write comes back with a copy cut short: the closing check does not
// take it for the station's file kept there, and the sync copies it again (the short one kept aside) into the
// receipt with its whole size.
TEST_F(StudioSyncTest, ACopyCutShortOnTheBackupIsNotCountedThereAndIsCopiedAgain) {
  startCentral({netA, localC});
  const Files whole{{"2-RUSHS/A001.MOV", "premier plan entier"}, {"2-RUSHS/A002.MOV", "second plan"}};
  write(copyOf(netA), whole);
  write(copyOf(localC), whole);
  write(copyOf(safeUUID), {{"2-RUSHS/A001.MOV", "premier plan"}, {"2-RUSHS/A002.MOV", "second plan"}});
  // A station of the project that speaks and imports nothing now: only the copies seen here can tell.
  StationStatus station;
  station.name = QStringLiteral("Montage A");
  station.project = followed;
  station.updated = QDateTime::currentDateTimeUtc();
  station.imports = {{QStringLiteral("A001"), station.updated, true}};
  const auto away = [&] {
    const std::function<std::optional<QString>()> check = studio().stationCardsAway(followed, {station});
    return check ? check().value_or(QString()) : QString();
  };
  EXPECT_EQ(away(), QStringLiteral("1 fichier des postes n'est pas encore sur SAUVE, la sauvegarde des postes"));

  syncAll();
  EXPECT_FALSE(studio().message());
  Files onBackup = tree(copyOf(safeUUID)), aside;
  for (auto it = onBackup.begin(); it != onBackup.end();)
    if (it.key().startsWith(QLatin1String("_SUPPRIMES/"))) {
      aside.insert(it.key().section(u'/', 2), *it);
      it = onBackup.erase(it);
    } else {
      ++it;
    }
  EXPECT_EQ(onBackup, whole);
  EXPECT_EQ(aside, (Files{{"2-RUSHS/A001.MOV", "premier plan"}}));
  const std::optional<BackupReceipt> r = receipt();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->files.value(QStringLiteral("2-RUSHS/A001.MOV")).size, qint64(QByteArray("premier plan entier").size()));
  EXPECT_EQ(away(), QString());
}

// The backup's copy of a file the receipt lists, found cut short later (the disk's cache lost with its power): from
// that sync on, the receipt no longer lists it, also while its new copy fails, so that no station takes its card for
// backed up on the strength of a copy of its first bytes; it is listed again once a new copy is read back whole.
TEST_F(StudioSyncTest, TheReceiptStopsListingACopyFoundCutShortOnTheBackupUntilItIsWholeAgain) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  startCentral({netA, localC});
  const QString root = disks_[safeUUID];
  fake_.unmount(root);
  settle();
  vantel::test::FaultyDisk backup(root);
  ASSERT_TRUE(backup.mount());
  mount(root, safeUUID, 4'000'000'000'000);
  const QByteArray first("premier plan entier"), second("second plan");
  write(copyOf(netA), {{"2-RUSHS/A001.MOV", first}, {"2-RUSHS/A002.MOV", second}});
  const BackupReceipt::File firstWhole{first.size(), hashOf(first)}, secondWhole{second.size(), hashOf(second)};
  const auto listed = [&] {
    const std::optional<BackupReceipt> r = receipt();
    return r ? r->files : QMap<QString, BackupReceipt::File>();
  };
  syncAll();
  ASSERT_FALSE(studio().message()) << studio().message()->toStdString();
  ASSERT_EQ(listed(),
            (QMap<QString, BackupReceipt::File>{{"2-RUSHS/A001.MOV", firstWhole}, {"2-RUSHS/A002.MOV", secondWhole}}));

  const QByteArray clip = '/' + followed.toUtf8() + "/2-RUSHS/A001.MOV";
  {
    std::lock_guard guard(backup.lock);
    backup.nodes[clip].content.truncate(7);
  }
  // Its new copy is read back other than written: the sync stops without putting it in place.
  XXH64Hasher name;
  name.update("A001.MOV");
  backup.flipOnRead(".vantel-" + xxh64Hex(name.finalize()).toUtf8() + ".remplacement", 3);
  syncAll();
  EXPECT_TRUE(studio().message());
  EXPECT_EQ(backup.content(clip.mid(1)), first.left(7));
  EXPECT_EQ(listed().keys(), QStringList{"2-RUSHS/A002.MOV"});

  {
    std::lock_guard guard(backup.lock);
    backup.faults.clear();
  }
  syncAll();
  EXPECT_TRUE(waitUntil([&] { return !studio().busy() && !studio().message(); }, 60000))
      << studio().message().value_or(QString()).toStdString();
  EXPECT_EQ(backup.content(clip.mid(1)), first);
  EXPECT_EQ(listed(),
            (QMap<QString, BackupReceipt::File>{{"2-RUSHS/A001.MOV", firstWhole}, {"2-RUSHS/A002.MOV", secondWhole}}));
  fake_.unmount(root);
  settle();
}
