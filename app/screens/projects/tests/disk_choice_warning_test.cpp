// The tile's no-disk warning is the caller's to place: a tile whose warning no layout took must not leave it behind
// as a parentless widget, and a placed warning stays with the widget that took it.
#include "app/screens/projects/disk_choice.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>

namespace {

TEST(DiskChoiceWarning, GoesWithTheTileUnlessALayoutTookIt) {
  for (const bool placed : {false, true}) {
    SCOPED_TRACE(placed ? "placed" : "not placed");
    auto holder = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(holder.get());
    auto* choice = new DiskChoice(QStringLiteral("Disque de sauvegarde"), QStringLiteral("Aucun"), holder.get());
    column->addWidget(choice);
    if (placed) column->addWidget(choice->warning());
    const QPointer<QLabel> warning = choice->warning();
    delete choice;
    EXPECT_EQ(warning.isNull(), !placed);
    holder.reset();
    EXPECT_TRUE(warning.isNull());
  }
}

}  // namespace
