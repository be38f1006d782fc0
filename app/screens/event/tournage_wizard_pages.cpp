// The wizard's disk, crew, options, name, archive-project and summary pages.
#include "app/screens/event/tournage_wizard.h"
#include "app/screens/linking/link_assistant.h"
#include "app/state/settings_writer.h"

#include "app/archives/station_folder.h"
#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/screens/projects/space_cache.h"
#include "app/screens/projects/sub_project_picker.h"
#include "app/screens/projects/team_fields.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "common/platform_words.h"
#include "core/database/app_database.h"
#include "core/database/volume_record.h"
#include "core/ingest/project_name.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSysInfo>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Stands in the summary for a value that is missing: no project, an unplugged disk, an archive
// disk the library does not list. It is display text, so compare uuids and names with isEmpty()
// before it is put in.
const QString kNone = QStringLiteral("—");

// Making the layout with the page as its parent installs it on the page, so a builder only has to
// add its widgets and rows afterwards.
QVBoxLayout* pageColumn(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  return column;
}

// A label with a symbol before it, in one colour.
QWidget* symbolLine(const QString& symbol, QLabel** text, const QColor& colour, QWidget* parent) {
  // The icon and the text share this box, and the text label is its child. Other methods hide or
  // show the whole line through text->parentWidget(); giving the label another parent would leave
  // the icon behind or hide the wrong widget.
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto* icon = new QLabel(box);
  icon->setPixmap(Icons::pixmap(symbol, 14, colour, box->devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignVCenter);
  *text = Theme::label(QString(), {.size = 12, .colour = colour, .wrap = true}, box);
  row->addWidget(*text, 1);
  return box;
}

// A caption, then the disk tiles and the orange line shown when none is connected.
QWidget* diskRow(const QString& caption, WizardTiles** grid, QLabel** empty, QWidget* parent) {
  // Hands back the tiles and the text of the orange line through its two out parameters. Both are
  // in the column from the start; diskTiles() later decides whether the line shows.
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (!caption.isEmpty())
    column->addWidget(
        Theme::label(caption, {.size = 12, .weight = QFont::DemiBold, .colour = Theme::secondary()}, box));
  QLabel* text = nullptr;
  QWidget* line = symbolLine(QStringLiteral("externaldrive.badge.questionmark"), &text, Theme::orange(), box);
  text->setText(QStringLiteral("Aucun disque branché : branche-le, il apparaît ici."));
  column->addWidget(line);
  *empty = text;
  *grid = new WizardTiles(150, box);
  column->addWidget(*grid);
  return box;
}

// One labelled row of the options page: the label, then the control at its own size.
QHBoxLayout* optionRow(const QString& label, QWidget* control, QWidget* parent) {
  // The layout has no parent here: the caller must pass it to addLayout(), which takes it over.
  // The label and the control belong to the page.
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  QLabel* l = Theme::label(label, {.size = 13}, parent);
  l->setMinimumWidth(130);
  row->addWidget(l, 0, Qt::AlignVCenter);
  row->addWidget(control, 0, Qt::AlignVCenter);
  row->addStretch(1);
  return row;
}

// The name as the event's folders take it: separators made "-", then the rules of a path component.
std::optional<QString> usableName(QString name) {
  // The name is taken by value, so the replacements work on a copy and the stored setting keeps
  // what was typed. "Ana/Leo" becomes "Ana-Leo" and "12:30" becomes "12-30" before ProjectName
  // decides; an empty optional means the name is refused.
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.replace(QLatin1Char(':'), QLatin1Char('-'));
  return ProjectName::pathComponent(name);
}

}  // namespace

// --- Disk pages

QWidget* TournageWizard::buildDisksPage() {
  // Like the other page builders, this returns a page without a parent, which the caller must
  // place. It makes the controls once and leaves their contents to the refresh methods.
  auto* page = new QWidget;
  QVBoxLayout* column = pageColumn(page);
  column->addWidget(header(QStringLiteral("externaldrive.fill.badge.checkmark"), QStringLiteral("Disques"),
                           QStringLiteral("Chaque carte est écrite sur les deux, vérifiée fichier par fichier.")));
  // diskRow() fills the member pointers through their addresses, so the rows have to be built
  // before the object names are set below.
  column->addWidget(diskRow(QStringLiteral("Travail"), &workTiles_, &workEmpty_, page));
  column->addWidget(diskRow(QStringLiteral("Sauvegarde"), &mirrorTiles_, &mirrorEmpty_, page));
  workTiles_->setObjectName(QStringLiteral("workTiles"));
  mirrorTiles_->setObjectName(QStringLiteral("mirrorTiles"));
  column->addStretch(1);
  return page;
}

