/*
 * Prepares a shoot and starts it. Four answers (project, work disk, mirror, archive) are held here
 * as plain strings and edited from two faces, a wizard and a full form, which both write through
 * this class. A change of answer ends in refresh(), which saves the draft, fills the pickers again
 * from the model, works out what is missing for the start button and then refreshes the wizard.
 * Folder and database reads run through Async::run and hand their results back to the screen.
 * startEvent() passes the answers to the event controller.
 */
#include "app/screens/event/event_setup.h"

#include "app/screens/event/tournage_wizard.h"

#include "app/state/settings_writer.h"
#include "common/platform_words.h"

#include "app/event/event_controller.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/screens/linking/mac_link_panel.h"
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/projects/sub_project_picker.h"
#include "app/screens/projects/team_fields.h"
#include "app/screens/projects/typed_setting.h"
#include "app/screens/settings/qt_folder_chooser.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/scrolling_page.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/settings_row.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "common/sentence.h"
#include "core/database/app_database.h"
#include "core/database/volume_record.h"
#include "core/ingest/project_creator.h"
#include "core/ingest/project_name.h"
#include "core/volumes/twin_disks.h"
#include "core/volumes/volume_identity.h"
#include "platform/async.h"
#include "platform/app_paths.h"
#include "platform/folder_entries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStackedWidget>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int kTileMinimum = 170;
constexpr int kTileSpacing = 12;
constexpr int kFormWidth = 620;

// Reported by takeFolder() when the folder's parent is neither the root of the work disk's
// destination nor the root of the folder's own disk.
const QString kRefusedFolder =
    QStringLiteral("Choisis un dossier posé à la racine d'un disque (le dossier du projet).");

// Fills a picker with (text, value) entries and shows the value, without telling its own change handler.
void fill(QComboBox* picker, const QList<std::pair<QString, QString>>& entries, const QString& value) {
  const QSignalBlocker quiet(picker);
  // refresh() runs on many signals: a picker whose texts and values are unchanged keeps its items,
  // and just its current index is set.
  bool same = picker->count() == entries.size();
  for (int i = 0; same && i < entries.size(); ++i)
    same = picker->itemText(i) == entries[i].first && picker->itemData(i).toString() == entries[i].second;
  if (!same) {
    picker->clear();
    for (const auto& [text, data] : entries) picker->addItem(text, data);
  }
  // findData() gives -1 for a value that is not among the entries. The max turns it into 0, the
  // first entry, which the callers here use for "Choisir…", "Aucune" or the line that says no disk
  // is plugged.
  picker->setCurrentIndex(std::max(0, picker->findData(value)));
}

// A uuid that begins with "net:" is shown as a network share.
QString diskEntry(const VolumeIdentity& disk) {
  return disk.name + (disk.uuid.startsWith(QLatin1String("net:")) ? QStringLiteral(" (réseau)") : QString());
}

// Makes a path absolute and drops trailing slashes and "..", so that two paths can be compared as
// text: "/Volumes/A/Film/" becomes "/Volumes/A/Film". Without it, QFileInfo::fileName() would be
// empty for the first form. Symbolic links are not resolved.
QString standardized(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

// For "/Volumes/A/Film/" this is "/Volumes/A", with or without the last slash.
QString parentOf(const QString& path) { return QFileInfo(standardized(path)).absolutePath(); }

}  // namespace

// --- EventSetup

EventSetup::EventSetup(EventParts parts, QWidget* parent) : QWidget(parent), parts_(parts) {
  setObjectName(QStringLiteral("eventSetup"));
  // The answers given before the screen was left for another.
  if (const std::optional<EventController::SetupDraft>& draft = parts_.events.setupDraft();
      draft && !parts_.library.event()) {
    // Restored before anything is built: the first refresh() saves these four fields as the draft,
    // and would otherwise replace the kept answers with empty ones.
    project_ = draft->project;
    work_ = draft->work;
    mirror_ = draft->mirror;
    archive_ = draft->archive;
  }
  chooser_ = std::make_shared<QtFolderChooser>(this);
  // The builders fill one column from top to bottom, so their order is the order on the screen.
  // orderTabs() needs their widgets, and readArchiveDisks() can call refresh() at once when there
  // is no database, so both come after them.
  QVBoxLayout* column = buildFormFace();
  buildHeader(column);
  buildRoleTiles(column);
  buildLinking(column);
  buildProjectGroup(column);
  buildOptions(column);
  buildStart(column);
  orderTabs();
  watchModel();
  buildWizard();
  readArchiveDisks();
  refresh();
}

