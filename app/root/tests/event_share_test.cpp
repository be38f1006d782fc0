#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/cards/import_job.h"
#include "app/model/imports_model.h"
#include "app/root/tests/event_fixture.h"

#include "core/events/backup_receipt.h"
#include "core/events/event_manifest.h"
#include "core/events/exchange_date.h"
#include "core/events/json_file.h"
#include "core/events/receipt_seal.h"
#include "platform/file_io.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

const QString thisMachine = QStringLiteral("machine-ici");
const QString centralBackup = QStringLiteral("CENTRAL-BACK");
const QString digest = QStringLiteral("0123456789abcdef");
// The central computer's receipt key, and another computer's.
const QByteArray centralSeed(32, '\x11');
const QByteArray otherSeed(32, '\x22');

}  // namespace

// The real model with its share, a clock the test moves, and an exchange folder of its own. The other computers
// of the shoot are their files, written here with the records' own codecs.
class EventShareTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    shared_ = vantel::test::makeTempDir(QStringLiteral("Partage"));
    exchange_ = EventExchange::folder(shared_);
    clock_ = QDateTime::currentDateTimeUtc().addSecs(5);
    clock_ = clock_.addMSecs(-clock_.time().msec());
  }

  // The model on the two disks, this computer in `role`, the shared folder set, and an event running.
  void startEvent(StationRole role, const std::function<void(AppSettings&)>& change = {}) {
    startWithDisks([&](AppSettings& s) {
      s.eventRole = role;
      s.sharedIndexFolder = shared_;
      if (change) change(s);
    });
    seams();
    activateEvent(role == StationRole::monteur ? std::nullopt : std::optional<QString>(backupUUID));
  }
  void seams() {
    EventShare::Services& s = share().services();
    s.now = [this] { return clock_; };
    s.machineId = [] { return thisMachine; };
    s.linkedCentralKey = [this] { return linkedKey_; };
  }

  EventShare& share() { return model().share(); }
  void pass() {
    share().tick();
    settle();
  }
  void later(qint64 seconds) { clock_ = clock_.addSecs(seconds); }

  QString path(const QString& relative) const { return exchange_ + QLatin1Char('/') + relative; }
  void put(const QString& relative, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path(relative)).absolutePath());
    ASSERT_TRUE(vantel::test::writeFile(path(relative), bytes));
  }

  StationStatus stationFile(const QString& name, qint64 secondsAgo,
                            const std::optional<QString>& of = EventTest::project) const {
    StationStatus s;
    s.name = name;
    s.updated = clock_.addSecs(-secondsAgo);
    s.project = of;
    return s;
  }
  void putStation(const StationStatus& s) { put(EventExchange::stationFile(s.name), s.encode()); }

  // The central computer's status as a station reads it.
  EventStatus centralFile(const QList<EventLogEntry>& log = {}) const {
    EventStatus s;
    s.central = QStringLiteral("Régie");
    s.project = EventTest::project;
    s.updated = clock_;
    s.log = log;
    s.backupDisk = centralBackup;
    s.machine = QStringLiteral("machine-regie");
    s.receiptKey = QString::fromLatin1(ReceiptSeal::publicKey(centralSeed)->toBase64());
    return s;
  }
  void putCentral(const EventStatus& s) { put(QStringLiteral("evenement.json"), s.encode()); }
  // The central's copy to this station ended: the files are on its work disk and the central's status says so.
  void syncedHere(const QList<std::pair<QString, QByteArray>>& files) {
    for (const auto& [relative, bytes] : files)
      ASSERT_TRUE(vantel::test::writeFile(workRoot_ + QLatin1Char('/') + project + QLatin1Char('/') + relative, bytes));
    EventStatus synced = centralFile();
    synced.lastSync = clock_;
    putCentral(synced);
  }
  EventLogEntry line(const QString& text, int level, qint64 secondsAgo) const {
    return {QUuid::createUuid(), clock_.addSecs(-secondsAgo), text, level};
  }

  // A card of the event copied on this computer's work disk only, with the digest our library recorded.
  qint64 workCard(const QString& label) {
    const qint64 id = seedCard(label, workUUID);
    model().db()->queue().write([&](DatabaseConnection& c) {
      c.prepare("UPDATE ingestFile SET xxh64 = ? WHERE ingestID = ?").bind(digest, id).run();
    });
    return id;
  }
  QString verifiedOn(qint64 card) {
    return model().db()->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT verifiedOn FROM ingestFile WHERE ingestID = ?");
      q.bind(card);
      return q.step() ? q.text(0) : QString();
    });
  }
  BackupReceipt receipt(const QMap<QString, BackupReceipt::File>& files, const QString& disk = centralBackup) const {
    BackupReceipt r;
    r.project = EventTest::project;
    r.disk = disk;
    r.diskName = QStringLiteral("SAUVEGARDE-REGIE");
    r.updated = clock_;
    r.files = files;
    return r;
  }
  // Signed as the central computer signs it, unless another key is given (an empty one: unsigned).
  void putReceipt(BackupReceipt r, const QByteArray& seed = centralSeed) {
    r.signature = seed.isEmpty() ? QByteArray() : *ReceiptSeal::sign(seed, r.signedBytes());
    put(QStringLiteral("recus/") + EventTest::project + QStringLiteral(".json"), r.toJson());
  }
  std::optional<EventCard::State> stateOf(qint64 card) {
    for (const EventCard& c : events().cards())
      if (c.id == card) return c.state;
    return std::nullopt;
  }

  QString shared_;
  QString exchange_;
  QDateTime clock_;
  // The central's key as the link to it brought it.
  std::optional<QString> linkedKey_ = QString::fromLatin1(ReceiptSeal::publicKey(centralSeed)->toBase64());
};

TEST_F(EventShareTest, WithoutAnEventNothingIsWrittenOrRead) {
  startWithDisks([&](AppSettings& s) { s.sharedIndexFolder = shared_; });
  seams();
  putStation(stationFile(QStringLiteral("A"), 0));
  QFile::remove(path(QStringLiteral("evenement.json")));
  pass();
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("evenement.json"))));
  EXPECT_EQ(QDir(path(QStringLiteral("postes"))).entryList(QDir::Files), QStringList{QStringLiteral("A.json")});
  EXPECT_FALSE(share().status());
  EXPECT_TRUE(share().stations().isEmpty());
  EXPECT_FALSE(share().problem());
}

TEST_F(EventShareTest, TheProblemFollowsTheSharedFolderSetting) {
  startEvent(StationRole::central, [](AppSettings& s) { s.sharedIndexFolder.clear(); });
  const QString gone = shared_ + QStringLiteral("-débranché");
  const struct {
    const char* why;
    QString setting;
    bool make;
    std::optional<QString> problem;
  } cases[] = {
      {"no setting", QString(), false, ShareTexts::noFolderSetting()},
      {"a folder not reached", gone, false, ShareTexts::folderMissing()},
      {"the folder back", gone, true, std::nullopt},
  };
  for (const auto& c : cases) {
    model().changeSettings([&](AppSettings& s) { s.sharedIndexFolder = c.setting; });
    if (c.make) QDir().mkpath(gone);
    pass();
    EXPECT_EQ(share().problem(), c.problem) << c.why;
  }
  EXPECT_TRUE(QFileInfo::exists(EventExchange::folder(gone) + QStringLiteral("/evenement.json")));
  EXPECT_TRUE(QFileInfo(EventExchange::folder(gone) + QStringLiteral("/postes")).isDir());
}

