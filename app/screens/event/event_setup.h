#pragma once

#include "app/screens/event/event_choice_tile.h"
#include "app/screens/event/event_parts.h"
#include "core/database/station_role.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>

class FolderChooser;
class MacLinkSection;
class NewProjectSheet;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QToolButton;
class QStackedWidget;
class QVBoxLayout;
class TournageWizard;
class SettingsGroup;
class SettingsRow;
class TypedSetting;

// One role of the set-up form: a choice tile that knows its role.
class SetupRoleTile : public EventChoiceTile {
  Q_OBJECT
 public:
  SetupRoleTile(StationRole role, QString symbol, const QString& title, const QString& subtitle,
                QWidget* parent = nullptr)
      : EventChoiceTile(roleLook(), std::move(symbol), title, subtitle, false, parent), role_(role) {}
  StationRole role() const { return role_; }

 private:
  StationRole role_;
};

// The event mode's screen while no event runs here: this computer's role, the project, the work, backup and archive
// disks, a few options, and the start (or, on an editing station, the join) of the event. It shows the step-by-step
// wizard until the user asks for every setting at once; that choice is remembered under "tournageDetails".
class EventSetup : public QWidget {
  Q_OBJECT
 public:
  explicit EventSetup(EventParts parts, QWidget* parent = nullptr);
  ~EventSetup() override;

  // The folder panel of "Choisir un dossier existant…"; the platform's by default (tests put a stand-in here).
  void setFolderChooser(std::shared_ptr<FolderChooser> chooser);

  const QString& project() const { return project_; }
  const QString& work() const { return work_; }
  const QString& mirror() const { return mirror_; }
  const QString& archive() const { return archive_; }
  // The editing station's variant of the form.
  bool stationForm() const;

  const QList<SetupRoleTile*>& roleTiles() const { return tiles_; }
  QComboBox* projectPicker() const { return projectPicker_; }
  QToolButton* projectMenu() const { return projectMenu_; }
  QComboBox* workPicker() const { return workPicker_; }
  QComboBox* mirrorPicker() const { return mirrorPicker_; }
  QComboBox* archivePicker() const { return archivePicker_; }
  QComboBox* copyPicker() const { return copyPicker_; }
  QCheckBox* resolveSwitch() const { return resolveSwitch_; }
  QLineEdit* nameField() const { return nameField_; }
  QPushButton* startButton() const { return start_; }
  // Why the start button cannot be pressed; empty when it can.
  QLabel* missingLine() const { return missing_; }
  SettingsGroup* projectGroup() const { return projectGroup_; }
  QWidget* teamFields() const { return team_; }
  SettingsRow* workRow() const { return workRow_; }
  SettingsRow* mirrorRow() const { return mirrorRow_; }
  SettingsRow* archiveRow() const { return archiveRow_; }

  // "Choisir un dossier existant…".
  void pickFolder();

  // The user preference of the face shown: false (the default) shows the wizard, true the full form.
  static const QString detailsKey;
  bool showsWizard() const;
  TournageWizard* wizard() const { return wizard_; }
  QPushButton* backToWizardButton() const { return backToWizard_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The steps of the construction, top to bottom of the form, then the wizard.
  QVBoxLayout* buildFormFace();
  void buildHeader(QVBoxLayout* column);
  void buildRoleTiles(QVBoxLayout* column);
  void buildLinking(QVBoxLayout* column);
  void buildProjectGroup(QVBoxLayout* column);
  void buildDiskPickers();
  void buildNameField();
  void buildOptions(QVBoxLayout* column);
  void buildStart(QVBoxLayout* column);
  void orderTabs();
  void watchModel();
  void buildWizard();

  StationRole macRole() const;
  void pickRole(StationRole role);
  void appear();
  void setProject(const QString& project, bool followDisk);
  void openNewProject();
  void takeFolder(const QString& folder);
  void readArchiveDisks();
  void refresh();
  void placeTiles();
  void startEvent();
  void showDetails(bool details);

  EventParts parts_;
  std::shared_ptr<FolderChooser> chooser_;
  QString project_;
  QString work_;
  QString mirror_;
  QString archive_;
  bool redrawing_ = false;
  bool resolveReady_ = false;
  int archiveTicket_ = 0;
  struct ArchiveDisk {
    QString uuid;
    QString label;
  };
  QList<ArchiveDisk> archiveDisks_;
  QPointer<NewProjectSheet> sheet_;

  QStackedWidget* faces_;
  QWidget* formFace_;
  TournageWizard* wizard_ = nullptr;
  MacLinkSection* linkSection_ = nullptr;
  QPushButton* backToWizard_;
  QWidget* form_;
  QList<SetupRoleTile*> tiles_;
  QGridLayout* tileGrid_;
  int tileColumns_ = 0;
  SettingsGroup* projectGroup_;
  QComboBox* projectPicker_;
  QToolButton* projectMenu_;
  SettingsRow* workRow_;
  QComboBox* workPicker_;
  SettingsRow* mirrorRow_;
  QComboBox* mirrorPicker_;
  QLineEdit* nameField_;
  TypedSetting* nameTyped_;
  QWidget* team_;
  QComboBox* copyPicker_;
  SettingsRow* resolveRow_;
  QCheckBox* resolveSwitch_;
  SettingsRow* layoutRow_;
  SettingsRow* archiveRow_;
  QComboBox* archivePicker_;
  QPushButton* start_;
  QLabel* missing_;
};
