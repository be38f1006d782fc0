#pragma once

#include "app/projects/project_list.h"
#include "core/database/read_interrupt.h"
#include "core/ingest/project_search.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CardsModel;
class DisksModel;
class LibraryModel;
class SettingsModel;
class WindowModel;
struct Destination;

// The projects: the list of project folders on the usable disks and the library's, their creation, the sub-projects
// of the event's project, the work disk remembered for each, and the folder templates a card is copied into.
// Listings and folder creation run on the pool; the part keeps the last result. Main thread.
class ProjectsModel : public QObject {
  Q_OBJECT

 public:
  // Reads the settings, the card choices (project, queued card's folder) and the running event.
  ProjectsModel(SettingsModel& settings, CardsModel& cards, const LibraryModel& library, QObject* parent = nullptr);

  // The parts made after this one: the disks that hold the projects and the window that shows what failed;
  // `diskBusy` says a copy, a scan or a disk check has the disk, which the start's check of every file leaves to it.
  void setParts(DisksModel* disks, WindowModel* window, std::function<bool()> diskBusy = {});
  // The disk is free again: the start's check of every file, if it waited, is made now.
  void diskFreed();
  // A copy, a scan or a disk check took the disk: the start's check of every file under way stops, and is made
  // again once the disk is free.
  void diskTaken();

  // This user may not write at `path`: the nearest folder of it that exists refuses (access rights and ACLs as the
  // system applies them). Touches the disk: off the main thread.
  static bool writeRefused(const QString& path);
  // What the user reads when the system refuses this account the disk of that name, with the way out.
  static QString refusedText(const QString& disk);

  // --- The project list
  const QStringList& projects() const { return projects_; }
  void setProjects(const QStringList& projects);
  const QMap<QString, QString>& projectDisk() const { return projectDisk_; }
  void setProjectDisk(const QMap<QString, QString>& disks);
  const QList<ProjectSearch::Item>& projectItems() const { return projectItems_; }
  void setProjectItems(const QList<ProjectSearch::Item>& items);
  const QSet<QString>& singleDiskProjects() const { return singleDiskProjects_; }
  void setSingleDiskProjects(const QSet<QString>& names);
  // The projects with a file on one disk only that the last clean stop kept, for the library as it opened: the
  // finding holds until a file row is written.
  void keepOneDiskFiles(const QSet<QString>& found);
  // The last finding, while no file row was written since it; none otherwise.
  std::optional<QSet<QString>> currentOneDiskFiles() const;
  // Lists the usable disks again: local ones now (background false) or every one in the background (start-up).
  // Network volumes are listed in the background in either case, one listing at a time.
  void refresh(bool background);

  // --- Creation
  // Makes the typed project on the work disk (and the backup disk for two copies) with the folder template, then
  // selects it; disks given become the chosen ones first. Failures go to the window; a failed project is not
  // selected. The folders are made on the pool.
  void createProject(const QString& typed, const std::optional<QString>& work, const std::optional<QString>& backup);
  // Raised when a creation ends (tests and screens that wait for it).
  int creationsDone() const { return creationsDone_; }

  // --- Second copies
  int pendingBackupCount() const { return pendingBackupCount_; }
  // Counts again, in the background, the imports that wait for their second copy (archive disks' not counted).
  void refreshPending();
  // The project's card imports still held on one disk only, as last counted in the background (0 without a library
  // or before the first count). Asking again after a while counts again; a new count tells singleCopiesChanged.
  int singleCopies(const QString& project) const;

