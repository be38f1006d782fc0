// A card the queue file kept from the last run, taken up again: the room it asks of a nearly full disk, and a copy
// that had ended before the quit. A stopped import's card brought back by « Réessayer ».
#include "app/import/tests/intake_fixture.h"
#include "app/import/card_import.h"
#include "core/copy/xxh64.h"
#include "platform/fake_volume_source.h"

#include <gtest/gtest.h>

using namespace intake_test;
using namespace vantel::test;

namespace {

// Inspection without outside tools: the files are all the plan needs.
class BlankProbe : public MediaProbe {
 public:
  MediaInfo probe(const QString&) const override { return {}; }
};

// The work disk's folder, mounted with that many bytes free.
class NearlyFullDisk {
 public:
  NearlyFullDisk(const QString& root, qint64 free) {
    VolumeInfo v;
    v.mountPoint = root;
    v.uuid = QStringLiteral("W-1");
    v.label = QStringLiteral("TRAVAIL");
    v.source = QStringLiteral("/dev/fake");
    fake_.mount(v, {free, free * 100});
    VolumeSource::install(&fake_);
  }
  ~NearlyFullDisk() { VolumeSource::install(nullptr); }
  NearlyFullDisk(const NearlyFullDisk&) = delete;
  NearlyFullDisk& operator=(const NearlyFullDisk&) = delete;

 private:
  FakeVolumeSource fake_;
};

// A clip of `size` bytes of 'x' on a card folder of the test's.
CardFile cardFile(const QString& relative, qint64 size) {
  static const QString card = makeTempDir(QStringLiteral("carte"));
  CardFile f;
  f.relativePath = relative;
  f.path = card + u'/' + relative;
  if (!QFileInfo::exists(f.path)) writeFile(f.path, QByteArray(size, 'x'));
  f.size = size;
  f.kind = MediaKind::video;
  return f;
}

// Two clips of 600 and 400 bytes on a disk with 700 free: the whole card does not fit, either clip alone does. A
// target already there at the clip's size and with its bytes is not written again; one of another size, or of its size
// but other bytes (a reformatted card's clip of the same number: the copy goes beside it), is. A partial copy a
// stopped import left takes its room again: its bytes are carried on or written over, never beside.
TEST(ResumeRoom, OnlyWhatIsLeftToWriteAsksForRoom) {
  const QString root = makeTempDir(QStringLiteral("travail"));
  const QString project = root + QStringLiteral("/FORE/");
  QDir().mkpath(project);
  const NearlyFullDisk disk(root, 700);
  const Destination work{QStringLiteral("W-1"), root};
  IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("FORE")), QStringLiteral("R5C"), {}, {}, 1000, {}};
  plan.copies = {PlannedCopy{cardFile(QStringLiteral("A.MP4"), 600), QStringLiteral("2-RUSHS/A.MP4")},
                 PlannedCopy{cardFile(QStringLiteral("B.MP4"), 400), QStringLiteral("2-RUSHS/B.MP4")}};
  const struct {
    const char* name;
    qint64 aOnDisk, bOnDisk;  // bytes of each target on the disk; -1: none
    std::optional<qint64> needed;
    char onDisk = 'x';     // what the targets hold: the clips' own bytes, or another file's
    bool partial = false;  // the bytes are the targets' partial copies, not the targets
  } cases[] = {
      {"nothing copied yet", -1, -1, 1050},
      {"the large clip copied", 600, -1, std::nullopt},
      {"the small clip copied", -1, 400, std::nullopt},
      {"both copied", 600, 400, std::nullopt},
      {"the large clip cut short", 300, -1, 1050},
      {"the small clip cut short beside the large one", 600, 100, std::nullopt},
      {"another file of the large clip's size under its name", 600, -1, 1050, 'z'},
      {"the large clip's whole partial copy", 600, -1, std::nullopt, 'x', true},
      {"half the large clip's partial copy", 300, -1, 735, 'x', true},
  };
  for (const auto& c : cases) {
    for (const auto& [name, bytes] : {std::pair{"A.MP4", c.aOnDisk}, std::pair{"B.MP4", c.bOnDisk}}) {
      const QString target = project + QStringLiteral("2-RUSHS/") + QLatin1String(name);
      QFile::remove(target);
      QFile::remove(target + QStringLiteral(".part"));
      if (bytes >= 0) {
        ASSERT_TRUE(writeFile(c.partial ? target + QStringLiteral(".part") : target, QByteArray(bytes, c.onDisk)));
      }
    }
    const std::optional<DestinationProblem> problem = CardIntakeController::destinationProblem(work, plan);
    if (!c.needed) {
      EXPECT_FALSE(problem) << c.name << ": " << CardIntakeController::describe(*problem).toStdString();
      continue;
    }
    ASSERT_TRUE(problem) << c.name;
    EXPECT_EQ(problem->kind, DestinationProblem::Kind::notEnoughSpace) << c.name;
    EXPECT_EQ(problem->needed, *c.needed) << c.name;
    EXPECT_EQ(problem->available, 700) << c.name;
  }
}

