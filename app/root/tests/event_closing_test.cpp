// The end of an event: the full verification of Sauvegarde (and Archive), the closing report, the cards that may
// be formatted, on the real model with the disks mounted as folders.
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/root/tests/event_fixture.h"
#include "core/copy/xxh64.h"
#include "core/events/event_status.h"
#include "core/database/database_connection.h"
#include "core/events/event_library.h"
#include "core/events/mirror_sync.h"

#include <QDirIterator>

#include <functional>

namespace {

using Files = QMap<QString, QByteArray>;

const QString archiveUUID = QStringLiteral("EV-ARCH");
const QString plugIn =
    QStringLiteral("Branche le disque Sauvegarde pour terminer : la vérification complète en a besoin.");

void write(const QString& folder, const Files& files) {
  for (auto it = files.cbegin(); it != files.cend(); ++it)
    ASSERT_TRUE(vantel::test::writeFile(folder + QLatin1Char('/') + it.key(), *it));
}

// The fields of each line of a report: ";" between fields, text fields between double quotes (doubled inside).
QList<QStringList> parseCsv(const QByteArray& bytes) {
  QList<QStringList> rows;
  const QString text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
  QStringList row;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
        field += c;
        ++i;
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char(';')) {
      row << field;
      field.clear();
    } else if (c == QLatin1Char('\n')) {
      row << field;
      rows << row;
      row.clear();
      field.clear();
    } else {
      field += c;
    }
  }
  return rows;
}

// The closing reports below a project's folder.
QStringList reports(const QString& project) {
  return QDir(project + QStringLiteral("/6-DOCUMENTS/LOGS INGEST"))
      .entryList({QStringLiteral("*_CLOTURE-EVENEMENT*.csv")}, QDir::Files, QDir::Name);
}

}  // namespace

class EventClosingTest : public EventTest {
 protected:
  QString projectOn(const QString& root, const QString& name = project) const { return root + QLatin1Char('/') + name; }

  void idle() {
    settle();
    EXPECT_TRUE(vantel::test::waitUntil([&] { return !events().mirrorBusy() && !events().archiveBusy(); }));
    settle();
  }

  // A running event with one card whose one clip is on Travail and Sauvegarde alike.
  Files oneCardOnBothDisks() {
    startWithDisks();
    activateEvent();
    idle();
    const Files footage{{"2-RUSHS/JOUR 1/A001C001.MOV", "image un"}};
    write(projectOn(workRoot_), footage);
    write(projectOn(backupRoot_), footage);
    seedCard(QStringLiteral("A001"), workUUID + QLatin1Char(',') + backupUUID);
    refreshCards();
    return footage;
  }

  // Every progress text the closing showed, in order, as the progress rows see them.
  void recordProgress() {
    auto texts = std::make_shared<QStringList>();
    progress_ = texts;
    QObject::connect(&events(), &EventController::progressChanged, &events(), [this, texts] {
      const std::optional<QString>& now = events().closing();
      if (now && (texts->isEmpty() || texts->last() != *now)) texts->append(*now);
    });
  }
  QStringList progress() const { return progress_ ? *progress_ : QStringList(); }

  // Closes and waits for the result.
  const EventController::ClosingResult& closeAndWait() {
    events().close();
    EXPECT_TRUE(events().closing().has_value());
    EXPECT_TRUE(vantel::test::waitUntil([&] { return !events().closing() && events().closingResult(); }));
    settle();
    // A closing that never ended fails here rather than reading a result that is not there.
    static const EventController::ClosingResult none;
    const auto& result = events().closingResult();
    if (!result) ADD_FAILURE() << "the closing never gave its result";
    return result ? *result : none;
  }

  std::optional<EventRecord> libraryEvent() { return EventLibrary::activeEvent(*model().db()); }

  std::shared_ptr<QStringList> progress_;
};

