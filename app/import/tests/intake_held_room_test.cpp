// The shown card's review beside another card's copy that is running on the same disks: the room that copy was
// promised is not there for this card, as the copy's own start would find.
#include "app/import/tests/intake_fixture.h"
#include "core/copy/cancellation_error.h"
#include "core/copy/verified_copier.h"
#include "platform/fake_volume_source.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace intake_test;
using namespace vantel::test;

namespace {

constexpr qint64 kFree = 1000;  // free on each disk, before and after the other copy

// Another card's copy to both disks, held at its first file until let go; it then stops, giving its room back.
class RunningCopy {
 public:
  // `target`: where its one clip goes in the project, as the shown card's plan may name it too.
  RunningCopy(const QList<Destination>& destinations, const DetectedCard& card, const QString& target = {})
      : copier_(destinations, QStringLiteral("FORE"), 1 << 20, true, true, qint64(256) << 20, false),
        plan_{*ProjectName::existingFolder(QStringLiteral("FORE")), QStringLiteral("CAM"), {}, {}, 0, {}} {
    for (const CardFile& f : card.inspection.files) {
      plan_.copies.append(
          PlannedCopy{f, target.isEmpty() ? QStringLiteral("2-RUSHS/AUTRE/") + QFileInfo(f.path).fileName() : target});
      plan_.totalBytes += f.size;
    }
    VerifiedCopier::Hooks hooks;
    hooks.freeSpace = [](const Destination&) -> std::optional<qint64> { return kFree; };
    hooks.beforeFile = [this](int) {
      std::unique_lock lock(m_);
      copying_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return released_; });
      stop_.request_stop();
    };
    copier_.setHooks(hooks);
    const quint64 changes = VerifiedCopier::promiseChanges();
    thread_ = std::thread([this] {
      try {
        copier_.run(plan_, {}, stop_.get_token());
      } catch (const CancellationError&) {
      }
    });
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [this] { return copying_; });
    }
    // Its room is promised, then set to what it has to write once its targets are known, which may come after its
    // first file is under way: a partial copy written before that would be counted as one to carry on.
    EXPECT_TRUE(waitFor([changes] { return VerifiedCopier::promiseChanges() >= changes + 2; }))
        << "the running copy's room was never set";
  }
  ~RunningCopy() { end(); }
  void end() {
    {
      std::lock_guard lock(m_);
      released_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  VerifiedCopier copier_;
  IngestPlan plan_;
  std::stop_source stop_;
  std::mutex m_;
  std::condition_variable cv_;
  bool copying_ = false, released_ = false;
  std::thread thread_;
};

class HeldRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work = makeTempDir(QStringLiteral("travail"));
    backup = makeTempDir(QStringLiteral("sauvegarde"));
    for (const QString& root : {work, backup}) QDir().mkpath(root + QStringLiteral("/FORE"));
    mounts.plug(work, QStringLiteral("/dev/sdb1"), QStringLiteral("W-1"), QStringLiteral("TRAVAIL"),
                {kFree, qint64(1) << 20});
    mounts.plug(backup, QStringLiteral("/dev/sdc1"), QStringLiteral("B-1"), QStringLiteral("SAUVEGARDE"),
                {kFree, qint64(1) << 20});
    m().setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), work));
    m().setBackup(disk(QStringLiteral("B-1"), QStringLiteral("SAUVEGARDE"), backup));
    m().cards.setTwoDisks(true);
    m().cards.setSelectedProject(QStringLiteral("FORE"));
    cards = makeTempDir(QStringLiteral("cartes"));
  }
  IntakeModel& m() { return in.model; }

  DetectedCard card(const QString& name, qint64 size) {
    DetectedCard c = plainCard(cards + QLatin1Char('/') + name, {QStringLiteral("DCIM/100CANON/MVI_0001.MP4")}, size);
    c.inspection.suggestedCamera = QStringLiteral("R5C");
    return c;
  }
  QList<Destination> bothDisks() const {
    return {Destination{QStringLiteral("W-1"), work}, Destination{QStringLiteral("B-1"), backup}};
  }
  // The coordinator lists a card copy on both disks (or none): what the application sees of copies under way.
  void listCopy(bool running) {
    QList<CopyCoordinator::Work> work;
    if (running) {
      CopyCoordinator::Work w;
      w.id = QUuid::createUuid();
      w.key = QStringLiteral("carte");
      w.label = QStringLiteral("Carte A");
      w.targets = {{QStringLiteral("W-1"), QStringLiteral("FORE")}, {QStringLiteral("B-1"), QStringLiteral("FORE")}};
      w.running = true;
      work.append(w);
    }
    m().imports.setCopyWork(work);
  }
  // Waits, without asking for a review itself, for one of the shown card whose blockers are these.
  bool reviewSays(const QUuid& id, const QStringList& blockers) {
    return waitFor([&] {
      const CardIntakeController::Review& r = in.c().lastReview();
      return r.card == id && r.plan && !in.c().reviewing() && r.blockers == blockers;
    });
  }
  QString blockersOf() const { return in.controller->lastReview().blockers.join(QStringLiteral(" | ")); }

  InstalledFakeVolumes mounts;
  Intake in;
  QString work, backup, cards;
};

