// The import screens redraw many times a second during an import: none of those redraws may plan a card or look at
// a disk on the main thread. Both are counted where they happen, so the test needs no clock.
#include "app/import/card_intake_controller.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/root/app_import_services.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QThread>

#include <atomic>

namespace {

// The installed volume source, counting the looks at a volume's space and identity made on the main thread.
class CountingVolumes : public VolumeSource {
 public:
  explicit CountingVolumes(VolumeSource& inner) : inner_(inner) {}
  QList<VolumeInfo> volumes() const override { return inner_.volumes(); }
  std::optional<VolumeInfo> volumeAt(const QString& path) const override {
    count();
    return inner_.volumeAt(path);
  }
  VolumeInfo::Space space(const QString& path) const override {
    count();
    return inner_.space(path);
  }
  std::atomic<int> onMain{0};
  std::atomic<int> elsewhere{0};

 private:
  void count() const {
    auto* self = const_cast<CountingVolumes*>(this);
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
      ++self->onMain;
    else
      ++self->elsewhere;
  }
  VolumeSource& inner_;
};

}  // namespace

class ScreenThreadsTest : public ScreensTest {};

TEST_F(ScreenThreadsTest, RedrawsDuringAnImportNeverPlanNorLookAtTheDisksOnTheMainThread) {
  const VolumeIdentity work = mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  mountDisk(QStringLiteral("Sauvegarde"), QStringLiteral("B-1"), true);
  vantel::test::writeFile(*work.rootPath + QStringLiteral("/P-Forel/2-RUSHS/2025-06-01_FX6/C0001.MP4"), "clip");
  AppImportServices application(model());
  ImportView view(parts(), application);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  model().cardsModel().setCard(
      card({file("DCIM/100CANON/A001C001.MP4", MediaKind::video), file("DCIM/100CANON/IMG_0001.CR3", MediaKind::photo),
            file("DCIM/100CANON/IMG_0001.XMP", MediaKind::sidecar, 4'000)}));
  settle();
  auto* importButton = find<QPushButton>(view.cardPanel(), "importButton");
  ASSERT_TRUE(importButton->isEnabled()) << "the card's plan never came";

  CountingVolumes counting(fake_);
  VolumeSource::install(&counting);
  const int plansBefore = CardIntakeController::plansOnMainThread();
  ImportJob j;
  j.id = QUuid::createUuid();
  j.title = QStringLiteral("A000 · FX6 → P-Forel");
  j.project = QStringLiteral("P-Forel");
  j.step = ImportJob::Step::copying;
  j.bytes = 1'000'000;
  CopyProgress p;
  p.bytesTotal = 1'000'000;
  // Progress reports, typed names and changed choices, with the answers they bring.
  for (int i = 1; i <= 40; ++i) {
    p.bytesDone = qint64(i) * 20'000;
    j.progress = p;
    model().importsModel().setJobs({j});
    model().cardsModel().setCardName(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')));
    if (i % 10 == 0) model().cardsModel().setTwoDisks(!model().cardsModel().twoDisks());
    drawn();
    if (i % 10 == 5) settle();
  }
  // And a minute later, when the project folder is walked again and the disks looked at anew.
  QDateTime later = QDateTime::currentDateTimeUtc().addSecs(CardIntakeController::indexFresh.count() + 1);
  model().intake().setClock([later] { return later; });
  emit application.changed();
  settle();
  VolumeSource::install(&fake_);

  EXPECT_EQ(CardIntakeController::plansOnMainThread(), plansBefore);
  EXPECT_EQ(counting.onMain.load(), 0);
  EXPECT_GT(counting.elsewhere.load(), 0) << "the disks were never looked at: nothing was measured";
  EXPECT_FALSE(application.reviewing());
  EXPECT_TRUE(importButton->isEnabled());
  EXPECT_EQ(model().intake().lastReview().card, model().cardsModel().card()->id);
}

TEST_F(ScreenThreadsTest, ImporterTakesTheReviewedPlanInsteadOfPlanningOnTheMainThread) {
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  mountDisk(QStringLiteral("Sauvegarde"), QStringLiteral("B-1"), true);
  AppImportServices application(model());
  ImportView view(parts(), application);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  model().cardsModel().setCard(card({file("DCIM/100CANON/A001C001.MP4", MediaKind::video)}));
  settle();
  auto* importButton = find<QPushButton>(view.cardPanel(), "importButton");
  ASSERT_TRUE(importButton->isEnabled()) << "the card's plan never came";
  ASSERT_TRUE(model().intake().lastReview().importPlan.has_value());

  const int plansBefore = CardIntakeController::plansOnMainThread();
  importButton->click();
  // The press returns before the plan is ready; a second one meanwhile queues nothing more.
  EXPECT_TRUE(model().intake().preparingImport());
  importButton->click();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !model().intake().preparingImport(); }));
  settle();
  EXPECT_EQ(CardIntakeController::plansOnMainThread(), plansBefore);
  ASSERT_EQ(model().importsModel().jobs().size(), 1);
  EXPECT_EQ(model().importsModel().jobs().first().project, QStringLiteral("P-Forel"));
  EXPECT_TRUE(vantel::test::waitUntil([&] { return !model().importsModel().jobs().first().unfinished(); }));
}
