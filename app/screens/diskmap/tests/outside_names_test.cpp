// Disk labels are chosen by whoever formatted the disk: the disk screens, their tooltips and the message boxes of the
// application's look show such a name as written, never as markup.
#include "app/import/card_intake_controller.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/diskmap/disk_map_services.h"
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/diskmap/disk_panel.h"
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/screens/import/eject_button.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <memory>

namespace {

// Whether the label draws `text` as it is: as plain text, or as automatic text Qt does not take for markup.
bool drawnAsWritten(const QLabel* label) {
  return label->textFormat() == Qt::PlainText ||
         (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

// The labels under `root` whose text holds `name`, with the reason any of them is not drawn as written.
QStringList misdrawn(const QWidget* root, const QString& name, int* seen) {
  QStringList wrong;
  for (const QLabel* label : root->findChildren<QLabel*>())
    if (label->text().contains(name)) {
      ++*seen;
      if (!drawnAsWritten(label))
        wrong << QStringLiteral("%1 (format %2)").arg(label->text()).arg(int(label->textFormat()));
    }
  return wrong;
}

class OutsideNamesTest : public vantel::diskmap::DiskScreensTest {
 protected:
  void TearDown() override {
    QToolTip::hideText();
    view_.reset();
    list_.reset();
    DiskScreensTest::TearDown();
  }

  void showScreens() {
    AppModel& m = model();
    const DiskMap::Parts parts = this->parts();
    const DiskMap::Services disks = vantel::diskmap::modelDiskServices(m, m.diskServices());
    view_ = std::make_unique<DiskMapView>(parts, disks, DiskMapServices::ejectControl(m.intake()));
    view_->resize(1100, 1100);
    view_->show();
    list_ = std::make_unique<SidebarDiskList>(parts, disks, DiskMapServices::ejectControl(m.intake()));
    list_->resize(236, 600);
    list_->show();
    settle();
    if (list_->shown().groups.last().folded) QTest::mouseClick(list_->groupHeaders().last(), Qt::LeftButton);
    settle();
  }

  // The tooltip the widget shows when the pointer rests on it, as Qt shows it.
  static const QLabel* tooltipOf(QWidget* widget) {
    const QPoint middle = widget->rect().center();
    QHelpEvent rest(QEvent::ToolTip, middle, widget->mapToGlobal(middle));
    QApplication::sendEvent(widget, &rest);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* tip = qobject_cast<QLabel*>(top); tip && top->isVisible() && top->windowType() == Qt::ToolTip)
        return tip;
    return nullptr;
  }

  static QStringList tooltipWrong(QWidget* widget, const QString& name, int* seen) {
    if (!widget) return {QStringLiteral("no eject button")};
    const QLabel* tip = tooltipOf(widget);
    if (!tip || !tip->text().contains(name)) return {QStringLiteral("no tooltip with the name")};
    ++*seen;
    return drawnAsWritten(tip) ? QStringList() : QStringList{tip->text()};
  }

  std::unique_ptr<DiskMapView> view_;
  std::unique_ptr<SidebarDiskList> list_;
};

}  // namespace

TEST_F(OutsideNamesTest, ADiskLabelThatLooksLikeMarkupIsShownAsWritten) {
  const QStringList names{QStringLiteral("<b>X</b>"), QStringLiteral("SSD<!--"), QStringLiteral("<img src=x>"),
                          QStringLiteral("<h1>GROS</h1>")};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QString uuid = QStringLiteral("U-") + QString::number(qHash(name));
    // The label a disk was formatted with; it may hold a slash, so the mount point is named otherwise.
    VolumeInfo disk;
    disk.mountPoint = volumeFolder(uuid, false);
    disk.uuid = uuid;
    disk.label = name;
    fake_.mount(disk, {32'000'000'000, 64'000'000'000});
    settle();
    showScreens();

    struct Place {
      const char* where;
      std::function<QStringList(int*)> wrong;
    };
    const QList<Place> places{
        {"the disk map", [&](int* seen) { return misdrawn(view_.get(), name, seen); }},
        {"the tooltip of the panel's eject button",
         [&](int* seen) {
           DiskPanel* panel = view_->diskPanel(uuid);
           return panel ? tooltipWrong(panel->ejectControl(), name, seen) : QStringList{QStringLiteral("no panel")};
         }},
        {"the tooltip of the sidebar row's eject button",
         [&](int* seen) { return tooltipWrong(list_->findChild<EjectButton*>(), name, seen); }},
        {"a message box naming the disk",
         [&](int* seen) {
           QMessageBox box(QMessageBox::Warning, QStringLiteral("Vantel Studio"),
                           name + QStringLiteral(" n'a pas pu être éjecté."), QMessageBox::Ok, view_.get());
           box.setInformativeText(QStringLiteral("Débranche ") + name + QStringLiteral(" puis rebranche-le."));
           box.show();
           settle();
           return misdrawn(&box, name, seen);
         }},
    };
    for (const Place& place : places) {
      SCOPED_TRACE(place.where);
      int seen = 0;
      const QStringList wrong = place.wrong(&seen);
      EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(" | ")).toStdString();
      EXPECT_GT(seen, 0);
    }
    QToolTip::hideText();
    view_.reset();
    list_.reset();
    fake_.unmount(disk.mountPoint);
    settle();
  }
}

// A "&" in a label is the name's own: the sidebar's row shows and names it, and no letter after it becomes a shortcut
// that opens the disk from anywhere in the window.
TEST_F(OutsideNamesTest, ADiskLabelWithAnAmpersandMakesNoShortcutOfItsRow) {
  VolumeInfo disk;
  disk.mountPoint = volumeFolder(QStringLiteral("U-rd"), false);
  disk.uuid = QStringLiteral("U-rd");
  disk.label = QStringLiteral("R&D");
  fake_.mount(disk, {32'000'000'000, 64'000'000'000});
  settle();
  showScreens();
  const QString name = QStringLiteral("R&D");
  int at = -1;
  QAbstractButton* row = nullptr;
  const QList<QWidget*> buttons = list_->rowButtons();
  for (int i = 0; i < buttons.size(); ++i)
    if (auto* b = qobject_cast<QAbstractButton*>(buttons[i]); b && b->accessibleName().startsWith(name)) {
      row = b;
      at = i;
    }
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->shortcut().isEmpty()) << row->shortcut().toString().toStdString();
  QMenu* menu = list_->menuFor(at);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Name), QStringLiteral("Disque R&D"));
  EXPECT_TRUE(QKeySequence::mnemonic(menu->title()).isEmpty()) << menu->title().toStdString();
  delete menu;
}