// Returns the column that the other builders fill. The form face joins the stack in buildWizard(),
// after the wizard.
QVBoxLayout* EventSetup::buildFormFace() {
  // Two faces: the wizard, and the full form that scrolls as a whole, centred at its width.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  faces_ = new QStackedWidget(this);
  outer->addWidget(faces_);
  formFace_ = new QWidget(faces_);
  const ScrollingPage scroll = scrollingPage(formFace_, QMargins(20, 20, 20, 20), 0);
  auto* centred = new QHBoxLayout;
  scroll.column->addLayout(centred);
  form_ = new QWidget(scroll.page);
  form_->setMaximumWidth(kFormWidth);
  // The tiles are laid out again when the form's own width changes, which eventFilter() watches
  // for.
  form_->installEventFilter(this);
  centred->addStretch(1);
  // With a stretch of 100 against 1 on either side, the form takes nearly the whole width until it
  // reaches its maximum; the side stretches then share the rest and keep it centred.
  centred->addWidget(form_, 100);
  centred->addStretch(1);
  auto* column = new QVBoxLayout(form_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(22);
  return column;
}

void EventSetup::buildHeader(QVBoxLayout* column) {
  // Back to the wizard, then the title.
  backToWizard_ = new QPushButton(QStringLiteral("Revenir à l'assistant"), form_);
  backToWizard_->setObjectName(QStringLiteral("backToWizard"));
  backToWizard_->setIcon(Icons::icon(QStringLiteral("chevron.left"), Theme::accent()));
  backToWizard_->setFlat(true);
  backToWizard_->setCursor(Qt::PointingHandCursor);
  backToWizard_->setAutoDefault(false);
  backToWizard_->setStyleSheet(Theme::textButtonSheet(Theme::accent(), QStringLiteral("text-align: left;")));
  connect(backToWizard_, &QPushButton::clicked, this, [this] { showDetails(false); });
  column->addWidget(backToWizard_, 0, Qt::AlignLeft);

  auto* header = new QVBoxLayout;
  header->setSpacing(8);
  auto* symbol = new QLabel(form_);
  symbol->setPixmap(Icons::pixmap(QStringLiteral("sdcard.fill"), 34, Theme::accent(), devicePixelRatioF()));
  symbol->setAlignment(Qt::AlignCenter);
  header->addWidget(symbol);
  QLabel* title = Theme::label(QStringLiteral("Tournage"), {.size = 28, .weight = QFont::Bold}, form_);
  title->setAlignment(Qt::AlignCenter);
  header->addWidget(title);
  QLabel* lead =
      Theme::label(PlatformWords::apply(QStringLiteral("Plusieurs cartes, plusieurs disques, plusieurs Mac : "
                                                       "tout reste à jour, rien ne se perd. D'abord : ce Mac "
                                                       "sera…")),
                   {.size = 13, .colour = Theme::secondary(), .wrap = true}, form_);
  lead->setAlignment(Qt::AlignCenter);
  header->addWidget(lead);
  column->addLayout(header);
}

void EventSetup::buildRoleTiles(QVBoxLayout* column) {
  // The roles.
  tileGrid_ = new QGridLayout;
  tileGrid_->setHorizontalSpacing(kTileSpacing);
  tileGrid_->setVerticalSpacing(kTileSpacing);
  const struct {
    StationRole role;
    const char* symbol;
    QString title;
    const char* subtitle;
  } roles[] = {
      {StationRole::seul, "desktopcomputer", PlatformWords::apply(QStringLiteral("Ce Mac seul")),
       "Un seul ordinateur : importe et garde la sauvegarde."},
      {StationRole::central, "server.rack", QStringLiteral("Ordinateur central"),
       "Avec des postes reliés : suit tout, garde la sauvegarde."},
      {StationRole::monteur, "laptopcomputer", QStringLiteral("Poste de montage"), "Importe sur son disque et monte."},
      {StationRole::stationArchive, "archivebox", QStringLiteral("Station d'archive"),
       "Quelqu'un archive les cartes sans aide."},
  };
  for (const auto& r : roles) {
    auto* tile = new SetupRoleTile(r.role, QString::fromUtf8(r.symbol), r.title, QString::fromUtf8(r.subtitle), form_);
    // The role is copied into the handler, because r refers to a local array that is gone once
    // this method returns.
    connect(tile, &QAbstractButton::clicked, this, [this, role = r.role] { pickRole(role); });
    tiles_.append(tile);
  }
  column->addLayout(tileGrid_);
  // The first placing. It has to follow the loop, since the number of tiles is the upper bound for
  // the number of columns.
  placeTiles();
}

void EventSetup::buildLinking(QVBoxLayout* column) {
  // Linking the computers is set up elsewhere for now.
  QLabel* link = Theme::label(QStringLiteral("Relier les ordinateurs entre eux n'est pas encore possible depuis cet "
                                             "écran : chaque ordinateur suit ici son propre tournage."),
                              {.size = 12, .colour = Theme::secondary(), .wrap = true}, form_);
  link->setObjectName(QStringLiteral("linkLine"));
  column->addWidget(link);
  // The linking section in its place once the application gives it what it reads.
  if (parts_.linking.section)
    linkSection_ = parts_.linking.section(
        [this]() -> std::optional<QString> { return work_.isEmpty() ? std::nullopt : std::optional<QString>(work_); },
        form_);
  // Without a factory, or when the factory gives no section, the plain line of text stays. The
  // section asks for the work disk through the function it was given, so it reads the current
  // work_, with an empty one passed as nullopt.
  if (linkSection_) {
    link->hide();
    column->addWidget(linkSection_);
  }
}

void EventSetup::buildProjectGroup(QVBoxLayout* column) {
  // "Projet".
  projectGroup_ = new SettingsGroup(
      QStringLiteral("Projet"),
      PlatformWords::apply(QStringLiteral(
          "Les deux disques sont identiques, en miroir : chaque carte est écrite sur les deux. Ils peuvent être "
          "branchés sur ce Mac, ou être les disques des monteurs connectés par le réseau (« Se connecter » plus "
          "bas).")),
      form_);
  auto* projectControl = new QWidget(form_);
  auto* projectRow = new QHBoxLayout(projectControl);
  projectRow->setContentsMargins(0, 0, 0, 0);
  projectRow->setSpacing(6);
  projectPicker_ = new QComboBox(projectControl);
  projectPicker_->setObjectName(QStringLiteral("projectPicker"));
  projectPicker_->setAccessibleName(QStringLiteral("Projet"));
  projectPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  projectRow->addWidget(projectPicker_);
  projectMenu_ = new QToolButton(projectControl);
  projectMenu_->setObjectName(QStringLiteral("projectMenu"));
  projectMenu_->setIcon(Icons::icon(QStringLiteral("plus"), Theme::text()));
  projectMenu_->setAutoRaise(true);
  projectMenu_->setPopupMode(QToolButton::InstantPopup);
  projectMenu_->setStyleSheet(Theme::menuButtonSheet());
  projectMenu_->setFocusPolicy(Qt::StrongFocus);
  projectMenu_->setAccessibleName(QStringLiteral("Nouveau projet"));
  helpAide(projectMenu_, QStringLiteral("Nouveau projet"));
  auto* menu = new QMenu(projectMenu_);
  menu->addAction(QStringLiteral("Nouveau projet…"), this, &EventSetup::openNewProject);
  menu->addAction(QStringLiteral("Choisir un dossier existant…"), this, &EventSetup::pickFolder);
  projectMenu_->setMenu(menu);
  projectRow->addWidget(projectMenu_);
  projectGroup_->addRow(new SettingsRow(QStringLiteral("Projet"), QStringLiteral("folder"), false, projectControl));
  // activated is sent for a choice made by the user, not for an index set by code, so the filling
  // done in refresh() does not come back here. The project's known disk is taken along.
  connect(projectPicker_, &QComboBox::activated, this,
          [this](int index) { setProject(projectPicker_->itemData(index).toString(), true); });
  buildDiskPickers();
  buildNameField();
  column->addWidget(projectGroup_);
}

// Both pickers carry the disk's uuid as item data. Their first entry carries an empty string, so
// picking it clears the answer.
void EventSetup::buildDiskPickers() {
  workPicker_ = new QComboBox(form_);
  workPicker_->setObjectName(QStringLiteral("workPicker"));
  workPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  workRow_ = new SettingsRow(QStringLiteral("Travail"), QStringLiteral("externaldrive"), false, workPicker_);
  projectGroup_->addRow(workRow_);
  connect(workPicker_, &QComboBox::activated, this, [this](int index) {
    work_ = workPicker_->itemData(index).toString();
    refresh();
  });

  mirrorPicker_ = new QComboBox(form_);
  mirrorPicker_->setObjectName(QStringLiteral("mirrorPicker"));
  mirrorPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  mirrorRow_ = new SettingsRow(QStringLiteral("Sauvegarde (Miroir)"), QStringLiteral("externaldrive.badge.checkmark"),
                               false, mirrorPicker_);
  projectGroup_->addRow(mirrorRow_);
  connect(mirrorPicker_, &QComboBox::activated, this, [this](int index) {
    mirror_ = mirrorPicker_->itemData(index).toString();
    refresh();
  });
}

void EventSetup::buildNameField() {
  nameField_ = new QLineEdit(form_);
  nameField_->setObjectName(QStringLiteral("editorName"));
  nameField_->setAccessibleName(QStringLiteral("Ton nom"));
  nameField_->setAlignment(Qt::AlignRight);
  nameField_->setMaximumWidth(220);
  // The service is optional: when it is not set, the machine's host name stands as the
  // placeholder.
  const auto& computerName = parts_.events.services().computerName;
  nameField_->setPlaceholderText(computerName ? computerName() : QSysInfo::machineHostName());
  nameField_->setText(parts_.settings.settings().editorName);
  // Typed text can wait here before it reaches the settings. refresh() therefore leaves the field
  // alone while something is pending, and the destructor flushes it.
  nameTyped_ = new TypedSetting(
      nameField_,
      [this](const QString& text) { parts_.settings.changeSettings([&](AppSettings& s) { s.editorName = text; }); },
      this);
  projectGroup_->addRow(new SettingsRow(QStringLiteral("Ton nom"), QStringLiteral("person"), true, nameField_));
}

void EventSetup::buildOptions(QVBoxLayout* column) {
  // The team, then "Options".
  team_ = new TeamFields(parts_.settings, form_);
  column->addWidget(team_);

  auto* options = new SettingsGroup(QStringLiteral("Options"), std::nullopt, form_);
  copyPicker_ = new QComboBox(form_);
  copyPicker_->setObjectName(QStringLiteral("copyPicker"));
  copyPicker_->setAccessibleName(QStringLiteral("Copie des cartes"));
  // The item data are the values of oneDiskFirst. refresh() selects by position, 0 for false and 1
  // for true, so the order of these two entries matters.
  copyPicker_->addItem(QStringLiteral("Deux disques en même temps"), false);
  copyPicker_->addItem(QStringLiteral("Mon disque d'abord"), true);
  helpAide(copyPicker_,
           QStringLiteral("Avec une Sauvegarde par le réseau, la carte va toujours d'abord sur ton disque : "
                          "une coupure Wi-Fi n'arrête pas la copie, la Sauvegarde suit ensuite."));
  connect(copyPicker_, &QComboBox::activated, this, [this](int index) {
    const bool first = copyPicker_->itemData(index).toBool();
    parts_.settings.changeSettings([first](AppSettings& s) { s.oneDiskFirst = first; });
  });
  options->addRow(new SettingsRow(QStringLiteral("Copie des cartes"), QStringLiteral("rectangle.on.rectangle"), false,
                                  copyPicker_));
  resolveSwitch_ = new QCheckBox(form_);
  resolveSwitch_->setObjectName(QStringLiteral("resolveAutoAdd"));
  resolveSwitch_->setAccessibleName(QStringLiteral("Ajouter les fichiers dans Resolve"));
  connect(resolveSwitch_, &QCheckBox::toggled, this, [this](bool on) {
    // Unlike activated, toggled is also sent when refresh() sets the switch. Without the flag,
    // drawing the setting would write it back and could start another refresh.
    if (!redrawing_) parts_.settings.changeSettings([on](AppSettings& s) { s.resolveAutoAdd = on; });
  });
  resolveRow_ = new SettingsRow(QStringLiteral("Ajouter les fichiers dans Resolve"), QStringLiteral("film.stack"),
                                false, resolveSwitch_);
  options->addRow(resolveRow_);
  layoutRow_ = new SettingsRow(QStringLiteral("DaVinci"), QStringLiteral("rectangle.stack"), false,
                               new ResolveLayoutPicker(parts_.settings, form_));
  options->addRow(layoutRow_);
  archivePicker_ = new QComboBox(form_);
  archivePicker_->setObjectName(QStringLiteral("archivePicker"));
  archivePicker_->setAccessibleName(QStringLiteral("Archive"));
  archivePicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  archiveRow_ = new SettingsRow(QStringLiteral("Archive"), QStringLiteral("archivebox"), true, archivePicker_);
  options->addRow(archiveRow_);
  connect(archivePicker_, &QComboBox::activated, this, [this](int index) {
    archive_ = archivePicker_->itemData(index).toString();
    refresh();
  });
  column->addWidget(options);
}

// The button's text and state and the line under it are left to refresh(), which knows the role
// and the missing answers.
void EventSetup::buildStart(QVBoxLayout* column) {
  // The start.
  start_ = new QPushButton(form_);
  start_->setObjectName(QStringLiteral("startEvent"));
  start_->setAutoDefault(true);
  start_->setMinimumHeight(44);
  start_->setFont(Theme::font(17, QFont::DemiBold));
  start_->setStyleSheet(Theme::filledButtonSheet({.radius = 10}));
  connect(start_, &QPushButton::clicked, this, &EventSetup::startEvent);
  column->addWidget(start_);
  missing_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true}, form_);
  missing_->setObjectName(QStringLiteral("startMissing"));
  column->addWidget(missing_);
  column->addStretch(1);
}