// Sauvegarde identical to Travail: every file re-read, the event closed in the library and in the model, the
// report on both disks, the verified card listed to format and the other not.
TEST_F(EventClosingTest, IdenticalSauvegardeEndsTheEventWithItsReportOnBothDisks) {
  startWithDisks();
  activateEvent();
  idle();
  const Files footage{{"2-RUSHS/JOUR 1/A001C001.MOV", "image un"},
                      {"2-RUSHS/JOUR 1/A001C002.MOV", "image deux"},
                      {"7-PHOTOS/BRUTES/JOUR 1/IMG_0001.JPG", "photo"}};
  write(projectOn(workRoot_), footage);
  write(projectOn(backupRoot_), footage);
  const qsizetype total = MirrorSync::list(projectOn(workRoot_)).size();
  seedCard(QStringLiteral("A001"), workUUID + QLatin1Char(',') + backupUUID);
  seedCard(QStringLiteral("B001"), workUUID);
  refreshCards();
  recordProgress();
  clearNotices();

  events().close();
  events().close();  // a second click while it verifies starts nothing
  const EventController::ClosingResult& result = closeAndWait();

  const QStringList texts = progress();
  ASSERT_GE(texts.size(), 2);
  EXPECT_EQ(texts[0], QStringLiteral("Vérification complète en cours…"));
  EXPECT_EQ(texts[1], QStringLiteral("Vérification Sauvegarde : 1 / %1 fichiers").arg(total));
  EXPECT_EQ(texts.last(), QStringLiteral("Vérification Sauvegarde : %1 / %1 fichiers").arg(total));
  EXPECT_EQ(texts.count(QStringLiteral("Vérification complète en cours…")), 1);

  EXPECT_EQ(result.formatable, QStringList{QStringLiteral("A001")});
  EXPECT_EQ(result.notFormatable, QStringList{QStringLiteral("B001")});
  EXPECT_EQ(result.checks.keys(), QStringList{QStringLiteral("Sauvegarde")});  // Archive is not part of the event
  EXPECT_TRUE(result.checks.value(QStringLiteral("Sauvegarde")).isComplete());
  EXPECT_EQ(result.checks.value(QStringLiteral("Sauvegarde")).checked, total);

  EXPECT_FALSE(model().event().has_value());
  EXPECT_FALSE(libraryEvent().has_value());
  EXPECT_TRUE(events().log().isEmpty());
  EXPECT_EQ(stand_->watchers.load(), 0);
  EXPECT_EQ(notices(),
            (QList<Notice>{{QStringLiteral("Événement terminé"),
                            QStringLiteral("Travail et Sauvegarde sont identiques."), QStringLiteral("Glass")}}));

  ASSERT_TRUE(result.report.has_value());
  const QStringList onWork = reports(projectOn(workRoot_));
  ASSERT_EQ(onWork.size(), 1);
  EXPECT_EQ(QFileInfo(*result.report).fileName(), onWork.first());
  EXPECT_EQ(reports(projectOn(backupRoot_)), onWork);
  const QByteArray bytes = vantel::test::readFile(*result.report);
  EXPECT_EQ(vantel::test::readFile(projectOn(backupRoot_) + QStringLiteral("/6-DOCUMENTS/LOGS INGEST/") +
                                   onWork.first()),
            bytes);

  const QList<QStringList> rows = parseCsv(bytes);
  ASSERT_GE(rows.size(), 6);
  EXPECT_EQ(rows[0].first(), QStringLiteral("Carte"));
  QMap<QString, QString> formatable;
  for (int i = 1; i < 3; ++i) formatable.insert(rows[i].value(0), rows[i].value(7));
  EXPECT_EQ(formatable, (QMap<QString, QString>{{"A001", "oui"}, {"B001", "non"}}));
  EXPECT_EQ(rows[5], (QStringList{"Sauvegarde", QString::number(total), "0", "0"}));
}

// What the closing finds on the copies decides whether the event ends and what the user is told.
// A clone of Sauvegarde plugged in beside it shares its UUID: the verification would read whichever came first and
// could end the event on the clone's bytes. The closing does not start and the window names the disk to unplug, from
// the volumes last read: no disk is read on the main thread for it.
TEST_F(EventClosingTest, NoClosingWhileACloneOfADiskOfTheEventIsPluggedIn) {
  const Files footage = oneCardOnBothDisks();
  const QString cloneRoot = volumeFolder("BLEU-1", false);
  write(projectOn(cloneRoot), footage);
  mountClone(cloneRoot, backupUUID, QStringLiteral("BLEU"));
  settle();
  model().windowModel().setLastError(std::nullopt);

  {
    const MainThreadVolumeReads reads(fake_);
    events().close();
    EXPECT_EQ(reads.count(), 0);
  }
  EXPECT_FALSE(events().closing());
  EXPECT_EQ(model().windowModel().lastError(),
            "Événement pas terminé : les disques branchés en " + backupRoot_ + " et " + cloneRoot +
                " portent le même identifiant (un disque cloné ?). Débranche l'un des deux pour que la vérification "
                "complète lise le bon disque.");
  settle();
  EXPECT_FALSE(events().closingResult());
  EXPECT_TRUE(model().event());

  fake_.unmount(cloneRoot);
  settle();
  closeAndWait();
  EXPECT_FALSE(model().event());
}

