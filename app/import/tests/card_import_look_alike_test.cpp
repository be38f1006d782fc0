// A card whose files look like files already imported (same card paths, sizes and dates) but hold other bytes:
// two cameras started together, sidecars of a fixed length, clocks never set. The real planner, copier and library.
#include "app/import/card_intake_controller.h"
#include "app/import/tests/import_fixture.h"
#include "core/copy/xxh64.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

namespace {

using namespace vantel::test;

const QString project = QStringLiteral("P-Jumeaux");
const QDateTime shot(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());

// A card of the given files, every one dated `shot` to the second.
QString makeCardFolder(const QString& root, const QMap<QString, QByteArray>& files) {
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    const QString path = root + u'/' + it.key();
    if (!writeFile(path, it.value())) throw std::runtime_error("fixture card");
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(shot, QFileDevice::FileModificationTime))
      throw std::runtime_error("fixture date");
  }
  return root;
}

// The card's plan as the intake makes it for an import: the real planner, the library's known copies, the disks;
// and the intake's own blockers.
ImportController::Services realPlanner(ImportParts& p, Asked& asked) {
  ImportController::Services s = plannerServices(p, asked);
  s.computePlan = [&p](const DetectedCard& card, bool check, const CardChoices& choices) {
    CardIntakeController::PlanInputs in;
    in.card = card;
    in.project = ProjectName::existingFolder(project);
    in.camera = QStringLiteral("FX6");
    in.videoTemplate = IngestPlanner::defaultRushFolder;
    in.photoTemplate = IngestPlanner::defaultPhotoFolder;
    in.destinations = p.disks.importDestinations(choices);
    return CardIntakeController::planFrom(in, check);
  };
  s.blockers = [&p](const IngestPlan& plan, const DetectedCard& card, bool nothingToCopyIsProblem,
                    const CardChoices& choices) {
    CardIntakeController::BlockerInputs in;
    in.destinations = p.disks.importDestinations(choices);
    in.twoDisks = choices.twoDisks;
    in.workDisksKnown = true;
    return CardIntakeController::blockersFrom(in, plan, card, nothingToCopyIsProblem);
  };
  return s;
}
ImportController::Services realPlanner(ImportFixture& f) { return realPlanner(f.parts, f.asked); }

// The card as the intake shows it: inspected, with what the library knows.
DetectedCard inserted(const AppDatabase& db, const QString& root) {
  DetectedCard card = detect(root);
  card.known = db.knownCopies();
  return card;
}
DetectedCard inserted(ImportFixture& f, const QString& root) { return inserted(*f.db(), root); }

// Every file under a disk's project folder, by its XXH64.
QMultiHash<quint64, QString> onDisk(const QString& root) {
  QMultiHash<quint64, QString> out;
  QDirIterator it(root + u'/' + project, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!path.endsWith(QLatin1String(".csv")) && !path.contains(QLatin1String("/_RAPPORTS")))
      out.insert(xxh64OfFile(path, 1 << 20), path);
  }
  return out;
}

bool everyFileOnBothDisks(ImportFixture& f, const DetectedCard& card, std::string* missing) {
  const auto work = onDisk(f.workRoot), backup = onDisk(f.backupRoot);
  for (const CardFile& file : card.inspection.files) {
    const quint64 digest = xxh64OfFile(file.path, 1 << 20);
    if (!work.contains(digest) || !backup.contains(digest)) *missing += file.relativePath.toStdString() + " ";
  }
  return missing->empty();
}

ImportJob jobIn(const ImportParts& p, const QUuid& id) {
  for (const ImportJob& j : p.imports.jobs())
    if (j.id == id) return j;
  return {};
}