// Reads tiles_[0] to tiles_[3] and the widgets of the other builders, so it needs the four tiles
// and has to run after them. A new control of the form takes its Tab place from this list.
void EventSetup::orderTabs() {
  // Tab goes down the form in reading order.
  QWidget* order[] = {tiles_[0],     tiles_[1],  tiles_[2],   tiles_[3],      projectPicker_, projectMenu_, workPicker_,
                      mirrorPicker_, nameField_, copyPicker_, resolveSwitch_, archivePicker_, start_};
  // Links neighbours two by two: 13 widgets give 12 links, and the bound i + 1 keeps order[i + 1]
  // inside the array.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

// A change of volumes does two things: the pickers are redrawn at once from the model, and the
// archive disks are read again from the database, with another redraw when that read comes back.
void EventSetup::watchModel() {
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &EventSetup::refresh);
  connect(&parts_.projects, &ProjectsModel::projectsChanged, this, &EventSetup::refresh);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &EventSetup::refresh);
  connect(&parts_.library, &LibraryModel::opened, this, &EventSetup::readArchiveDisks);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &EventSetup::readArchiveDisks);

  // Whether Resolve can take the files: asked once, off the main thread.
  if (const auto ready = parts_.events.services().resolveReady)
    Async::run(
        this, [ready] { return ready(); },
        [this](bool yes) {
          // The Resolve row is shown or hidden by this answer, hence the refresh.
          resolveReady_ = yes;
          refresh();
        });
}