// Clones of both Travail and Sauvegarde plugged in: each disk and its clone are named by where they are plugged,
// one sentence a disk, so that the user knows which two to part.
TEST_F(EventClosingTest, ClonesOfTwoDisksOfTheEventAreEachNamedWithTheirOriginal) {
  const Files footage = oneCardOnBothDisks();
  const QString workClone = volumeFolder("ROUGE-1", false);
  const QString backupClone = volumeFolder("BLEU-1", false);
  write(projectOn(workClone), footage);
  write(projectOn(backupClone), footage);
  mountClone(workClone, workUUID, QStringLiteral("ROUGE"));
  mountClone(backupClone, backupUUID, QStringLiteral("BLEU"));
  settle();
  model().windowModel().setLastError(std::nullopt);

  events().close();
  EXPECT_FALSE(events().closing());
  const QString words = QStringLiteral(
      " portent le même identifiant (un disque cloné ?). Débranche l'un des deux pour que la vérification complète "
      "lise le bon disque.");
  EXPECT_EQ(model().windowModel().lastError(), "Événement pas terminé : les disques branchés en " + workRoot_ + " et " +
                                                   workClone + words + " Les disques branchés en " + backupRoot_ +
                                                   " et " + backupClone + words);
  EXPECT_TRUE(model().event());
}

TEST_F(EventClosingTest, TheCopiesFoundDecideWhetherTheEventEnds) {
  const struct Case {
    const char* name;
    std::function<void()> arrange;  // after the footage is on every disk of the event
    bool withArchive;
    bool ends;
    std::optional<QString> body;
    QStringList checks;
    QStringList different;
  } cases[] = {
      {"one file differs on Sauvegarde: closed, said so, nothing to format",
       [this] {
         ASSERT_TRUE(vantel::test::writeFile(projectOn(backupRoot_, QStringLiteral("P-Cas0")) +
                                                 QStringLiteral("/2-RUSHS/J1/A1.MOV"),
                                             "autre image"));
       },
       false,
       true,
       QStringLiteral("Des fichiers manquent ou diffèrent sur Sauvegarde : voir le rapport."),
       {"Sauvegarde"},
       {"2-RUSHS/J1/A1.MOV"}},
      {"Sauvegarde unplugged: the event goes on and the user is asked to plug it in",
       [this] {
         fake_.unmount(backupRoot_);
         settle();
       },
       false,
       false,
       std::nullopt,
       {},
       {}},
      {"Sauvegarde's project folder gone: the same",
       [this] { ASSERT_TRUE(QDir(projectOn(backupRoot_, QStringLiteral("P-Cas2"))).removeRecursively()); },
       false,
       false,
       std::nullopt,
       {},
       {}},
      {"Archive plugged in: checked too",
       [] {},
       true,
       true,
       QStringLiteral("Travail et Sauvegarde sont identiques."),
       {"Archive", "Sauvegarde"},
       {}},
  };
  startWithDisks();
  const QString archiveRoot = disk(QStringLiteral("VERT"), archiveUUID);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!events().mirrorMounted()) mount(backupRoot_, backupUUID, 4'000'000'000'000);
    const QString name = QStringLiteral("P-Cas%1").arg(&c - cases);
    activateEvent(backupUUID, c.withArchive ? std::optional<QString>(archiveUUID) : std::nullopt, name);
    idle();
    const Files footage{{"2-RUSHS/J1/A1.MOV", "image"}, {"2-RUSHS/J1/A2.MOV", "image deux"}};
    for (const QString& root : {workRoot_, backupRoot_, archiveRoot}) write(projectOn(root, name), footage);
    seedCard(QStringLiteral("A001"), workUUID + QLatin1Char(',') + backupUUID);
    refreshCards();
    c.arrange();
    clearNotices();
    model().windowModel().setLastError(std::nullopt);
    const qint64 id = *model().event()->id;

    const EventController::ClosingResult& result = closeAndWait();

    EXPECT_EQ(result.checks.keys(), c.checks);
    EXPECT_EQ(result.checks.value(QStringLiteral("Sauvegarde")).different, c.different);
    EXPECT_TRUE(result.formatable.isEmpty() == (c.body != QStringLiteral("Travail et Sauvegarde sont identiques.")));
    EXPECT_EQ(result.formatable.size() + result.notFormatable.size(), 1);
    ASSERT_TRUE(result.report.has_value());  // written on Travail whatever the copies hold
    EXPECT_EQ(reports(projectOn(workRoot_, name)).size(), 1);
    if (c.ends) {
      EXPECT_FALSE(model().event().has_value());
      EXPECT_FALSE(libraryEvent().has_value());
      EXPECT_EQ(notices(), (QList<Notice>{{QStringLiteral("Événement terminé"), *c.body, QStringLiteral("Glass")}}));
      EXPECT_FALSE(model().windowModel().lastError().has_value());
    } else {
      ASSERT_TRUE(model().event().has_value());
      EXPECT_EQ(model().event()->id, id);
      EXPECT_EQ(libraryEvent().value_or(EventRecord{}).id, id);
      EXPECT_TRUE(notices().isEmpty());
      EXPECT_EQ(model().windowModel().lastError(), plugIn);
    }
  }
}

