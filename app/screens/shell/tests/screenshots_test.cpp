// Renders the shell's main views offscreen into PNG files (VANTEL_SHOTS_DIR, else <build>/shots) to be looked at.
#include "app/screens/shell/chip.h"
#include "tests/support/test_support.h"
#include "app/screens/shell/detail_row.h"
#include "app/screens/shell/flow_row.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/help_mode.h"
#include "app/screens/shell/help_mode_button.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/panel.h"
#include "app/screens/shell/root_view.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/settings_row.h"
#include "app/screens/shell/sidebar.h"
#include "app/screens/shell/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The folder is made on demand at each call; mkpath also succeeds when the folder is already
// there, so save can call this for every picture.
QString shotsDir() {
  QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  return dir;
}

// Handling one event can post others (a layout request brings resizes, which bring paints), so
// several passes run before a picture is taken. It is a fixed number of passes, not a wait on a
// clock.
void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The window with every visible bubble drawn where it shows on screen.
QImage grabWithBubbles(QWidget* window) {
  // A bubble is a window of its own, which grab() on another window leaves out, so the bubbles are
  // painted onto the grabbed picture afterwards.
  QImage image = window->grab().toImage();
  QPainter p(&image);
  // Qt::ToolTip is made of several bits that it shares with other window types, so the whole value
  // is compared; a test for non-zero would let ordinary windows through. Positions are taken
  // relative to the window's content: a bubble at (140, 90) over a window at (100, 50) is drawn at
  // (40, 40).
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != window && w->isVisible() && (w->windowFlags() & Qt::ToolTip) == Qt::ToolTip)
      p.drawPixmap(w->pos() - window->mapToGlobal(QPoint(0, 0)), w->grab());
  return image;
}

// The assertions need a function returning void, and they leave this helper alone: a picture that
// fails marks the test as failed, but the test goes on to the next ones.
void save(const QImage& image, const QString& name) {
  ASSERT_FALSE(image.isNull());
  ASSERT_TRUE(image.save(shotsDir() + QLatin1Char('/') + name));
}

// The screen is returned without a parent; the heading belongs to it through its layout.
QWidget* placeholderScreen(const QString& title) {
  auto* screen = new QWidget;
  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(32, 28, 32, 28);
  auto* heading = new QLabel(title);
  heading->setFont(Theme::font(24, QFont::Bold));
  column->addWidget(heading);
  column->addStretch(1);
  return screen;
}

// The order of the chips matters: the help texts below are attached by index, and the test hovers
// over the same two by index, 2 for "Proxys" and 3 for "Rapport". A chip added before them shifts
// both.
Panel* samplePanel() {
  auto* panel = new Panel;
  panel->addWidget(new SectionLabel(QStringLiteral("Carte détectée")));
  auto* chips = new QWidget;
  auto* flow = new FlowRow(6, chips);
  for (const char* t : {"RAW seulement", "Ouvrir dans Resolve", "Proxys", "Rapport", "Renommer"}) {
    auto* chip = new Chip(QString::fromUtf8(t));
    flow->addWidget(chip);
  }
  helpAide(flow->itemAt(2)->widget(), QStringLiteral("Après chaque import, les nouveaux clips reçoivent un proxy."));
  aide(flow->itemAt(3)->widget(), QStringLiteral("formatHint"));
  panel->addWidget(chips);
  auto* name = new QLineEdit;
  name->setPlaceholderText(QStringLiteral("A001"));
  name->setFixedWidth(130);
  helpAide(name, QStringLiteral("Nom de la carte"));
  panel->addWidget(new DetailRow(QStringLiteral("Carte"), name));
  panel->addWidget(new DetailRow(QStringLiteral("Un libellé assez long pour passer à la ligne"),
                                 new QLabel(QStringLiteral("racine du projet"))));
  auto* group = new SettingsGroup(QStringLiteral("Import"), QStringLiteral("Les réglages valent pour chaque carte."));
  group->addRow(new SettingsRow(QStringLiteral("Renommer les copies"), QStringLiteral("film"), false, new QCheckBox));
  group->addRow(new SettingsRow(QStringLiteral("Rapport de copie"), std::nullopt, true, new QCheckBox));
  panel->addWidget(group);
  return panel;
}

}  // namespace