const QString kShortOnWork = QStringLiteral(
    "Pas assez de place sur TRAVAIL : il manque 125 octets (525 octets nécessaires, marge de 5 % comprise).");
const QString kShortOnBackup = QStringLiteral(
    "Pas assez de place sur SAUVEGARDE : il manque 125 octets (525 octets nécessaires, marge de 5 % comprise).");

}  // namespace

// 600 bytes promised to the running copy on each disk of 1000 free leave 400: a card of 500 bytes (525 with the
// margin) is said short on each disk it goes to, one of 300 fits beside it.
TEST_F(HeldRoomTest, TheRoomARunningCopyWasPromisedIsNotOfferedToTheShownCard) {
  RunningCopy first(bothDisks(), card(QStringLiteral("A"), 600));
  listCopy(true);
  const struct {
    const char* name;
    qint64 size;
    bool twoDisks;
    QStringList blockers;
  } cases[] = {
      {"fits in what is left", 300, true, {}},
      {"short on both disks", 500, true, {kShortOnWork, kShortOnBackup}},
      {"one copy, short on the work disk", 500, false, {kShortOnWork}},
  };
  for (const auto& c : cases) {
    m().cards.setTwoDisks(c.twoDisks);
    const DetectedCard second = card(QString::fromUtf8(c.name), c.size);
    m().cards.setCard(second);
    in.c().review(second);
    EXPECT_TRUE(reviewSays(second.id, c.blockers)) << c.name << ": " << blockersOf().toStdString();
    EXPECT_EQ(in.c().lastReview().diskProblems.size(), c.blockers.size()) << c.name;
  }
}

// The card shown fits; another card's copy starts on its disks and the review says it short, then that copy ends
// and gives back the room it did not use, and the card fits again: each time without the screens asking.
TEST_F(HeldRoomTest, TheShownCardIsReviewedAgainWhenAnotherCopyTakesRoomAndGivesItBack) {
  const DetectedCard second = card(QStringLiteral("B"), 500);
  m().cards.setCard(second);
  in.c().review(second);
  ASSERT_TRUE(reviewSays(second.id, {})) << blockersOf().toStdString();

  auto first = std::make_unique<RunningCopy>(bothDisks(), card(QStringLiteral("A"), 600));
  listCopy(true);
  EXPECT_TRUE(reviewSays(second.id, {kShortOnWork, kShortOnBackup})) << blockersOf().toStdString();

  first->end();
  listCopy(false);
  EXPECT_TRUE(reviewSays(second.id, {})) << blockersOf().toStdString();
  EXPECT_EQ(VerifiedCopier::promisedOn(QStringLiteral("W-1")), 0);
}

// The running copy writes the very file the shown card's plan names (same camera, same day, same clip name): the
// partial copy it has written so far is its own, not one a stopped import of this card left to carry on, and asks this
// card's room all the same (the copy start names this card's clip beside it).
TEST_F(HeldRoomTest, APartialCopyARunningCopyIsWritingIsNotTakenForTheShownCards) {
  m().cards.setTwoDisks(false);
  const DetectedCard second = card(QStringLiteral("B"), 500);
  const std::optional<IngestPlan> plan = in.c().computePlan(second, false);
  ASSERT_TRUE(plan && plan->copies.size() == 1);
  const QString target = plan->copies[0].relativeTarget;
  RunningCopy first(bothDisks(), card(QStringLiteral("A"), 600), target);
  writeFile(VerifiedCopier::partOf(work + QStringLiteral("/FORE/") + target), QByteArray(500, 'x'));
  m().cards.setCard(second);
  in.c().review(second);
  EXPECT_TRUE(reviewSays(second.id, {kShortOnWork})) << blockersOf().toStdString();
}