// The copies of a card had ended, verified and recorded, when the application quit; its entry stayed in the queue
// file. At the next start the card, read again, is found whole on the nearly full disk: it leaves the queue, and
// nothing tells the user that its copy could not resume.
TEST(ResumeRoom, ACopyThatHadEndedIsFoundWholeOnANearlyFullDisk) {
  Intake in(std::make_shared<BlankProbe>());
  IntakeModel& m = in.model;
  m.openLibrary();
  const QString root = makeTempDir(QStringLiteral("travail"));
  QDir().mkpath(root + QStringLiteral("/FORE"));
  m.setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), root));
  const QString card = makeTempDir(QStringLiteral("vol")) + QStringLiteral("/SLOW2");
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(writeFile(card + QStringLiteral("/DCIM/100CANON/MVI_%1.MP4").arg(i, 4, 10, QLatin1Char('0')),
                          QByteArray(2000 + i, char('a' + i))));

  // The first run: the card shown, planned, copied to the disk and recorded as verified there.
  m.cards.setSelectedProject(QStringLiteral("FORE"));
  in.c().inspectCard(card, false);
  ASSERT_TRUE(waitFor([&] { return m.cards.card() && !m.cards.card()->probing; }));
  const DetectedCard first = *m.cards.card();
  const std::optional<IngestPlan> plan = in.c().computePlan(first, false);
  ASSERT_TRUE(plan && plan->copies.size() == 3);
  QList<CopyResult> results;
  for (const PlannedCopy& copy : plan->copies) {
    const QString target = root + QStringLiteral("/FORE/") + copy.relativeTarget;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()) && QFile::copy(copy.source.path, target));
    results.append(CopyResult(copy, xxh64OfFile(copy.source.path, 1 << 20), {{QStringLiteral("W-1"), true}}));
  }
  const std::optional<Destination> work = m.disks.destination(m.disks.work());
  ASSERT_TRUE(work);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  m.library.db()->recordIngest(*plan, results, 1, IngestRecord::Status::complete, QStringLiteral("SLOW2"), now, now,
                               *work, std::nullopt);
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = card;
  entry.project = QStringLiteral("FORE");
  entry.camera = m.cards.cameraName();
  entry.targets = targets(*plan);
  m.cards.setCard(std::nullopt);
  m.cards.setSelectedProject(std::nullopt);

  // The next start: the entry restored, the disk now too full for the whole card again.
  m.imports.queue().add(entry.id, entry);
  m.imports.resumeEntries().insert(card, entry);
  const NearlyFullDisk full(root, 1000);
  const int plansOnMain = CardIntakeController::plansOnMainThread();
  const int looksOnMain = diskLooksOnMainThread();
  in.c().inspectCard(card, false);
  ASSERT_TRUE(waitFor([&] { return !m.enqueued.isEmpty() || !m.reports.isEmpty(); }));
  // Planned with the disks checked and the project read, off the main thread, and the road took that plan; the room
  // on the disk, and each copy already in place when there is too little of it, were looked at there too.
  EXPECT_EQ(CardIntakeController::plansOnMainThread(), plansOnMain);
  EXPECT_EQ(diskLooksOnMainThread(), looksOnMain);
  EXPECT_EQ(m.plansTaken.size(), 1);
  EXPECT_TRUE(m.reports.isEmpty()) << m.reports.join(u'\n').toStdString();
  EXPECT_TRUE(m.imports.lastEnqueueNothingToCopy()) << m.imports.lastEnqueueProblems().join(u'\n').toStdString();
  EXPECT_TRUE(m.imports.queue().saved().isEmpty());
  EXPECT_FALSE(m.cards.card());
}