// Sauvegarde identical to Travail proves a card safe only where Travail still holds the card's bytes: the digest
// its import recorded is compared with what the closing reads on Travail.
TEST_F(EventClosingTest, ACardIsFormatableOnlyWhereTravailStillHoldsItsBytes) {
  const QByteArray onDisks = "image du jour";
  const auto digestOf = [](const QByteArray& bytes) {
    XXH64Hasher h;
    h.update(bytes);
    return xxh64Hex(h.finalize());
  };
  const struct Case {
    const char* name;
    QString cardDigest;  // as its import recorded it
    bool formatable;
  } cases[] = {
      {"the card's bytes", digestOf(onDisks), true},
      {"the card's bytes, the digest in capitals", digestOf(onDisks).toUpper(), true},
      {"other bytes of the same size on both disks", digestOf("image du soir"), false},
  };
  startWithDisks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QStringLiteral("P-Carte%1").arg(&c - cases);
    activateEvent(backupUUID, std::nullopt, name);
    idle();
    const Files footage{{"2-RUSHS/A001.MOV", onDisks}, {"2-RUSHS/B001.MOV", "autre carte"}};
    for (const QString& root : {workRoot_, backupRoot_}) write(projectOn(root, name), footage);
    const qint64 card = seedCard(QStringLiteral("A001"), workUUID + QLatin1Char(',') + backupUUID);
    seedCard(QStringLiteral("B001"), workUUID + QLatin1Char(',') + backupUUID);
    model().db()->queue().write([&](DatabaseConnection& db) {
      db.prepare("UPDATE ingestFile SET xxh64 = ? WHERE ingestID = ?").bind(c.cardDigest, card).run();
    });
    refreshCards();
    clearNotices();
    model().windowModel().setLastError(std::nullopt);

    const EventController::ClosingResult& result = closeAndWait();

    EXPECT_TRUE(result.checks.value(QStringLiteral("Sauvegarde")).isComplete());
    EXPECT_FALSE(model().event().has_value());
    EXPECT_EQ(result.formatable.contains(QStringLiteral("A001")), c.formatable);
    EXPECT_EQ(result.notFormatable.contains(QStringLiteral("A001")), !c.formatable);
    EXPECT_TRUE(result.formatable.contains(QStringLiteral("B001")));  // no digest known: Sauvegarde decides
    ASSERT_TRUE(result.report.has_value());
    const QList<QStringList> rows = parseCsv(vantel::test::readFile(*result.report));
    QMap<QString, QString> inReport;
    for (const QStringList& row : rows)
      if (row.value(0) == QStringLiteral("A001") || row.value(0) == QStringLiteral("B001"))
        inReport.insert(row.value(0), row.value(7));
    EXPECT_EQ(inReport, (QMap<QString, QString>{{"A001", c.formatable ? "oui" : "non"}, {"B001", "oui"}}));
    if (c.formatable)
      EXPECT_FALSE(model().windowModel().lastError().has_value());
    else
      EXPECT_EQ(model().windowModel().lastError(),
                QStringLiteral("1 fichier(s) ne sont plus identiques à la carte sur Travail (2-RUSHS/A001.MOV) : ne "
                               "formate pas leurs cartes, reprends-les depuis la carte."));
  }
}

