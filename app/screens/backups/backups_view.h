#pragma once

#include "app/backups/backups_list.h"
#include "app/screens/backups/backup_disk_picker.h"
#include "app/screens/shell/coalesced_call.h"
#include "common/cache_key.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BackupsModel;
class DisksModel;
class LibraryModel;
class ProxiesModel;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SettingsModel;
class SpaceCache;

// The "Sauvegardes" screen: every project with present files in the library, how safely it is stored (archive,
// two disks or more, one disk), and what to do about it: check it "à sauvegarder", choose the project-backup disk,
// start the copy, make a double backup, or ask for its end-of-project archive. It copies nothing itself.
class BackupsView : public QWidget {
  Q_OBJECT
 public:
  BackupsView(SettingsModel& settings, const LibraryModel& library, DisksModel& disks, BackupsModel& backups,
              QWidget* parent = nullptr);

  // The request of an end-of-project archive, given by the archives when they are there; without it the menu item
  // is greyed out.
  void setEndOfProject(std::function<void(const QString& project)> request) { endOfProject_ = std::move(request); }
  // The proxies' copy to the proxy disk, offered in each row's menu while that disk is connected.
  void setProxies(ProxiesModel* proxies) { proxies_ = proxies; }

  // Reads the library's project disks, sizes and disk names again, off the main thread.
  void load();
  void refresh();

  QStringList shown() const;
  // What the checked projects need on a backup disk, with `adding` counted as checked (the ones the picker is for).
  qint64 neededBytes(const QStringList& adding = {}) const;
  // The rows' project names, in their order, and one row's parts.
  QStringList rowNames() const;
  QWidget* row(const QString& project) const;
  QMenu* actionsMenu(const QString& project);
  QLabel* summaryLabel() const { return summary_; }
  QPushButton* backupNowButton() const { return backupNow_; }
  QToolButton* destinationButton() const { return destination_; }
  QLineEdit* searchField() const { return search_; }
  QPushButton* filterButton(int index) const;
  QPushButton* allButton() const { return all_; }
  QPushButton* noneButton() const { return none_; }
  QLabel* eventNote() const { return eventNote_; }
  BackupDiskPicker* picker() const { return picker_; }
  int loadsDone() const { return loadsDone_; }

 private:
  void schedule();
  void rebuildRows();
  QWidget* makeRow(const QString& project);
  void fillActions(QMenu* menu, const QString& project);
  void fillDestinationMenu();
  QString destinationText(const VolumeIdentity& disk);
  void refreshDestinationSpace();
  // Runs now when the project-backup disk is set and mounted (and `always` is false), else opens the picker first.
  void withDestination(bool always, std::function<void()> action);
  void openPicker(std::function<void()> action, const QStringList& adding = {});
  QSet<QString> archive() const;

  SettingsModel& settings_;
  const LibraryModel& libraryModel_;
  DisksModel& disks_;
  BackupsModel& backups_;
  SpaceCache* space_;
  BackupsList::Library library_;
  BackupsList::Filter filter_ = BackupsList::Filter::all;
  std::function<void()> pending_;
  std::function<void(const QString&)> endOfProject_;
  ProxiesModel* proxies_ = nullptr;
  QPointer<BackupDiskPicker> picker_;
  int loadTicket_ = 0;
  int loadsDone_ = 0;
  CoalescedCall redraw_{this, [this] { refresh(); }};
  CacheKey rowsKey_;

  QLabel* summary_;
  QToolButton* destination_;
  QMenu* destinationMenu_;
  QWidget* progress_;
  QLabel* progressText_;
  QPushButton* backupNow_;
  QLabel* eventNote_;
  QButtonGroup* filters_;
  QLineEdit* search_;
  QPushButton* all_;
  QPushButton* none_;
  QWidget* list_;
  QVBoxLayout* rows_;
  QHash<QString, QWidget*> rowWidgets_;
};