TEST_F(EventShareTest, ASharedFolderAcceptedJoinsTheEventAtOnce) {
  startEvent(StationRole::central, [](AppSettings& s) { s.sharedIndexFolder.clear(); });
  pass();
  ASSERT_EQ(share().problem(), ShareTexts::noFolderSetting());
  model().windowModel().setSharedFolderFound(shared_);
  model().windowModel().answerSharedFolder(true);
  settle();  // far less than the heartbeat's period
  EXPECT_FALSE(share().problem());
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("evenement.json"))));
}

TEST_F(EventShareTest, TheCentralPublishesItsStatusWithItsIdentity) {
  startEvent(StationRole::central, [](AppSettings& s) { s.studioBackup = centralBackup; });
  const qint64 card = seedCard(QStringLiteral("A001"), workUUID + QLatin1Char(',') + backupUUID);
  refreshCards();
  share().services().resolveReachable = [] { return std::optional<bool>(true); };
  share().services().resolvePublished = [] {
    return std::optional<EventShare::Services::ResolvePublished>({QStringLiteral("192.168.1.20"), "Vantel"});
  };
  pass();
  const std::optional<EventStatus> written =
      EventStatus::decode(vantel::test::readFile(path(QStringLiteral("evenement.json"))));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->central, QStringLiteral("Poste-Test"));
  EXPECT_EQ(written->project, project);
  EXPECT_EQ(written->updated, clock_);
  EXPECT_EQ(written->machine, thisMachine);
  EXPECT_EQ(written->backupDisk, centralBackup);
  EXPECT_EQ(written->resolveReachable, true);
  EXPECT_EQ(written->resolveHost, QStringLiteral("192.168.1.20"));
  EXPECT_EQ(written->resolveLibrary, QStringLiteral("Vantel"));
  // The public half of the key in the application's folder, which signs the receipts.
  const std::optional<QByteArray> seed = ReceiptSeal::loadOrCreate(ReceiptSeal::file());
  ASSERT_TRUE(seed);
  EXPECT_EQ(written->receiptKey, QString::fromLatin1(ReceiptSeal::publicKey(*seed)->toBase64()));
  ASSERT_EQ(written->cards.size(), 1) << card;
  EXPECT_EQ(written->cards[0].state,
            QStringLiteral("Formatable · vérifiée sur Travail et Sauvegarde · Tu peux formater la carte."));
  EXPECT_TRUE(written->cards[0].canFormat);
  EXPECT_FALSE(share().status());  // the publishing side reads no central status
}

TEST_F(EventShareTest, TheStationPublishesItselfAndReadsTheCentral) {
  startEvent(StationRole::monteur);
  EventStatus other = centralFile();
  other.project = QStringLiteral("Autre-Tournage");
  putCentral(other);
  pass();
  const std::optional<StationStatus> own =
      StationStatus::decode(vantel::test::readFile(path(QStringLiteral("postes/Poste-Test.json"))));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->name, QStringLiteral("Poste-Test"));
  EXPECT_EQ(own->project, project);
  EXPECT_EQ(own->workDisk, QStringLiteral("ROUGE"));
  EXPECT_EQ(own->workUUID, workUUID);
  EXPECT_TRUE(own->workFree);  // measured on the pool
  EXPECT_EQ(own->machine, thisMachine);
  // A central on another project is still shown, and said.
  ASSERT_TRUE(share().status());
  EXPECT_EQ(share().status()->project, QStringLiteral("Autre-Tournage"));
  EXPECT_EQ(share().problem(), ShareTexts::otherProject(QStringLiteral("Autre-Tournage")));
  putCentral(centralFile());
  pass();
  EXPECT_FALSE(share().problem());
}

TEST_F(EventShareTest, OnlyFreshStationFilesOfTheProjectCountInNameOrder) {
  startEvent(StationRole::central);
  for (const StationStatus& s : {stationFile(QStringLiteral("b"), 0), stationFile(QStringLiteral("A"), 10),
                                 stationFile(QStringLiteral("a"), -30), stationFile(QStringLiteral("presque"), 43199),
                                 stationFile(QStringLiteral("vieux"), 43200),
                                 stationFile(QStringLiteral("ailleurs"), 0, QStringLiteral("Autre")),
                                 stationFile(QStringLiteral("sans-projet"), 0, std::nullopt)})
    putStation(s);
  put(QStringLiteral("postes/MAJ.JSON"), stationFile(QStringLiteral("MAJ"), 0).encode());
  put(QStringLiteral("postes/casse.json"), "{\"name\":");
  pass();
  QStringList names;
  for (const StationStatus& s : share().stations()) names << s.name;
  EXPECT_EQ(names, (QStringList{"A", "a", "b", "presque"}));
}

TEST_F(EventShareTest, StationImportsAreLoggedAndToldOnce) {
  startEvent(StationRole::central, [](AppSettings& s) { s.notifyTeam = true; });
  StationStatus a = stationFile(QStringLiteral("Cadre"), 0);
  a.imports = {{QStringLiteral("C1"), clock_.addSecs(qint64(-9) * 60), true},
               {QStringLiteral("C2"), clock_.addSecs(qint64(-11) * 60), true},
               {QStringLiteral("C3"), clock_.addSecs(qint64(-9) * 60), false}};
  putStation(a);
  clearNotices();
  pass();
  const QStringList expected = {QStringLiteral("Poste « Cadre » : carte importée C1."),
                                QStringLiteral("Poste « Cadre » : carte importée C3 (incomplète).")};
  QList<EventController::LogEntry> told;
  for (const EventController::LogEntry& e : events().log())
    if (e.text.startsWith(QStringLiteral("Poste «"))) told << e;
  ASSERT_EQ(told.size(), 2);
  EXPECT_EQ((QStringList{told[0].text, told[1].text}), expected);
  EXPECT_EQ(told[0].level, 0);
  EXPECT_EQ(told[1].level, 2);
  const QList<Notice> expectedNotices = {{QStringLiteral("Poste Cadre"),
                                          QStringLiteral("Carte C1 copiée et vérifiée ✓"), std::nullopt},
                                         {QStringLiteral("Poste Cadre"),
                                          QStringLiteral("Carte C3 incomplète : à réinsérer"), std::nullopt}};
  EXPECT_EQ(notices(), expectedNotices);

  // The same files again: nothing more.
  later(5);
  a.updated = clock_;
  putStation(a);
  pass();
  EXPECT_EQ(notices(), expectedNotices);
  EXPECT_EQ(journalTexts().filter(QStringLiteral("Poste « Cadre »")).size(), 2);

  // The team's news turned off: the journal still has the import, no notice is posted.
  model().changeSettings([](AppSettings& s) { s.notifyTeam = false; });
  a.imports.append({QStringLiteral("C4"), clock_, true});
  putStation(a);
  pass();
  EXPECT_EQ(journalTexts().filter(QStringLiteral("Poste « Cadre »")).size(), 3);
  EXPECT_EQ(notices(), expectedNotices);
}

// A station writes its run's imports: a file that lists thousands of fresh ones is a broken or hostile station,
// and must not bury the central's journal, its notices and its window under them.
TEST_F(EventShareTest, AStationFileListingThousandsOfFreshImportsIsToldInABoundedPass) {
  startEvent(StationRole::central, [](AppSettings& s) { s.notifyTeam = true; });
  StationStatus flood = stationFile(QStringLiteral("Bavard"), 0);
  for (int i = 0; i < 30000; ++i) flood.imports.append({QStringLiteral("X%1").arg(i), clock_.addSecs(-60), true});
  StationStatus honest = stationFile(QStringLiteral("Cadre"), 0);
  honest.imports = {{QStringLiteral("C1"), clock_.addSecs(-30), true}};
  putStation(flood);
  putStation(honest);
  clearNotices();
  QElapsedTimer took;
  took.start();
  pass();
  EXPECT_LT(took.elapsed(), 3000);
  const QStringList told = journalTexts().filter(QStringLiteral("Poste « Bavard »"));
  EXPECT_GE(told.size(), 1);
  EXPECT_LE(told.size(), 50);
  EXPECT_LE(notices().size(), 51);
  EXPECT_EQ(journalTexts().filter(QStringLiteral("Poste « Cadre » : carte importée C1.")).size(), 1)
      << "an honest station beside it is still told";
  // The next passes add nothing more from the same list.
  later(5);
  flood.updated = clock_;
  putStation(flood);
  pass();
  EXPECT_EQ(journalTexts().filter(QStringLiteral("Poste « Bavard »")).size(), told.size());
}