// The tiles of this page edit the same choice as the "Travail" row of the disks page:
// refreshDiskPages() marks the one equal to the host's work disk, and a click ends in the host's
// setWork.
QWidget* TournageWizard::buildMyDiskPage() {
  auto* page = new QWidget;
  QVBoxLayout* column = pageColumn(page);
  column->addWidget(header(QStringLiteral("externaldrive.fill"), QStringLiteral("Ton disque"),
                           QStringLiteral("Un seul disque suffit : l'ordinateur central en fait la copie.")));
  column->addWidget(diskRow(QStringLiteral("Mon disque"), &myDiskTiles_, &myDiskEmpty_, page));
  myDiskTiles_->setObjectName(QStringLiteral("myDiskTiles"));
  column->addStretch(1);
  return page;
}

// Two lines stand under the tiles, one for a ready disk and one for a refused disk. The refusal's
// text is fixed here and only its visibility changes; the ready text is made again at each
// refreshDiskPages().
QWidget* TournageWizard::buildArchiveDiskPage() {
  auto* page = new QWidget;
  QVBoxLayout* column = pageColumn(page);
  column->addWidget(header(QStringLiteral("externaldrive.fill"), QStringLiteral("Disque d'archive"),
                           QStringLiteral("Le disque où les cartes sont archivées.")));
  column->addWidget(diskRow(QString(), &archiveDiskTiles_, &archiveDiskEmpty_, page));
  archiveDiskTiles_->setObjectName(QStringLiteral("archiveDiskTiles"));
  QWidget* ready = symbolLine(QStringLiteral("checkmark.circle.fill"), &diskReady_, Theme::green(), page);
  diskReady_->setObjectName(QStringLiteral("diskReady"));
  column->addWidget(ready);
  QWidget* refusal =
      symbolLine(QStringLiteral("exclamationmark.triangle.fill"), &archiveRefusal_, Theme::orange(), page);
  archiveRefusal_->setObjectName(QStringLiteral("archiveDiskRefusal"));
  archiveRefusal_->setText(
      QStringLiteral("Ce disque porte les projets du tournage : les cartes archivées s'y "
                     "mêleraient. Choisis un autre disque pour l'archive."));
  column->addWidget(refusal);
  column->addStretch(1);
  return page;
}

// Gives the second line of a disk tile, such as "1 To libres · réseau" for a network disk of known
// free space. A disk that is not mounted, or whose space is not known, gets no figure. The line is
// part of the tile's Entry, so a new figure counts as a change and the tiles are made again.
QString TournageWizard::freeLine(const VolumeIdentity& disk) {
  const std::optional<QString> free = disk.rootPath ? space_->free(disk) : std::nullopt;
  QString line = free ? *free + QStringLiteral(" libres") : QString();
  if (disk.isNetwork()) line += QStringLiteral(" · réseau");
  return line;
}

// Shared by the four disk lists. Entries and uuids are filled in the same loop, so index i means
// the same disk in both, and in the tiles as long as the grid keeps one tile per entry in the
// order given.
void TournageWizard::diskTiles(WizardTiles* grid, QLabel* empty, const QList<VolumeIdentity>& disks,
                               const QString& chosen, const std::function<void(const QString&)>& choose) {
  // Hides the orange line with its icon, which is why the label's parent is used and not the
  // label.
  empty->parentWidget()->setVisible(disks.isEmpty());
  QList<WizardTiles::Entry> entries;
  QStringList uuids;
  // Two plugged disks of one name read with the beginning of their UUID, though one of them is on another row.
  const QHash<QString, QString> twins = TwinDisks::marks(parts_.disks.volumes());
  for (const VolumeIdentity& d : disks) {
    entries.append({d.isNetwork() ? QStringLiteral("externaldrive.connected.to.line.below.fill")
                                  : QStringLiteral("externaldrive.fill"),
                    TwinDisks::among(d.name, d.uuid, twins), freeLine(d), false});
    uuids << d.uuid;
  }
  // Clicks are connected only to newly made tiles. Connecting at each refresh would add a further
  // connection to a kept tile, and one click would then call choose several times. The uuid and
  // choose are captured by value because both locals are gone when the click comes.
  if (grid->setEntries(entries)) {
    const QList<WizardTile*>& tiles = grid->tiles();
    for (int i = 0; i < tiles.size(); ++i)  // NOLINT(modernize-loop-convert): i also indexes uuids
      connect(tiles[i], &QAbstractButton::clicked, this, [choose, uuid = uuids[i]] { choose(uuid); });
  }
  // Tiles are made again when a list changes; the same titles may stand for other disks then.
  grid->setProperty("uuids", uuids);
  // The selection is set at each call, outside the block above, because the choice can change
  // while the entries stay the same. An empty choice leaves the tiles of disks that have a uuid
  // unselected.
  const QList<WizardTile*>& tiles = grid->tiles();
  for (int i = 0; i < tiles.size(); ++i) tiles[i]->setSelected(uuids[i] == chosen);
}