void EventSetup::buildWizard() {
  // The wizard edits the choices the form holds.
  TournageWizard::Host host;
  // The wizard gets a copy of the answers as they are at the time of the call. It changes them
  // through the functions below, which end in the same refresh() as the form's pickers.
  host.choices = [this] { return SetupChoices{project_, work_, mirror_, archive_}; };
  host.setProject = [this](const QString& project) { setProject(project, true); };
  host.setWork = [this](const QString& uuid) {
    work_ = uuid;
    refresh();
  };
  host.setMirror = [this](const QString& uuid) {
    mirror_ = uuid;
    refresh();
  };
  host.setArchive = [this](const QString& uuid) {
    archive_ = uuid;
    refresh();
  };
  host.onAllSettings = [this] { showDetails(true); };
  host.onNewProject = [this] { openNewProject(); };
  wizard_ = new TournageWizard(parts_, std::move(host), faces_);
  faces_->addWidget(wizard_);
  faces_->addWidget(formFace_);
  // The screen opens on the face that was shown last; with nothing stored, that is the wizard.
  faces_->setCurrentWidget(SettingsWriter::value(detailsKey, false).toBool() ? formFace_
                                                                             : static_cast<QWidget*>(wizard_));
}

// The setting that remembers the face: true for the full form, false for the wizard.
const QString EventSetup::detailsKey = QStringLiteral("tournageDetails");

