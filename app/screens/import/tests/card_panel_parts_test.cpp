/*
 * Holds the panel's wording and its option chip to fixed results, with no card, disk or model
 * behind them. The two text tests walk tables of inputs through CardPanelTexts and compare whole
 * French sentences, so a change of wording, plural or priority shows up as a failed row. The chip
 * test drives a real widget by mouse and follows three things together: its checked state, what it
 * hands to its write callback, and the width it asks for.
 */
#include "app/screens/import/card_panel_texts.h"
#include "app/screens/import/card_panel_widgets.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The rows also fix which list wins when several are filled: a copy waiting for its disk comes
// before one about to resume, which comes before one being imported. With A001 waiting and C003
// resuming the title speaks of A001; with B002 importing and C003 resuming it speaks of C003.
TEST(CardPanelTexts, TheEmptyPanelSaysWhatWaitsBeforeWhatIsImported) {
  const struct {
    QStringList waiting, importing;
    QString title, detail;
    // Last and with a default, so that the rows it does not concern can stop after the detail.
    QStringList resuming = {};
  } cases[] = {
      {{},
       {},
       QStringLiteral("Branche une carte caméra"),
       QStringLiteral("Elle sera détectée automatiquement (DCIM, PRIVATE/M4ROOT, CLIP…).")},
      {{QStringLiteral("A001")},
       {QStringLiteral("B002")},
       QStringLiteral("La copie de A001 attend son disque"),
       QStringLiteral("Elle reprendra toute seule dès que le disque manquant sera branché.")},
      {{QStringLiteral("A001"), QStringLiteral("A002")},
       {},
       QStringLiteral("Les copies de A001, A002 attendent leur disque"),
       QStringLiteral("Elles reprendront toutes seules dès que le disque manquant sera branché.")},
      {{},
       {QStringLiteral("B002")},
       QStringLiteral("La carte B002 est en cours d'import"),
       QStringLiteral("Laisse-la branchée jusqu'à la fin de sa copie, plus bas. Une autre carte branchée s'affiche "
                      "ici.")},
      {{},
       {QStringLiteral("B002"), QStringLiteral("B003")},
       QStringLiteral("Les cartes B002, B003 sont en cours d'import"),
       QStringLiteral("Laisse-les branchées jusqu'à la fin de leur copie, plus bas. Une autre carte branchée s'affiche "
                      "ici.")},
      {{QStringLiteral("A001")},
       {},
       QStringLiteral("La copie de A001 attend son disque"),
       QStringLiteral("Elle reprendra toute seule dès que le disque manquant sera branché."),
       {QStringLiteral("C003")}},
      {{},
       {QStringLiteral("B002")},
       QStringLiteral("La copie de C003 va reprendre"),
       QStringLiteral("La carte est relue avant de reprendre sa copie : laisse-la branchée."),
       {QStringLiteral("C003")}},
      {{},
       {},
       QStringLiteral("Les copies de C003, C004 vont reprendre"),
       QStringLiteral("Les cartes sont relues avant de reprendre leur copie : laisse-les branchées."),
       {QStringLiteral("C003"), QStringLiteral("C004")}},
  };
  for (const auto& c : cases) {
    const CardPanelTexts::Lines lines = CardPanelTexts::emptyState(c.waiting, c.importing, c.resuming);
    EXPECT_EQ(lines.title, c.title);
    EXPECT_EQ(lines.detail, c.detail);
  }
}

// No selection and an empty one are different: nullopt means the choice was never narrowed and
// gives the plain label, while an empty set means nothing is chosen.
TEST(CardPanelTexts, TheImportButtonCountsTheChosenFiles) {
  const struct {
    std::optional<QSet<QString>> selection;
    QString text;
  } cases[] = {
      {std::nullopt, QStringLiteral("Importer")},
      {QSet<QString>{}, QStringLiteral("Choisis au moins un rush")},
      {QSet<QString>{QStringLiteral("A.MP4")}, QStringLiteral("Importer le rush choisi")},
      {QSet<QString>{QStringLiteral("A.MP4"), QStringLiteral("B.MP4"), QStringLiteral("C.MP4")},
       QStringLiteral("Importer les 3 fichiers choisis")},
  };
  for (const auto& c : cases) EXPECT_EQ(CardPanelTexts::importButton(c.selection), c.text);
}

TEST(OptionChip, AClickHandsTheNewStateOnAndTheCheckMarkWidensTheChip) {
  OptionChip chip(QStringLiteral("Rapport"), nullptr);
  QList<bool> written;
  chip.write = [&](bool on) { written << on; };
  // No layout sizes the chip here, so it takes the size it asks for before it is clicked.
  chip.resize(chip.sizeHint());
  chip.show();
  QApplication::processEvents();
  const int off = chip.sizeHint().width();
  QTest::mouseClick(&chip, Qt::LeftButton);
  EXPECT_EQ(written, QList<bool>{true});
  EXPECT_TRUE(chip.isChecked());
  EXPECT_EQ(chip.sizeHint().width(), off + 16);
  QTest::mouseClick(&chip, Qt::LeftButton);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(written, (QList<bool>{true, false}));
  EXPECT_EQ(chip.sizeHint().width(), off);
  // Set by a redraw, not by the user: nothing is written.
  chip.setChecked(true);
  EXPECT_EQ(written.size(), 2);
  // Without a writer a click only flips it.
  chip.write = nullptr;
  // setChecked left the chip on, so one click must end with it off, and the empty callback has to
  // be passed over.
  QTest::mouseClick(&chip, Qt::LeftButton);
  EXPECT_FALSE(chip.isChecked());
}

}  // namespace