// The event's cards cannot be read from the library: no closing report is written as though the event had no cards,
// and the window says why there is none.
TEST_F(EventClosingTest, NoReportWithoutTheEventsCardsAndTheWindowSaysIt) {
  const Files footage = oneCardOnBothDisks();
  model().db()->queue().write(
      [](DatabaseConnection& c) { c.prepare("ALTER TABLE ingest RENAME COLUMN cardFiles TO illisible").run(); });
  model().windowModel().setLastError(std::nullopt);

  const EventController::ClosingResult& result = closeAndWait();

  EXPECT_FALSE(result.report.has_value());
  EXPECT_TRUE(reports(projectOn(workRoot_)).isEmpty());
  EXPECT_TRUE(reports(projectOn(backupRoot_)).isEmpty());
  EXPECT_TRUE(result.checks.value(QStringLiteral("Sauvegarde")).isComplete());
  const QString said = model().windowModel().lastError().value_or(QString());
  EXPECT_TRUE(said.startsWith(QStringLiteral(
      "Rapport de fin non écrit : les cartes de l'événement n'ont pas pu être lues dans la bibliothèque (")))
      << said.toStdString();
}

// A report of the same name already on Sauvegarde is kept as it is.
TEST_F(EventClosingTest, AReportOfTheSameNameOnSauvegardeIsNotOverwritten) {
  startWithDisks();
  activateEvent();
  idle();
  write(projectOn(workRoot_), {{"2-RUSHS/J1/A1.MOV", "image"}});
  write(projectOn(backupRoot_), {{"2-RUSHS/J1/A1.MOV", "image"}});
  // The names this minute and the next could give.
  const QDateTime now = QDateTime::currentDateTime();
  for (const QDateTime& at : {now, now.addSecs(60)})
    write(projectOn(backupRoot_),
          {{QStringLiteral("6-DOCUMENTS/LOGS INGEST/") + at.toString(QStringLiteral("yyyy-MM-dd_HHmm")) +
                QStringLiteral("_CLOTURE-EVENEMENT.csv"),
            "rapport d'avant"}});

  const EventController::ClosingResult& result = closeAndWait();
  ASSERT_TRUE(result.report.has_value());
  EXPECT_EQ(vantel::test::readFile(projectOn(backupRoot_) + QStringLiteral("/6-DOCUMENTS/LOGS INGEST/") +
                                   QFileInfo(*result.report).fileName()),
            "rapport d'avant");
}

// A mirror pass under way when the closing is asked ends first, and the verification reads what it copied.
TEST_F(EventClosingTest, TheClosingWaitsForTheMirrorPassUnderWay) {
  startWithDisks();
  activateEvent();
  idle();
  EventController::Delays d = events().delays();
  d.stableMs = 400;  // long enough for the closing to be asked while the pass waits
  events().setDelays(d);
  write(projectOn(workRoot_), {{"2-RUSHS/J1/A1.MOV", "image"}});
  events().syncMirror();
  ASSERT_TRUE(events().mirrorBusy());

  const EventController::ClosingResult& result = closeAndWait();
  EXPECT_TRUE(result.checks.value(QStringLiteral("Sauvegarde")).isComplete());
  EXPECT_EQ(vantel::test::readFile(projectOn(backupRoot_) + QStringLiteral("/2-RUSHS/J1/A1.MOV")), "image");
  EXPECT_FALSE(model().event().has_value());
}