bool EventSetup::showsWizard() const { return faces_->currentWidget() == wizard_; }

// Switching faces loses no answer, since both faces work on the fields held here. The choice of
// face is stored as well, for the next time the screen is built.
void EventSetup::showDetails(bool details) {
  SettingsWriter::setInBackground(detailsKey, details);
  faces_->setCurrentWidget(details ? formFace_ : static_cast<QWidget*>(wizard_));
}

// Flushed in the body, while parts_ still exists: the function that saves the name uses it, and
// the child objects are destroyed later, by the base class.
EventSetup::~EventSetup() { nameTyped_->flush(); }

// Replaces the Qt chooser made in the constructor. pickFolder() uses it without a check, so it
// must not be null.
void EventSetup::setFolderChooser(std::shared_ptr<FolderChooser> chooser) { chooser_ = std::move(chooser); }

bool EventSetup::stationForm() const { return parts_.settings.settings().eventRole == StationRole::monteur; }

// The role whose tile is selected. studioMode wins over the stored role, and a role without a case
// of its own, the archive station included, reads as a computer alone.
StationRole EventSetup::macRole() const {
  const AppSettings& s = parts_.settings.settings();
  if (s.studioMode) return StationRole::central;
  switch (s.eventRole) {
    case StationRole::central: return StationRole::central;
    case StationRole::monteur: return StationRole::monteur;
    default: return StationRole::seul;
  }
}

void EventSetup::pickRole(StationRole role) {
  // The role is fixed while an event runs.
  if (parts_.library.event()) return;
  if (role == StationRole::stationArchive) {
    // The archive station is a screen of its own: the stored role stays as it was.
    parts_.window.setScreen(Screen::archiveStation);
    return;
  }
  // Chosen for a shoot: the central computer's sync starts with the event, not here.
  parts_.settings.changeSettings([role](AppSettings& s) {
    s.eventRole = role;
    // macRole() answers central as long as studioMode is on, so another role would not show as
    // selected unless the mode is switched off with it.
    if (role != StationRole::central) s.studioMode = s.studioModeByEvent = false;
  });
}

// Runs each time the screen is shown, so answers that are still empty get another chance to be
// filled from the model.
void EventSetup::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  appear();
}

bool EventSetup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ && event->type() == QEvent::Resize) placeTiles();
  // The resize is only observed: the base class decides, and the form still receives its event.
  return QWidget::eventFilter(watched, event);
}

// Lays the tiles in as many equal columns as fit. It is called on each resize of the form, so it
// returns early while the number of columns stays the same.
void EventSetup::placeTiles() {
  const int width = std::max(form_->width(), kTileMinimum);
  // n columns have n - 1 gaps, so one spacing is added to the width before dividing. At the full
  // 620 this gives 632 / 182 = 3 columns and the fourth tile goes to a second row; at 400 it gives
  // 412 / 182 = 2. The result stays between one column and one per tile.
  const int columns = std::clamp((width + kTileSpacing) / (kTileMinimum + kTileSpacing), 1, int(tiles_.size()));
  if (columns == tileColumns_) return;
  tileColumns_ = columns;
  for (SetupRoleTile* t : tiles_) tileGrid_->removeWidget(t);
  // With 3 columns, tile 3 lands in row 1, column 0.
  for (int i = 0; i < tiles_.size(); ++i) tileGrid_->addWidget(tiles_[i], i / columns, i % columns);
  // The grid keeps the stretch of a column that has become empty. Going from 3 columns to 2, the
  // third has to return to 0 or it would still take its share of the width.
  for (int c = 0; c < int(tiles_.size()); ++c) tileGrid_->setColumnStretch(c, c < columns ? 1 : 0);
}

// Proposes answers for what is still empty and leaves the others alone, so a choice made before or
// restored from the draft is not replaced.
void EventSetup::appear() {
  if (project_.isEmpty()) {
    // The project selected for the cards comes first, then the last one used. An empty string
    // counts as no project in both.
    if (const auto& selected = parts_.cards.selectedProject(); selected && !selected->isEmpty())
      project_ = *selected;
    else if (const auto& last = parts_.settings.settings().lastProject; last && !last->isEmpty())
      project_ = *last;
    // A project found here brings its disk, as one chosen does.
    if (const auto it = parts_.projects.projectDisk().constFind(project_);
        !project_.isEmpty() && it != parts_.projects.projectDisk().cend())
      work_ = *it;
  }
  // Reached when a restored project came without a disk, or when the project's disk is not known.
  // The project's disk is preferred, then the work disk of the disks model; with neither, the
  // answer stays empty and the start button stays off.
  if (work_.isEmpty()) {
    if (const auto it = parts_.projects.projectDisk().constFind(project_);
        !project_.isEmpty() && it != parts_.projects.projectDisk().cend())
      work_ = *it;
    else if (const std::optional<VolumeIdentity> w = parts_.disks.work())
      work_ = w->uuid;
  }
  refresh();
}