// Derives each page's list from the connected disks. With external disks A, B and a network disk
// N, and A as the work disk, the backups offered are B and N and the archives offered are A and B.
void TournageWizard::refreshDiskPages(const SetupChoices& c) {
  const QList<VolumeIdentity> work = parts_.disks.mountedWork();
  const QList<VolumeIdentity> external = parts_.disks.externalDisks();
  // The work disk cannot be its own backup, so it leaves this row once it is chosen. Network disks
  // stay.
  QList<VolumeIdentity> backups;
  for (const VolumeIdentity& d : external)
    if (d.uuid != c.work) backups.append(d);
  // Network disks are left out, but disks that hold projects stay in the list: choosing one brings
  // up the refusal further down.
  QList<VolumeIdentity> archives;
  for (const VolumeIdentity& d : external)
    if (!d.isNetwork()) archives.append(d);
  const auto setWork = [this](const QString& uuid) {
    if (host_.setWork) host_.setWork(uuid);
  };
  diskTiles(workTiles_, workEmpty_, work, c.work, setWork);
  diskTiles(mirrorTiles_, mirrorEmpty_, backups, c.mirror, [this](const QString& uuid) {
    if (host_.setMirror) host_.setMirror(uuid);
  });
  // A station's own disk is often new to the application: a plugged-in disk of no role is offered after the work
  // disks, and choosing it makes it a work disk, the step the crew would else take in the settings.
  QList<VolumeIdentity> mine = work;
  // Any role keeps a disk out of the additions, not just that of work disk. The none_of test also
  // keeps a disk already listed in mine from getting a second tile.
  const QSet<QString> roles = parts_.settings.settings().roleUUIDs();
  for (const VolumeIdentity& d : external)
    if (!d.isNetwork() && !roles.contains(d.uuid) &&
        std::none_of(mine.cbegin(), mine.cend(), [&](const VolumeIdentity& m) { return m.uuid == d.uuid; }))
      mine.append(d);
  // The roles are read again at the click, since the settings may have changed after the tile was
  // made. The disk is added to the work disks before the host hears of it, so the host's setWork
  // meets settings that already know the disk. setWork is captured as a copy because the local
  // ends with this method.
  diskTiles(myDiskTiles_, myDiskEmpty_, mine, c.work, [this, setWork](const QString& uuid) {
    if (!parts_.settings.settings().roleUUIDs().contains(uuid))
      parts_.settings.changeSettings([&uuid](AppSettings& s) { s.workDisks.append({uuid, QString()}); });
    setWork(uuid);
  });
  // The disk must be stored first: listStationFolder() finds its folder through station_.disk. The
  // host is not told, since the archive station's answers live in the wizard.
  diskTiles(archiveDiskTiles_, archiveDiskEmpty_, archives, station_.disk, [this](const QString& uuid) {
    station_.disk = uuid;
    listStationFolder();
    refresh();
  });

  // The archive disk is ready once its free space is known.
  QString ready;
  if (const std::optional<VolumeIdentity> disk = DisksModel::firstWithUUID(external, station_.disk);
      disk && disk->rootPath)
    if (const std::optional<QString> free = space_->free(*disk))
      ready = QStringLiteral("Disque prêt · ") + *free + QStringLiteral(" libres");
  // The disk of the projects is never the archive: said, and the step holds the user back.
  const bool refused = !station_.disk.isEmpty() && holdsProjects(station_.disk);
  // A refusal wins over a ready disk: the ready text is cleared next, and an empty text hides its
  // line, so the two lines do not show together.
  archiveRefusal_->parentWidget()->setVisible(refused);
  if (refused) ready.clear();
  diskReady_->setText(ready);
  diskReady_->parentWidget()->setVisible(!ready.isEmpty());
}

bool TournageWizard::holdsProjects(const QString& uuid) const {
  for (const DiskRole& role : parts_.settings.settings().workDisks)
    if (role.uuid == uuid) return true;
  // Iterating a QMap with plain iterators walks its values, so this looks for the uuid among the
  // disks and not among the keys. A project found on a disk counts even if the settings do not
  // list that disk as a work disk.
  const QMap<QString, QString>& disks = parts_.projects.projectDisk();
  return std::find(disks.cbegin(), disks.cend(), uuid) != disks.cend();
}

// --- Crew, options and name pages

QWidget* TournageWizard::buildTeamPage() {
  // The fields receive the settings model directly, so nothing is connected here and the page has
  // no refresh method in this group.
  auto* page = new QWidget;
  QVBoxLayout* column = pageColumn(page);
  column->addWidget(header(QStringLiteral("person.2.fill"), QStringLiteral("Équipe"),
                           QStringLiteral("Un clic à l'insertion d'une carte : caméra et opérateur.")));
  team_ = new TeamFields(parts_.settings, page);
  column->addWidget(team_);
  column->addStretch(1);
  return page;
}

