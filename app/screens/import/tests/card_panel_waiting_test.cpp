#include "app/screens/import/card_panel.h"
#include "tests/support/test_support.h"
#include "app/screens/import/tests/screens_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

class CardPanelWaitingTest : public ScreensTest {};

// A card plugged while a folder import is on screen waits behind it. Leaving the folder by « Annuler », with the
// mouse or the keys, brings that card up: the panel never reads « Branche une carte caméra » while the queue says a
// plugged card waits for its settings, which left the next card of the day with no way to be imported.
TEST_F(CardPanelWaitingTest, ACardPluggedWhileAFolderIsShownComesUpWhenTheFolderIsLeft) {
  mountDisk(QStringLiteral("NOUVEAU"), QStringLiteral("W-2"), false);
  const QString folder = vantel::test::makeTempDir(QStringLiteral("disque")) + QStringLiteral("/2027-01-02_CAM");
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/MVI_1001.MP4"), "clip"));
  for (const bool keys : {false, true}) {
    SCOPED_TRACE(keys ? "by keys" : "by mouse");
    model().cardsModel().setCard(std::nullopt);
    model().cardsModel().setCardsWaiting({});
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* panel = new CardPanel(parts(), services_, &window);
    column->addWidget(panel);
    panel->setFolderChooser([&](QWidget*) { return std::optional<QString>(folder); });
    window.resize(900, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::mouseClick(find<QPushButton>(panel, "chooseFolder"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(model().cardsModel().card().has_value());
    ASSERT_TRUE(model().cardsModel().card()->isFolder);
    DetectedCard plugged = card({file(QStringLiteral("DCIM/100CANON/MVI_2001.MP4"), MediaKind::video)}, std::nullopt);
    plugged.volumePath = QStringLiteral("/cards/A002");
    plugged.volumeName = QStringLiteral("CARTE_A002");
    model().cardsModel().setCardsWaiting({plugged});
    drawn();

    auto* cancel = find<QPushButton>(panel, "cancelFolder");
    ASSERT_TRUE(shown(cancel));
    if (keys) {
      cancel->setFocus(Qt::TabFocusReason);
      QTest::keyClick(cancel, Qt::Key_Space);
    } else {
      QTest::mouseClick(cancel, Qt::LeftButton);
    }
    settle();
    drawn();
    ASSERT_TRUE(model().cardsModel().card().has_value()) << "the plugged card is left waiting";
    EXPECT_EQ(model().cardsModel().card()->id, plugged.id);
    EXPECT_TRUE(model().cardsModel().cardsWaiting().isEmpty());
    EXPECT_FALSE(shown(find(panel, "emptyState")));
    EXPECT_TRUE(shown(find(panel, "cardShown")));
    EXPECT_EQ(text(panel, "title"), QStringLiteral("CARTE_A002"));
  }
}

}  // namespace