// The same project again changes nothing, not even the disk. With followDisk the work disk becomes
// the one the project is known to be on, and stays as it is when none is known. takeFolder()
// passes false, since it settles the disk itself.
void EventSetup::setProject(const QString& project, bool followDisk) {
  if (project == project_) return;
  project_ = project;
  if (followDisk)
    if (const auto it = parts_.projects.projectDisk().constFind(project); it != parts_.projects.projectDisk().cend())
      work_ = *it;
  refresh();
}

void EventSetup::openNewProject() {
  // One sheet at a time: a second request while one is open is ignored.
  if (sheet_) return;
  sheet_ = new NewProjectSheet(parts_.disks, parts_.projects, this);
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->setWindowModality(Qt::WindowModal);
  // The project is made on the pool: it is taken once it is selected, when the creation ends.
  connect(sheet_, &QDialog::accepted, this, [this] {
    // The count at the time of acceptance tells a finished creation from a signal that comes
    // without one.
    const int before = parts_.projects.creationsDone();
    // Carries the connection for a single use: deleting this object removes the connection. The
    // deletion is deferred because it is asked from inside the handler that the object carries.
    auto* once = new QObject(this);
    connect(&parts_.projects, &ProjectsModel::creationDone, once, [this, once, before] {
      if (parts_.projects.creationsDone() == before) return;
      once->deleteLater();
      if (const auto& selected = parts_.cards.selectedProject(); selected && !selected->isEmpty())
        setProject(*selected, true);
    });
  });
  // Leaving the sheet without creating anything still takes the selected project, if there is one.
  connect(sheet_, &QDialog::rejected, this, [this] {
    if (const auto& selected = parts_.cards.selectedProject(); selected && !selected->isEmpty())
      setProject(*selected, true);
  });
  // Returns at once: the outcome arrives through the two handlers above.
  sheet_->open();
}

void EventSetup::pickFolder() {
  // The chooser opens at the work disk's destination when that disk is mounted, otherwise with no
  // starting folder.
  const std::optional<VolumeIdentity> disk = work_.isEmpty() ? std::nullopt : parts_.disks.mounted(work_);
  const std::optional<Destination> place = disk ? parts_.disks.destination(disk) : std::nullopt;
  const std::optional<QString> chosen = chooser_->chooseFolder(
      QStringLiteral("Choisis le dossier du projet, à la racine du disque. « Nouveau dossier » crée un projet : la "
                     "structure (1-PROJET, 2-RUSHS…) y est ajoutée."),
      place ? place->rootPath : QString(), true);
  if (!chosen || chosen->isEmpty()) return;
  takeFolder(*chosen);
}