// The copy and Resolve controls write to the settings, the archive picker goes through the host,
// and refreshOptionsPage() shows the stored values again.
QWidget* TournageWizard::buildOptionsPage() {
  auto* page = new QWidget;
  QVBoxLayout* column = pageColumn(page);
  column->addWidget(header(QStringLiteral("slider.horizontal.3"), QStringLiteral("Options"),
                           QStringLiteral("Les réglages par défaut conviennent presque toujours.")));
  copyPicker_ = new QComboBox(page);
  copyPicker_->setObjectName(QStringLiteral("wizardCopyPicker"));
  copyPicker_->setAccessibleName(QStringLiteral("Copie des cartes"));
  // The order of these two items matters: refreshOptionsPage() selects by index, 0 for false and 1
  // for true, while the handler below reads the item's data. Moving an item means changing both
  // places.
  copyPicker_->addItem(QStringLiteral("Deux disques en même temps"), false);
  copyPicker_->addItem(QStringLiteral("Mon disque d'abord"), true);
  copyPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // activated comes from a choice by the user and not from setCurrentIndex(), so drawing the page
  // does not write the setting back.
  connect(copyPicker_, &QComboBox::activated, this, [this](int index) {
    const bool first = copyPicker_->itemData(index).toBool();
    parts_.settings.changeSettings([first](AppSettings& s) { s.oneDiskFirst = first; });
  });
  column->addLayout(optionRow(QStringLiteral("Copie des cartes"), copyPicker_, page));
  resolveSwitch_ = new QCheckBox(QStringLiteral("Ajouter les nouveaux fichiers dans Resolve"), page);
  resolveSwitch_->setObjectName(QStringLiteral("wizardResolveAutoAdd"));
  // Unlike activated, toggled is also emitted when refreshOptionsPage() calls setChecked(). The
  // drawing_ test keeps such a change from being written as if the user had made it.
  connect(resolveSwitch_, &QCheckBox::toggled, this, [this](bool on) {
    if (!drawing_) parts_.settings.changeSettings([on](AppSettings& s) { s.resolveAutoAdd = on; });
  });
  column->addWidget(resolveSwitch_);
  column->addLayout(optionRow(QStringLiteral("DaVinci"), new ResolveLayoutPicker(parts_.settings, page), page));
  archivePicker_ = new QComboBox(page);
  archivePicker_->setObjectName(QStringLiteral("wizardArchivePicker"));
  archivePicker_->setAccessibleName(QStringLiteral("Archive"));
  archivePicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The "Aucune" item carries an empty uuid, so choosing it passes an empty string, which is how
  // SetupChoices says there is no archive.
  connect(archivePicker_, &QComboBox::activated, this, [this](int index) {
    if (host_.setArchive) host_.setArchive(archivePicker_->itemData(index).toString());
  });
  column->addLayout(optionRow(QStringLiteral("Archive"), archivePicker_, page));
  column->addStretch(1);
  return page;
}

// Puts the stored options and the archive disks on offer into the controls. The archive list comes
// from libraryDisks_, as last read in the background, so it may name disks that are not connected.
void TournageWizard::refreshOptionsPage(const SetupChoices& c) {
  const AppSettings& s = parts_.settings.settings();
  {
    const QSignalBlocker quiet(copyPicker_);
    copyPicker_->setCurrentIndex(s.oneDiskFirst ? 1 : 0);
  }
  resolveSwitch_->setVisible(resolveReady_);
  resolveSwitch_->setChecked(s.resolveAutoAdd);

  // "Aucune" must stay first, because index 0 is the fallback when the host's archive is not
  // found. With library disks W, M, X and a declared Y, work W and backup M, the picker offers
  // "Aucune" and X.
  QList<QPair<QString, QString>> entries{{QStringLiteral("Aucune"), QString()}};
  for (const LibraryDisk& d : std::as_const(libraryDisks_))
    if (!d.declared && d.uuid != c.work && d.uuid != c.mirror) entries.append({d.shown, d.uuid});
  const QSignalBlocker quiet(archivePicker_);
  // The items are compared by text and uuid, and the picker is refilled only on a difference. A
  // plain refresh thus leaves its items in place, even while the user has the list open.
  bool same = archivePicker_->count() == entries.size();
  for (int i = 0; same && i < entries.size(); ++i)
    same =
        archivePicker_->itemText(i) == entries[i].first && archivePicker_->itemData(i).toString() == entries[i].second;
  if (!same) {
    archivePicker_->clear();
    for (const auto& [text, uuid] : entries) archivePicker_->addItem(text, uuid);
  }
  // A choice no longer offered stays the host's; the picker then shows none.
  archivePicker_->setCurrentIndex(std::max(0, archivePicker_->findData(c.archive)));
}