ImportJob importOf(ImportParts& p, ImportController& controller, const DetectedCard& card,
                   const CardQueue::Entry& entry) {
  if (!controller.enqueue(card, entry)) {
    ADD_FAILURE() << p.imports.lastEnqueueProblems().join(u'\n').toStdString();
    return {};
  }
  if (!waitFor([&] { return controller.workers() == 0; })) return {};
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  return jobIn(p, entry.id);
}
ImportJob importOf(ImportFixture& f, ImportController& controller, const DetectedCard& card) {
  return importOf(f.parts, controller, card, entryFor(card, project, true));
}

}  // namespace

TEST(CardImportLookAlike, OnlyTheCardsOwnBytesMakeAFileAlreadySaved) {
  ImportFixture f;
  f.parts.cards.setSelectedProject(project);
  f.parts.cards.setTwoDisks(true);
  const ImportController::Services planner = realPlanner(f);
  ImportController controller(f.parts.with(*f.editingApps), planner);

  const QString clip = QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001.MP4");
  const QString thumbnail = QStringLiteral("PRIVATE/M4ROOT/THMBNL/C0002T01.JPG");
  const QString sidecar = QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001M01.XML");
  const DetectedCard first =
      inserted(f, makeCardFolder(f.folder + QStringLiteral("/cartes/A"), {{clip, QByteArray(6000, 'a')},
                                                                          {thumbnail, QByteArray(900, 't')},
                                                                          {sidecar, QByteArray(300, 'x')}}));
  const ImportJob one = importOf(f, controller, first);
  ASSERT_EQ(one.step, ImportJob::Step::done) << one.message.value_or(QString()).toStdString();
  ASSERT_TRUE(one.formatable);

  // Put in again: its bytes are read from the card and found on both disks; nothing is left to copy.
  const DetectedCard again = inserted(f, first.volumePath);
  const std::optional<IngestPlan> replan = planner.computePlan(again, true, f.parts.cards.choices());
  ASSERT_TRUE(replan);
  EXPECT_TRUE(replan->copies.isEmpty());
  EXPECT_EQ(replan->skipped.size(), 3);
  EXPECT_EQ(controller.savedCopies(again), 2);
  EXPECT_EQ(again.hashes->count(), 3);

  // The same names, sizes and dates, other bytes: nothing of it is saved, whatever the library says of the names.
  const DetectedCard twin =
      inserted(f, makeCardFolder(f.folder + QStringLiteral("/cartes/B"), {{clip, QByteArray(6000, 'b')},
                                                                          {thumbnail, QByteArray(900, 'u')},
                                                                          {sidecar, QByteArray(300, 'y')}}));
  const std::optional<IngestPlan> plan = planner.computePlan(twin, true, f.parts.cards.choices());
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->copies.size(), 3);
  EXPECT_TRUE(plan->skipped.isEmpty());
  EXPECT_EQ(controller.savedCopies(twin), std::nullopt);

  const ImportJob two = importOf(f, controller, twin);
  EXPECT_EQ(two.step, ImportJob::Step::done) << two.failedFiles.join(u'\n').toStdString();
  EXPECT_TRUE(two.formatable);
  // Beside the first card's files, under the next free name; both cards' bytes on both disks.
  EXPECT_TRUE(QFileInfo::exists(f.workRoot + u'/' + project + QStringLiteral("/2-RUSHS/2024-05-01_FX6/C0001-2.MP4")));
  EXPECT_TRUE(QFileInfo::exists(f.backupRoot + u'/' + project + QStringLiteral("/2-RUSHS/2024-05-01_FX6/C0001-2.MP4")));
  std::string missing;
  EXPECT_TRUE(everyFileOnBothDisks(f, twin, &missing)) << missing;
  EXPECT_TRUE(everyFileOnBothDisks(f, first, &missing)) << missing;

  // A card with one new file and one that only looks like the first card's thumbnail: both are copied.
  const DetectedCard mixed =
      inserted(f, makeCardFolder(f.folder + QStringLiteral("/cartes/C"),
                                 {{QStringLiteral("PRIVATE/M4ROOT/CLIP/C0003.MP4"), QByteArray(5000, 'c')},
                                  {thumbnail, QByteArray(900, 'v')}}));
  const ImportJob three = importOf(f, controller, mixed);
  EXPECT_EQ(three.step, ImportJob::Step::done) << three.failedFiles.join(u'\n').toStdString();
  EXPECT_TRUE(everyFileOnBothDisks(f, mixed, &missing)) << missing;

  // The first card put in again, after the others: the library's word on those names is now of the other cards'
  // copies, so its files are read and checked where they lie; nothing is copied a second time.
  const ImportJob four = importOf(f, controller, inserted(f, first.volumePath));
  EXPECT_EQ(four.step, ImportJob::Step::done) << four.failedFiles.join(u'\n').toStdString();
  EXPECT_TRUE(four.formatable);
  EXPECT_FALSE(QFileInfo::exists(f.workRoot + u'/' + project + QStringLiteral("/2-RUSHS/2024-05-01_FX6/C0001-3.MP4")));
}

