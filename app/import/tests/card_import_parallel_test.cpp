#include "app/import/tests/import_fixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace vantel::test;

// Three cards queued at once; how many copy at the same time follows the parallel-imports setting.
void runThree(int slotCount, int expectedAtOnce) {
  ImportFixture f;
  f.queue().setSlotCount(slotCount);
  QList<DetectedCard> cards;
  for (const QString& name : {QStringLiteral("A001"), QStringLiteral("A002"), QStringLiteral("A003")}) {
    CardOptions options;
    options.volumeName = name;
    cards << detect(makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes"), options).root);
  }
  // Each copy lingers on its first file until a second copy runs beside it, so that copies allowed to overlap do
  // however busy the machine is; where none may, a copy waits a while to give one that should not start the chance
  // to show it does. The last copy to arrive has nobody left to meet.
  const auto linger = expectedAtOnce > 1 ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(2500);
  std::mutex lock;
  std::condition_variable met;
  int copying = 0, most = 0, arrived = 0;
  bool together = false;  // once two copies ran at once, the ones waiting for it go on
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [&](int index) {
    if (index != 0) return;
    std::unique_lock guard(lock);
    ++arrived;
    most = std::max(most, ++copying);
    together = together || copying >= 2;
    met.notify_all();
    met.wait_for(guard, linger, [&] { return together || arrived == 3; });
    --copying;
  };
  f.controller.setCopyHooks(hooks);

  QList<QUuid> started;
  QObject::connect(&f.parts.imports, &ImportsModel::jobsChanged, [&] {
    for (const ImportJob& j : f.parts.imports.jobs())
      if (j.step != ImportJob::Step::waiting && !started.contains(j.id)) started << j.id;
  });
  QList<QUuid> queued;
  for (const DetectedCard& card : cards) {
    const auto entry = entryFor(card, QStringLiteral("P-Festival"), true, card.volumeName);
    ASSERT_TRUE(f.controller.enqueue(card, entry));
    queued << entry.id;
  }
  ASSERT_TRUE(f.settle(120000));

  EXPECT_EQ(most, expectedAtOnce);
  if (slotCount == 1) {
    EXPECT_EQ(started, queued);  // one after the other, in queue order
  }
  for (const QUuid& id : queued) EXPECT_EQ(f.jobOf(id).step, ImportJob::Step::done);
  EXPECT_EQ(f.db()->ingests(10).size(), 3);
  EXPECT_EQ(f.recorder.titles(), (QStringList(3, QStringLiteral("Import terminé"))));
  f.queue().waitForSaved();
  EXPECT_EQ(readFile(f.queueFile()), QByteArray("[]"));
}

TEST(CardImportParallel, OneAtATimeInQueueOrder) { runThree(1, 1); }
TEST(CardImportParallel, TwoAtATime) { runThree(2, 2); }

// A card the user also sends to a second project, whole or by one of its folders, while its first import runs: the
// first to end must not eject the card under the other, which waits for it or reads it. The card goes when the
// last import of the whole card ends ejectable; a folder import never ejects.
TEST(CardImportParallel, ACardStillReadByAnotherImportIsNotEjectedUnderIt) {
  struct Case {
    const char* what;
    QString second;  // below the card's root
    bool folder;
    bool secondEjects;
  };
  const Case cases[] = {
      {"the whole card into another project", QString(), false, true},
      {"a folder of the card chosen as a folder", QStringLiteral("/DCIM/100CANON"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportFixture f;
    f.queue().setSlotCount(1);
    const QString root = f.folder + QStringLiteral("/cartes/EOS_DIGITAL");
    for (const int n : {1, 2})
      ASSERT_TRUE(writeFile(root + QStringLiteral("/DCIM/100CANON/IMG_000%1.JPG").arg(n), QByteArray(3000 + n, 'p')));
    const DetectedCard card = detect(root);
    const DetectedCard other = detect(root + c.second, c.folder);
    const auto first = entryFor(card, QStringLiteral("P-Mariage"), true);
    const auto second = entryFor(other, QStringLiteral("P-Film"), true);
    ASSERT_TRUE(f.controller.enqueue(card, first));
    ASSERT_TRUE(f.controller.enqueue(other, second));
    ASSERT_TRUE(f.settle());

    EXPECT_EQ(f.jobOf(first.id).step, ImportJob::Step::done);
    EXPECT_EQ(f.jobOf(second.id).step, ImportJob::Step::done);
    EXPECT_TRUE(f.jobOf(first.id).formatable);
    EXPECT_EQ(f.asked.ejected, c.secondEjects ? QList<QUuid>{second.id} : QList<QUuid>());
  }
}

}  // namespace