// Reads the library's volumes away from the interface and draws the wizard again when they arrive.
// The shared pointer is captured by the job, which keeps the database alive until the read ends.
void TournageWizard::readLibraryDisks() {
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  // The ticket goes up before the test for a database, so a read still running is dropped even
  // when the library has just been closed. If read 1 answers after read 2 has begun, 1 differs
  // from 2 and its disks are ignored.
  const int ticket = ++libraryTicket_;
  if (!db) {
    libraryDisks_.clear();
    return;
  }
  Async::run(
      this,
      [db] {
        // The job works on its own lists and touches no member of the wizard; the result is handed
        // over in the second function.
        QList<LibraryDisk> disks;
        try {
          // The names are collected in full before any is marked: whether a name needs its uuid
          // depends on all the others. That is why the disks are gone through twice.
          QList<TwinDisks::Shown> shown;
          for (const VolumeRecord& v : db->volumes()) {
            disks.append({v.uuid, v.displayName(), v.isDeclared()});
            shown.append({v.uuid, v.displayName()});
          }
          // The disks the library knows under one name read with the beginning of their UUID.
          const QHash<QString, QString> twins = TwinDisks::marks(shown);
          for (LibraryDisk& d : disks) d.shown = TwinDisks::among(d.shown, d.uuid, twins);
        } catch (const std::exception&) {
          disks.clear();  // a failed read offers no disk
        }
        return disks;
      },
      [this, ticket](const QList<LibraryDisk>& disks) {
        if (ticket != libraryTicket_) return;
        libraryDisks_ = disks;
        refresh();
      });
}

QWidget* TournageWizard::buildNamePage() {
  auto* page = new QWidget;
  QVBoxLayout* column = pageColumn(page);
  column->addWidget(header(QStringLiteral("person.crop.circle.fill"), QStringLiteral("Ton nom"), QStringLiteral(" "),
                           nullptr, &nameLine_));
  nameLine_->setObjectName(QStringLiteral("nameLine"));
  nameField_ = new QLineEdit(page);
  nameField_->setObjectName(QStringLiteral("wizardEditorName"));
  nameField_->setAccessibleName(QStringLiteral("Ton nom"));
  nameField_->setFont(Theme::font(16));
  nameField_->setMaximumWidth(300);
  // computerName is a replaceable function and may be unset, hence the test before the call. The
  // name is a placeholder only and is not stored in the settings.
  const auto& computerName = parts_.events.services().computerName;
  nameField_->setPlaceholderText(computerName ? computerName() : EventShare::name());
  nameField_->setText(parts_.settings.settings().editorName);
  // Every keystroke is kept, so the line above follows the typing.
  connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // textEdited is emitted for typing and not for setText(), so the refresh that fills the field
    // does not write the setting again. The text is stored as typed, spaces included; trimming
    // happens where it is checked.
    parts_.settings.changeSettings([&text](AppSettings& s) { s.editorName = text; });
  });
  column->addWidget(nameField_);
  QWidget* refusal = symbolLine(QStringLiteral("exclamationmark.triangle.fill"), &nameRefusal_, Theme::orange(), page);
  nameRefusal_->setObjectName(QStringLiteral("nameRefusal"));
  column->addWidget(refusal);
  column->addStretch(1);
  return page;
}

// Shows the name that the event controller will use, which can differ from the one typed. A blank
// field is not a refusal: the trimmed text must have something in it and still give no usable
// folder name before the warning appears.
void TournageWizard::refreshNamePage() {
  const QString typed = parts_.settings.settings().editorName;
  // The field is left alone while it has the focus, because setText() would move the cursor under
  // the user's typing. Equal text is skipped too.
  if (!nameField_->hasFocus() && nameField_->text() != typed) nameField_->setText(typed);
  nameLine_->setText(QStringLiteral("Il s'ajoute à tes dossiers de cartes (…_C1-") + parts_.events.editorName() +
                     QStringLiteral(")."));
  // A name that cannot name a folder is never used as one: the computer's name stands in, and the page says why.
  const bool refused = !typed.trimmed().isEmpty() && !usableName(typed.trimmed());
  nameRefusal_->setText(refused ? QStringLiteral("« ") + typed.trimmed() +
                                      QStringLiteral(" » ne peut pas nommer un dossier : le nom de l'ordinateur est "
                                                     "pris à sa place.")
                                : QString());
  nameRefusal_->parentWidget()->setVisible(refused);
}

// --- Archive-project page

QWidget* TournageWizard::buildArchiveProjectPage() {
  auto* page = new QWidget;
  QVBoxLayout* column = pageColumn(page);
  column->addWidget(header(QStringLiteral("film.fill"), QStringLiteral("Projet"),
                           QStringLiteral("Les cartes vont dans 2-RUSHS de ce projet, une carte = un dossier.")));
  archiveProjectTiles_ = new WizardTiles(170, page);
  archiveProjectTiles_->setObjectName(QStringLiteral("archiveProjectTiles"));
  column->addWidget(archiveProjectTiles_);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(Theme::label(QStringLiteral("Nouveau :"), {.size = 13}, page), 0, Qt::AlignVCenter);
  stationNewName_ = new QLineEdit(page);
  stationNewName_->setObjectName(QStringLiteral("stationNewName"));
  stationNewName_->setAccessibleName(QStringLiteral("Nouveau projet"));
  stationNewName_->setPlaceholderText(QStringLiteral("Festival 2026"));
  stationNewName_->setMaximumWidth(240);
  // A typed name and a chosen project exclude each other in this direction: with "P-A" chosen,
  // typing "F" clears it, and erasing the "F" does not bring it back. A click on a tile leaves the
  // typed text, but the chosen project then takes precedence in stationName().
  connect(stationNewName_, &QLineEdit::textEdited, this, [this](const QString& text) {
    station_.newName = text;
    if (!text.isEmpty()) station_.project.clear();
    refresh();
  });
  row->addWidget(stationNewName_, 1);
  row->addStretch(1);
  column->addLayout(row);
  // The folder a typed name gives, or why it gives none: the station makes that folder, never the typed text.
  stationFolderLine_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .plain = true}, page);
  stationFolderLine_->setObjectName(QStringLiteral("stationFolderName"));
  column->addWidget(stationFolderLine_);
  column->addStretch(1);
  return page;
}

