// The shoot day's road with real disks (root only): the work and backup disks and two camera cards are ext4 images
// loop-mounted under a mount root of the test's own; the application runs in this process with its window. The
// event is set up with clicks, the cards are imported through the window's buttons, each reaches the backup through
// the mirror and only then reads "Formatable"; a file changed on the backup waits for a decision and is refused with
// a click, its card no longer formatable; the backup is pulled in the middle of a copy and plugged back; the closing is
// asked for with a click and its report is read with Python's csv module. Screenshots go to <build>/shots
// (VANTEL_SHOTS_DIR).
#include "app/entry/tests/user_road_fixture.h"
#include "app/entry/tests/window_clicks.h"
#include "app/event/event_controller.h"
#include "app/screens/event/event_setup.h"
#include "app/screens/event/tournage_wizard.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

using namespace vantel::test;
using namespace vantel::road;

const QString kProject = QStringLiteral("P-Noce");
const QString kFormatable = QStringLiteral("Formatable · vérifiée sur Travail et Sauvegarde");
const QString kWaitsForBackup = QStringLiteral("Attends · Sauvegarde pas encore vérifiée");

// The import jobs as the model has them, for a failure's message.
std::string jobsText(AppModel& model) {
  QStringList out;
  for (const ImportJob& j : model.importsModel().jobs())
    out << j.title + QStringLiteral(" step ") + QString::number(int(j.step)) + QStringLiteral(" ") +
               j.message.value_or(QString());
  return out.join(QStringLiteral(" | ")).toStdString();
}

// The event's journal, for a failure's message.
std::string journalText(const EventController& events) {
  QStringList out;
  for (const EventLogEntry& e : events.log()) out << QString::number(e.level) + u' ' + e.text;
  return out.join(QStringLiteral(" | ")).toStdString();
}

// The partial copies under a folder, with their sizes, for a failure's message.
std::string partialsText(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(QLatin1String(".part")))
      out << QDir(root).relativeFilePath(path) + u' ' + QString::number(QFileInfo(path).size());
  }
  return out.join(QStringLiteral(", ")).toStdString();
}

QByteArray randomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(37);
  generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
  return bytes;
}

// The card's clips and photos, and whether each has a copy with the same bytes among `copies`.
QStringList notCopied(const FixtureCard& card, const QMultiHash<QString, QString>& copies,
                      const QStringList& extra = {}) {
  QStringList missing;
  QStringList paths;
  for (const FixtureFile& f : card.files)
    if (f.kind == MediaKind::video || f.kind == MediaKind::photo) paths << f.relativePath;
  paths << extra;
  for (const QString& p : paths) {
    const QByteArray original = readFile(card.path(p));
    const QString name = QFileInfo(p).fileName();
    bool found = false;
    for (const QString& c : copies.values(name)) found = found || readFile(c) == original;
    if (!found) missing << p;
  }
  return missing;
}

// The report as Python's csv module reads it: the card rows and, per disk, checked, missing, different.
QJsonObject readReport(const QString& path) {
  static const char* script = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f, delimiter=';'))
out = {'header': rows[0], 'cards': [], 'checks': {}}
i = 1
while i < len(rows) and rows[i]:
    out['cards'].append(rows[i]); i += 1
i += 2
while i < len(rows):
    if rows[i] and rows[i][0] and len(rows[i]) >= 4 and rows[i][1].isdigit():
        out['checks'][rows[i][0]] = rows[i][1:4]
    i += 1
print(json.dumps(out))
)";
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
  if (!python.waitForFinished(30000) || python.exitCode() != 0) {
    ADD_FAILURE() << "python3 could not read " << path.toStdString() << ": "
                  << python.readAllStandardError().toStdString();
    return {};
  }
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