TEST_F(EventShareTest, TheStationIsToldOfTheCentralsNewLinesOnly) {
  startEvent(StationRole::monteur, [](AppSettings& s) { s.notifyTeam = true; });
  QList<EventLogEntry> log = {line(QStringLiteral("Carte A001 copiée et vérifiée."), 0, 10)};
  putCentral(centralFile(log));
  clearNotices();
  pass();
  EXPECT_TRUE(notices().isEmpty()) << "the first status read after start-up only records its lines";

  log << line(QStringLiteral("Carte A002 copiée et vérifiée."), 0, 5)
      << line(QStringLiteral("Carte A003 : Sauvegarde presque pleine."), 1, 5)
      << line(QStringLiteral("Carte A004 copiée et vérifiée."), 0, 601)
      << line(QStringLiteral("Poste « Poste-Test » : carte importée B1."), 0, 5)
      << line(QStringLiteral("Poste « Son » : carte importée S1."), 0, 5)
      << line(QStringLiteral("Sauvegarde branchée."), 0, 5);
  putCentral(centralFile(log));
  pass();
  pass();
  const QList<Notice> expected = {{QStringLiteral("Régie"), QStringLiteral("Carte A002 copiée et vérifiée."),
                                   std::nullopt},
                                  {QStringLiteral("Régie"), QStringLiteral("Poste « Son » : carte importée S1."),
                                   std::nullopt}};
  EXPECT_EQ(notices(), expected);
}

TEST_F(EventShareTest, WithoutTheCentralsManifestEveryPassTriesAgain) {
  startEvent(StationRole::monteur);
  pass();
  pass();
  EXPECT_FALSE(share().comparison());
  EXPECT_FALSE(share().comparedAt());

  // The manifest appears: the next pass compares, then waits more than a minute before comparing again.
  EventManifest manifest(project, clock_, {{QStringLiteral("2-RUSHS/J1/A.MOV"), {10, clock_}}});
  manifest.write(exchange_);
  later(5);
  pass();
  ASSERT_TRUE(share().comparison());
  EXPECT_EQ(share().comparison()->missingBytes, 10);
  EXPECT_EQ(share().comparedAt(), clock_);
  // The file arrives here while nothing else moves: seen at the first comparison after the minute, the station's
  // folder not being listed at every pass.
  ASSERT_TRUE(vantel::test::writeFile(workRoot_ + QLatin1Char('/') + project + QStringLiteral("/2-RUSHS/J1/A.MOV"),
                                      "0123456789"));
  later(60);
  pass();
  EXPECT_EQ(share().comparison()->missingBytes, 10);
  later(1);
  pass();
  EXPECT_EQ(share().comparison()->missingCount(), 0);
}

// Within the minute a station compares again as soon as the central wrote another manifest or finished a copy to
// the stations: what it says never lags what the central holds and what it copied here.
TEST_F(EventShareTest, TheStationComparesAgainWhenTheCentralsManifestOrSyncMoves) {
  startEvent(StationRole::monteur);
  const QString a = QStringLiteral("2-RUSHS/J1/A.MOV");
  const QString b = QStringLiteral("2-RUSHS/J2/B.MOV");
  putCentral(centralFile());
  EventManifest(project, clock_, {{a, {10, clock_}}}).write(exchange_);
  pass();
  ASSERT_TRUE(share().comparison());
  EXPECT_EQ(share().comparison()->missingCount(), 1);
  const QDateTime first = clock_;
  later(5);
  pass();
  EXPECT_EQ(share().comparedAt(), first) << "compared again with nothing new";

  // The central lists a new card: compared at the next pass.
  EventManifest(project, clock_, {{a, {10, clock_}}, {b, {5, clock_}}}).write(exchange_);
  later(5);
  pass();
  EXPECT_EQ(share().comparedAt(), clock_);
  EXPECT_EQ(share().comparison()->missingCount(), 2);
  EXPECT_EQ(share().comparison()->missingBytes, 15);

  // Its copy to this station ends: the files are here, and the next pass says so.
  ASSERT_NO_FATAL_FAILURE(syncedHere({{a, "0123456789"}, {b, "01234"}}));
  later(5);
  pass();
  EXPECT_EQ(share().comparedAt(), clock_);
  EXPECT_EQ(share().comparison()->missingCount(), 0);
  const QDateTime last = clock_;
  later(5);
  pass();
  EXPECT_EQ(share().comparedAt(), last) << "compared again with nothing new";
}

// The station's file carries its own count of what it lacks of the central's manifest, so that the central says
// the same: none before its first comparison, then each comparison's.
TEST_F(EventShareTest, TheStationPublishesWhatItLacksAsItCountsIt) {
  startEvent(StationRole::monteur);
  const QString a = QStringLiteral("2-RUSHS/J1/A.MOV");
  const QString b = QStringLiteral("2-RUSHS/J2/B.MOV");
  const auto published = [&] {
    const std::optional<StationStatus> own =
        StationStatus::decode(vantel::test::readFile(path(QStringLiteral("postes/Poste-Test.json"))));
    return own ? own->lacking : std::optional<StationStatus::Lacking>{StationStatus::Lacking{-1, -1}};
  };
  putCentral(centralFile());
  pass();
  EXPECT_EQ(published(), std::nullopt) << "a count before any comparison";
  EventManifest(project, clock_, {{a, {10, clock_}}, {b, {5, clock_}}}).write(exchange_);
  later(5);
  pass();
  ASSERT_TRUE(share().comparison());
  later(5);
  pass();
  EXPECT_EQ(published(), (StationStatus::Lacking{2, 15}));

  ASSERT_NO_FATAL_FAILURE(syncedHere({{a, "0123456789"}, {b, "01234"}}));
  later(5);
  pass();
  later(5);
  pass();
  EXPECT_EQ(published(), (StationStatus::Lacking{0, 0}));

  // Its work disk pulled out: the count made on it is no longer said, so the central does not say it has them all.
  fake_.unmount(workRoot_);
  settle();
  later(5);
  pass();
  EXPECT_EQ(published(), std::nullopt) << "a count said for a disk that is not there";
}

// The central takes what a station says it lacks only while the station speaks; a file whose count is malformed is
// no station.
TEST_F(EventShareTest, TheCentralTakesTheCountOfTheStationsThatSpeak) {
  startEvent(StationRole::central);
  StationStatus speaking = stationFile(QStringLiteral("Montage 1"), 5);
  speaking.lacking = StationStatus::Lacking{7, 833'700'000};
  StationStatus silent = stationFile(QStringLiteral("Montage 2"), 120);
  silent.lacking = StationStatus::Lacking{3, 30};
  StationStatus whole = stationFile(QStringLiteral("Montage 3"), 0);
  whole.lacking = StationStatus::Lacking{0, 0};
  for (const StationStatus& s : {speaking, silent, whole}) putStation(s);
  QJsonObject garbled = stationFile(QStringLiteral("Montage 4"), 0).toJson();
  garbled.insert(QStringLiteral("lacking"), QJsonObject{{QStringLiteral("files"), QStringLiteral("sept")}});
  put(EventExchange::stationFile(QStringLiteral("Montage 4")), QJsonDocument(garbled).toJson());
  pass();
  QStringList names;
  for (const StationStatus& s : share().stations()) names << s.name;
  EXPECT_EQ(names, (QStringList{"Montage 1", "Montage 2", "Montage 3"}));
  EXPECT_EQ(model().studio().stationsLacking(project),
            (QList<StudioController::StationLack>{{QStringLiteral("Montage 1"), 7, 833'700'000}}));
  // It has them all now.
  speaking.lacking = StationStatus::Lacking{0, 0};
  putStation(speaking);
  later(1);
  pass();
  EXPECT_TRUE(model().studio().stationsLacking(project).isEmpty());
}

