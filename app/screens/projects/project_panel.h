#pragma once

#include <QDateTime>
#include <QPointer>

#include <QWidget>

#include <functional>
#include <optional>

class ArchivesModel;
class BackupsModel;
class CardsModel;
struct Destination;
class DiskChoice;
class DisksModel;
class ImportScreenServices;
class LibraryModel;
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/shell/coalesced_call.h"
class Panel;
class ProjectField;
class ProjectsModel;
class ProxiesModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SettingsModel;
class SpaceCache;
class SymbolLabel;

// The import screen's project panel: into which project, onto which disks ("Où copier"), and whether the shown
// card is ready. Everything is read from the parts at each redraw; every action goes to them.
class ProjectPanel : public QWidget {
  Q_OBJECT

 public:
  struct Parts {
    SettingsModel& settings;
    CardsModel& cards;
    ProjectsModel& projects;
    DisksModel& disks;
    LibraryModel& library;
    BackupsModel& backups;
    ArchivesModel& archives;
    ProxiesModel* proxies = nullptr;  // the proxy copy's button, when given
  };

  ProjectPanel(const Parts& parts, ImportScreenServices& services, QWidget* parent = nullptr);

  QPushButton* newProjectButton() const { return newProject_; }
  ProjectField* field() const { return field_; }
  DiskChoice* workChoice() const { return workChoice_; }
  DiskChoice* backupChoice() const { return backupChoice_; }
  NewProjectSheet* sheet() const { return sheet_; }
  QWidget* storage() const { return storage_; }
  QCheckBox* toBackUpBox() const { return toBackUp_; }
  QLabel* backupStatusLine() const { return backupStatus_; }
  QPushButton* doubleBackupButton() const { return doubleBackup_; }
  QPushButton* proxyCopyButton() const { return proxyCopy_; }
  QPushButton* compareButton() const { return compareButton_; }
  QLabel* compareText() const { return compareText_; }
  // The event's read-only disk rows: 1 "Travail", 2 "Sauvegarde".
  QWidget* eventRow(int number) const { return number == 1 ? eventWork_ : number == 2 ? eventBackup_ : nullptr; }

  void refresh();

  // " · environ N min" to the estimated end, N rounded and at least 1; nothing without an estimate.
  static QString finishText(const std::optional<QDateTime>& finish,
                            const QDateTime& now = QDateTime::currentDateTime());

 private:
  void schedule();
  // The panel's blocks, top to bottom, each with its actions.
  void addProjectChoice(QVBoxLayout* column, QWidget* panel);
  void addComparison(QVBoxLayout* column, QWidget* panel);
  void addSingleCopy(QVBoxLayout* column, QWidget* panel);
  void addStorage(QVBoxLayout* column, QWidget* panel);
  void addDisks(QVBoxLayout* column, QWidget* panel);
  void followModels();
  // The steps of a redraw, in the panel's order.
  void drawComparison(const std::optional<QString>& project, const std::optional<Destination>& workPlace,
                      const std::optional<Destination>& backupPlace);
  // `key` names the project and the two disks compared (comparisonKey).
  void compare(const QString& work, const QString& backup, const QString& project, const QString& key);
  static QString comparisonKey(const QString& project, const Destination& work, const Destination& backup);
  void drawSingleCopy(const std::optional<QString>& project, bool event);
  // The storage block, for a project outside an event.
  void drawStorage(const std::optional<QString>& project);
  void drawBackupStatus(const QString& project);
  void drawDisks(bool event, const std::optional<QString>& project, const std::optional<Destination>& workPlace,
                 const std::optional<Destination>& backupPlace);
  void drawReadiness(bool card);

  Parts parts_;
  ImportScreenServices& services_;
  SpaceCache* space_;
  CoalescedCall redraw_{this, [this] { refresh(); }};
  bool comparing_ = false;
  QPushButton* newProject_;
  ProjectField* field_;
  SymbolLabel* projectLabel_;
  QPushButton* compareButton_;
  QLabel* compareText_;
  std::function<void()> compareNow_;  // the comparison of the disks as last drawn
  QString comparedFor_;               // the project and the two disks the text of compareText_ is about
  QWidget* single_;
  SymbolLabel* singleTitle_;
  QPushButton* singleAgain_;
  QLabel* singleRunning_;
  QWidget* storage_;
  QCheckBox* toBackUp_;
  QLabel* backupStatus_;
  QPushButton* doubleBackup_;
  QPushButton* proxyCopy_;
  QString statusAskedFor_;  // the project, work disk and backup disk its backup status was last asked for
  QLabel* eventDisks_;
  QWidget* eventWork_;
  QWidget* eventBackup_;
  DiskChoice* workChoice_;
  DiskChoice* backupChoice_;
  QWidget* noBackup_;
  QLabel* oneCopy_;
  QWidget* readiness_;
  QVBoxLayout* readinessColumn_;
  QPointer<NewProjectSheet> sheet_;
};
