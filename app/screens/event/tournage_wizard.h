#pragma once

#include "app/screens/event/event_choice_tile.h"
#include "app/screens/event/event_parts.h"
#include "core/database/station_role.h"
#include "core/volumes/volume_identity.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class RoleChooser;
class SpaceCache;

// What the set-up screen holds and the wizard edits: the project folder's name and the volume uuids of the work,
// backup and archive disks; empty for none.
struct SetupChoices {
  QString project;
  QString work;
  QString mirror;
  QString archive;
};

// One selectable tile of the wizard's pages, in the wizard's look.
using WizardTile = EventChoiceTile;

// The wizard's tiles in as many columns of at least `minimum` pixels as the width holds, 10 apart; each fills its
// cell.
class WizardTiles : public QWidget {
  Q_OBJECT
 public:
  explicit WizardTiles(int minimum, QWidget* parent = nullptr);
  // What one tile shows: tiles are made again only when these change.
  struct Entry {
    QString symbol;
    QString title;
    QString line;
    bool dashed = false;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  // Returns true when the tiles were made again (the caller connects their clicks then).
  bool setEntries(const QList<Entry>& entries);
  const QList<WizardTile*>& tiles() const { return tiles_; }
  QStringList titles() const;
  // The title of the tile shown as the choice, empty when none is.
  QString chosen() const;

 private:
  class TileGrid* grid_;
  QList<Entry> entries_;
  QList<WizardTile*> tiles_;
};

// The shoot set-up wizard: the role of this computer, then only what that role needs, one page per step, and a
// summary that starts the shoot, joins it or turns this computer into an archive station. The host owns the project
// and the disks; the wizard keeps the archive station's answers and its place in the steps (remembered in the user
// preferences, so a set-up left half-way resumes on the same page).
class TournageWizard : public QWidget {
  Q_OBJECT
 public:
  enum class Step { role, link, project, disks, team, options, myDisk, name, archiveDisk, archiveProject, ready };

  // What the host gives: its choices, how to change them, and its two hand-overs.
  struct Host {
    std::function<SetupChoices()> choices;
    std::function<void(const QString&)> setProject;  // the host follows the project's disk
    std::function<void(const QString&)> setWork;
    std::function<void(const QString&)> setMirror;
    std::function<void(const QString&)> setArchive;
    std::function<void()> onAllSettings;
    std::function<void()> onNewProject;
  };

  // The archive station's answers: its disk's uuid, an existing project chosen, or the name typed for a new one.
  struct Station {
    QString disk;
    QString project;
    QString newName;
  };

  // The user preferences of the place in the steps and of a role once picked.
  static const QString stepKey;
  static const QString roleChosenKey;

  TournageWizard(EventParts parts, Host host, QWidget* parent = nullptr);

  static QList<Step> steps(StationRole role);
  // The steps that keep "Suivant" off until they are answered.
  static bool holdsBack(Step step);
  static QString roleName(StationRole role);

  StationRole role() const { return role_; }
  int position() const;
  Step step() const;
  bool done(Step step) const;
  const Station& station() const { return station_; }
  // The project the archive station will fill: the one chosen, else the folder name made from the typed name.
  std::optional<QString> stationName() const;
  bool canStart() const;
  // The summary's rows (label, value), as shown.
  QList<QPair<QString, QString>> summary() const;

  // Picks the role, as the role page does.
  void setRole(StationRole role);
  // Draws the wizard again from the model and the host's choices.
  void refresh();