// What the central's project folder holds changing (its footage counted again, an import of the project ending)
// makes its manifest due at once, never twice within ten seconds; while nothing changes, once a minute.
TEST_F(EventShareTest, TheCentralsManifestFollowsWhatItsProjectFolderHolds) {
  startEvent(StationRole::central);
  const QString work = workRoot_ + QLatin1Char('/') + project + QLatin1Char('/');
  const auto updated = [&] {
    const std::optional<EventManifest> m = EventManifest::load(exchange_, project);
    return m ? m->updated : QDateTime();
  };
  const auto lists = [&](const QString& relative) {
    const std::optional<EventManifest> m = EventManifest::load(exchange_, project);
    return m && m->files.contains(relative);
  };
  const auto arrive = [&](const QString& relative) {
    ASSERT_TRUE(vantel::test::writeFile(work + relative, "clip"));
    events().refreshFolders();
    settle();
  };
  pass();
  EXPECT_EQ(updated(), clock_);

  const QDateTime first = clock_;
  arrive(QStringLiteral("2-RUSHS/J1/A001.MOV"));
  later(5);
  pass();
  EXPECT_EQ(updated(), first) << "two manifests within ten seconds";
  later(5);
  pass();
  EXPECT_EQ(updated(), clock_);
  EXPECT_TRUE(lists(QStringLiteral("2-RUSHS/J1/A001.MOV")));

  const QDateTime second = clock_;
  later(60);
  pass();
  EXPECT_EQ(updated(), second) << "written again with nothing new";
  later(1);
  pass();
  EXPECT_EQ(updated(), clock_);

  // A card imported into the project: listed at the next pass, before its folders are counted again.
  ASSERT_TRUE(vantel::test::writeFile(work + QStringLiteral("2-RUSHS/J1/A002.MOV"), "clip"));
  ImportJob job;
  job.id = QUuid::createUuid();
  job.title = QStringLiteral("A002");
  job.project = project;
  job.step = ImportJob::Step::done;
  model().importsModel().setJobs({job});
  later(10);
  pass();
  EXPECT_EQ(updated(), clock_);
  EXPECT_TRUE(lists(QStringLiteral("2-RUSHS/J1/A002.MOV")));

  // Something new at every pass for half a minute: three manifests, not six.
  int written = 0;
  QDateTime last = clock_;
  for (int i = 0; i < 6; ++i) {
    arrive(QStringLiteral("2-RUSHS/J2/B%1.MOV").arg(i));
    later(5);
    pass();
    if (updated() != last) ++written;
    last = updated();
  }
  EXPECT_EQ(written, 3);
  EXPECT_TRUE(lists(QStringLiteral("2-RUSHS/J2/B5.MOV")));
}

// The clock set back (an hour, a day) does not hold off, until it comes back, the central's next manifest nor the
// station's next comparison: both follow from the new time.
TEST_F(EventShareTest, TheCentralsManifestGoesOnAfterTheClockIsSetBack) {
  startEvent(StationRole::central);
  const QString work = workRoot_ + QLatin1Char('/') + project + QLatin1Char('/');
  const auto lists = [&](const QString& relative) {
    const std::optional<EventManifest> m = EventManifest::load(exchange_, project);
    return m && m->files.contains(relative);
  };
  pass();
  int clip = 0;
  for (const int back : {3600, 86400}) {
    SCOPED_TRACE(back);
    const QString relative = QStringLiteral("2-RUSHS/J1/A%1.MOV").arg(++clip);
    ASSERT_TRUE(vantel::test::writeFile(work + relative, "clip"));
    events().refreshFolders();
    settle();
    later(-back);
    pass();
    EXPECT_TRUE(lists(relative)) << "the central's manifest";
    later(11);
  }
}

TEST_F(EventShareTest, TheStationComparesAgainAfterTheClockIsSetBack) {
  startEvent(StationRole::monteur);
  const QString a = QStringLiteral("2-RUSHS/J1/A.MOV");
  EventManifest(project, clock_, {{a, {10, clock_}}}).write(exchange_);
  later(5);
  pass();
  ASSERT_TRUE(share().comparison());
  ASSERT_EQ(share().comparison()->missingBytes, 10);
  ASSERT_TRUE(vantel::test::writeFile(workRoot_ + QLatin1Char('/') + project + QLatin1Char('/') + a, "0123456789"));
  later(-3600);
  pass();
  EXPECT_EQ(share().comparison()->missingCount(), 0) << "compared again on the new time";
}

TEST_F(EventShareTest, AReceiptMarksOnlyWhatItProvesAndRefreshesOnlyOnChange) {
  startEvent(StationRole::monteur);
  const qint64 first = workCard(QStringLiteral("A001"));
  refreshCards();
  putCentral(centralFile());
  putReceipt(receipt({{QStringLiteral("2-RUSHS/A001.MOV"), {100, 0x0123456789abcdefULL}}}));
  pass();
  EXPECT_EQ(events().backupDisk(), centralBackup);
  EXPECT_EQ(verifiedOn(first), workUUID + QLatin1Char(',') + centralBackup);
  EXPECT_EQ(stateOf(first), EventCard::State::backup);

  // A card recorded behind the controller's back shows only when a pass refreshes it.
  const qint64 second = workCard(QStringLiteral("A002"));
  later(5);
  pass();
  EXPECT_FALSE(stateOf(second)) << "the same receipt changed nothing: no refresh";
  putReceipt(receipt({{QStringLiteral("2-RUSHS/A001.MOV"), {100, 0x0123456789abcdefULL}},
                      {QStringLiteral("2-RUSHS/A002.MOV"), {100, 0x0123456789abcdefULL}}}));
  later(5);
  pass();
  EXPECT_EQ(stateOf(second), EventCard::State::backup);
}

// The station's own cards wait for the central's backup: a receipt proving every file of an import there ends the
// wait in the count the sidebar shows, one proving some of them does not; an import already marked by an earlier
// receipt is ended too.
TEST_F(EventShareTest, AReceiptCoveringAnImportEndsItsWaitForTheBackup) {
  startEvent(StationRole::monteur);
  const qint64 first = workCard(QStringLiteral("A001"));
  const qint64 second = workCard(QStringLiteral("A002"));
  const qint64 marked = workCard(QStringLiteral("A003"));
  markCard(marked, workUUID + QLatin1Char(',') + centralBackup);
  model().db()->queue().write(
      [&](DatabaseConnection& c) { c.prepare("UPDATE ingest SET status = 'backupPending'").run(); });
  model().projectsModel().refreshPending();
  settle();
  ASSERT_EQ(model().projectsModel().pendingBackupCount(), 3);
  const BackupReceipt::File good{100, 0x0123456789abcdefULL};
  putCentral(centralFile());
  const struct {
    const char* step;
    QStringList files;
    int waiting;
  } steps[] = {
      {"the first card and the one marked before",
       {QStringLiteral("2-RUSHS/A001.MOV"), QStringLiteral("2-RUSHS/A003.MOV")},
       1},
      {"every card",
       {QStringLiteral("2-RUSHS/A001.MOV"), QStringLiteral("2-RUSHS/A002.MOV"), QStringLiteral("2-RUSHS/A003.MOV")},
       0},
  };
  for (const auto& step : steps) {
    QMap<QString, BackupReceipt::File> files;
    for (const QString& f : step.files) files.insert(f, good);
    putReceipt(receipt(files));
    later(5);
    pass();
    settle();
    EXPECT_EQ(model().projectsModel().pendingBackupCount(), step.waiting) << step.step;
    EXPECT_EQ(stateOf(first), EventCard::State::backup) << step.step;
  }
  EXPECT_EQ(stateOf(second), EventCard::State::backup);
}

