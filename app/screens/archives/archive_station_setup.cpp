/*
 * Lets the user pick a disk, a projects folder and a project, and stores them in the settings for
 * the archive station. The folder and the space alert are written as they are edited; the disk and
 * project stay in the widget until the start button stores them. Each change of disk, project or
 * folder goes through refresh(), which draws at once with what is known, reads the folder in the
 * background and draws again. A reading counts only for the path it was made from, and the start
 * button waits for one that found the folder.
 */
#include "app/screens/archives/archive_station_setup.h"

#include "app/archives/station_folder.h"
#include "app/model/disks_model.h"
#include "app/model/settings_model.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/settings_row.h"
#include "app/screens/shell/theme.h"
#include "core/ingest/project_name.h"
#include "platform/async.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

// The fields get their stored values before the signals are connected, so filling them writes
// nothing back to the settings. The closing refresh() fills the two pickers.
ArchiveStationSetup::ArchiveStationSetup(SettingsModel& settings, DisksModel& disks, QWidget* parent)
    : QWidget(parent), settings_(settings), disks_(disks) {
  setMaximumWidth(620);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(22);

  auto* header = new QVBoxLayout;
  header->setSpacing(8);
  auto* symbol = new QLabel;
  symbol->setPixmap(Icons::pixmap(QStringLiteral("archivebox.fill"), 34, Theme::accent()));
  symbol->setAlignment(Qt::AlignCenter);
  auto* title = new QLabel(QStringLiteral("Station d'archive"));
  title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: bold;"));
  title->setAlignment(Qt::AlignCenter);
  auto* intro =
      new QLabel(QStringLiteral("Pour la personne qui tient la station : on insère une carte, l'app la range "
                                "sur le disque d'archive, vérifie tout et dit dans quelle boîte la poser."));
  intro->setWordWrap(true);
  intro->setAlignment(Qt::AlignCenter);
  intro->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(Theme::css(Theme::secondary())));
  header->addWidget(symbol);
  header->addWidget(title);
  header->addWidget(intro);
  column->addLayout(header);

  auto* group = new SettingsGroup(
      QStringLiteral("Réglage (une seule fois)"),
      QStringLiteral("Les fichiers vont dans 2-RUSHS/<jour>_<caméra>_C1, _C2… du projet (une carte = un dossier), les "
                     "photos dans 7-PHOTOS/BRUTES. Rien n'est jamais effacé."));
  diskPicker_ = new QComboBox;
  diskPicker_->setObjectName(QStringLiteral("stationDiskPicker"));
  group->addRow(
      new SettingsRow(QStringLiteral("Disque d'archive"), QStringLiteral("externaldrive"), false, diskPicker_));
  // Filled here and not in draw(), so a redraw during typing leaves the text and the cursor alone.
  folder_ = new QLineEdit(settings_.settings().stationFolder);
  folder_->setObjectName(QStringLiteral("stationFolder"));
  folder_->setPlaceholderText(QStringLiteral("à la racine"));
  folder_->setAlignment(Qt::AlignRight);
  folder_->setMaximumWidth(220);
  group->addRow(
      new SettingsRow(QStringLiteral("Dossier des projets sur ce disque"), QStringLiteral("folder"), false, folder_));
  auto* projectBox = new QWidget;
  auto* projectRow = new QHBoxLayout(projectBox);
  projectRow->setContentsMargins(0, 0, 0, 0);
  projectPicker_ = new QComboBox;
  projectPicker_->setObjectName(QStringLiteral("stationProjectPicker"));
  newName_ = new QLineEdit;
  newName_->setObjectName(QStringLiteral("stationNewProject"));
  newName_->setPlaceholderText(QStringLiteral("Mariage Dupont 2026"));
  newName_->setFixedWidth(180);
  projectRow->addWidget(projectPicker_);
  projectRow->addWidget(newName_);
  // Both sit apart from the row's label: heard by what they are for, not by the choice or the example.
  projectPicker_->setAccessibleName(QStringLiteral("Projet"));
  newName_->setAccessibleName(QStringLiteral("Nom du nouveau projet"));
  group->addRow(new SettingsRow(QStringLiteral("Projet"), QStringLiteral("film"), true, projectBox));
  column->addWidget(group);

  auto* alertGroup = new SettingsGroup(QStringLiteral("Alerte de place"), std::nullopt);
  alert_ = new QSpinBox;
  alert_->setObjectName(QStringLiteral("spaceAlert"));
  alert_->setRange(10, 4000);
  alert_->setSingleStep(10);
  alert_->setSuffix(QStringLiteral(" Go libres"));
  // Clamped while still 64 bits wide, so the conversion to int cannot overflow. A stored 5 is
  // shown as 10 and a stored 9000 as 4000; the setting itself changes when the user moves the
  // field.
  alert_->setValue(int(std::clamp<qint64>(settings_.settings().spaceAlertGB, 10, 4000)));
  alertGroup->addRow(new SettingsRow(QStringLiteral("Prévenir quand il reste moins de"),
                                     QStringLiteral("externaldrive.badge.exclamationmark"), true, alert_));
  column->addWidget(alertGroup);

  start_ = new QPushButton(QStringLiteral("Démarrer la station"));
  start_->setObjectName(QStringLiteral("startStation"));
  start_->setMinimumHeight(44);
  start_->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: white; font-size: 15px; border-radius: 8px; }"
                     "QPushButton:disabled { background: %2; color: %3; }")
          .arg(Theme::css(Theme::accent()), Theme::css(Theme::field()), Theme::css(Theme::secondary())));
  column->addWidget(start_);
  error_ = new QLabel;
  error_->setObjectName(QStringLiteral("stationFolderError"));
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(Theme::css(Theme::red())));
  column->addWidget(error_);
  column->addStretch(1);

  // draw() empties and refills the picker, which emits this signal too. Without the filling_ test,
  // disk_ would be overwritten during the refill and refresh() would call draw() from within
  // itself.
  connect(diskPicker_, &QComboBox::currentIndexChanged, this, [this] {
    if (filling_) return;
    disk_ = diskPicker_->currentData().toString();
    refresh();
  });
  // The "Nouveau projet…" row carries an empty string, so choosing it empties project_ and brings
  // the name field back.
  connect(projectPicker_, &QComboBox::currentIndexChanged, this, [this] {
    if (filling_) return;
    project_ = projectPicker_->currentData().toString();
    refresh();
  });
  // The text is stored before refresh() because root() reads the folder from the settings, not
  // from this field.
  connect(folder_, &QLineEdit::textEdited, this, [this](const QString& text) {
    settings_.changeSettings([&text](AppSettings& s) { s.stationFolder = text; });
    refresh();
  });
  // A typed name changes whether the station can start, not which folder is read, so drawing is
  // enough.
  connect(newName_, &QLineEdit::textEdited, this, [this] { draw(); });
  connect(alert_, &QSpinBox::valueChanged, this,
          [this](int value) { settings_.changeSettings([value](AppSettings& s) { s.spaceAlertGB = value; }); });
  connect(start_, &QPushButton::clicked, this, &ArchiveStationSetup::start);
  connect(&disks_, &DisksModel::volumesChanged, this, &ArchiveStationSetup::refresh);
  refresh();
}

