#pragma once

#include "app/model/screen.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class HelpModeButton;
class Sidebar;

// The main window's content: the sidebar beside the view of the current screen, and the help-mode switch
// floating over the bottom-right corner. Which view shows follows the screen and this Mac's situation.
class RootView : public QWidget {
  Q_OBJECT
 public:
  // The screen views; a screen shows one of them, depending on the situation.
  enum class View {
    importView,
    libraryView,
    mappingView,
    eventView,
    stationView,
    studioView,
    eventVantelView,
    triageView,
    eventJournalView,
    stationsView,
    archiveStationView,
    backupsView,
  };

  struct Situation {
    bool archiveStation = false;
    bool eventActive = false;
    QString eventRole = QStringLiteral("seul");  // stored word of this Mac's role in a shoot
  };

  static View chooseView(Screen screen, const Situation& situation);

  using Factory = std::function<QWidget*()>;

  explicit RootView(QWidget* parent = nullptr);

  // A screen whose view has no factory yet is left out of the sidebar and shows an empty area.
  void registerView(View view, Factory factory);
  void setScreen(Screen screen);
  void setSituation(const Situation& situation);

  // The screens that have a view in the current situation.
  QSet<Screen> availableScreens() const { return available_; }

  Sidebar* sidebar() const { return sidebar_; }
  HelpModeButton* helpModeButton() const { return helpButton_; }
  QWidget* currentView() const { return current_; }
  std::optional<View> currentViewKind() const { return currentKind_; }

  void refresh();
  // A screen asked by its shortcut: the keyboard goes to its first field unless it is already in the screen.
  void focusCurrentView();

 signals:
  void availableScreensChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Whether the screens offered changed.
  bool refreshOnce();
  void placeHelpButton();
  void focusFirstField(QWidget* view);

  Screen screen_ = Screen::importer;
  Situation situation_;
  QHash<View, Factory> factories_;
  QSet<Screen> available_;
  Sidebar* sidebar_;
  QWidget* host_;
  QPointer<QWidget> current_;
  std::optional<View> currentKind_;
  bool refreshing_ = false;
  bool refreshAgain_ = false;
  HelpModeButton* helpButton_;
};

inline size_t qHash(RootView::View v, size_t seed = 0) { return qHash(static_cast<int>(v), seed); }