// The import panel follows the receipt: a job whose card waited for the central's backup turns green once the
// receipt proves its import whole, also when the receipt came before the job knew its record; a job that waited
// for nothing, or whose import the receipt proves only in part, keeps its verdict.
TEST_F(EventShareTest, AReceiptTurnsTheJobsThatWaitedForItGreen) {
  startEvent(StationRole::monteur);
  const qint64 whole = workCard(QStringLiteral("A001"));
  const qint64 late = workCard(QStringLiteral("A002"));
  const qint64 notWaiting = workCard(QStringLiteral("A003"));
  const qint64 part = workCard(QStringLiteral("A004"));
  model().db()->queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE ingest SET status = 'backupPending'").run();
    // A second file of the fourth card, which the receipt does not list.
    c.prepare(
         "INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, relativeTarget, xxh64) SELECT ingestID, "
         "replace(fileFingerprint, 'A004', 'A005'), verifiedOn, '2-RUSHS/A005.MOV', xxh64 FROM ingestFile WHERE "
         "ingestID = ?")
        .bind(part)
        .run();
  });
  const QString waiting = QStringLiteral("Copié et vérifié sur Travail. Ne formate pas : attends le vert.");
  const QString twins = QStringLiteral(" 2 JPEG/HEIF non copiés (ton choix : RAW seulement), laissés sur la carte.");
  const auto job = [&](std::optional<qint64> ingest, bool waits, const QString& message) {
    ImportJob j;
    j.id = QUuid::createUuid();
    j.cardPath = QStringLiteral("/media/carte");
    j.step = ImportJob::Step::done;
    j.ingestID = ingest;
    j.waitsForCentral = waits;
    j.message = message;
    return j;
  };
  model().importsModel().setJobs({job(whole, true, waiting + twins), job(std::nullopt, true, waiting),
                                  job(notWaiting, false, QStringLiteral("Tout est vérifié.")),
                                  job(part, true, waiting)});
  const BackupReceipt::File good{100, 0x0123456789abcdefULL};
  putCentral(centralFile());
  putReceipt(receipt({{QStringLiteral("2-RUSHS/A001.MOV"), good},
                      {QStringLiteral("2-RUSHS/A002.MOV"), good},
                      {QStringLiteral("2-RUSHS/A003.MOV"), good},
                      {QStringLiteral("2-RUSHS/A004.MOV"), good}}));
  later(5);
  pass();
  const QString green = QStringLiteral(
      "Copié et vérifié sur ce disque et sur la Sauvegarde de l'ordinateur central. Tu peux formater la carte.");
  const auto jobs = [&] { return model().importsModel().jobs(); };
  ASSERT_EQ(jobs().size(), 4);
  EXPECT_EQ(jobs()[0].message, green + twins);
  EXPECT_TRUE(jobs()[0].formatable);
  EXPECT_FALSE(jobs()[0].waitsForCentral);
  EXPECT_EQ(jobs()[0].formatLabel(), QStringLiteral("Formatable · vérifiée sur ce disque et l'ordinateur central"));
  EXPECT_EQ(jobs()[0].formatHint(), QStringLiteral("Formatable · 2 copies vérifiées"));
  EXPECT_EQ(jobs()[1].message, waiting) << "a job that does not know its record yet";
  EXPECT_EQ(jobs()[2].message, QStringLiteral("Tout est vérifié.")) << "a job that waited for nothing";
  EXPECT_FALSE(jobs()[2].formatable);
  EXPECT_EQ(jobs()[3].message, waiting) << "an import the receipt proves in part";
  EXPECT_FALSE(jobs()[3].formatable);
  EXPECT_FALSE(jobs()[3].formatLabel());

  // The job learns its record after the receipt completed it: the next pass, with the same receipt, says it.
  QList<ImportJob> linked = jobs();
  linked[1].ingestID = late;
  model().importsModel().setJobs(linked);
  later(5);
  pass();
  EXPECT_EQ(jobs()[1].message, green);
  EXPECT_TRUE(jobs()[1].formatable);
  EXPECT_EQ(jobs()[3].message, waiting);
}

TEST_F(EventShareTest, AForgedReceiptChangesNothing) {
  startEvent(StationRole::monteur);
  const qint64 card = workCard(QStringLiteral("A001"));
  refreshCards();
  const BackupReceipt::File good{100, 0x0123456789abcdefULL};
  const QString file = QStringLiteral("2-RUSHS/A001.MOV");
  EventStatus silent = centralFile();
  silent.backupDisk.reset();
  BackupReceipt otherProject = receipt({{file, good}});
  otherProject.project = QStringLiteral("Autre");
  // A receipt refused whole leaves the backup disk where it was; one for the central's disk whose files do not
  // match ours names that disk, and marks nothing.
  const struct {
    const char* why;
    std::optional<EventStatus> central;
    BackupReceipt receipt;
    std::optional<QString> backupDisk;
  } cases[] = {
      {"a disk the central does not name", centralFile(), receipt({{file, good}}, QStringLiteral("FAUX-DISQUE")),
       std::nullopt},
      {"no central status", std::nullopt, receipt({{file, good}}), std::nullopt},
      {"a central that names no backup disk", silent, receipt({{file, good}}), std::nullopt},
      {"another project", centralFile(), otherProject, std::nullopt},
      {"written before the event", centralFile(),
       [&] {
         BackupReceipt r = receipt({{file, good}});
         r.updated = model().event()->startedAt.addSecs(-3600);
         return r;
       }(),
       std::nullopt},
      {"another digest", centralFile(), receipt({{file, {100, 0xfedcba9876543210ULL}}}), centralBackup},
      {"another size", centralFile(), receipt({{file, {101, good.xxh64}}}), centralBackup},
  };
  for (const auto& c : cases) {
    events().setBackupDisk(std::nullopt);
    settle();
    QFile::remove(path(QStringLiteral("evenement.json")));
    if (c.central) putCentral(*c.central);
    putReceipt(c.receipt);
    later(5);
    pass();
    EXPECT_EQ(events().backupDisk(), c.backupDisk) << c.why;
    EXPECT_EQ(verifiedOn(card), workUUID) << c.why;
    EXPECT_EQ(stateOf(card), EventCard::State::workOnly) << c.why;
  }
}