// Takes the stored disk and project where none is chosen yet; a choice made earlier in this widget
// is kept. A half-typed name is dropped, and since clear() does not emit textEdited, the refresh()
// after it is what updates the button.
void ArchiveStationSetup::showEvent(QShowEvent* event) {
  if (disk_.isEmpty()) disk_ = settings_.settings().stationDisk;
  if (project_.isEmpty()) project_ = settings_.settings().stationProject;
  newName_->clear();
  refresh();
  QWidget::showEvent(event);
}

std::optional<QString> ArchiveStationSetup::root() const {
  const QString folder = settings_.settings().stationFolder;
  // The folder is checked before it is joined to the disk's path, so a refused one never reaches
  // destination().
  if (!StationFolder::isUsable(folder)) return std::nullopt;
  const std::optional<VolumeIdentity> disk = disks_.firstExternal(disk_);
  if (!disk) return std::nullopt;
  const std::optional<Destination> d = disks_.destination(disk, folder);
  return d ? std::optional<QString>(d->rootPath) : std::nullopt;
}

// Gives the names only if they were read from the present root. After a change from one disk to
// another, the list is empty until the new reading arrives, instead of offering the first disk's
// projects.
QStringList ArchiveStationSetup::existing() const {
  const std::optional<QString> r = root();
  return r && listing_.root == r ? listing_.names : QStringList();
}