// Works in three steps: the name is checked here, the folder is read and, if empty, given its
// structure on the pool, and the result is taken or refused back here. The folder becomes the
// project when it sits directly at an accepted root.
void EventSetup::takeFolder(const QString& folder) {
  // A project is known everywhere by its name trimmed: a folder with spaces around its name would get its structure,
  // then the cards, in another folder of the trimmed name beside it.
  const QString chosenName = QFileInfo(standardized(folder)).fileName();
  // A folder named "Film " gives the project name "Film": the two differ, so it is refused before
  // anything is written.
  if (const std::optional<ProjectName> accepted = ProjectName::existingFolder(chosenName);
      accepted && accepted->folderName() != chosenName) {
    parts_.window.report(QStringLiteral("« ") + chosenName +
                         QStringLiteral(" » ne peut pas être le dossier du projet : son nom commence ou finit par une "
                                        "espace. Renomme le dossier, puis recommence."));
    return;
  }
  const QString work = work_;
  const std::optional<VolumeIdentity> disk = work.isEmpty() ? std::nullopt : parts_.disks.mounted(work);
  const std::optional<Destination> place = disk ? parts_.disks.destination(disk) : std::nullopt;
  // An empty root has to become nullopt: standardized() would turn it into the current directory,
  // which could then match the folder's parent.
  const std::optional<QString> projectRoot =
      place && !place->rootPath.isEmpty() ? std::optional(standardized(place->rootPath)) : std::nullopt;
  struct Outcome {
    std::optional<QString> created;  // the structure was laid out
    std::optional<QString> failure;  // the structure could not be
    std::optional<VolumeIdentity> disk;
  };
  // Taken from the settings before the work leaves for the pool, which then uses its own copy and
  // not the model.
  const ProjectTemplate tree = ProjectTemplate::of(parts_.settings.settings().projectFolders);
  Async::run(
      this,
      [folder, tree] {
        Outcome out;
        const QString name = QFileInfo(standardized(folder)).fileName();
        // By the names' bytes: Qt's listing leaves out a clip named in Latin-1, and the folder that holds it would
        // be taken for empty and written into. One that cannot be read is not empty either.
        const std::optional<QList<FolderEntries::Entry>> entries = FolderEntries::of(folder);
        // Names that begin with a dot do not count: a folder that holds just ".DS_Store" gets the
        // structure, one with "clip.mov" does not. A folder with no entry at all passes too, since
        // all_of is true for an empty list.
        if (entries && std::all_of(entries->cbegin(), entries->cend(),
                                   [](const FolderEntries::Entry& e) { return e.name.startsWith(QLatin1Char('.')); }))
          if (const std::optional<ProjectName> accepted = ProjectName::existingFolder(name)) {
            try {
              // The creation is given the parent and the name: for "/Volumes/A/Film" that is
              // "/Volumes/A" and "Film". The name check above makes this lead back to the chosen
              // folder and not to one beside it.
              out.created = ProjectCreator::create(*accepted, parentOf(folder), std::nullopt, false, QString(), tree);
            } catch (const ProjectCreator::Error& e) {
              // Kept as text, so that the error can be reported to the window from the handler
              // below and not from the pool.
              out.failure = e.description();
            }
          }
        // A disk without a UUID leaves this empty. The folder can then be accepted through the
        // work disk's destination alone.
        try {
          out.disk = VolumeIdentity::identify(folder);
        } catch (const VolumeIdentity::NoUUID&) {
        }
        return out;
      },
      [this, folder, projectRoot](const Outcome& out) {
        if (out.created) parts_.projects.refresh(false);
        if (out.failure)
          parts_.window.report(Sentence::then(QStringLiteral("Structure du projet non créée : ") + *out.failure,
                                              QStringLiteral("Vérifie que le disque est branché et que tu peux y "
                                                             "écrire, puis recommence.")));
        const QString parent = parentOf(folder);
        const QString name = QFileInfo(standardized(folder)).fileName();
        // With the destination at "/Volumes/A", the folder "/Volumes/A/Film" matches: its name
        // becomes the project and the work disk stays.
        if (projectRoot && *projectRoot == parent) {
          setProject(name, false);
          return;
        }
        // Otherwise the folder may be at the root of another disk, which then becomes the work
        // disk.
        if (out.disk && out.disk->rootPath && standardized(*out.disk->rootPath) == parent) {
          work_ = out.disk->uuid;
          setProject(name, false);
          // setProject() returns without drawing when the name is the one already held, yet the
          // disk may have changed: this call shows it.
          refresh();
          return;
        }
        // Reached by a deeper folder, for example "/Volumes/A/2024/Film", whose parent
        // "/Volumes/A/2024" is no disk's root.
        parts_.window.report(kRefusedFolder);
      });
}

// Lists the disks that the library knows and that are not declared ones, plugged or not, for the
// archive picker.
void EventSetup::readArchiveDisks() {
  // The shared pointer goes along with the read and keeps the database alive until it ends, even
  // if the library lets go of it.
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  // Raised before the check for a database, so that a read still running for a library that is
  // gone is dropped as well.
  const int ticket = ++archiveTicket_;
  if (!db) {
    archiveDisks_.clear();
    refresh();
    return;
  }
  Async::run(
      this,
      [db] {
        QList<ArchiveDisk> disks;
        try {
          for (const VolumeRecord& v : db->volumes())
            if (!v.isDeclared()) disks.append({v.uuid, v.displayName()});
        } catch (const std::exception&) {
          // A read that fails halfway gives an empty list and not part of one.
          disks.clear();
        }
        return disks;
      },
      [this, ticket](const QList<ArchiveDisk>& disks) {
        // The latest request wins: when reads 4 and 5 overlap, the result of 4 is dropped even if
        // it comes back last.
        if (ticket != archiveTicket_) return;
        archiveDisks_ = disks;
        refresh();
      });
}