// The controller's own passes asked while the closing verifies wait for its end, then one runs if the event goes
// on.
TEST_F(EventClosingTest, PassesAskedDuringTheVerificationRunOnceAfterIt) {
  startWithDisks();
  const QString archiveRoot = disk(QStringLiteral("VERT"), archiveUUID);
  activateEvent(backupUUID, archiveUUID);
  idle();
  const Files footage{{"2-RUSHS/J1/A1.MOV", "image"}, {"2-RUSHS/J1/A2.MOV", "image deux"}};
  write(projectOn(workRoot_), footage);
  write(projectOn(archiveRoot), footage);
  // Sauvegarde without the project: the closing cannot end the event.
  ASSERT_TRUE(QDir(projectOn(backupRoot_)).removeRecursively());

  bool asked = false;
  bool copiedWhileClosing = false;
  QObject::connect(&events(), &EventController::progressChanged, &events(), [&] {
    const std::optional<QString>& text = events().closing();
    if (!asked && text && text->startsWith(QStringLiteral("Vérification Archive"))) {
      asked = true;
      events().syncMirror();
      events().archiveNow();
    }
  });
  QObject::connect(&events(), &EventController::changed, &events(), [&] {
    if (events().closing() && (events().mirrorBusy() || events().archiveBusy())) copiedWhileClosing = true;
  });

  const EventController::ClosingResult& result = closeAndWait();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(copiedWhileClosing);
  EXPECT_EQ(result.checks.keys(), QStringList{QStringLiteral("Archive")});
  ASSERT_TRUE(model().event().has_value());
  // The pass held back runs now: Sauvegarde receives the footage.
  EXPECT_TRUE(vantel::test::waitUntil([&] {
    return vantel::test::readFile(projectOn(backupRoot_) + QStringLiteral("/2-RUSHS/J1/A2.MOV")) == "image deux";
  }));
  idle();
}