TEST(EventRoad, SetUpByClicksTwoCardsMirroredARefusedChangeAPulledBackupAndTheClosing) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the cards and the disks";
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRootsFor roots(mountRoot);

  const QString workUUID = newUUID(), backupUUID = newUUID();
  LoopImage workDisk(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), workUUID, 400);
  LoopImage backupDisk(mountRoot + QStringLiteral("/SECOURS"), QStringLiteral("SECOURS"), backupUUID, 400);
  ASSERT_TRUE(workDisk.ok() && backupDisk.ok()) << "the disk images could not be mounted";
  // The project, laid out on the work disk beforehand.
  const QString workProject = workDisk.mountPoint() + u'/' + kProject;
  const QString backupProject = backupDisk.mountPoint() + u'/' + kProject;
  for (const char* f : {"1-PROJET", "2-RUSHS", "6-DOCUMENTS/LOGS INGEST", "7-PHOTOS/BRUTES"})
    ASSERT_TRUE(QDir().mkpath(workProject + u'/' + QLatin1String(f)));
  std::unique_ptr<LoopImage> cardA, cardB;

  QJsonObject options;
  options[QStringLiteral("parallelImports")] = 1;
  options[QStringLiteral("ejectWhenDone")] = false;
  saveOptions(options);

  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1400, 950);
  window.show();
  giveRoles(*app, QStringLiteral("TRAVAIL"), QStringLiteral("SECOURS"));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return model.projectsModel().projects().contains(kProject); }, 60000))
      << "the project on the work disk is not listed";

  // --- The set-up, by clicks: this computer alone, the project, the two disks, the card to the work disk first.
  ASSERT_TRUE(goTo(window, {QStringLiteral("Tournage")})) << "no \"Tournage\" in the sidebar";
  EventSetup* setup = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (setup = shownChild<EventSetup>(&window, QStringLiteral("eventSetup"))); }))
      << "\"Tournage\" does not lead to the event set-up";
  // The set-up opens on its wizard: this road takes the full form.
  if (setup->showsWizard()) QTest::mouseClick(setup->wizard()->allSettingsButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !setup->showsWizard(); })) << "\"Tous les réglages\" does not lead to the form";
  EXPECT_FALSE(setup->startButton()->isEnabled());
  SetupRoleTile* alone = nullptr;
  for (SetupRoleTile* tile : setup->roleTiles())
    if (tile->role() == StationRole::seul) alone = tile;
  ASSERT_NE(alone, nullptr);
  QTest::mouseClick(alone, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return alone->selected(); })) << "the role tile was not taken";
  ASSERT_EQ(choose(setup->projectPicker(), kProject), "") << "the project";
  ASSERT_EQ(choose(setup->workPicker(), QStringLiteral("TRAVAIL")), "") << "the work disk";
  ASSERT_EQ(choose(setup->mirrorPicker(), QStringLiteral("SECOURS")), "") << "the backup disk";
  ASSERT_EQ(choose(setup->copyPicker(), QStringLiteral("Mon disque d'abord")), "") << "the copy order";
  shoot(&window, QStringLiteral("event-setup"));
  ASSERT_TRUE(setup->startButton()->isEnabled()) << setup->missingLine()->text().toStdString();
  QTest::mouseClick(setup->startButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return model.libraryModel().event().has_value(); }, 30000)) << "no event started";
  {
    const EventRecord& ev = *model.libraryModel().event();
    EXPECT_EQ(ev.project, kProject);
    EXPECT_EQ(ev.workUUID, workUUID);
    EXPECT_EQ(ev.mirrorUUID, backupUUID);
    EXPECT_EQ(ev.archiveUUID, std::nullopt);
  }
  // Looked up each time: the screen may make its buttons again.
  auto finish = [&] { return button(&window, QStringLiteral("Terminer l'événement")); };
  ASSERT_TRUE(waitUntil([&] { return finish() != nullptr; }, 30000)) << "the running event's screen does not show";
  shoot(&window, QStringLiteral("event-running"));
  EventController& events = model.events();

  // Imports a card through the import screen's button; then back to the event screen.
  auto importCard = [&](const QString& volume) {
    ASSERT_TRUE(goTo(window, {QStringLiteral("Importer une carte"), QStringLiteral("Importer")}));
    ASSERT_TRUE(
        waitUntil([&] { return model.cardsModel().card() && model.cardsModel().card()->volumeName == volume; }, 60000))
        << volume.toStdString() << " is not shown";
    ASSERT_TRUE(waitUntil([&] { return !model.cardsModel().card()->probing; }, 60000));
    QPushButton* start = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          start = shownChild<QPushButton>(&window, QStringLiteral("importButton"));
          return start && start->isEnabled();
        },
        60000))
        << "the import button stays off for " << volume.toStdString();
    EXPECT_EQ(model.cardsModel().selectedProject(), kProject);
    QSet<QUuid> before;
    for (const ImportJob& j : model.importsModel().jobs()) before.insert(j.id);
    QTest::mouseClick(start, Qt::LeftButton);
    // The card's job: the one the click made.
    auto job = [&]() -> const ImportJob* {
      for (const ImportJob& j : model.importsModel().jobs())
        if (!before.contains(j.id)) return &j;
      return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return job() && job()->finished(); }, 180000))
        << "the import of " << volume.toStdString() << " did not finish; jobs: " << jobsText(model)
        << "; last error: " << model.windowModel().lastError().value_or(QString()).toStdString();
    EXPECT_EQ(job()->step, ImportJob::Step::done) << job()->message.value_or(QString()).toStdString();
    ASSERT_TRUE(goTo(window, {QStringLiteral("Suivi"), QStringLiteral("Tournage")}));
  };

  // Waits until `count` cards may be formatted; at each poll, a card that may is shown "Formatable" and its files
  // are already on the backup, byte for byte. Whether one was seen waiting for the backup first.
  auto formatableOnlyOnceMirrored = [&](int count, const FixtureCard& card, const QStringList& extra) {
    bool waited = false, ok = true;
    const bool reached = waitUntil(
        [&] {
          // The register sits in a folded section: unfolded once.
          if (QAbstractButton* fold = button(&window, QStringLiteral("Réglages du tournage")))
            if (fold->isCheckable() && !fold->isChecked()) QTest::mouseClick(fold, Qt::LeftButton);
          int formatable = 0;
          for (const EventCard& c : events.cards()) {
            waited = waited || c.state == EventCard::State::workOnly;
            formatable += EventCard::canFormat(c.state) ? 1 : 0;
          }
          waited = waited || !labels(&window, kWaitsForBackup).isEmpty();
          if (formatable < count) return false;
          const QStringList missing = notCopied(card, filesUnder(backupProject), extra);
          ok = missing.isEmpty();
          EXPECT_TRUE(ok) << "formatable while not on the backup: " << missing.join(u',').toStdString();
          return true;
        },
        180000);
    QStringList states;
    for (const EventCard& c : events.cards()) states << c.label + QStringLiteral(": ") + toString(c.state);
    EXPECT_TRUE(reached) << count << " card(s) never became formatable; cards: "
                         << states.join(QStringLiteral(", ")).toStdString() << "; journal: " << journalText(events)
                         << "; still missing on the backup: "
                         << notCopied(card, filesUnder(backupProject), extra).join(u',').toStdString()
                         << "; partial copies there: " << partialsText(backupProject)
                         << "; lag: " << (events.mirrorLag() ? events.mirrorLag()->files : -1) << " file(s)";
    EXPECT_TRUE(waited) << "the card never showed that it waited for the backup";
    EXPECT_TRUE(waitUntil([&] { return !labels(&window, kFormatable).isEmpty(); }, 10000))
        << "the event screen does not say \"" << kFormatable.toStdString() << "\"";
    return reached && ok;
  };

  // --- First card: to the work disk, then through the mirror to the backup.
  CardOptions canon;
  canon.volumeName = QStringLiteral("EOS_R5");
  cardA = std::make_unique<LoopImage>(mountRoot + QStringLiteral("/EOS_R5"), QStringLiteral("EOS_R5"));
  ASSERT_TRUE(cardA->ok());
  const FixtureCard filesA = makeCard(CardFamily::canonDcim, mountRoot, canon);
  importCard(QStringLiteral("EOS_R5"));
  if (HasFatalFailure()) return;
  EXPECT_TRUE(formatableOnlyOnceMirrored(1, filesA, {}));
  shoot(&window, QStringLiteral("event-card-a"));

  // --- A file changed on the backup: it waits under "À valider"; a click refuses it.
  QString changed;  // project-relative
  QByteArray original;
  for (const FixtureFile& f : filesA.files)
    if (f.kind == MediaKind::photo && changed.isEmpty()) {
      original = readFile(filesA.path(f.relativePath));
      for (const QString& copy : filesUnder(backupProject).values(QFileInfo(f.relativePath).fileName()))
        if (readFile(copy) == original) changed = QDir(backupProject).relativeFilePath(copy);
    }
  ASSERT_FALSE(changed.isEmpty()) << "no photo of the first card on the backup";
  const QByteArray edited = original + QByteArray("retouche sur la sauvegarde");
  writeFile(backupProject + u'/' + changed, edited);
  // A note written on the work disk brings the next pass (the watcher sees the work disk only).
  writeFile(workProject + QStringLiteral("/6-DOCUMENTS/note.txt"), "pause");
  QAbstractButton* refuse = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        const QList<QAbstractButton*> found = buttons(&window, QStringLiteral("Refuser"));
        refuse = found.size() == 1 ? found.first() : nullptr;
        return refuse && refuse->isEnabled() && !labels(&window, QStringLiteral("À valider sur Sauvegarde")).isEmpty();
      },
      60000))
      << "the changed file is not shown under \"À valider sur Sauvegarde\"";
  EXPECT_FALSE(labels(&window, QStringLiteral("Modifié sur Travail")).isEmpty());
  EXPECT_EQ(events.mirrorModified(), QStringList{changed});
  EXPECT_EQ(readFile(workProject + u'/' + changed), original) << "the work copy was replaced before any decision";
  shoot(&window, QStringLiteral("event-to-decide"));
  // Clicked as soon as it can be: the buttons are off while a pass runs.
  ASSERT_TRUE(waitUntil(
      [&] {
        const QList<QAbstractButton*> found = buttons(&window, QStringLiteral("Refuser"));
        refuse = found.size() == 1 && found.first()->isEnabled() ? found.first() : nullptr;
        return refuse != nullptr;
      },
      60000));
  QTest::mouseClick(refuse, Qt::LeftButton);
  // Travail takes the backup's version; its own is set aside, dated. What follows does not hang on it.
  EXPECT_TRUE(waitUntil([&] { return readFile(workProject + u'/' + changed) == edited; }, 60000))
      << "the refusal did not bring the backup's version; journal: " << journalText(events);
  const auto setAside = [&] {
    return QDir(workProject + QStringLiteral("/_SUPPRIMES")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  };
  waitUntil([&] { return !setAside().isEmpty(); }, 10000);
  const QStringList stamps = setAside();
  EXPECT_EQ(stamps.size(), 1) << "nothing set aside under _SUPPRIMES";
  for (const QString& stamp : stamps) {
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{6}$")).match(stamp).hasMatch())
        << stamp.toStdString();
    EXPECT_EQ(readFile(workProject + QStringLiteral("/_SUPPRIMES/") + stamp + u'/' + changed), original);
  }
  EXPECT_EQ(readFile(backupProject + u'/' + changed), edited);
  EXPECT_TRUE(waitUntil([&] { return buttons(&window, QStringLiteral("Refuser")).isEmpty(); }, 60000))
      << "the decided file is still shown";
  // The photo kept is not the card's: the card's own bytes are left on Travail alone, set aside.
  EXPECT_TRUE(waitUntil(
      [&] {
        return std::none_of(events.cards().begin(), events.cards().end(),
                            [](const EventCard& c) { return EventCard::canFormat(c.state); });
      },
      60000))
      << "the first card may still be formatted with its photo's bytes on one disk only; journal: "
      << journalText(events);

  // --- Second card, with a long clip: the backup is pulled in the middle of its mirror copy, then plugged back.
  CardOptions sony;
  sony.volumeName = QStringLiteral("FX6_B");
  cardB = std::make_unique<LoopImage>(mountRoot + QStringLiteral("/FX6_B"), QStringLiteral("FX6_B"), QString(), 200);
  ASSERT_TRUE(cardB->ok());
  const FixtureCard filesB = makeCard(CardFamily::sonyXavc, mountRoot, sony);
  QString longClip;
  for (const FixtureFile& f : filesB.files)
    if (f.kind == MediaKind::video && longClip.isEmpty())
      longClip = QFileInfo(f.relativePath).path() + QStringLiteral("/C0099.MP4");
  ASSERT_FALSE(longClip.isEmpty());
  writeFile(filesB.path(longClip), randomBytes(qsizetype(150) * 1024 * 1024));
  importCard(QStringLiteral("FX6_B"));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil(
      [&] { return events.mirrorBusy() && events.mirrorProgress() && events.mirrorProgress()->bytesDone > 0; }, 120000))
      << "the mirror copy of the second card was not seen running";
  ASSERT_TRUE(backupDisk.unmount());
  ASSERT_TRUE(waitUntil([&] { return !events.mirrorMounted() && !events.mirrorBusy(); }, 60000))
      << "the pass did not stop with its disk gone";
  EXPECT_EQ(std::count_if(events.cards().begin(), events.cards().end(),
                          [](const EventCard& c) { return EventCard::canFormat(c.state); }),
            0)
      << "the second card may be formatted without its backup";
  // The screen redraws on its next turn: it is given the moment to.
  EXPECT_TRUE(waitUntil([&] { return finish() && !finish()->isEnabled(); }, 10000))
      << "the closing is offered without the backup";
  shoot(&window, QStringLiteral("event-backup-pulled"));
  ASSERT_TRUE(backupDisk.mount());
  EXPECT_TRUE(formatableOnlyOnceMirrored(1, filesB, {longClip}));
  EXPECT_TRUE(notCopied(filesA, filesUnder(backupProject)).size() <= 1);  // the refused photo has its new bytes
  shoot(&window, QStringLiteral("event-card-b"));

  // --- The closing, by a click.
  ASSERT_TRUE(waitUntil([&] { return finish() && finish()->isEnabled(); }, 60000))
      << "\"Terminer l'événement\" stays off";
  QTest::mouseClick(finish(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !labels(&window, QStringLiteral("Événement terminé")).isEmpty(); }, 180000))
      << "the closing result is not shown";
  shoot(&window, QStringLiteral("event-closed"));
  for (const QString& project : {workProject, backupProject}) {
    SCOPED_TRACE(project.toStdString());
    const QString logs = project + QStringLiteral("/6-DOCUMENTS/LOGS INGEST");
    QStringList reports;
    ASSERT_TRUE(
        waitUntil([&] { return !(reports = namesIn(logs, QStringLiteral("*_CLOTURE-EVENEMENT.csv"))).isEmpty(); },
                  60000))
        << "no closing report";
    ASSERT_EQ(reports.size(), 1);
    const QJsonObject report = readReport(logs + u'/' + reports[0]);
    EXPECT_EQ(report[QStringLiteral("header")].toArray().size(), 8);
    EXPECT_EQ(report[QStringLiteral("cards")].toArray().size(), 2);
    const QJsonArray backup = report[QStringLiteral("checks")].toObject()[QStringLiteral("Sauvegarde")].toArray();
    ASSERT_EQ(backup.size(), 3) << QJsonDocument(report).toJson().toStdString();
    EXPECT_GT(backup[0].toString().toInt(), 0);
    EXPECT_EQ(backup[1].toString(), QStringLiteral("0"));
    EXPECT_EQ(backup[2].toString(), QStringLiteral("0"));
  }
  app.reset();
}

}  // namespace