// Anyone who can write the share can drop a receipt with the real sizes and digests: only the one signed with the
// key the station took with the link to its central computer counts, and the station says why the others are
// refused. The key taken is kept for the event across a restart.
TEST_F(EventShareTest, OnlyTheCentralsSignedReceiptCounts) {
  startEvent(StationRole::monteur);
  const qint64 card = workCard(QStringLiteral("A001"));
  refreshCards();
  const QString file = QStringLiteral("2-RUSHS/A001.MOV");
  const BackupReceipt real = receipt({{file, {100, 0x0123456789abcdefULL}}});
  EventStatus impostor = centralFile();
  impostor.receiptKey = QString::fromLatin1(ReceiptSeal::publicKey(otherSeed)->toBase64());
  const struct {
    const char* why;
    QByteArray seed;
    std::optional<EventStatus> central;
    QString problem;
  } refused[] = {
      {"unsigned", {}, centralFile(), ShareTexts::receiptNotAuthentic()},
      {"signed by another computer", otherSeed, centralFile(), ShareTexts::receiptNotAuthentic()},
      {"another computer's key published once the central's was taken", otherSeed, impostor,
       ShareTexts::otherCentralKey()},
  };
  putCentral(centralFile());
  pass();  // the key is taken here
  for (const auto& c : refused) {
    if (c.central) putCentral(*c.central);
    putReceipt(real, c.seed);
    later(5);
    pass();
    EXPECT_EQ(verifiedOn(card), workUUID) << c.why;
    EXPECT_EQ(stateOf(card), EventCard::State::workOnly) << c.why;
    EXPECT_FALSE(events().backupDisk()) << c.why;
    EXPECT_EQ(share().problem(), c.problem) << c.why;
  }
  putCentral(centralFile());
  putReceipt(real);
  later(5);
  pass();
  EXPECT_EQ(stateOf(card), EventCard::State::backup);
  EXPECT_FALSE(share().problem());
}

// A station whose shared folder was chosen by hand is linked to nothing: it takes the key of the first status of
// its central, as before.
TEST_F(EventShareTest, AStationLinkedToNothingTakesTheKeyOfTheFirstStatus) {
  linkedKey_.reset();
  startEvent(StationRole::monteur);
  const qint64 card = workCard(QStringLiteral("A001"));
  refreshCards();
  putCentral(centralFile());
  putReceipt(receipt({{QStringLiteral("2-RUSHS/A001.MOV"), {100, 0x0123456789abcdefULL}}}));
  pass();
  EXPECT_EQ(stateOf(card), EventCard::State::backup);
  EXPECT_FALSE(share().problem());
}

// A station that never got a key with its link takes no receipt, not even with the key its central's status
// offers on the share.
TEST_F(EventShareTest, WithoutTheCentralsKeyNoReceiptCounts) {
  linkedKey_ = QString();
  startEvent(StationRole::monteur);
  const qint64 card = workCard(QStringLiteral("A001"));
  refreshCards();
  EventStatus keyless = centralFile();
  keyless.receiptKey.reset();
  putCentral(keyless);
  putReceipt(receipt({{QStringLiteral("2-RUSHS/A001.MOV"), {100, 0x0123456789abcdefULL}}}));
  pass();
  EXPECT_EQ(verifiedOn(card), workUUID);
  EXPECT_EQ(share().problem(), ShareTexts::receiptNotAuthentic());
  putCentral(centralFile());
  later(5);
  pass();
  EXPECT_EQ(verifiedOn(card), workUUID) << "the status on the share brings no key";
  EXPECT_EQ(share().problem(), ShareTexts::receiptNotAuthentic());
}

// A linked computer that writes the central's status on the share first, with its own key, gets no receipt of its
// own counted: the key is the one that came with the link, and the status that differs from it is said.
TEST_F(EventShareTest, TheKeyComesWithTheLinkNotWithTheFirstStatusOnTheShare) {
  startEvent(StationRole::monteur);
  const qint64 card = workCard(QStringLiteral("A001"));
  refreshCards();
  const BackupReceipt forged = receipt({{QStringLiteral("2-RUSHS/A001.MOV"), {100, 0x0123456789abcdefULL}}});
  EventStatus first = centralFile();
  first.receiptKey = QString::fromLatin1(ReceiptSeal::publicKey(otherSeed)->toBase64());
  putCentral(first);
  putReceipt(forged, otherSeed);
  pass();
  EXPECT_EQ(verifiedOn(card), workUUID);
  EXPECT_EQ(stateOf(card), EventCard::State::workOnly);
  EXPECT_EQ(share().problem(), ShareTexts::otherCentralKey());

  // The central's own status and receipt: taken.
  putCentral(centralFile());
  putReceipt(forged);
  later(5);
  pass();
  EXPECT_EQ(stateOf(card), EventCard::State::backup);
  EXPECT_FALSE(share().problem());
}

TEST_F(EventShareTest, ASecondWriterOfOurFileIsShown) {
  const struct {
    const char* why;
    StationRole role;
    qint64 theirsSecondsAgo;
    std::optional<QString> warning;
  } cases[] = {
      {"two publishing computers", StationRole::central, 3, ShareTexts::twoCentrals()},
      {"two stations of one name", StationRole::monteur, 3, ShareTexts::twoStations(QStringLiteral("Poste-Test"))},
      {"a computer that wrote hours ago", StationRole::central, 7200, std::nullopt},
      {"a station of that name hours ago", StationRole::monteur, 7200, std::nullopt},
  };
  startEvent(StationRole::central);
  for (const auto& c : cases) {
    model().changeSettings([&](AppSettings& s) { s.eventRole = c.role; });
    later(60);
    if (c.role == StationRole::central) {
      EventStatus theirs = centralFile();
      theirs.updated = clock_.addSecs(-c.theirsSecondsAgo);
      putCentral(theirs);
    } else {
      StationStatus theirs = stationFile(QStringLiteral("Poste-Test"), c.theirsSecondsAgo);
      theirs.machine = QStringLiteral("machine-voisine");
      putStation(theirs);
    }
    pass();
    EXPECT_EQ(share().twoWriters(), c.warning) << c.why;
    // The other writer gone quiet: the warning stays a little, then goes.
    later(10);
    pass();
    EXPECT_EQ(share().twoWriters(), c.warning) << c.why;
    later(30);
    pass();
    EXPECT_FALSE(share().twoWriters()) << c.why;
  }
}

TEST_F(EventShareTest, APassTouchesNoFileOnTheMainThread) {
  startEvent(StationRole::central);
  // Every pool thread held: a pass that wrote on the main thread would have written by the time tick() returns.
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  QSemaphore release;
  settle();
  QFile::remove(path(QStringLiteral("evenement.json")));
  pool.setMaxThreadCount(1);
  pool.start([&release] { release.acquire(); });
  share().tick();
  share().tick();  // skipped while the first one waits
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("evenement.json"))));
  release.release();
  settle();
  pool.setMaxThreadCount(threads);
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("evenement.json"))));
}

// A share that stopped answering holds its pass; the screens still hear each heartbeat meanwhile, so that what
// they say of the central's last word (silent since when) follows the clock instead of staying "linked".
TEST_F(EventShareTest, AHeldPassStillLetsTheScreensRedraw) {
  startEvent(StationRole::monteur);
  settle();
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  QSemaphore release;
  pool.setMaxThreadCount(1);
  pool.start([&release] { release.acquire(); });
  share().tick();  // its pass waits behind the held thread
  QSignalSpy changed(&share(), &EventShare::changed);
  later(60);
  share().tick();
  EXPECT_EQ(changed.count(), 1);
  release.release();
  settle();
  pool.setMaxThreadCount(threads);
}

// Two computers writing one station's file: the one first seen is the station; the other's writes are a conflict
// until the first has been silent for a minute.
TEST_F(EventShareTest, TwoComputersWritingOneStationsFileAreAConflict) {
  startEvent(StationRole::central);
  StationStatus a = stationFile(QStringLiteral("Montage A"), 0);
  a.machine = QStringLiteral("machine-a");
  putStation(a);
  pass();
  ASSERT_EQ(share().stations().size(), 1);
  EXPECT_TRUE(share().stationConflicts().isEmpty());
  later(5);
  StationStatus other = stationFile(QStringLiteral("Montage A"), 0);
  other.machine = QStringLiteral("machine-intruse");
  putStation(other);
  pass();
  EXPECT_TRUE(share().stations().isEmpty());
  EXPECT_EQ(share().stationConflicts(), QStringList{ShareTexts::twoStationWriters(QStringLiteral("Montage A"))});
  later(61);
  other.updated = clock_;
  putStation(other);
  pass();
  ASSERT_EQ(share().stations().size(), 1);
  EXPECT_EQ(share().stations()[0].machine, other.machine);
  EXPECT_TRUE(share().stationConflicts().isEmpty());
}