  // --- Sub-projects of the event's project
  // The recorded sub-projects, then those found on the work disk; only "Général" without a project. The work disk's
  // folders are the last ones read in the background (see refreshSubProjects).
  QStringList subProjects(const std::optional<QString>& project) const;
  // Reads the event's project folder on the work disk again, in the background.
  void refreshSubProjects();
  // Records, lays out, checks and chooses a new sub-project of the event; the cleaned name, or none.
  std::optional<QString> addSubProject(const QString& typed);
  // The template's folders in project/base on the work and backup disks, on the pool; failures are logged.
  void makeStructure(const QString& project, const QString& base);
  void setChecked(const QString& name, bool on);
  QSet<QString> checkedSubProjects(const std::optional<QString>& project) const;
  // What an editing station publishes of itself: its work disk, and the sub-projects it receives ("Général"
  // included; none published: it receives everything).
  struct StationChoice {
    std::optional<QString> workUUID;
    std::optional<QStringList> subProjects;
  };
  // Whether destination `index` receives a project-relative path of the event's project: a station's disk by that
  // station's choice, this computer's event work disk by this computer's, any other disk everything. The filter
  // keeps its own copy of the choices: it may be called from any thread, and later changes do not reach it.
  using SubProjectFilter = std::function<bool(qsizetype index, const QString& relativePath)>;
  SubProjectFilter subProjectFilter(const QList<Destination>& dests, const QList<StationChoice>& stations) const;

  // Sets the process's project folder template from the settings' folder list.

  // The remembered video (or photo) folder template of a project, else the fallback setting (for videos,
  // `rushFolder` when given: a queued card's own).
  QString folder(const std::optional<QString>& project, bool photos,
                 const std::optional<QString>& rushFolder = std::nullopt) const;
  // That template as the planner receives it: without its base for a project copied to its root.
  QString effectiveTemplate(const std::optional<QString>& project, bool photos,
                            const std::optional<QString>& rushFolder = std::nullopt) const;
  // For the event's project, else the selected one.
  bool byDay() const;
  std::optional<QString> importBase() const;
  QString rememberedBase() const;

 signals:
  void projectsChanged();
  void projectDiskChanged();
  void projectItemsChanged();
  void singleDiskProjectsChanged();
  void pendingBackupCountChanged();
  void singleCopiesChanged();
  void subProjectsChanged();
  void creationDone();

 private:
  std::optional<QString> currentProject() const;
  void listInBackground(const QList<ProjectList::Place>& places);

  SettingsModel& settings_;
  CardsModel& cards_;
  const LibraryModel& library_;
  DisksModel* disks_ = nullptr;
  WindowModel* window_ = nullptr;
  QStringList projects_;
  QMap<QString, QString> projectDisk_;
  QList<ProjectSearch::Item> projectItems_;
  QSet<QString> singleDiskProjects_;
  // The projects with a file on one disk only, from the last check of every file, and the library's count of file
  // writes it was made at: the check reads the whole file table, so it runs again only once rows have changed, and
  // on a big library not before the start has settled. None before the first.
  std::optional<QSet<QString>> oneDiskFiles_;
  quint64 oneDiskFilesAt_ = 0;
  QElapsedTimer sinceStart_;
  bool oneDiskFilesLater_ = false;    // a refresh is set for when the start has settled
  bool oneDiskFilesRunning_ = false;  // a check is under way
  bool oneDiskFilesAgain_ = false;    // rows changed while it ran: one more follows it
  bool oneDiskFilesEnded_ = false;    // a check ended in this run: the start's was made
  bool oneDiskFilesWaiting_ = false;  // the start's waits for the disk
  QElapsedTimer oneDiskFilesHeld_;    // since the start's check first gave way
  // The start's check under way, while disk work that starts stops it.
  std::shared_ptr<ReadInterrupt> oneDiskFilesStop_;
  std::function<bool()> diskBusy_;
  static constexpr int diskBusyRetryMs = 60'000;
  // Until it is made, a project with a file on one disk only is not marked: a day of copies does not hold it.
  static constexpr qint64 diskBusyAtMostMs = 120'000;
  QList<ProjectList::Entry> networkProjects_;
  bool listingNetwork_ = false;
  int refreshTicket_ = 0;  // raised at every refresh: only the last one's listing is applied
  int creationsDone_ = 0;
  int pendingBackupCount_ = 0;
  QString subProjectsFor_;  // the project and work root the found sub-projects were read for
  QStringList foundSubProjects_;
  QStringList recordedSubProjects_;
  // The last counts of singleCopies, when each was asked, and the projects being counted now.
  struct SingleCopyCount {
    int count = 0;
    QDateTime counted;
  };
  mutable QHash<QString, SingleCopyCount> singleCopyCounts_;
  mutable QSet<QString> singleCopyCounting_;
};
