// A card's label is its maker's: the card panel's title and its name field show a direction override or a line break in
// it as a visible escape, so the label reads as written.
#include "app/screens/import/card_panel.h"
#include "app/screens/import/tests/screens_fixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

using CardTitleNames = ScreensTest;

TEST_F(CardTitleNames, TheTitleShowsTheCardsLabelAsWritten) {
  const struct {
    QString label;
    QString shown;
  } cases[] = {
      {QString(QChar(0x202e)) + QStringLiteral("DRAC"), QStringLiteral("\\u202eDRAC")},
      {QStringLiteral("EOS\nDIGITAL"), QStringLiteral("EOS\\nDIGITAL")},
  };
  CardPanel panel(parts(), services_);
  panel.show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    DetectedCard plugged = card({file("DCIM/100CANON/A001C001.MP4", MediaKind::video, 1'000)}, std::nullopt);
    plugged.volumeName = c.label;
    model().cardsModel().setCard(plugged);
    settle();
    EXPECT_EQ(text(&panel, "title").toStdString(), c.shown.toStdString());
    // The card's name field, under « Détails », offers the label as it is written too.
    if (!shown(find(&panel, "details"))) {
      QTest::mouseClick(find<QAbstractButton>(&panel, "detailsToggle"), Qt::LeftButton);
      settle();
    }
    EXPECT_EQ(find<QLineEdit>(&panel, "cardName")->placeholderText().toStdString(), c.shown.toStdString());
  }
}
