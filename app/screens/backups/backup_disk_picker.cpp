/*
 * Fills a sheet with one clickable tile per disk that may take the backup, or with a line asking
 * for a disk when there is none. The constructor builds an empty column and ties it to two
 * signals, disks coming or going and free space becoming known. Each signal rebuilds the whole
 * column from the current settings and volumes, so no tile is updated in place. A click passes the
 * disk's UUID to the callback, then accepts the dialog.
 */
#include "app/screens/backups/backup_disk_picker.h"

#include "app/backups/backups_list.h"
#include "app/disks/disk_roles.h"
#include "app/import/card_intake_controller.h"
#include "app/model/disks_model.h"
#include "app/model/settings_model.h"
#include "app/screens/projects/space_cache.h"
#include "app/screens/settings/choice_tile.h"
#include "app/screens/settings/tile_grid.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"
#include "core/volumes/twin_disks.h"
#include "platform/app_paths.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <limits>

// Static because it runs among the arguments of the base class constructor, before any member of
// this class exists. The object name is how the constructor body finds the widget again.
QWidget* BackupDiskPicker::content() {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("pickerContent"));
  return w;
}

BackupDiskPicker::BackupDiskPicker(const SettingsModel& settings, DisksModel& disks, qint64 needed,
                                   std::function<void(const QString&)> choose, QWidget* parent)
    : Shell::AssistantSheet(QStringLiteral("Sur quel disque sauvegarder ?"),
                            QStringLiteral("Vantel y recopie les projets « à sauvegarder ». Rien n'est jamais "
                                           "supprimé, ni ici ni là-bas."),
                            {}, content(), parent),
      settings_(settings),
      disks_(disks),
      needed_(needed),
      choose_(std::move(choose)),
      space_(new SpaceCache(disks, this)) {
  setObjectName(QStringLiteral("backupDiskPicker"));
  grid_ = findChild<QWidget*>(QStringLiteral("pickerContent"));
  // The layout must be in place before the first refresh, which takes it from `grid_` and fills
  // it.
  auto* column = new QVBoxLayout(grid_);
  column->setContentsMargins(0, 4, 0, 4);
  connect(space_, &SpaceCache::changed, this, &BackupDiskPicker::refresh);
  connect(&disks_, &DisksModel::volumesChanged, this, &BackupDiskPicker::refresh);
  refresh();
}

void BackupDiskPicker::refresh() {
  QLayout* column = grid_->layout();
  clearLayout(column);
  // Both would otherwise still point to widgets of the previous filling; after a refresh, either
  // `tiles_` has entries or `empty_` is set.
  tiles_.clear();
  empty_ = nullptr;
  const AppSettings& s = settings_.settings();
  QStringList backupSet;
  for (const DiskRole& r : s.backupDisks) backupSet.append(r.uuid);
  const QList<VolumeIdentity> disks =
      BackupDiskChoices::candidates(disks_.volumes(), backupSet, DiskRoles::uuids(s.archiveDisks),
                                    &AppPaths::underMountRoots);
  if (disks.isEmpty()) {
    auto* holder = new QWidget(grid_);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    auto* symbol = new QLabel(holder);
    symbol->setPixmap(
        Icons::pixmap(QStringLiteral("externaldrive.badge.plus"), 14, Theme::orange(), devicePixelRatioF()));
    line->addWidget(symbol);
    empty_ = new QLabel(QStringLiteral("Branche un disque de sauvegarde, puis reviens ici."), holder);
    Theme::setColour(empty_, Theme::orange());
    line->addWidget(empty_, 1);
    column->addWidget(holder);
    return;
  }
  auto* tiles = new QWidget(grid_);
  auto* layout = new TileGrid(150, tiles);
  QList<TwinDisks::Shown> shown;
  for (const VolumeIdentity& v : disks) shown.append({v.uuid, v.name});
  // Marks are worked out over the whole list before any tile is made, since a name is ambiguous
  // only in relation to the others.
  const QHash<QString, QString> twins = TwinDisks::marks(shown);
  for (const VolumeIdentity& v : disks) {
    // Until a disk's space is read, nothing is said of its room: « 0 octets libres » would warn of a disk that fits.
    const std::optional<qint64> free = space_->freeBytes(v);
    // An unread space counts as the largest qint64, 9223372036854775807, so it is never below
    // `needed_`, and its text is "?".
    const QString subtitle = BackupDiskChoices::subtitle(free.value_or(std::numeric_limits<qint64>::max()), needed_,
                                                         backupSet.contains(v.uuid),
                                                         free ? FrenchCounts::bytes(*free) : QStringLiteral("?"));
    auto* tile = new ChoiceTile(QStringLiteral("externaldrive.fill"), TwinDisks::among(v.name, v.uuid, twins), subtitle,
                                s.projectBackupDisk == v.uuid, false, tiles);
    tile->setObjectName(QStringLiteral("disk:") + v.uuid);
    // The UUID is captured by copy because `v` refers into a list local to this call, gone by the
    // time of a click.
    connect(tile, &ChoiceTile::clicked, this, [this, uuid = v.uuid] {
      // Calling an empty std::function would throw, so without a callback a click just closes the
      // sheet.
      if (choose_) choose_(uuid);
      accept();
    });
    layout->addWidget(tile);
    tiles_.append(tile);
  }
  column->addWidget(tiles);
}
