#include "app/screens/shell/main_menu.h"

#include "app/model/screen.h"
#include "app/screens/shell/help_mode.h"
#include "app/screens/shell/menu_text.h"
#include "common/edition.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction* entry(QMenu* menu, const QString& text, const QKeySequence& keys, std::function<void()> action) {
  QAction* a = menu->addAction(text);
  if (!keys.isEmpty()) {
    a->setShortcut(keys);
    a->setShortcutContext(Qt::ApplicationShortcut);
  }
  QObject::connect(a, &QAction::triggered, menu, [action = std::move(action)] {
    if (action) action();
  });
  return a;
}

// A menu of the bar, named for assistive technology by its title without the Alt letter's mark: Qt names a popup
// menu by its window title, which a menu of the bar does not have.
QMenu* barMenu(QMenuBar* bar, const QString& title) {
  QMenu* menu = bar->addMenu(title);
  menu->setAccessibleName(MenuText::shown(title));
  return menu;
}

}  // namespace

MainMenu::MainMenu(QMainWindow* window, QAction* quit, Actions actions)
    : QObject(window), actions_(std::move(actions)) {
  QMenuBar* bar = window->menuBar();

  file_ = barMenu(bar, QStringLiteral("&Fichier"));
  entry(file_, QStringLiteral("Nouveau projet…"), QKeySequence(Qt::CTRL | Qt::Key_N), actions_.newProject);
  doubleBackup_ = entry(file_, QStringLiteral("Faire la double sauvegarde du projet"), {}, actions_.doubleBackup);
  file_->addSeparator();
  entry(file_, QStringLiteral("Mettre à jour les disques branchés"), QKeySequence(Qt::CTRL | Qt::Key_R),
        actions_.rescanMounted);
  if (actions_.openSettings) {
    file_->addSeparator();
    // Ctrl+, is the application's own shortcut to the settings window, made with the window.
    entry(file_, QStringLiteral("Réglages…"), {}, actions_.openSettings);
  }
  file_->addSeparator();
  quit->setText(QStringLiteral("Quitter ") + Edition::name);
  file_->addAction(quit);

  go_ = barMenu(bar, QStringLiteral("&Aller"));
  const struct {
    const char* title;
    Qt::Key key;
    Screen screen;
  } screens[] = {
      {"Importer", Qt::Key_1, Screen::importer},
      {"Rechercher", Qt::Key_2, Screen::library},
      {"Mes disques", Qt::Key_3, Screen::mapping},
      {"Tournage", Qt::Key_4, Screen::event},
      {"Ordinateur central : synchro", Qt::Key_5, Screen::studio},
      {"Postes et transferts", Qt::Key_6, Screen::stations},
  };
  for (const auto& s : screens) {
    const int value = int(s.screen);
    QAction* a = entry(go_, QString::fromUtf8(s.title), QKeySequence(Qt::CTRL | s.key), [this, value] {
      if (actions_.goTo) actions_.goTo(value);
    });
    if (s.screen == Screen::studio) studio_ = a;
    screens_.append({a, value});
  }
  go_->addSeparator();
  panel_ =
      entry(go_, QStringLiteral("Panneau de ") + Edition::name, QKeySequence(Qt::CTRL | Qt::Key_0), actions_.openPanel);
  panel_->setVisible(false);

  help_ = barMenu(bar, QStringLiteral("A&ide"));
  QAction* openHelp = entry(help_, QStringLiteral("Aide de ") + Edition::name, {}, actions_.openHelp);
  // F1, where this desktop looks for help first. Not Ctrl+?: "?" is typed with Shift, so that chord is Ctrl+Maj+?,
  // the help mode's.
  openHelp->setShortcuts({QKeySequence(QKeySequence::HelpContents)});
  openHelp->setShortcutContext(Qt::ApplicationShortcut);
  entry(help_, QStringLiteral("Licences et logiciels libres"), {}, actions_.openLicences);
  entry(help_, QStringLiteral("Revoir la visite guidée"), {}, actions_.showTour);
  // Ctrl+Maj+? as typed: X11 gives "?" with Shift held, and Qt matches that chord only to a sequence without it.
  helpMode_ = entry(help_, QString(), QKeySequence(Qt::CTRL | Qt::Key_Question), [] { HelpMode::toggle(); });
  if (actions_.checkForUpdate) {
    help_->addSeparator();
    entry(help_, QStringLiteral("Chercher une mise à jour…"), {}, actions_.checkForUpdate);
  }
  connect(HelpMode::instance(), &HelpMode::changed, this, &MainMenu::refresh);
  // The project's copies change with imports too: counted again when the menu opens.
  connect(file_, &QMenu::aboutToShow, this, &MainMenu::refresh);
  refresh();
}

void MainMenu::refresh() {
  doubleBackup_->setEnabled(actions_.singleCopies && actions_.singleCopies() != 0);
  // A hidden entry's shortcut does nothing either: Ctrl+4 never leads to a screen without a view.
  for (const auto& [action, screen] : std::as_const(screens_)) {
    bool shown = !actions_.offered || actions_.offered(screen);
    if (action == studio_) shown = shown && actions_.studioMode && actions_.studioMode();
    action->setVisible(shown);
  }
  helpMode_->setText(HelpMode::isOn() ? QStringLiteral("Éteindre le mode aide")
                                      : QStringLiteral("Allumer le mode aide"));
}

void MainMenu::setPanelEntryShown(bool shown) { panel_->setVisible(shown); }

QAction* MainMenu::find(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}