// The copies and the reports of a card were done when the application was told to quit, before its entry left the
// queue file: at the next start the card is whole on both disks, and the import is said finished, with its verdict.
TEST(CardImportLookAlike, ACopyThatHadEndedBeforeTheQuitIsFinishedAtTheNextStart) {
  ImportFixture f;
  f.parts.cards.setSelectedProject(project);
  f.parts.cards.setTwoDisks(true);
  const QString root = makeCardFolder(f.folder + QStringLiteral("/cartes/BIG2"),
                                      {{QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001.MP4"), QByteArray(6000, 'a')},
                                       {QStringLiteral("PRIVATE/M4ROOT/CLIP/C0002.MP4"), QByteArray(7000, 'b')}});
  const CardQueue::Entry entry = entryFor(detect(root), project, true);
  {
    ImportController controller(f.parts.with(*f.editingApps), realPlanner(f));
    const ImportJob job = importOf(f.parts, controller, inserted(f, root), entry);
    ASSERT_EQ(job.step, ImportJob::Step::done);
    ASSERT_TRUE(job.formatable);
  }
  // What the quit left: the entry still in the queue file.
  f.queue().waitForSaved();
  ASSERT_TRUE(writeFile(f.queueFile(), CardQueue::encode({entry})));

  ImportParts next;
  next.settings.setSettings(f.parts.s());
  // The card is mounted with its volume's UUID, which that queue file, written before entries kept one, lacks.
  next.disks.setVolumes(f.parts.disks.volumes() +
                        QList<VolumeIdentity>{disk(QStringLiteral("UUID-BIG2"), QStringLiteral("BIG2"), root)});
  ASSERT_EQ(next.imports.queue().saved().size(), 1);
  const CardQueue::Entry restored = next.imports.queue().saved().first();
  Asked asked;
  ImportController controller(next.with(*f.editingApps), realPlanner(next, asked));
  Recorder told;
  const ImportJob job = importOf(next, controller, inserted(*next.library.db(), root), restored);
  EXPECT_EQ(job.step, ImportJob::Step::done);
  EXPECT_TRUE(job.formatable);
  EXPECT_EQ(job.message, QStringLiteral("Tout est vérifié sur les 2 disques. Tu peux formater la carte."));
  EXPECT_TRUE(job.failedFiles.isEmpty());
  // The job names the card it found whole: « Réessayer » on it fills in its choices for that card only, not for
  // another card of the same name mounted at its place since.
  EXPECT_EQ(job.cardUUID, QStringLiteral("UUID-BIG2"));
  ASSERT_TRUE(job.entry);
  EXPECT_EQ(job.entry->cardUUID, QStringLiteral("UUID-BIG2"));
  ASSERT_EQ(told.titles(), QStringList{QStringLiteral("Import terminé")});
  // Nothing copied again, and the queue no longer holds it.
  EXPECT_FALSE(QFileInfo::exists(f.workRoot + u'/' + project + QStringLiteral("/2-RUSHS/2024-05-01_FX6/C0001-2.MP4")));
  next.imports.queue().waitForSaved();
  EXPECT_TRUE(next.imports.queue().saved().isEmpty() || readFile(f.queueFile()) == QByteArray("[]"));
}

namespace {

QString textOfPdf(const QString& path) {
  QByteArray out;
  if (runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, &out) != 0)
    return {};
  return QString::fromUtf8(out);
}

QStringList csvRows(const QString& path) {
  QStringList rows = QString::fromUtf8(readFile(path)).split(u'\n', Qt::SkipEmptyParts);
  if (!rows.isEmpty()) rows.removeFirst();  // the header
  rows.sort();
  return rows;
}

}  // namespace

