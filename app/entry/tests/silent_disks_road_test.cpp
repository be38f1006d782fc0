// A card or disk that stops answering while the whole application runs: what its main window says, and what it does
// once the device answers again.
#include "app/entry/vantel_app.h"
#include "app/root/app_model.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/shell/main_window.h"
#include "tests/support/held_volumes.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The whole application on volumes whose reads a test holds, as a silent device holds them.
class SilentDisksRoadTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    held_ = std::make_unique<vantel::test::HeldVolumes>();  // read in the place of the fixture's volumes
  }
  void TearDown() override {
    held_->release();
    app_.reset();
    ModelTest::TearDown();
    held_.reset();
  }

  void startApp() {
    app_ = std::make_unique<VantelApp>();
    app_->window().show();
    app_->window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app_->window()));
    settle();
  }

  // The main window's alert once it shows, within the 30 s a read is given and room for a loaded machine.
  QMessageBox* alertShown() {
    QMessageBox* alert = nullptr;
    vantel::test::waitUntil(
        [&] {
          alert = app_->window().messageAlert();
          return alert && alert->isVisible();
        },
        120000);
    return alert && alert->isVisible() ? alert : nullptr;
  }

  QStringList cardsShown() const {
    const CardsModel& cards = app_->model().cardsModel();
    QStringList paths;
    if (cards.card()) paths << cards.card()->volumePath;
    for (const DetectedCard& c : cards.cardsWaiting()) paths << c.volumePath;
    return paths;
  }

  std::unique_ptr<vantel::test::HeldVolumes> held_;
  std::unique_ptr<VantelApp> app_;
};

}  // namespace

// « Mettre à jour les disques branchés » (Ctrl+R) while a device plugged in does not answer: the read of the list is
// given up, and the main window says so and what to do instead of nothing.
TEST_F(SilentDisksRoadTest, AListOfDisksThatCannotBeReadIsSaidOnTheMainWindow) {
  held_->plug(volumeFolder(QStringLiteral("LACIE"), false), QStringLiteral("/dev/sdy1"), QStringLiteral("L1"),
              QStringLiteral("LACIE"));
  startApp();
  ASSERT_FALSE(app_->window().messageAlert() && app_->window().messageAlert()->isVisible());
  held_->hold();
  QTest::keyClick(&app_->window(), Qt::Key_R, Qt::ControlModifier);
  QMessageBox* alert = alertShown();
  held_->release();
  ASSERT_TRUE(alert) << "the list of disks was given up without a word";
  EXPECT_EQ(alert->text().toStdString(),
            "La liste des disques n'a pas pu être lue : un disque, une carte ou un lecteur branché a cessé de "
            "répondre. Les disques affichés peuvent ne plus être à jour. Débranche celui qui ne répond plus, ou essaie "
            "un autre lecteur, puis réessaie ; ne le formate pas.");
  QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
}

// A card plugged in whose reader answers only after its mount was given up (a reader slow to wake): the window says it
// does not answer, and once it answers the card is taken, without being plugged again.
TEST_F(SilentDisksRoadTest, ACardThatAnswersLateIsTakenWithoutAReplug) {
  startApp();
  const QString card = volumeFolder(QStringLiteral("EOS_LENTE"), true);
  held_->hold();
  held_->plug(card, QStringLiteral("/dev/sdz1"), QStringLiteral("C1"), QStringLiteral("EOS_LENTE"));
  QMessageBox* alert = alertShown();
  ASSERT_TRUE(alert) << "the silent card was not said";
  EXPECT_TRUE(alert->text().startsWith(QStringLiteral("La carte ou le disque « EOS_LENTE » ne répond pas")))
      << alert->text().toStdString();
  QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
  EXPECT_TRUE(cardsShown().isEmpty());
  held_->release();
  EXPECT_TRUE(vantel::test::waitUntil([&] { return cardsShown().contains(card); }, 30000))
      << "the card answered, and was left unseen until plugged again";
}