// « Réessayer » on a stopped import shows its card again with the import's choices. Every card of a camera make
// mounts at the same folder: another card put in at that place is shown as a card of its own, not under the stopped
// card's project and names.
TEST(RetryCard, TheStoppedImportsChoicesComeBackWithItsOwnCardOnly) {
  const struct {
    const char* name;
    std::optional<QString> stopped;  // the volume the stopped import read
    std::optional<QString> mounted;  // the volume at the card's place now
    bool choicesBack;
  } cases[] = {
      {"another card of the same name", QStringLiteral("CARD-A"), QStringLiteral("CARD-B"), false},
      {"the card itself", QStringLiteral("CARD-A"), QStringLiteral("CARD-A"), true},
      {"an import that knew no volume", std::nullopt, QStringLiteral("CARD-B"), true},
      {"a place whose volume is not known", QStringLiteral("CARD-A"), std::nullopt, true},
  };
  for (const auto& c : cases) {
    Intake in(std::make_shared<BlankProbe>());
    IntakeModel& m = in.model;
    const QString card = makeTempDir(QStringLiteral("vol")) + QStringLiteral("/EOS_DIGITAL");
    ASSERT_TRUE(writeFile(card + QStringLiteral("/DCIM/100CANON/MVI_0001.MP4"), "clip"));
    ASSERT_TRUE(writeFile(card + QStringLiteral("/DCIM/100CANON/MVI_0002.MP4"), "clip"));
    if (c.mounted) m.mount(disk(*c.mounted, QStringLiteral("EOS_DIGITAL"), card));
    CardQueue::Entry entry;
    entry.id = QUuid::createUuid();
    entry.cardPath = card;
    entry.project = QStringLiteral("P-Forel");
    entry.camera = QStringLiteral("R5C");
    entry.operatorName = QStringLiteral("Léa");
    entry.cardName = QStringLiteral("A007");
    entry.note = QStringLiteral("mariage, église");
    entry.selection = QStringList{QStringLiteral("DCIM/100CANON/MVI_0002.MP4")};
    entry.cardUUID = c.stopped;
    ImportJob job;
    job.id = entry.id;
    job.project = entry.project;
    job.cardPath = card;
    job.cardUUID = c.stopped;
    job.step = ImportJob::Step::failed;
    job.message = QStringLiteral("Import arrêté : le disque Travail a disparu.");
    job.entry = entry;
    m.imports.setJobs({job});

    in.c().retryCard(job.id);
    ASSERT_TRUE(waitFor([&] { return m.cards.card() && !m.cards.card()->probing; })) << c.name;
    EXPECT_EQ(m.cards.card()->volumePath, card) << c.name;
    if (c.choicesBack) {
      EXPECT_EQ(m.cards.selectedProject(), QStringLiteral("P-Forel")) << c.name;
      EXPECT_EQ(m.cards.cameraName(), QStringLiteral("R5C")) << c.name;
      EXPECT_EQ(m.cards.cardOperator(), QStringLiteral("Léa")) << c.name;
      EXPECT_EQ(m.cards.cardName(), QStringLiteral("A007")) << c.name;
      EXPECT_EQ(m.cards.shootingNote(), QStringLiteral("mariage, église")) << c.name;
      EXPECT_EQ(m.cards.card()->selection, QSet<QString>{QStringLiteral("DCIM/100CANON/MVI_0002.MP4")}) << c.name;
    } else {
      EXPECT_FALSE(m.cards.selectedProject()) << c.name;
      EXPECT_EQ(m.cards.cameraName(), QString()) << c.name;
      EXPECT_EQ(m.cards.cardOperator(), QString()) << c.name;
      EXPECT_EQ(m.cards.cardName(), QString()) << c.name;
      EXPECT_EQ(m.cards.shootingNote(), QString()) << c.name;
      EXPECT_FALSE(m.cards.card()->selection) << c.name;
    }
  }
}

}  // namespace