// The temporary file of a write killed before its rename goes at the next pass; a fresh one (a write under way)
// and other computers' files stay.
TEST_F(EventShareTest, AKilledWritesTemporaryFileGoesAtTheNextPass) {
  startEvent(StationRole::central);
  put(QStringLiteral(".evenement.json.tmp-ab12"), "{\"half\":");
  put(QStringLiteral(".evenement.json.tmp-cd34"), "{\"under way\":");
  put(QStringLiteral("postes/.Montage A.json.tmp-ef56"), "{");
  const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-600);
  for (const char* name : {".evenement.json.tmp-ab12", "postes/.Montage A.json.tmp-ef56"})
    ASSERT_TRUE(FileIO::setModificationDate(path(QString::fromUtf8(name)), old));
  pass();
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".evenement.json.tmp-ab12"))));
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral(".evenement.json.tmp-cd34"))));
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("postes/.Montage A.json.tmp-ef56"))));
  EXPECT_TRUE(EventStatus::decode(vantel::test::readFile(path(QStringLiteral("evenement.json")))));
}

// The computers of a shoot keep clocks of their own: a laptop minutes ahead, one an hour or a day off. A station
// that keeps writing is connected on the central whatever its clock says, the card it imports is told once, and
// it is called silent a minute after it stops writing, even when its clock is ahead.
TEST_F(EventShareTest, AStationWhoseClockIsOffIsConnectedWhileItWritesAndItsCardsAreTold) {
  startEvent(StationRole::central, [](AppSettings& s) { s.notifyTeam = true; });
  struct Case {
    const char* name;
    qint64 aheadSeconds;  // the station's clock against ours
  } cases[] = {{"sept minutes d'avance", 7 * 60},
               {"sept minutes de retard", -7 * 60},
               {"une heure de retard", -3600},
               {"un jour d'avance", 86400},
               {"un jour de retard", -86400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromUtf8(c.name);
    const auto theirs = [&] { return clock_.addSecs(c.aheadSeconds); };
    StationStatus s = stationFile(name, 0);
    s.updated = theirs();
    putStation(s);
    pass();
    later(5);
    // The card ends two minutes after the station was first seen, by the station's clock.
    s.updated = theirs();
    s.imports = {{QStringLiteral("A001"), theirs().addSecs(-3), true}};
    putStation(s);
    pass();
    const auto shown = [&]() -> std::optional<StationStatus> {
      for (const StationStatus& st : share().stations())
        if (st.name == name) return st;
      return std::nullopt;
    };
    ASSERT_TRUE(shown());
    EXPECT_TRUE(EventExchange::connected(shown()->updated, clock_));
    EXPECT_EQ(
        journalTexts().filter(QStringLiteral("Poste « ") + name + QStringLiteral(" » : carte importée A001.")).size(),
        1);
    // Still writing, the same card in its list: told once, still connected.
    later(5);
    s.updated = theirs();
    putStation(s);
    pass();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(EventExchange::connected(shown()->updated, clock_));
    EXPECT_EQ(journalTexts().filter(QStringLiteral("Poste « ") + name + QStringLiteral(" »")).size(), 1);
    // It stops writing: silent a minute later.
    later(61);
    pass();
    ASSERT_TRUE(shown());
    EXPECT_FALSE(EventExchange::connected(shown()->updated, clock_));
  }
}

// A station's clock set right mid-shoot, seven minutes back and later forward again: the station stays connected
// across each jump, but for the one write dated back, which is taken at its word (an old file put back on the share
// looks the same) until the next write tells.
TEST_F(EventShareTest, AStationWhoseClockJumpsStaysConnected) {
  startEvent(StationRole::central);
  StationStatus s = stationFile(QStringLiteral("Montage"), 0);
  struct Step {
    qint64 shift;
    bool connected;
  } steps[] = {{0, true}, {0, true}, {-7 * 60, false}, {-7 * 60, true}, {-7 * 60, true}, {0, true}, {0, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.shift);
    later(5);
    s.updated = clock_.addSecs(step.shift);
    putStation(s);
    pass();
    ASSERT_EQ(share().stations().size(), 1);
    EXPECT_EQ(EventExchange::connected(share().stations()[0].updated, clock_), step.connected);
  }
}

// On a station, the central's status is dated by the station's clock: linked while the central writes, its time
// shown as this computer's, its news told, whatever the central's clock says.
TEST_F(EventShareTest, TheCentralsStatusIsReadOnTheStationsClock) {
  startEvent(StationRole::monteur, [](AppSettings& s) { s.notifyTeam = true; });
  struct Case {
    const char* name;
    qint64 aheadSeconds;
  } cases[] = {{"sept minutes d'avance", 7 * 60}, {"une heure de retard", -3600}, {"un jour d'avance", 86400}};
  QList<EventLogEntry> log;
  QList<Notice> told;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto theirs = [&] { return clock_.addSecs(c.aheadSeconds); };
    EventStatus central = centralFile(log);
    central.machine = QString::fromUtf8(c.name);  // another central each time, with a clock of its own
    central.updated = theirs();
    putCentral(central);
    clearNotices();
    pass();
    later(5);
    const QString text = QStringLiteral("Carte ") + QString::fromUtf8(c.name) + QStringLiteral(" copiée et vérifiée.");
    log << EventLogEntry{QUuid::createUuid(), theirs().addSecs(-2), text, 0};
    central.log = log;
    central.updated = theirs();
    putCentral(central);
    pass();
    ASSERT_TRUE(share().status());
    const qint64 age = share().status()->updated.msecsTo(clock_);
    EXPECT_TRUE(age >= 0 && age < 30'000) << age;
    EXPECT_EQ(notices(), (QList<Notice>{{QStringLiteral("Régie"), text, std::nullopt}}));
  }
}

// A backup receipt is dated by the central's clock: one written since the station's event started counts on a
// station whose clock is ahead; one written before it is still refused.
TEST_F(EventShareTest, AReceiptIsJudgedOnTheCentralsClock) {
  startEvent(StationRole::monteur);
  const qint64 card = workCard(QStringLiteral("A001"));
  refreshCards();
  const qint64 behind = -7 * 60;  // the central's clock against the station's
  const auto central = [&] {
    EventStatus s = centralFile();
    s.updated = clock_.addSecs(behind);
    putCentral(s);
  };
  const auto receiptAt = [&](const QDateTime& at) {
    BackupReceipt r = receipt({{QStringLiteral("2-RUSHS/A001.MOV"), {100, 0x0123456789abcdefULL}}});
    r.updated = at;
    putReceipt(r);
  };
  // Written before this event started, by the central's clock: refused.
  central();
  receiptAt(model().event()->startedAt.addSecs(behind - 60));
  for (int i = 0; i < 3; ++i) {
    later(5);
    central();
    pass();
  }
  EXPECT_EQ(verifiedOn(card), workUUID) << "a receipt older than the event counts";
  // Written now, by the central's clock.
  receiptAt(clock_.addSecs(behind));
  later(5);
  central();
  pass();
  EXPECT_EQ(verifiedOn(card), workUUID + QLatin1Char(',') + centralBackup);
  EXPECT_EQ(stateOf(card), EventCard::State::backup);
}

// A second computer writing our file after our own last write of it is a live writer, whatever its clock says.
TEST_F(EventShareTest, ASecondWriterWhoseClockIsOffIsShown) {
  const struct {
    const char* why;
    StationRole role;
    qint64 theirsAheadSeconds;
    QString warning;
  } cases[] = {
      {"a publishing computer two hours behind", StationRole::central, -7200, ShareTexts::twoCentrals()},
      {"a publishing computer a day ahead", StationRole::central, 86400, ShareTexts::twoCentrals()},
      {"a station of our name two hours behind", StationRole::monteur, -7200,
       ShareTexts::twoStations(QStringLiteral("Poste-Test"))},
  };
  startEvent(StationRole::central);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    model().changeSettings([&](AppSettings& s) { s.eventRole = c.role; });
    later(60);
    pass();  // our own write first
    ASSERT_FALSE(share().twoWriters());
    later(5);
    if (c.role == StationRole::central) {
      EventStatus theirs = centralFile();
      theirs.updated = clock_.addSecs(c.theirsAheadSeconds);
      putCentral(theirs);
    } else {
      StationStatus theirs = stationFile(QStringLiteral("Poste-Test"), -c.theirsAheadSeconds);
      theirs.machine = QStringLiteral("machine-voisine");
      putStation(theirs);
    }
    pass();
    EXPECT_EQ(share().twoWriters(), std::optional<QString>(c.warning));
    later(60);
    pass();
  }
}