// A card plugged back in after an import that did not save all of it (pulled, a file unreadable), or with new
// clips: the files already on both disks are not copied again, and the new import's reports still describe the
// whole card as saved, the earlier files with the targets and digests they were verified with.
TEST(CardImportLookAlike, TheReportsOfACardPluggedBackListTheWholeCard) {
  ImportFixture f;
  f.parts.cards.setSelectedProject(project);
  f.parts.cards.setTwoDisks(true);
  const ImportController::Services planner = realPlanner(f);
  ImportController controller(f.parts.with(*f.editingApps), planner);

  const QString first = QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001.MP4");
  const QString sidecar = QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001M01.XML");
  const QString later = QStringLiteral("PRIVATE/M4ROOT/CLIP/C0002.MP4");
  const QString root = makeCardFolder(f.folder + QStringLiteral("/cartes/A"),
                                      {{first, QByteArray(6000, 'a')}, {sidecar, QByteArray(300, 'x')}});
  const ImportJob one = importOf(f, controller, inserted(f, root));
  ASSERT_EQ(one.step, ImportJob::Step::done) << one.message.value_or(QString()).toStdString();
  ASSERT_TRUE(one.reportPath);
  const QStringList firstRows = csvRows(*one.reportPath);
  ASSERT_EQ(firstRows.size(), 2);

  makeCardFolder(root, {{later, QByteArray(7000, 'c')}});
  const DetectedCard again = inserted(f, root);
  const std::optional<IngestPlan> plan = planner.computePlan(again, true, f.parts.cards.choices());
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->copies.size(), 1);  // only the new clip is copied
  const ImportJob two = importOf(f, controller, again);
  ASSERT_EQ(two.step, ImportJob::Step::done) << two.message.value_or(QString()).toStdString();
  ASSERT_TRUE(two.reportPath && *two.reportPath != *one.reportPath);

  // The second CSV: the two files saved before, as the first report has them, and the new clip, OK on both disks.
  const QStringList rows = csvRows(*two.reportPath);
  ASSERT_EQ(rows.size(), 3) << rows.join(u'\n').toStdString();
  for (const QString& row : firstRows) EXPECT_TRUE(rows.contains(row)) << row.toStdString();
  const QString newRow = rows.filter(later).value(0);
  EXPECT_TRUE(newRow.endsWith(QStringLiteral(";OK;OK"))) << newRow.toStdString();
  EXPECT_TRUE(newRow.contains(QStringLiteral("%1").arg(xxh64OfFile(root + u'/' + later, 1 << 20), 16, 16, QChar(u'0'))))
      << newRow.toStdString();
  // Its PDF, on both disks, names every file of the card.
  QString pdf = *two.reportPath;
  pdf.replace(QStringLiteral(".csv"), QStringLiteral(".pdf"));
  for (const QString& copy : {pdf, QString(pdf).replace(f.workRoot, f.backupRoot)}) {
    const QString text = textOfPdf(copy);
    ASSERT_FALSE(text.isEmpty()) << copy.toStdString();
    for (const QString& name :
         {QStringLiteral("C0001.MP4"), QStringLiteral("C0001M01.XML"), QStringLiteral("C0002.MP4")})
      EXPECT_TRUE(text.contains(name)) << name.toStdString() << " missing from " << copy.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ATTENTION"))) << text.toStdString();
  }
}