std::optional<QString> TournageWizard::stationFolder() const {
  // Each test ends in an empty optional: the disk is not connected, has no root path, the folder
  // of the settings is not usable, or no destination can be made. A value is the full path of the
  // folder, which also serves to tell one listing from another.
  const std::optional<VolumeIdentity> disk = parts_.disks.firstExternal(station_.disk);
  if (!disk || !disk->rootPath) return std::nullopt;
  // The folder is typed by hand: one that leads off the disk is never listed.
  const QString folder = parts_.settings.settings().stationFolder;
  if (!StationFolder::isUsable(folder)) return std::nullopt;
  const std::optional<Destination> place = parts_.disks.destination(disk, folder);
  return place ? std::optional(place->rootPath) : std::nullopt;
}

void TournageWizard::listStationFolder() {
  // Starts a background read of the projects in the station's folder, or forgets the list when
  // there is no folder. The ticket goes up in both cases, so a late answer for an earlier disk
  // cannot fill the list again.
  const std::optional<QString> folder = stationFolder();
  const int ticket = ++listingTicket_;
  // Recorded before the read starts, not when it ends. refreshArchiveProjectPage() compares the
  // current folder with it, so refreshes that come during the read do not start another.
  listingFor_ = folder;
  if (!folder) {
    listing_.reset();
    return;
  }
  Async::run(
      this,
      [folder = *folder] {
        // Projects are folders: a file that happens to be named "P-…" is not one.
        QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        // The prefix is compared with its case: "P-Gala" and "P_Gala" stay, "p-Gala" and "Photos"
        // go.
        names.removeIf(
            [](const QString& n) { return !n.startsWith(QLatin1String("P-")) && !n.startsWith(QLatin1String("P_")); });
        // QString's own order goes by character code, so "P-" names come before "P_" names. A
        // fixed order also means that reading the same folders twice gives equal entries, and the
        // tiles are kept.
        std::sort(names.begin(), names.end());
        return Listing{folder, names};
      },
      [this, ticket](const Listing& found) {
        if (ticket != listingTicket_) return;  // a newer disk or folder is being read
        listing_ = found;
        refresh();
      });
}

void TournageWizard::refreshArchiveProjectPage() {
  // A new read starts when the folder changes, for instance when the disk is unplugged or the
  // setting is edited. The end of a read calls refresh(), which comes back here; the folder is
  // then equal to listingFor_ and the cycle stops.
  if (stationFolder() != listingFor_) listStationFolder();
  // The listing carries the folder it was read from. After a change from disk A to disk B, the
  // page shows no project until B's answer arrives, so a project of A cannot be picked for B.
  const QStringList names = listing_ && listingFor_ == listing_->folder ? listing_->projects : QStringList();
  QList<WizardTiles::Entry> entries;
  for (const QString& n : names) entries.append({QStringLiteral("folder"), n, QString(), false});
  if (archiveProjectTiles_->setEntries(entries)) {
    const QList<WizardTile*>& tiles = archiveProjectTiles_->tiles();
    for (int i = 0; i < tiles.size(); ++i)  // NOLINT(modernize-loop-convert): i also indexes names
      connect(tiles[i], &QAbstractButton::clicked, this, [this, name = names[i]] {
        station_.project = name;
        refresh();
      });
  }
  // The selection goes by the tile's text, which is the folder name. It is set at each refresh, so
  // clearing station_.project while typing also clears the mark.
  for (WizardTile* t : archiveProjectTiles_->tiles()) t->setSelected(t->text() == station_.project);
  // During typing both texts are already equal, so the field is not rewritten and the cursor stays
  // where it is.
  if (stationNewName_->text() != station_.newName) stationNewName_->setText(station_.newName);
  // Shows the folder name made from the typed text, in the secondary colour, or the orange
  // explanation when no name can be made. A field holding nothing but spaces hides the line
  // instead of showing the warning.
  const std::optional<ProjectName> made = ProjectName::userInput(station_.newName);
  stationFolderLine_->setText(made ? QStringLiteral("Dossier : ") + made->folderName()
                                   : QStringLiteral("Ce nom ne donne aucun nom de dossier : tape des lettres ou des "
                                                    "chiffres."));
  Theme::setColour(stationFolderLine_, made ? Theme::secondary() : Theme::orange());
  stationFolderLine_->setVisible(!station_.newName.trimmed().isEmpty());
}

