#pragma once

#include "app/diskmap/disk_map_parts.h"
#include "app/diskmap/disk_map_texts.h"
#include "core/database/app_database.h"
#include "core/database/project_record.h"
#include "core/database/volume_record.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class ArchivesPanel;
class DiskPanel;
#include <QDialog>
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "Mes disques": every disk the library knows, a panel per connected disk to read it into the library, the archive
// disks, the projects whose name waits for a confirmation and the copies of the application's memory. It only
// reads disks and writes the library. The library and the disks are read off the main thread; the screen shows
// the last reads and reads again when the index version or the number of mounted volumes changes.
class DiskMapView : public QWidget {
  Q_OBJECT

 public:
  // The eject control of a disk, labelled or not; none when not given.
  using EjectControl = std::function<QWidget*(const VolumeIdentity&, bool label, QWidget* parent)>;

  DiskMapView(const DiskMap::Parts& parts, DiskMap::Services services, EjectControl eject = {},
              QWidget* parent = nullptr);
  ~DiskMapView() override;

  // What the last reload read.
  struct Loaded {
    QList<VolumeRecord> known;
    QList<ProjectRecord> guesses;
    QStringList backups;
    QMap<QString, AppDatabase::VolumeStats> stats;      // per connected disk
    QSet<QString> listed;                               // the disks with files in the library
    QMap<QString, QList<AppDatabase::Folder>> archive;  // per archive disk: the folders at its prefix
    QMap<QString, DiskMap::Space> space;                // per mounted local disk
    std::optional<QString> readFailure;                 // the library's words for the first read that failed
  };
  const Loaded& loaded() const { return loaded_; }
  // Reads everything again now; `done` runs when the reads are shown.
  void reload();
  // Runs once per finished reload, for tests.
  void setReloaded(std::function<void()> reloaded) { reloaded_ = std::move(reloaded); }
  int reloads() const { return reloads_; }

  DiskPanel* diskPanel(const QString& uuid) const { return panels_.value(uuid); }
  ArchivesPanel* archivesPanel() const { return archives_; }
  QDialog* declareSheet() const { return declare_; }
  QDialog* correctionSheet() const { return correction_; }

  // The sub-folders of one group of an archive disk, read in the background; `done` gets them.
  void readGroup(const QString& uuid, const QString& prefix, std::function<void(QList<AppDatabase::Folder>)> done);

 private:
  friend class DiskPanel;
  void refresh();
  void refreshPanels();
  void refreshDiskList();
  void refreshProjects();
  void refreshCopies();
  void openDeclare();
  void openCorrection(const ProjectRecord& project);
  void validate(const QList<std::pair<qint64, QString>>& names);
  void saveLabel(const VolumeIdentity& volume);
  // After a change asked here: what the library did not record is said, and the lists are read again.
  void afterChange(const QStringList& told);
  void restore();
  void showRestoring();

  DiskMap::Parts parts_;
  DiskMap::Services services_;
  EjectControl eject_;
  Loaded loaded_;
  QString key_;
  int ticket_ = 0;
  int reloads_ = 0;
  std::function<void()> reloaded_;

  // Screen state.
  QHash<QString, QString> labels_;  // typed names, by uuid; they win over the stored ones
  QString newDisk_;
  QString correctionText_;
  bool checkingRestore_ = false;  // a folder chosen to restore from is being looked at

  QLabel* title_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* countLine_ = nullptr;
  QLabel* readFailure_ = nullptr;  // the lists below are incomplete: the library could not be read
  QVBoxLayout* panelsBox_ = nullptr;
  QMap<QString, DiskPanel*> panels_;
  QWidget* noDisk_ = nullptr;
  ArchivesPanel* archives_ = nullptr;
  QVBoxLayout* projectsBox_ = nullptr;
  QVBoxLayout* disksBox_ = nullptr;
  QVBoxLayout* copiesBox_ = nullptr;
  QPointer<QDialog> declare_;
  QPointer<QDialog> correction_;
  QPointer<QPushButton> restoreButton_;

  // What each rebuilt section last showed.
  QList<DiskMapTexts::DiskRow> shownRows_;
  std::optional<QList<ProjectRecord>> shownGuesses_;
  std::optional<std::pair<QStringList, QStringList>> shownCopies_;
};