TEST(Screenshots, MainWindowSidebarPanelAndHelpMode) {
  // The help mode is shared by the whole process, so it is set here whatever an earlier test left,
  // and turned off again once the pictures that need it are taken.
  HelpMode::setOn(false);
  MainWindow window;
  RootView* root = window.rootView();
  root->registerView(RootView::View::importView, [] { return placeholderScreen(QStringLiteral("Importer")); });
  root->registerView(RootView::View::libraryView, [] { return placeholderScreen(QStringLiteral("Rechercher")); });
  root->helpModeButton()->setOpenHelpWindow([] {});
  window.resize(1200, 780);
  window.show();
  settle();
  save(window.grab().toImage(), QStringLiteral("main-window.png"));

  Sidebar::State state;
  state.pendingBackupCount = 2;
  state.backupProblem = QStringLiteral("Le disque de Sauvegarde est plein.");
  state.describerStatus = std::make_pair(qint64(1234), qint64(5678));
  state.resolvePending = {{QStringLiteral("P-Mariage Dupont"), 12, 3}};
  state.teamMember = true;
  root->sidebar()->setState(state);
  root->sidebar()->setOpenSettings([] {});
  settle();
  save(root->sidebar()->grab().toImage(), QStringLiteral("sidebar.png"));

  // The same state is extended, not started afresh, so this picture shows the event on top of the
  // counts and notices of the one before.
  state.eventProject = QStringLiteral("P-Festival des Lumières 2025");
  state.eventRole = QStringLiteral("central");
  root->sidebar()->setState(state);
  settle();
  save(root->sidebar()->grab().toImage(), QStringLiteral("sidebar-event.png"));

  QWidget sheet;
  auto* column = new QVBoxLayout(&sheet);
  column->setContentsMargins(32, 28, 32, 28);
  Panel* panel = samplePanel();
  column->addWidget(panel);
  column->addStretch(1);
  sheet.resize(720, 560);
  sheet.show();
  settle();
  save(sheet.grab().toImage(), QStringLiteral("panel.png"));

  HelpMode::setOn(true);
  settle();
  QWidget* proxys = panel->findChildren<Chip*>().at(2);
  // No real pointer moves during the test, so entering and leaving a chip are sent to it by hand,
  // followed by a few passes of events before the grab.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), proxys->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(proxys, &enter);
  settle();
  save(grabWithBubbles(&sheet), QStringLiteral("panel-help-mode.png"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(proxys, &leave);
  QWidget* report = panel->findChildren<Chip*>().at(3);
  QApplication::sendEvent(report, &enter);
  settle();
  save(grabWithBubbles(&sheet), QStringLiteral("panel-help-bubble-titled.png"));
  QApplication::sendEvent(report, &leave);

  // The search for bubbles covers every top-level window of the application, so the sheet is put
  // away before the main window has its turn.
  sheet.hide();
  settle();
  save(grabWithBubbles(&window), QStringLiteral("main-window-help-mode.png"));
  HelpMode::setOn(false);

  window.setAskBackupDiskFor(QStringLiteral("P-Mariage Dupont"),
                             {{QStringLiteral("N1"), QStringLiteral("NEUF · 1,2 To libres")},
                              {QStringLiteral("B2"), QStringLiteral("SAUVEGARDE 2 · ? libres")}});
  settle();
  save(window.backupDiskQuestion()->grab().toImage(), QStringLiteral("backup-disk-question.png"));
  // The question is cleared before the error is set, so the two are not asked of the window at the
  // same time.
  window.setAskBackupDiskFor(std::nullopt, {});
  window.setLastError(QStringLiteral("Le disque de travail est plein : libère 12 Go ou choisis un autre disque."));
  settle();
  save(window.messageAlert()->grab().toImage(), QStringLiteral("message-alert.png"));
  window.setLastError(std::nullopt);
}