  // The controls, as the user sees them.
  QWidget* progressRow() const { return progress_; }
  QLabel* progressText() const { return progressText_; }
  QLabel* pageTitle() const;
  QPushButton* previousButton() const { return previous_; }
  QPushButton* restartButton() const { return restart_; }
  QLabel* hint() const { return hint_; }
  QPushButton* allSettingsButton() const { return allSettings_; }
  QPushButton* nextButton() const { return next_; }
  RoleChooser* roleChooser() const { return roleChooser_; }
  QLabel* linkText() const { return linkText_; }
  // The compact link assistant of the link page, when the application gave it its parts.
  class LinkAssistant* linkAssistant() const {
    return linkAssistant_;
  }
  QPushButton* centralProjectButton() const { return centralProject_; }
  WizardTiles* projectTiles() const { return projectTiles_; }
  WizardTiles* workTiles() const { return workTiles_; }
  WizardTiles* mirrorTiles() const { return mirrorTiles_; }
  WizardTiles* myDiskTiles() const { return myDiskTiles_; }
  WizardTiles* archiveDiskTiles() const { return archiveDiskTiles_; }
  QLabel* diskReadyLine() const { return diskReady_; }
  // Why the archive disk chosen cannot be one, shown under the tiles.
  QLabel* archiveDiskRefusal() const { return archiveRefusal_; }
  QWidget* teamFields() const { return team_; }
  QComboBox* copyPicker() const { return copyPicker_; }
  QCheckBox* resolveSwitch() const { return resolveSwitch_; }
  QComboBox* archivePicker() const { return archivePicker_; }
  QLineEdit* nameField() const { return nameField_; }
  QLabel* nameLine() const { return nameLine_; }
  QLabel* nameRefusal() const { return nameRefusal_; }
  WizardTiles* archiveProjectTiles() const { return archiveProjectTiles_; }
  QLineEdit* stationNewName() const { return stationNewName_; }
  QLabel* stationFolderLine() const { return stationFolderLine_; }
  QPushButton* modifyButton() const { return modify_; }
  QPushButton* startButton() const { return start_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct LibraryDisk {
    QString uuid;
    QString shown;  // the label when it has one, else the name
    bool declared = false;
  };

  QWidget* header(const QString& symbol, const QString& title, const QString& line, QLabel** titleLabel = nullptr,
                  QLabel** lineLabel = nullptr);
  void buildPages();
  QWidget* buildRolePage();
  QWidget* buildLinkPage();
  QWidget* buildProjectPage();
  QWidget* buildDisksPage();
  QWidget* buildMyDiskPage();
  QWidget* buildArchiveDiskPage();
  QWidget* buildTeamPage();
  QWidget* buildOptionsPage();
  QWidget* buildNamePage();
  QWidget* buildArchiveProjectPage();
  QWidget* buildReadyPage();

  void refreshFrame();
  void refreshProjectPage(const SetupChoices& c);
  void refreshDiskPages(const SetupChoices& c);
  void refreshOptionsPage(const SetupChoices& c);
  void refreshNamePage();
  void refreshArchiveProjectPage();
  void refreshReadyPage(const SetupChoices& c);
  void diskTiles(WizardTiles* grid, QLabel* empty, const QList<VolumeIdentity>& disks, const QString& chosen,
                 const std::function<void(const QString&)>& choose);
  QString freeLine(const VolumeIdentity& disk);
  QString diskName(const QString& uuid) const;
  void readLibraryDisks();
  void listStationFolder();
  std::optional<QString> stationFolder() const;
  // The disk holds the shoot's projects: a work disk of the settings, or the disk of a project found.
  bool holdsProjects(const QString& uuid) const;

  void move(int position);
  void takeBackupRole();
  void start();

  EventParts parts_;
  Host host_;
  SpaceCache* space_;
  std::optional<int> index_;
  StationRole role_ = StationRole::seul;
  Station station_;
  bool resolveReady_ = false;
  bool drawing_ = false;
  QList<LibraryDisk> libraryDisks_;
  int libraryTicket_ = 0;
  struct Listing {
    QString folder;
    QStringList projects;
  };
  std::optional<Listing> listing_;  // the station folder's projects, as last read on the pool
  int listingTicket_ = 0;
  std::optional<QString> listingFor_;

  QWidget* progress_;
  class WizardProgress* capsules_;
  QLabel* progressText_;
  QStackedWidget* pages_;
  QList<QPair<Step, QWidget*>> pageOf_;
  QList<QPair<Step, QLabel*>> titleOf_;
  QPushButton* previous_;
  QPushButton* restart_;
  QLabel* hint_;
  QPushButton* allSettings_;
  QPushButton* next_;

  RoleChooser* roleChooser_ = nullptr;
  QLabel* linkTitle_ = nullptr;
  QLabel* linkLine_ = nullptr;
  QLabel* linkText_ = nullptr;
  class LinkAssistant* linkAssistant_ = nullptr;
  QLabel* projectLine_ = nullptr;
  QPushButton* centralProject_ = nullptr;
  QString centralName_;
  WizardTiles* projectTiles_ = nullptr;
  WizardTiles* workTiles_ = nullptr;
  QLabel* workEmpty_ = nullptr;
  WizardTiles* mirrorTiles_ = nullptr;
  QLabel* mirrorEmpty_ = nullptr;
  WizardTiles* myDiskTiles_ = nullptr;
  QLabel* myDiskEmpty_ = nullptr;
  WizardTiles* archiveDiskTiles_ = nullptr;
  QLabel* archiveDiskEmpty_ = nullptr;
  QLabel* diskReady_ = nullptr;
  QLabel* archiveRefusal_ = nullptr;
  QWidget* team_ = nullptr;
  QComboBox* copyPicker_ = nullptr;
  QCheckBox* resolveSwitch_ = nullptr;
  QComboBox* archivePicker_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QLabel* nameLine_ = nullptr;
  QLabel* nameRefusal_ = nullptr;
  WizardTiles* archiveProjectTiles_ = nullptr;
  QLineEdit* stationNewName_ = nullptr;
  QLabel* stationFolderLine_ = nullptr;
  QLabel* readyLine_ = nullptr;
  QVBoxLayout* summaryRows_ = nullptr;
  QList<QPair<QString, QString>> summary_;
  QPushButton* modify_ = nullptr;
  QPushButton* start_ = nullptr;
};
