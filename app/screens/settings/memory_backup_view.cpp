/*
 * Shows the backup folders kept in the settings record and lets the user add or remove them. The
 * buttons change the record and do not touch the rows; the refresh callback compares the record
 * with the list last drawn and rebuilds the rows when they differ.
 */
#include "app/screens/settings/memory_backup_view.h"

#include "app/settings/folder_chooser.h"
#include "app/settings/memory_backup.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/settings_group.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

MemoryBackupView::MemoryBackupView(const SettingsParts& parts, FolderChooser& chooser, QWidget* parent)
    : SettingsPage(parts, parent), chooser_(chooser) {
  SettingsGroup* group = section(std::nullopt);
  rows_ = new QWidget;
  auto* rowsColumn = new QVBoxLayout(rows_);
  rowsColumn->setContentsMargins(0, 0, 0, 0);
  rowsColumn->setSpacing(6);
  QWidget* rowsRow = addRow(group, rows_);
  add_ = new QPushButton(QStringLiteral("Ajouter un dossier (ordinateur central, kDrive, SSD)…"));
  add_->setObjectName(QStringLiteral("addBackupFolder"));
  addRow(group, add_);
  connect(add_, &QPushButton::clicked, this, [this] {
    const std::optional<QString> path =
        chooser_.chooseFolder(QStringLiteral("Choisis le dossier où copier la mémoire de l'app"), QString(), true);
    // A cancelled choice comes back as nullopt and leaves the record untouched.
    if (!path) return;
    change([&](AppSettings& s) { MemoryBackup::add(s.indexBackupFolders, *path); });
  });
  addRow(group,
         note(QStringLiteral("La mémoire de l'app (où est chaque rush, mots-clés, vignettes) est recopiée chaque "
                             "jour et après chaque lecture de disque dans ces dossiers. Les 7 dernières copies "
                             "sont gardées."),
              nullptr));

  // The list last drawn is shared with the callback so that it outlives the constructor. The
  // optional separates "nothing drawn yet" from "an empty list drawn": on a first pass with no
  // folders, nullopt differs from the empty list, so the code goes on and hides the empty row.
  auto shown = std::make_shared<std::optional<QStringList>>();
  onRefresh([this, rowsColumn, rowsRow, shown] {
    const QStringList folders = this->parts().record().indexBackupFolders;
    if (*shown == folders) return;
    *shown = folders;
    // takeAt hands over the layout item but not its widget, which remains a child of rows_ and is
    // disposed of separately.
    while (QLayoutItem* item = rowsColumn->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        w->hide();
        // The rebuild may come from a click on one of these very buttons, so deletion waits for
        // the event loop; hiding takes the row off the screen meanwhile.
        w->deleteLater();
      }
      delete item;
    }
    for (const QString& path : folders) {
      auto* row = new QWidget(rows_);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      auto* text = new ElidedLabel(path, Qt::ElideMiddle, row);
      text->setObjectName(QStringLiteral("backupFolder"));
      line->addWidget(text, 1);
      auto* remove = new QPushButton(QStringLiteral("Retirer"), row);
      remove->setObjectName(QStringLiteral("removeBackupFolder"));
      // The path is copied into the handler, as the loop's list is gone by the time of a click.
      connect(remove, &QPushButton::clicked, this,
              [this, path] { change([&](AppSettings& s) { MemoryBackup::remove(s.indexBackupFolders, path); }); });
      line->addWidget(remove);
      rowsColumn->addWidget(row);
    }
    rowsRow->setVisible(!folders.isEmpty());
  });
  refresh();
}

QList<QPushButton*> MemoryBackupView::removeButtons() const {
  QList<QPushButton*> out;
  // Rows awaiting deletion are still found as children, so hidden ones are left out. isHidden is
  // used because isVisible would also be false for good rows while the page itself is not on
  // screen.
  for (QPushButton* b : rows_->findChildren<QPushButton*>(QStringLiteral("removeBackupFolder")))
    if (!b->isHidden() && !b->parentWidget()->isHidden()) out.append(b);
  return out;
}
