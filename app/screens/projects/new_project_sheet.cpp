/*
 * Collects a project name and two disk choices, then passes them to ProjectsModel. The state is
 * the text of the name field plus work_ and backup_. Typing, a pick in either tile, a change in
 * the free space or in the volumes all lead to refresh, which redraws the sheet from that state.
 * The tiles keep no selection, so a pick is first stored and then drawn. Accepting creates the
 * project before the dialog closes.
 */
#include "app/screens/projects/new_project_sheet.h"

#include "app/model/disks_model.h"
#include "app/model/projects_model.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/space_cache.h"
#include "app/screens/shell/breaking_label.h"
#include "app/screens/shell/theme.h"
#include "core/ingest/project_name.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NewProjectSheet::NewProjectSheet(DisksModel& disks, ProjectsModel& projects, QWidget* parent)
    : QDialog(parent), disks_(disks), projects_(projects), space_(new SpaceCache(disks, this)) {
  setWindowTitle(QStringLiteral("Nouveau projet"));
  setFixedWidth(460);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  auto* title = new QLabel(QStringLiteral("Nouveau projet"), this);
  QFont f = title->font();
  f.setPixelSize(15);
  f.setBold(true);
  title->setFont(f);
  column->addWidget(title);
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("projectName"));
  name_->setPlaceholderText(QStringLiteral("Nom du projet (ex. Festival 2026)"));
  column->addWidget(name_);
  // The folder made of a long name in one word goes on to further lines.
  folder_ = new BreakingLabel(QStringLiteral(" "), this);
  folder_->setObjectName(QStringLiteral("folderLine"));
  QFont small = folder_->font();
  small.setPixelSize(12);
  folder_->setFont(small);
  Theme::setColour(folder_, Theme::secondary());
  column->addWidget(folder_);
  workChoice_ = new DiskChoice(QStringLiteral("Disque de travail"), std::nullopt, this);
  workChoice_->setObjectName(QStringLiteral("workChoice"));
  column->addWidget(workChoice_);
  // Taking the warning into the column gives it a parent, before the first refresh may show it.
  // The backup tile's warning is not placed: with a none label it is never shown.
  column->addWidget(workChoice_->warning());
  backupChoice_ =
      new DiskChoice(QStringLiteral("Disque de sauvegarde"), QStringLiteral("Pas de sauvegarde pour l'instant"), this);
  backupChoice_->setObjectName(QStringLiteral("backupChoice"));
  column->addWidget(backupChoice_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setAutoDefault(false);
  buttons->addWidget(cancel);
  create_ = new QPushButton(QStringLiteral("Créer"), this);
  create_->setObjectName(QStringLiteral("createButton"));
  create_->setDefault(true);
  buttons->addWidget(create_);
  column->addLayout(buttons);

  // The disks chosen for the import, else the first offered.
  const QList<VolumeIdentity> works = disks_.mountedWork();
  // With no disk chosen and none mounted, work_ stays empty, and refresh keeps the create button
  // disabled.
  if (const std::optional<VolumeIdentity> w = disks_.work())
    work_ = w->uuid;
  else if (!works.isEmpty())
    work_ = works.first().uuid;
  // The chosen backup disk is passed over when it is also the work disk; the loop then takes the
  // first mounted backup disk that differs. If work is A and the backups are A and B, backup_
  // becomes B. With A alone it stays empty.
  if (const std::optional<VolumeIdentity> b = disks_.backup(); b && b->uuid != work_)
    backup_ = b->uuid;
  else
    for (const VolumeIdentity& d : disks_.mountedBackup())
      if (d.uuid != work_) {
        backup_ = d.uuid;
        break;
      }

  connect(name_, &QLineEdit::textChanged, this, &NewProjectSheet::refresh);
  connect(workChoice_, &DiskChoice::chosen, this, [this](const std::optional<QString>& uuid) {
    work_ = uuid;
    refresh();
  });
  connect(backupChoice_, &DiskChoice::chosen, this, [this](const std::optional<QString>& uuid) {
    backup_ = uuid;
    refresh();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(create_, &QPushButton::clicked, this, &NewProjectSheet::accept);
  connect(space_, &SpaceCache::changed, this, &NewProjectSheet::refresh);
  connect(&disks_, &DisksModel::volumesChanged, this, &NewProjectSheet::refresh);
  // Nothing above has filled the tiles, the folder line or the button's state; this first call
  // does, once the widgets and the starting disks are set.
  refresh();
}

void NewProjectSheet::refresh() {
  const std::optional<ProjectName> made = ProjectName::userInput(name_->text());
  folder_->setText(made ? QStringLiteral("Dossier : ") + made->folderName() : QStringLiteral(" "));
  const auto free = [this](const VolumeIdentity& d) { return space_->free(d); };
  // Both tiles get the full list of volumes, so twin names are told apart even when the other twin
  // is not offered in that tile.
  workChoice_->setChoice(disks_.mountedWork(), work_, free, disks_.volumes());
  QList<VolumeIdentity> backups;
  // The work disk is left out of the backup offer, so this list has to be rebuilt whenever work_
  // changes.
  for (const VolumeIdentity& d : disks_.mountedBackup())
    if (d.uuid != work_) backups.append(d);
  backupChoice_->setChoice(backups, backup_, free, disks_.volumes());
  // A backup disk is optional; a usable name and a work disk are not.
  create_->setEnabled(made.has_value() && work_.has_value());
}

void NewProjectSheet::accept() {
  if (!create_->isEnabled()) return;  // Return with nothing usable typed does nothing
  projects_.createProject(name_->text(), work_, backup_);
  QDialog::accept();
}