// --- Summary and start

QWidget* TournageWizard::buildReadyPage() {
  auto* page = new QWidget;
  QVBoxLayout* column = pageColumn(page);
  column->addWidget(header(QStringLiteral("checkmark.seal.fill"), QStringLiteral("Prêt ✓"), QStringLiteral(" "),
                           nullptr, &readyLine_));
  summaryRows_ = new QVBoxLayout;
  summaryRows_->setSpacing(8);
  column->addLayout(summaryRows_);
  auto* row = new QHBoxLayout;
  modify_ = new QPushButton(QStringLiteral("Modifier"), page);
  modify_->setObjectName(QStringLiteral("wizardModify"));
  modify_->setFlat(true);
  modify_->setCursor(Qt::PointingHandCursor);
  modify_->setAutoDefault(false);
  modify_->setStyleSheet(Theme::textButtonSheet(Theme::accent()));
  // Made without a text: refreshReadyPage() sets it from the role and also turns the button on or
  // off.
  start_ = new QPushButton(page);
  start_->setObjectName(QStringLiteral("wizardStart"));
  start_->setMinimumWidth(220);
  start_->setMinimumHeight(44);
  start_->setAutoDefault(true);
  start_->setFont(Theme::font(17, QFont::DemiBold));
  start_->setStyleSheet(Theme::filledButtonSheet({.radius = 10, .padding = QStringLiteral("0 18px")}));
  row->addWidget(modify_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addWidget(start_, 0, Qt::AlignVCenter);
  column->addLayout(row);
  column->addStretch(1);
  // "Modifier" moves the view only: the remembered place stays on the summary.
  connect(modify_, &QPushButton::clicked, this, [this] {
    index_ = 0;
    refresh();
  });
  connect(start_, &QPushButton::clicked, this, &TournageWizard::start);
  return page;
}

QString TournageWizard::diskName(const QString& uuid) const {
  // Names a disk only while it is mounted; an empty uuid or an unplugged disk gives the dash. The
  // marks are taken over all the volumes, as in diskTiles(), so twin disks read the same on the
  // tiles and in the summary.
  if (const std::optional<VolumeIdentity> v = parts_.disks.mounted(uuid); v && !uuid.isEmpty())
    return TwinDisks::among(v->name, uuid, TwinDisks::marks(parts_.disks.volumes()));
  return kNone;
}

// Builds the rows from the current answers first and touches the widgets only if a label or value
// has changed. The button's text and state are set on each call, whether or not the rows were made
// again.
void TournageWizard::refreshReadyPage(const SetupChoices& c) {
  const bool archive = role_ == StationRole::stationArchive;
  readyLine_->setText(archive ? QStringLiteral("La station va démarrer : insère une carte, attends le message, "
                                               "pose-la dans la bonne boîte.")
                              : QStringLiteral("Tout est réglé."));
  struct Row {
    QString symbol, label, value;
  };
  QList<Row> rows;
  if (archive) {
    // The archive disk is looked up among the connected external disks, so it reads as a dash once
    // it is unplugged, even though station_.disk still holds its uuid.
    const std::optional<VolumeIdentity> disk = DisksModel::firstWithUUID(parts_.disks.externalDisks(), station_.disk);
    rows = {{QStringLiteral("archivebox"), QStringLiteral("Rôle"), roleName(role_)},
            {QStringLiteral("externaldrive"), QStringLiteral("Disque d'archive"), disk ? diskName(disk->uuid) : kNone},
            {QStringLiteral("film"), QStringLiteral("Projet"), stationName().value_or(kNone)}};
  } else {
    // Here station means the monteur role, a computer that joins the shoot with one disk. The
    // archive station has its own branch above. start() uses the word in the same sense.
    const bool station = role_ == StationRole::monteur;
    const QString symbol = role_ == StationRole::central ? QStringLiteral("server.rack")
                           : station                     ? QStringLiteral("laptopcomputer")
                                                         : QStringLiteral("desktopcomputer");
    rows = {{symbol, QStringLiteral("Rôle"), roleName(role_)},
            {QStringLiteral("folder"), QStringLiteral("Projet"), c.project.isEmpty() ? kNone : c.project},
            {QStringLiteral("externaldrive"), station ? QStringLiteral("Mon disque") : QStringLiteral("Travail"),
             diskName(c.work)}};
    if (!station) {
      rows.append({QStringLiteral("externaldrive.badge.checkmark"), QStringLiteral("Sauvegarde"), diskName(c.mirror)});
      // An archive is optional for these roles, so its row is left out when none is chosen. The
      // backup row stays in any case and shows a dash.
      if (!c.archive.isEmpty()) {
        QString shown = kNone;  // the library's name: the disk need not be connected
        for (const LibraryDisk& d : std::as_const(libraryDisks_))
          if (d.uuid == c.archive) {
            shown = d.shown;
            break;
          }
        rows.append({QStringLiteral("archivebox"), QStringLiteral("Archive"), shown});
      }
    } else {
      rows.append({QStringLiteral("person"), QStringLiteral("Ton nom"), parts_.events.editorName()});
      rows.append({QStringLiteral("checkmark.circle"), QStringLiteral("Feu vert"),
                   QStringLiteral("quand l'ordinateur central a vérifié sa copie")});
    }
    // The link assistant exists only when the application gave its parts; without it the count
    // reads 0.
    rows.append({QStringLiteral("point.3.connected.trianglepath.dotted"),
                 PlatformWords::apply(QStringLiteral("Ordinateurs reliés")),
                 QString::number(linkAssistant_ ? linkAssistant_->linkedCount() : 0)});
  }
  QList<QPair<QString, QString>> summary;
  for (const Row& r : rows) summary.append({r.label, r.value});
  // summary_ records what is on screen, so it must change together with the rows. Comparing first
  // avoids making the labels again at each refresh. The symbols are not compared.
  if (summary != summary_) {
    summary_ = summary;
    clearLayout(summaryRows_);
    for (const Row& r : std::as_const(rows)) {
      auto* line = new QHBoxLayout;
      line->setSpacing(10);
      auto* icon = new QLabel;
      icon->setFixedWidth(22);
      icon->setAlignment(Qt::AlignCenter);
      icon->setPixmap(Icons::pixmap(r.symbol, 15, Theme::accent(), devicePixelRatioF()));
      line->addWidget(icon, 0, Qt::AlignVCenter);
      QLabel* label = Theme::label(r.label, {.size = 13, .colour = Theme::secondary()});
      label->setFixedWidth(130);
      line->addWidget(label, 0, Qt::AlignVCenter);
      QLabel* value = Theme::label(r.value, {.size = 13, .weight = QFont::DemiBold, .plain = true});
      value->setObjectName(QStringLiteral("summaryValue"));
      line->addWidget(value, 1, Qt::AlignVCenter);
      // The icon and labels were made without a parent; adding the line to a layout already
      // installed on the page gives them one.
      summaryRows_->addLayout(line);
    }
  }
  start_->setText(archive                         ? QStringLiteral("Démarrer la station")
                  : role_ == StationRole::monteur ? QStringLiteral("Rejoindre le tournage")
                                                  : QStringLiteral("Démarrer le tournage"));
  start_->setEnabled(canStart());
}

// Acts on the finished answers: the archive station stores its settings and opens its own screen,
// while the other roles activate the event. canStart() is asked again because things such as the
// connected disks may have changed since the button was last drawn.
void TournageWizard::start() {
  if (!canStart()) return;
  // The next set-up begins at the role step, whatever comes of this one.
  SettingsWriter::setInBackground(stepKey, -1);
  const SetupChoices c = host_.choices();
  if (role_ == StationRole::stationArchive) {
    const std::optional<QString> name = stationName();
    if (!name) return;
    const QString disk = station_.disk;
    // The disk and the project are stored before the flag is set, so whatever reacts to
    // archiveStation being on finds both answers in the settings. The screen changes last for the
    // same reason.
    parts_.settings.changeSettings([&disk](AppSettings& s) { s.stationDisk = disk; });
    parts_.settings.changeSettings([&name](AppSettings& s) { s.stationProject = *name; });
    parts_.settings.changeSettings([](AppSettings& s) { s.archiveStation = true; });
    parts_.window.setScreen(Screen::archiveStation);
    return;
  }
  const bool station = role_ == StationRole::monteur;
  // The choices are captured as copies, so a later change in the host does not alter this start.
  // The lambda holds a pointer to the event controller and not the wizard itself, because the
  // callback below runs it without first asking whether the wizard still exists.
  const auto activate = [events = &parts_.events, c, station] {
    // A monteur passes neither a backup nor an archive, even if the host still holds such choices
    // from an earlier role. For the other roles an empty uuid becomes an empty optional: with an
    // archive but no backup, the third argument is nullopt and the fourth is the archive's uuid.
    events->activate(c.project, c.work, station || c.mirror.isEmpty() ? std::nullopt : std::optional(c.mirror),
                     station || c.archive.isEmpty() ? std::nullopt : std::optional(c.archive));
  };
  // A station's disk is opened to the central first: its folders are made once this computer's user may write it.
  if (station && parts_.linking.openWorkDisk) {
    // The button is turned off while the disk is being opened; the refresh() in the callback sets
    // it again from canStart().
    start_->setEnabled(false);
    parts_.linking.openWorkDisk(c.work, [self = QPointer<TournageWizard>(this), activate] {
      // Activation comes first and does not depend on the wizard; the QPointer is null if the
      // wizard was destroyed in the meantime, and then only the redraw is skipped.
      activate();
      if (self) self->refresh();
    });
    // Without this return the event would also be activated at once by the last line, before the
    // disk has been opened.
    return;
  }
  // Reached by the central and lone computers, and by a monteur when no openWorkDisk function was
  // given.
  activate();
}