// A project picked in the list wins over the typed name. The typed one is turned into its folder
// name, and a text that ProjectName does not accept gives nothing.
std::optional<QString> ArchiveStationSetup::chosenProject() const {
  if (!project_.isEmpty()) return project_;
  if (const std::optional<ProjectName> name = ProjectName::userInput(newName_->text())) return name->folderName();
  return std::nullopt;
}

void ArchiveStationSetup::refresh() {
  const std::optional<QString> r = root();
  // Raised even when there is no folder to read, so that a reading still under way for the former
  // choice is dropped when it ends.
  const int ticket = ++listingTicket_;
  if (r)  // read again each time: a project may have been made there since
    Async::run(
        this,
        [r] {
          Listing found;
          found.root = r;
          // Kept apart from the names: a missing folder and an empty one both list nothing, but
          // only the second lets the station start.
          found.exists = QFileInfo::exists(*r);
          // The first two characters decide: "P-Film" and "P_Film" are kept, "Film" is not.
          for (const QString& name : QDir(*r).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (name.startsWith(QLatin1String("P-")) || name.startsWith(QLatin1String("P_"))) found.names.append(name);
          std::sort(found.names.begin(), found.names.end(),
                    [](const QString& a, const QString& b) { return a.compare(b) < 0; });
          return found;
        },
        [this, ticket](Listing found) {
          if (ticket != listingTicket_) return;  // a newer choice is being read
          listing_ = std::move(found);
          draw();
        });
  // Drawn without waiting for the reading, so the pickers and the button follow the choice at
  // once.
  draw();
}

// Refills both pickers and sets the message and the button from the current choices. It reads no
// folder, which lets refresh() call it both before and after the background reading.
void ArchiveStationSetup::draw() {
  // Held up over both refills and the index changes, so that the pickers' handlers ignore them.
  filling_ = true;
  const QList<VolumeIdentity> disks = disks_.externalDisks();
  diskPicker_->clear();
  diskPicker_->addItem(disks.isEmpty() ? QStringLiteral("Aucun disque branché") : QStringLiteral("Choisir…"),
                       QString());
  for (const VolumeIdentity& v : disks)
    if (!v.isNetwork()) diskPicker_->addItem(v.name, v.uuid);
  // findData() gives -1 for a disk that is not listed, and max() turns it into row 0, the prompt.
  // disk_ keeps its value, so the disk is selected again once it is back in the list.
  diskPicker_->setCurrentIndex(std::max(0, diskPicker_->findData(disk_)));
  const QStringList names = existing();
  projectPicker_->clear();
  projectPicker_->addItem(QStringLiteral("Nouveau projet…"), QString());
  for (const QString& n : names) projectPicker_->addItem(n, n);
  // A stored project that is not listed is still the choice.
  if (!project_.isEmpty() && projectPicker_->findData(project_) < 0) projectPicker_->addItem(project_, project_);
  projectPicker_->setCurrentIndex(std::max(0, projectPicker_->findData(project_)));
  filling_ = false;
  newName_->setVisible(project_.isEmpty());

  const QString folder = settings_.settings().stationFolder;
  const std::optional<QString> r = root();
  // The test on r matters: two empty optionals compare equal, so without it a listing not yet read
  // would count as known and *r below would have no value.
  const bool known = r && listing_.root == r;  // until the folder is read, neither refused nor accepted
  const bool exists = known && listing_.exists;
  // A refused folder is reported first, since it has no root to look up. A missing one is reported
  // once the reading has confirmed it; until then no message is shown and the button stays
  // disabled.
  if (!StationFolder::isUsable(folder)) {
    error_->setText(StationFolder::refusal(folder));
  } else if (known && !exists) {
    error_->setText(QStringLiteral("Le dossier ") + *r + QStringLiteral(" n'existe pas sur ce disque."));
  } else {
    error_->clear();
  }
  error_->setVisible(!error_->text().isEmpty());
  start_->setEnabled(!disk_.isEmpty() && chosenProject() && exists);
}

// Works the project out again from the fields and stops without one. A new project is stored under
// its folder name, not as typed.
void ArchiveStationSetup::start() {
  const std::optional<QString> project = chosenProject();
  if (!project) return;
  const QString disk = disk_;
  settings_.changeSettings([&disk](AppSettings& s) { s.stationDisk = disk; });
  settings_.changeSettings([&project](AppSettings& s) { s.stationProject = *project; });
  // Written last: whatever reacts to the station being turned on finds its disk and project
  // already stored.
  settings_.changeSettings([](AppSettings& s) { s.archiveStation = true; });
}
