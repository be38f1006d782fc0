#include "app/shell/advanced_options.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTest>

namespace {

TEST(AdvancedOptions, EachPageRemembersItsOwnStateAcrossLaunches) {
  QSettings().clear();
  auto* importContent = new QLabel(QStringLiteral("import"));
  auto* disksContent = new QLabel(QStringLiteral("disques"));
  {
    AdvancedOptions import(QStringLiteral("optionsAvancees.import"), importContent);
    AdvancedOptions disks(QStringLiteral("optionsAvancees.disques"), disksContent);
    import.resize(400, 80);
    import.show();
    disks.show();
    // Closed the first time.
    EXPECT_FALSE(importContent->isVisibleTo(&import));
    // A click in the empty middle of the row opens it; the other page stays closed.
    QAbstractButton* row = import.toggle();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    EXPECT_TRUE(importContent->isVisibleTo(&import));
    EXPECT_FALSE(disksContent->isVisibleTo(&disks));
  }
  // A new launch: the page opens as it was left.
  auto* again = new QLabel(QStringLiteral("import"));
  AdvancedOptions reopened(QStringLiteral("optionsAvancees.import"), again);
  reopened.show();
  EXPECT_TRUE(again->isVisibleTo(&reopened));
  QTest::mouseClick(reopened.toggle(), Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_FALSE(again->isVisibleTo(&reopened));
  EXPECT_FALSE(QSettings().value(QStringLiteral("optionsAvancees.import")).toBool());
}

}  // namespace