// On the central computer, a station's card that is only on the station's disk is neither verified nor in the
// report: the closing refuses, says why on the window, and verifies nothing, until the stations' sync has the card
// on the central's backup of the stations; then the event ends.
TEST_F(EventClosingTest, AStationsCardNotYetOnTheCentralsDisksKeepsTheEventOpen) {
  const QString stationRoot = volumeFolder(QStringLiteral("MONTAGE-A"), false);
  const QString netA = QStringLiteral("net:poste-a/MONTAGE-A");
  mount(stationRoot, std::nullopt, 4'000'000'000'000, QStringLiteral("poste-a"));
  const QString shared = vantel::test::makeTempDir(QStringLiteral("Partage"));
  startWithDisks([&](AppSettings& s) {
    s.eventRole = StationRole::central;
    s.sharedIndexFolder = shared;
  });
  model().studio().setDelays({50, 300, 5000, 300000});
  model().studio().services().keepAwake = [](const QString&) -> std::shared_ptr<void> {
    return std::make_shared<int>(0);
  };
  activateEvent();
  idle();
  const Files central{{"2-RUSHS/JOUR 1/C001.MOV", "image du central"}};
  write(projectOn(workRoot_), central);
  write(projectOn(backupRoot_), central);
  const Files station{{"2-RUSHS/JOUR 1/A001C001.MOV", "image du poste"}};
  write(projectOn(stationRoot), station);

  StationStatus status;
  status.name = QStringLiteral("Montage A");
  status.project = project;
  status.imports = {{QStringLiteral("A001"), QDateTime::currentDateTimeUtc(), true}};
  const auto publish = [&](const QList<EventStatus::Transfer>& transfers, qint64 ageSeconds = 0) {
    status.updated = QDateTime::currentDateTimeUtc().addSecs(-ageSeconds);
    status.transfers = transfers;
    const QString file = EventExchange::folder(shared) + u'/' + EventExchange::stationFile(status.name);
    ASSERT_TRUE(vantel::test::writeFile(file, status.encode()));
    model().share().tick();
    settle();
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      return model().share().stations().size() == 1 && model().share().stations().first().transfers == transfers &&
             model().share().stations().first().imports.size() == status.imports.size();
    }));
    idle();
  };
  const auto refused = [&](const QString& why) {
    SCOPED_TRACE(why.toStdString());
    model().windowModel().setLastError(std::nullopt);
    events().close();
    EXPECT_TRUE(vantel::test::waitUntil([&] { return !events().closing(); }));
    settle();
    EXPECT_TRUE(model().event().has_value());
    EXPECT_TRUE(libraryEvent().has_value());
    EXPECT_FALSE(events().closingResult().has_value());
    EXPECT_TRUE(reports(projectOn(workRoot_)).isEmpty());
    EXPECT_EQ(model().windowModel().lastError(),
              QStringLiteral("Événement pas terminé : ") + why +
                  QStringLiteral(". Termine-le quand les cartes des postes sont sur la sauvegarde de l'ordinateur "
                                 "central."));
  };

  // The station's disk is not followed here (it was never linked back): nothing of it can be seen.
  model().changeSettings([&](AppSettings& s) { s.studioDisks.removeAll(netA); });
  settle();
  publish({});
  refused(
      QStringLiteral("le disque du poste « Montage A » n'est pas relié à l'ordinateur central : ses cartes n'y "
                     "sont pas encore"));

  // Its disk is followed, its card not copied yet.
  model().changeSettings([&](AppSettings& s) { s.studioDisks.append(netA); });
  settle();
  ASSERT_EQ(model().settings().studioBackup, std::optional<QString>(backupUUID));
  ASSERT_FALSE(QFileInfo::exists(projectOn(backupRoot_) + QStringLiteral("/2-RUSHS/JOUR 1/A001C001.MOV")));
  refused(QStringLiteral("1 fichier des postes n'est pas encore sur BLEU, la sauvegarde des postes"));

  // The station's program was started again: its new run lists no import, and its card is still on its disk alone.
  status.imports.clear();
  publish({});
  refused(QStringLiteral("1 fichier des postes n'est pas encore sur BLEU, la sauvegarde des postes"));

  // The station imports another card.
  publish({{QStringLiteral("Carte · A002"), 10, 100, 1.0, std::nullopt}});
  refused(QStringLiteral("le poste « Montage A » importe encore une carte"));

  // The import ended and the sync put the station's first card on the central's backup. The clip of its second card
  // was given the name of the central's own clip, which the station had not received yet: the sync copies neither
  // version over the other, and the station's is on its disk alone.
  status.imports = {{QStringLiteral("A002"), QDateTime::currentDateTimeUtc(), true}};
  write(projectOn(stationRoot), {{"2-RUSHS/JOUR 1/C001.MOV", "une autre prise, celle du poste"}});
  publish({});
  const auto syncStations = [&] {
    model().studio().syncAll();
    EXPECT_TRUE(vantel::test::waitUntil([&] { return !model().studio().busy(); }));
    settle();
  };
  syncStations();
  ASSERT_EQ(vantel::test::readFile(projectOn(backupRoot_) + QStringLiteral("/2-RUSHS/JOUR 1/A001C001.MOV")),
            "image du poste");
  ASSERT_EQ(vantel::test::readFile(projectOn(backupRoot_) + QStringLiteral("/2-RUSHS/JOUR 1/C001.MOV")),
            "image du central");
  refused(
      QStringLiteral("1 fichier des postes diffère d'un disque de monteur à l'autre et ne va pas sur BLEU (rien "
                     "n'est écrasé : renomme l'une des versions sur son poste)"));

  // Renamed there, it goes to the backup as any other. Then the station left in the middle of another import, its
  // disk with it: its last file tells nothing more, and the event ends.
  ASSERT_TRUE(QFile::rename(projectOn(stationRoot) + QStringLiteral("/2-RUSHS/JOUR 1/C001.MOV"),
                            projectOn(stationRoot) + QStringLiteral("/2-RUSHS/JOUR 1/A002C001.MOV")));
  syncStations();
  ASSERT_EQ(vantel::test::readFile(projectOn(backupRoot_) + QStringLiteral("/2-RUSHS/JOUR 1/A002C001.MOV")),
            "une autre prise, celle du poste");
  model().changeSettings([&](AppSettings& s) { s.studioDisks.removeAll(netA); });
  settle();
  publish({{QStringLiteral("Carte · A003"), 10, 100, 1.0, std::nullopt}}, 120);
  // A sync the disk's change started refuses the closing while it runs, as it should: it ends first.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !model().studio().busy(); }));
  model().windowModel().setLastError(std::nullopt);
  const EventController::ClosingResult& result = closeAndWait();
  EXPECT_TRUE(result.checks.value(QStringLiteral("Sauvegarde")).isComplete());
  EXPECT_FALSE(model().event().has_value());
  EXPECT_FALSE(model().windowModel().lastError().has_value())
      << model().windowModel().lastError().value_or(QString()).toStdString();
}
