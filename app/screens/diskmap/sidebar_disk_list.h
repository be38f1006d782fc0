#pragma once

#include "app/diskmap/disk_map_parts.h"
#include "app/screens/diskmap/disk_map_view.h"
#include "app/diskmap/sidebar_disks.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>

class QMenu;
class QVBoxLayout;

// The sidebar's "Disques": the disks of each role in foldable groups, the other external disks, and a hint when
// this computer has no backup or archive disk; in a shoot only its two disks. A click opens the disk's files (or
// "Mes disques" for a disk never read); the context menu wakes, sleeps, ejects, gives a role or says card or disk.
class SidebarDiskList : public QWidget {
  Q_OBJECT

 public:
  SidebarDiskList(const DiskMap::Parts& parts, DiskMap::Services services, DiskMapView::EjectControl eject = {},
                  QWidget* parent = nullptr);

  const SidebarDisks::List& shown() const { return shown_; }
  // The clickable part of each row, in order, and the row's context menu as it would open.
  QList<QWidget*> rowButtons() const { return rowButtons_; }
  QList<QWidget*> groupHeaders() const { return groupHeaders_; }
  QMenu* menuFor(int row);
  // The team's disks held elsewhere, under the group of their role: `make` gives the rows for a group's title
  // ("Travail", "Sauvegarde", "Archive", "Autres disques"), with a header of their own when the group is not shown.
  using TeamDisks = std::function<QWidget*(const QString& groupTitle, bool withHeader, QWidget* parent)>;
  void setTeamDisks(TeamDisks make);

 private:
  void refresh();
  void reloadRecords();
  void readSpaces();
  void rebuild();
  void restoreFocus(const QString& key);
  void clicked(const SidebarDisks::Row& row);
  QList<SidebarDisks::Row> rows() const;

  DiskMap::Parts parts_;
  DiskMap::Services services_;
  DiskMapView::EjectControl eject_;
  QList<VolumeRecord> records_;
  QSet<QString> listed_;  // disks whose files the library lists
  std::optional<int> recordsVersion_;
  // What the spaces were last read for: the disks mounted, and our writes to them, which end with a change of the
  // library (an import, a scan), a copy of the memory or a disk job that leaves the list.
  struct SpacesFor {
    QList<VolumeIdentity> volumes;
    int indexVersion = 0;
    bool copyingIndex = false;
    QStringList diskJobs;
    friend bool operator==(const SpacesFor&, const SpacesFor&) = default;
  };
  SpacesFor spacesNow() const;
  std::optional<SpacesFor> spacesFor_;
  int spacesAsked_ = 0;
  int spacesShown_ = 0;
  QMap<QString, DiskMap::Space> spaces_;
  SidebarDisks::List shown_;
  QString shownDigest_;
  QVBoxLayout* column_;
  QList<QWidget*> rowButtons_;
  QList<QWidget*> groupHeaders_;
  TeamDisks teamDisks_;
};
