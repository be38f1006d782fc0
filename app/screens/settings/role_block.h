#pragma once

#include "app/settings/settings_parts.h"
#include "app/settings/disk_role_tiles.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class ChoiceTile;
class FolderChooser;
class QMenu;
class QToolButton;
class TileGrid;

// One role's disks as a grid of tiles, each with its menu (wake, sleep now, projects folder, never sleep, take off
// the list), and last the tile that adds a connected disk. Everything is read again from the parts at each redraw.
class RoleBlock : public QWidget {
  Q_OBJECT
 public:
  RoleBlock(const SettingsParts& parts, FolderChooser& chooser, DiskRoleTiles::Role role, QWidget* parent = nullptr);

  void refresh();

  DiskRoleTiles::Role role() const { return role_; }
  QList<ChoiceTile*> tiles() const;  // the disks' tiles, in list order
  ChoiceTile* addTile() const { return addTile_; }
  QToolButton* menuButton(int index) const;
  // The menu opened last, while it is open.
  QMenu* openMenu() const { return openMenu_; }

  // The folder choice of a tile's disk: the panel opens on its mount point; a folder of another disk is ignored.
  void pickFolder(const QString& uuid, const QString& mountPoint);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  // Opened by keys, a menu starts on its first entry, which a screen reader then reads.
  void showTileMenu(int index, QWidget* under, bool byKeys = false);
  void showAddMenu(bool byKeys = false);

  SettingsParts parts_;
  FolderChooser& chooser_;
  DiskRoleTiles::Role role_;
  TileGrid* grid_;
  QWidget* gridHolder_;
  QList<DiskRoleTiles::Tile> shown_;
  bool built_ = false;
  bool pending_ = false;
  QList<QWidget*> tileBoxes_;
  ChoiceTile* addTile_ = nullptr;
  QPointer<QMenu> openMenu_;
};