// A computer imaged from this one carries its machine id and its name: its writes to our file are still another
// writer's, seen because the file no longer holds what we wrote there; our own file found at start-up is not.
TEST_F(EventShareTest, AComputerCopiedFromThisOneIsASecondWriter) {
  const struct {
    const char* why;
    StationRole role;
    bool oursFirst;  // our pass wrote the file before theirs came
    std::optional<QString> warning;
  } cases[] = {
      {"a station imaged from this one", StationRole::monteur, true,
       ShareTexts::twoStations(QStringLiteral("Poste-Test"))},
      {"a publishing computer imaged from this one", StationRole::central, true, ShareTexts::twoCentrals()},
      {"our own file from before a restart", StationRole::monteur, false, std::nullopt},
  };
  startEvent(StationRole::central);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    model().changeSettings([&](AppSettings& s) { s.eventRole = c.role; });
    later(60);
    if (c.oursFirst) {
      pass();
      later(5);
      pass();  // our own write read back is no other writer
      ASSERT_FALSE(share().twoWriters());
    }
    later(2);
    if (c.role == StationRole::central) {
      EventStatus theirs = centralFile();
      theirs.central = QStringLiteral("Poste-Test");
      theirs.machine = thisMachine;
      putCentral(theirs);
    } else {
      StationStatus theirs = stationFile(QStringLiteral("Poste-Test"), 0);
      theirs.machine = thisMachine;
      theirs.workDisk = QStringLiteral("TRAVAIL-JUMEAU");
      putStation(theirs);
    }
    later(3);
    pass();
    EXPECT_EQ(share().twoWriters(), c.warning);
    if (c.role == StationRole::monteur) {
      // The station says so in its own file, for the central computer.
      later(5);
      pass();
      const std::optional<StationStatus> own =
          StationStatus::decode(vantel::test::readFile(path(QStringLiteral("postes/Poste-Test.json"))));
      ASSERT_TRUE(own);
      EXPECT_EQ(own->sharedFile, c.warning.has_value());
    }
    later(60);
    pass();
  }
}

// A station file whose station says another computer writes it too is two computers answering as one: the central
// says so, keeps the station (its cards are not forgotten) and takes no "has every file" from it, while a count of
// missing files still stands.
TEST_F(EventShareTest, AStationSharedByTwoComputersIsSaidAndClaimsNoWholeDisk) {
  const struct {
    const char* why;
    bool shared;
    qint64 lackingFiles;
    std::optional<qint64> shownLacking;
  } cases[] = {
      {"one computer, every file", false, 0, 0},
      {"two computers, every file", true, 0, std::nullopt},
      {"two computers, files missing", true, 4, 4},
  };
  startEvent(StationRole::central);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    later(5);
    StationStatus s = stationFile(QStringLiteral("Montage"), 0);
    s.machine = QStringLiteral("machine-image");
    s.sharedFile = c.shared;
    s.lacking = StationStatus::Lacking{c.lackingFiles, c.lackingFiles * 100};
    s.imports = {{QStringLiteral("A001"), clock_, true}};
    putStation(s);
    pass();
    ASSERT_EQ(share().stations().size(), 1);
    const StationStatus& shown = share().stations().first();
    EXPECT_EQ(shown.lacking ? std::optional<qint64>(shown.lacking->files) : std::nullopt, c.shownLacking);
    EXPECT_EQ(shown.imports.size(), 1);
    EXPECT_EQ(share().stationConflicts(),
              c.shared ? QStringList{ShareTexts::oneFileTwoStations(QStringLiteral("Montage"))} : QStringList{});
    EXPECT_EQ(model().studio().stationsLacking(project).size(), c.lackingFiles >= 1 ? 1 : 0);
  }
}

// The share's server dates the files by its own clock, here seven minutes behind ours: a write under way stays, the
// temporary file of a write killed long before goes.
TEST_F(EventShareTest, ATemporaryFilesAgeIsTakenOnTheSharesClock) {
  startEvent(StationRole::central);
  pass();
  const QDateTime server = QDateTime::currentDateTimeUtc().addSecs(-7 * 60);
  put(QStringLiteral(".evenement.json.tmp-ab12"), "{\"half\":");
  put(QStringLiteral(".evenement.json.tmp-cd34"), "{\"under way\":");
  ASSERT_TRUE(FileIO::setModificationDate(path(QStringLiteral("evenement.json")), server));
  ASSERT_TRUE(FileIO::setModificationDate(path(QStringLiteral(".evenement.json.tmp-cd34")), server));
  ASSERT_TRUE(FileIO::setModificationDate(path(QStringLiteral(".evenement.json.tmp-ab12")), server.addSecs(-600)));
  later(5);
  pass();
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".evenement.json.tmp-ab12"))));
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral(".evenement.json.tmp-cd34"))));
}

// A central computer linked by address offers the shoot it runs, found in its status file, whatever its clock says:
// one twelve hours or more behind this computer's (a clock on the wrong half of the day) still runs the shoot when it
// writes the file again; a status nobody writes any more is an ended shoot's.
TEST(EventShareRunningShoot, AShootIsOneTheCentralStillWritesWhateverItsClock) {
  struct Case {
    const char* what;
    qint64 behindSeconds;  // of the central's clock
    bool rewritten;        // the central writes its file at each of its passes
    const char* project;
    bool offered;
  } cases[] = {
      {"a right clock", 0, true, "P-Mariage", true},
      {"twelve hours behind", 12 * 3600 + 60, true, "P-Mariage", true},
      {"two days behind", 2 * 86400, true, "P-Mariage", true},
      {"written thirteen hours ago and no longer", 13 * 3600, false, "P-Mariage", false},
      {"no project", 0, true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString mount = vantel::test::makeTempDir(QStringLiteral("Partage"));
    const QString file = EventShare::centralFile(EventExchange::folder(mount));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    const auto write = [&] {
      EventStatus s;
      s.central = QStringLiteral("Régie");
      s.project = QString::fromUtf8(c.project);
      s.updated = QDateTime::currentDateTimeUtc().addSecs(-c.behindSeconds);
      JsonFile::writeAtomically(file, s.encode());
    };
    write();
    std::atomic<bool> stop = false;
    std::thread central([&] {
      while (c.rewritten && !stop) {
        QThread::msleep(200);
        write();
      }
    });
    // Dates are written to the second: the wait spans more than one change of second, with room for a loaded machine.
    const std::optional<QString> shoot = EventShare::runningShoot(mount, 3'000);
    stop = true;
    central.join();
    EXPECT_EQ(shoot.value_or(QStringLiteral("<aucun>")).toStdString(), c.offered ? c.project : "<aucun>");
  }
}