// Draws the whole form again from the four answers, the settings and the model. It is called from
// signals and after changes here, so it must be able to run again at any time without undoing what
// the user is typing.
void EventSetup::refresh() {
  // Kept while no event is open, the same condition under which the constructor restores it.
  if (!parts_.library.event()) parts_.events.keepSetupDraft({project_, work_, mirror_, archive_});
  if (linkSection_) linkSection_->workChanged();
  // Up until the end of the drawing, for the Resolve switch, whose handler also hears changes made
  // by code.
  redrawing_ = true;
  const AppSettings& s = parts_.settings.settings();
  const bool station = stationForm();
  const StationRole role = macRole();
  // The archive tile opens another screen, so it never shows as selected.
  for (SetupRoleTile* t : tiles_) t->setSelected(t->role() != StationRole::stationArchive && t->role() == role);

  // The projects, with the one chosen even when the list does not hold it yet.
  QStringList names = parts_.projects.projects();
  // The chosen project is added, then empty names and duplicates are removed: with A and B in the
  // list, a chosen B still appears once and an empty choice adds nothing.
  names.append(project_);
  names.removeAll(QString());
  names.removeDuplicates();
  std::sort(names.begin(), names.end());
  QList<std::pair<QString, QString>> entries{{QStringLiteral("Choisir…"), QString()}};
  for (const QString& n : std::as_const(names)) entries.append({n, n});
  fill(projectPicker_, entries, project_);

  // Two plugged disks of one name read with the beginning of their UUID; a network share's name reads apart already.
  QList<TwinDisks::Shown> plugged;
  for (const VolumeIdentity& d : parts_.disks.volumes()) plugged.append({d.uuid, diskEntry(d)});
  const QHash<QString, QString> twins = TwinDisks::marks(plugged);
  const auto diskText = [&](const VolumeIdentity& d) { return TwinDisks::among(diskEntry(d), d.uuid, twins); };
  const QList<VolumeIdentity> mountedWork = parts_.disks.mountedWork();
  // The first entry also tells why the list is empty when no work disk is mounted.
  entries = {{mountedWork.isEmpty() ? QStringLiteral("Aucun disque branché") : QStringLiteral("Choisir…"), QString()}};
  for (const VolumeIdentity& d : mountedWork) entries.append({diskText(d), d.uuid});
  fill(workPicker_, entries, work_);

  // An editing station may go without a backup, so its first entry reads as a valid answer and not
  // as a request to choose.
  entries = {{station ? QStringLiteral("Aucune") : QStringLiteral("Choisir…"), QString()}};
  // Offers the volumes other than the work disk whose root lies under the system's mount roots,
  // network shares included when they are mounted there.
  for (const VolumeIdentity& d : parts_.disks.volumes())
    // The part's volumes are mounted ones: their roots are not looked at again here.
    if (d.uuid != work_ && d.rootPath && AppPaths::underMountRoots(*d.rootPath)) entries.append({diskText(d), d.uuid});
  fill(mirrorPicker_, entries, mirror_);

  entries = {{QStringLiteral("Aucune"), QString()}};
  // A disk already held as work disk or mirror is not offered as the archive.
  for (const ArchiveDisk& d : std::as_const(archiveDisks_))
    if (d.uuid != work_ && d.uuid != mirror_) entries.append({d.label, d.uuid});
  fill(archivePicker_, entries, archive_);

  workRow_->label()->setText(station ? QStringLiteral("Mon disque") : QStringLiteral("Travail"));
  mirrorRow_->label()->setText(station ? QStringLiteral("Sauvegarde") : QStringLiteral("Sauvegarde (Miroir)"));
  // The pickers show no label of their own: a screen reader hears their row's.
  workPicker_->setAccessibleName(workRow_->label()->text());
  mirrorPicker_->setAccessibleName(mirrorRow_->label()->text());
  if (projectGroup_->footer()) projectGroup_->footer()->setVisible(!station);
  team_->setVisible(!station);
  archiveRow_->setVisible(!station);
  // On the station form "DaVinci" is the group's last row.
  if (layoutRow_->divider()) layoutRow_->divider()->parentWidget()->setVisible(!station);
  resolveRow_->setVisible(resolveReady_);
  {
    const QSignalBlocker quiet(copyPicker_);
    copyPicker_->setCurrentIndex(s.oneDiskFirst ? 1 : 0);
  }
  resolveSwitch_->setChecked(s.resolveAutoAdd);
  // The stored name is written into the field when nothing typed is waiting and the field has no
  // focus. Equal text is not set again.
  if (!nameTyped_->pending() && !nameField_->hasFocus() && nameField_->text() != s.editorName)
    nameField_->setText(s.editorName);

  start_->setText(station ? QStringLiteral("Rejoindre l'événement") : QStringLiteral("Démarrer le tournage"));
  QStringList missing;
  if (project_.isEmpty()) missing << QStringLiteral("le projet");
  if (work_.isEmpty()) missing << (station ? QStringLiteral("ton disque") : QStringLiteral("le disque Travail"));
  // The backup is required except on an editing station.
  if (!station && mirror_.isEmpty()) missing << QStringLiteral("la Sauvegarde");
  // Has to come before the sentence is built: takeLast() below empties a list of one, which would
  // then read as nothing missing.
  start_->setEnabled(missing.isEmpty());
  QString why;
  if (!missing.isEmpty()) {
    // The last item is taken off to be joined by "et". All three missing gives "le projet, le
    // disque Travail et la Sauvegarde"; a single one is left as it is, with no comma and no "et".
    const QString last = missing.takeLast();
    why = QStringLiteral("Pour commencer, choisis ") +
          (missing.isEmpty() ? last : missing.join(QStringLiteral(", ")) + QStringLiteral(" et ") + last) +
          QLatin1Char('.');
  }
  missing_->setText(why);
  missing_->setVisible(!why.isEmpty());
  redrawing_ = false;
  // Comes last, once the answers are settled and the flag is down. The check covers a refresh
  // before the wizard exists.
  if (wizard_) wizard_->refresh();
}

void EventSetup::startEvent() {
  // The button's state stands for the check made in refresh(): project and work disk are chosen,
  // and the mirror too unless this is an editing station.
  if (!start_->isEnabled()) return;
  const bool station = stationForm();
  // Empty answers for the mirror and the archive are passed as nullopt. On an editing station the
  // archive is left out even if one is still held from another role, since its row is hidden
  // there.
  parts_.events.activate(project_, work_, mirror_.isEmpty() ? std::nullopt : std::optional(mirror_),
                         station || archive_.isEmpty() ? std::nullopt : std::optional(archive_));
}
