// The sidebar in a window shorter than its content (a 1920 × 1080 screen at 200 %, a 1024 × 768 projector) with six
// disks, the backup banner, the describer's line, two Resolve hand-offs, the team switch and « Réglages »: every row
// keeps its height, and each one can be brought into view by the keyboard and by the mouse wheel.
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/shell/sidebar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QScrollArea>
#include <QToolButton>
#include <QWheelEvent>

using namespace vantel::diskmap;

namespace {

// Where `w` shows inside the sidebar, cut by every widget that holds it (a scroll area's viewport among them).
QRect visiblePart(const QWidget* w, const QWidget* sidebar) {
  QRect r = w->rect();
  for (const QWidget* child = w; child != sidebar; child = child->parentWidget()) {
    r.translate(child->pos());
    r &= child->parentWidget()->rect();
  }
  return r;
}

std::string named(const QWidget* w) {
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().toStdString();
  return w->objectName().toStdString();
}

}  // namespace

// The sidebar's height, under the window's menu bar, at the window's least height on a screen.
struct Room {
  const char* screen;
  int height;
};
const Room kRooms[] = {
    {"1920x1080_a200", 460},
    {"1366x768_a150_sous_barre_du_bureau", 420},
    {"1024x768_a200", 300},
};

class SidebarShortWindow : public DiskScreensTest, public ::testing::WithParamInterface<Room> {
 protected:
  void SetUp() override {
    DiskScreensTest::SetUp();
    QStringList values;
    for (const char* id : {"W1", "W2", "S1", "S2", "A1", "A2"}) {
      const QString uuid = QString::fromLatin1(id);
      const QString name = QStringLiteral("Disque ") + uuid;
      mounted(uuid, name);
      values << QStringLiteral("('%1', '%2', '%2', '2026-11-01 10:00:00.000')").arg(uuid, name);
    }
    sql(QStringLiteral("INSERT INTO volume (uuid, name, label, lastScan) VALUES ") + values.join(u','));
    settings([](AppSettings& s) {
      s.workDisks = {{QStringLiteral("W1"), QString()}, {QStringLiteral("W2"), QString()}};
      s.backupDisks = {{QStringLiteral("S1"), QString()}, {QStringLiteral("S2"), QString()}};
      s.archiveDisks = {{QStringLiteral("A1"), QString()}, {QStringLiteral("A2"), QString()}};
    });
    Sidebar::State state;
    state.pendingBackupCount = 3;
    state.teamMember = true;
    state.describerStatus = {{120, 480}};
    state.resolvePending = {{QStringLiteral("P-Forel"), 12, 3}, {QStringLiteral("P-Noce"), 4, std::nullopt}};
    sidebar_.setState(state);
    sidebar_.setOpenSettings([this] { ++settingsOpened_; });
    list_ = new SidebarDiskList(parts(), services());
    sidebar_.setDiskList(list_);
    sidebar_.resize(236, GetParam().height);
    sidebar_.show();
    settle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar_));
    ASSERT_EQ(list_->groupHeaders().size(), 3);
    ASSERT_EQ(list_->rowButtons().size(), 6);
  }

  // The sidebar's controls a person reaches, top to bottom.
  QList<QWidget*> stops() const {
    QList<QWidget*> all;
    for (QAbstractButton* b : sidebar_.itemButtons()) all << b;
    for (QWidget* w : list_->findChildren<QWidget*>())
      if (w->isVisible() && w->focusPolicy() & Qt::TabFocus && w->isEnabled()) all << w;
    for (QCheckBox* b : sidebar_.findChildren<QCheckBox*>())
      if (b->isVisible()) all << b;
    for (QToolButton* b : sidebar_.findChildren<QToolButton*>())
      if (b->text() == QStringLiteral("Réglages")) all << b;
    return all;
  }

  Sidebar sidebar_;
  SidebarDiskList* list_ = nullptr;
  int settingsOpened_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Ecrans, SidebarShortWindow, ::testing::ValuesIn(kRooms),
                         [](const ::testing::TestParamInfo<Room>& info) { return std::string(info.param.screen); });

TEST_P(SidebarShortWindow, EveryRowKeepsItsHeight) {
  for (QWidget* w : stops()) EXPECT_GE(w->height(), w->sizeHint().height()) << "squeezed: " << named(w);
}

// Tab from the first entry to « Réglages »: the row that takes the keyboard is in view, whole.
TEST_P(SidebarShortWindow, TheKeyboardsRowIsScrolledIntoView) {
  const QList<QWidget*> wanted = stops();
  ASSERT_GE(wanted.size(), 6 + 3 + 2);
  sidebar_.itemButtons().first()->setFocus(Qt::TabFocusReason);
  QSet<QWidget*> reached;
  for (int i = 0; i < 40 && reached.size() < wanted.size(); ++i) {
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    if (wanted.contains(now)) {
      reached.insert(now);
      QApplication::processEvents();
      EXPECT_EQ(visiblePart(now, &sidebar_).size(), now->size())
          << "out of view with the keyboard on it: " << named(now);
    }
    QTest::keyClick(now, Qt::Key_Tab);
  }
  for (QWidget* w : wanted) EXPECT_TRUE(reached.contains(w)) << "never reached by Tab: " << named(w);
}

// The wheel brings « Réglages » into view, and a click there opens the settings.
TEST_P(SidebarShortWindow, TheWheelReachesTheLastRow) {
  QWidget* last = stops().last();
  ASSERT_EQ(named(last), "Réglages");
  for (int i = 0; i < 30 && visiblePart(last, &sidebar_).size() != last->size(); ++i) {
    // The wheel goes to what scrolls under the pointer, as the window system hands it on (a synthesized event is
    // not passed up to it by Qt).
    QWidget* under = sidebar_.childAt(sidebar_.rect().center());
    while (under && under != &sidebar_ &&
           !(qobject_cast<QAbstractScrollArea*>(under->parentWidget()) &&
             static_cast<QAbstractScrollArea*>(under->parentWidget())->viewport() == under))
      under = under->parentWidget();
    ASSERT_NE(under, nullptr);
    const QPointF at = under->mapFrom(&sidebar_, QPointF(sidebar_.rect().center()));
    QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
    QApplication::processEvents();
  }
  ASSERT_EQ(visiblePart(last, &sidebar_).size(), last->size()) << "« Réglages » stays out of reach";
  QTest::mouseClick(last, Qt::LeftButton, Qt::NoModifier, last->rect().center());
  EXPECT_EQ(settingsOpened_, 1);
}
