// The card panel during an event, over the application's own import services: the cards the event controller holds
// reach the check of the name typed for a new card.
#include "app/root/app_import_services.h"
#include "app/root/tests/event_fixture.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/import/import_parts.h"
#include "app/screens/shell/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

using vantel::test::waitUntil;

// Seeds cards into the event, shows a panel for another detected card, types names into its field
// and reads the warning back from the widgets. The panel and its services work on the one model
// EventTest provides, so event cards refreshed after the panel is built must still change the
// warning.
class CardPanelEventTest : public EventTest {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    EventTest::SetUp();
  }

  // The values are matched by position, so their order must follow ImportParts.
  ImportParts parts() {
    AppModel& m = model();
    return {m.settingsModel(), m.cardsModel(),   m.projectsModel(), m.libraryModel(),
            m.disksModel(),    m.importsModel(), m.intake()};
  }

  // Built in memory, with no volume mounted. Its suggested camera, R5C, differs from both seeded
  // cards' cameras, so a warning that named this card's own camera would fail the comparisons.
  static DetectedCard card() {
    CardFile f;
    f.path = QStringLiteral("/cards/B001/C0001.MP4");
    f.relativePath = QStringLiteral("C0001.MP4");
    f.size = 1'000'000;
    f.modified = QDateTime(QDate(2025, 6, 14), QTime(10, 0));
    f.kind = MediaKind::video;
    DetectedCard c;
    c.id = QUuid::createUuid();
    c.volumePath = QStringLiteral("/cards/B001");
    c.volumeName = QStringLiteral("EOS_DIGITAL");
    c.inspection.isCameraCard = true;
    c.inspection.files = {f};
    c.inspection.suggestedCamera = QStringLiteral("R5C");
    return c;
  }

  // Empty when the widget is missing or hidden. Non-empty label texts are joined with '|', so an
  // unexpected second text breaks an exact comparison.
  static QString conflict(const CardPanel& panel) {
    const QWidget* w = panel.findChild<QWidget*>(QStringLiteral("nameConflict"));
    if (!w || !w->isVisibleTo(panel.window())) return {};
    QStringList texts;
    for (const QLabel* l : w->findChildren<QLabel*>())
      if (!l->text().isEmpty()) texts << l->text();
    return texts.join(u'|');
  }
};

TEST_F(CardPanelEventTest, ANameAnEventCardAlreadyHasIsWarnedAboutWithThatCardsCamera) {
  startWithDisks();
  activateEvent();
  seedCard(QStringLiteral("Caméra A"), workUUID + QLatin1Char(',') + backupUUID, QStringLiteral("FX6"));
  refreshCards();
  ASSERT_EQ(events().cards().size(), 1);

  // Declared before the panel that uses it, so it is destroyed after it.
  AppImportServices services(model());
  CardPanel panel(parts(), services);
  panel.resize(760, 900);
  panel.show();
  model().cardsModel().setCard(card());
  settle();
  auto* toggle = panel.findChild<QToolButton*>(QStringLiteral("detailsToggle"));
  ASSERT_TRUE(toggle);
  QTest::mouseClick(toggle, Qt::LeftButton);
  auto* name = panel.findChild<QLineEdit*>(QStringLiteral("cardName"));
  ASSERT_TRUE(name);
  ASSERT_TRUE(waitUntil([&] { return name->isVisible(); }));

  // Typed by the user, case and accents aside, and with blanks around: the event card's name.
  name->setFocus();
  name->selectAll();
  // Matches « Caméra A », yet the message quotes the typed text with its outer blanks removed, not
  // the event card's spelling.
  QTest::keyClicks(name, QStringLiteral(" camera a "));
  ASSERT_TRUE(waitUntil([&] { return !conflict(panel).isEmpty(); }));
  EXPECT_EQ(conflict(panel),
            QStringLiteral("Le nom « camera a » est déjà pris par une autre carte (FX6). Donne-lui un autre numéro."));

  name->selectAll();
  QTest::keyClicks(name, QStringLiteral("CAMERA B"));
  ASSERT_TRUE(waitUntil([&] { return conflict(panel).isEmpty(); }));

  // A card the event learns of afterwards takes its name too.
  seedCard(QStringLiteral("Caméra B"), workUUID, QStringLiteral("A7S"));
  refreshCards();
  // Nothing was typed since the warning cleared: the refresh alone has to bring it back.
  ASSERT_TRUE(waitUntil([&] { return !conflict(panel).isEmpty(); }));
  EXPECT_EQ(conflict(panel),
            QStringLiteral("Le nom « CAMERA B » est déjà pris par une autre carte (A7S). Donne-lui un autre numéro."));
}

}  // namespace
