#pragma once

#include "app/model/screen.h"

#include <QFrame>
#include <QList>

#include <functional>

class AIDescriber;
class BackupsModel;
class CardIntakeController;
class CardsModel;
class DisksModel;
class EventController;
class EventShare;
class ImportScreenServices;
class ImportsModel;
class LentView;
class LibraryModel;
class OwedCopies;
class ProjectsModel;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SettingsModel;

// The panel of the menu-bar extra: the detected card with its project, copies and "Importer", the activity list,
// the eject list and the footer (main window, search, settings, help, quit). Everything is read from the model's
// parts at each redraw; every choice goes to them.
class MenuBarPanel : public QFrame {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(Screen)> open;  // the main window on that screen, in front
    std::function<void()> openHelp;
    std::function<void()> openSettings;
    std::function<void()> rescanMounted;
    std::function<void()> quit;
  };

  struct Parts {
    SettingsModel& settings;
    CardsModel& cards;
    ImportsModel& imports;
    DisksModel& disks;
    LibraryModel& library;
    ProjectsModel& projects;
    BackupsModel& backups;
    CardIntakeController& intake;  // the raw choice and the eject buttons
    EventController& events;       // the event's cards
    EventShare& share;             // the other computers of the event
    AIDescriber& describer;        // the clips' descriptions
  };

  MenuBarPanel(Parts parts, ImportScreenServices& services, Actions actions, QWidget* parent = nullptr);

  // Where the count of owed second copies comes from; the library's waiting imports until this is called.
  void setOwedCopies(OwedCopies* source);

  // The shown-panel rule: one disk when no backup disk can be reached and no event runs.
  void aboutToShow();
  void refresh();

  QPushButton* importButton() const { return import_; }
  QWidget* cardSection() const { return card_; }
  QWidget* activity() const { return activity_; }
  QList<QPushButton*> diskCountButtons() const;
  // "RAW seulement" then "RAW + JPEG/HEIF"; their row shows only for a card with raw and JPEG/HEIF pairs.
  QList<QPushButton*> rawChoiceButtons() const;
  QWidget* rawChoice() const { return rawRow_; }
  QToolButton* menuButton() const { return menu_; }
  QPushButton* openButton() const { return openMain_; }
  QPushButton* searchButton() const { return search_; }
  // The texts of the activity list now, in reading order.
  QStringList activityTexts() const;
  QStringList blockerTexts() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void scheduleRefresh();
  void redrawCard();
  void redrawActivity();
  void redrawEject();

  Parts parts_;
  ImportScreenServices& services_;
  Actions actions_;
  bool refreshQueued_ = false;
  bool returnStarts_ = false;

  QWidget* card_;
  QLabel* cardTitle_;
  QLabel* cardSummary_;
  QLabel* clockWarning_;
  LentView* projectField_;
  QButtonGroup* raw_;
  QWidget* rawRow_;
  QButtonGroup* diskCount_;
  QWidget* diskCountRow_;
  QLabel* diskCaption_;
  QList<QLabel*> destinations_;
  QProgressBar* probing_;
  QPushButton* import_;
  QPushButton* moreOptions_;
  QLabel* chooseProject_;
  QLabel* formatable_;
  QWidget* blockers_;
  QVBoxLayout* blockersLayout_;
  OwedCopies* owed_ = nullptr;
  QWidget* activity_;
  QVBoxLayout* activityLayout_;
  QWidget* eject_;
  QVBoxLayout* ejectLayout_;
  QPushButton* openMain_;
  QPushButton* search_;
  QToolButton* menu_;
  QAction* quit_;
};
