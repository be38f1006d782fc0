/*
 * Shows how each project in the library is stored and lets the user act on it. load() reads the
 * database on a worker and hands the prepared result to library_ on the view's side; refresh()
 * then draws the header and, through rebuildRows(), the rows from library_, the settings and the
 * models. User actions don't touch the rows directly: they write to settings_ or backups_, whose
 * signals come back through schedule() to a redraw. Actions that need a disk pass through
 * openPicker(), which keeps them in pending_ until one is chosen.
 */
#include "app/screens/backups/backups_view.h"

#include "app/cards/library_guard.h"
#include "app/import/card_intake_controller.h"
#include "app/model/backups_model.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/proxies_model.h"
#include "app/model/settings_model.h"
#include "app/screens/backups/backup_disk_picker.h"
#include "app/screens/projects/space_cache.h"
#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/beside_or_below.h"
#include "app/screens/shell/breaking_label.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/keyboard_focus.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/scrolling_page.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "common/french_counts.h"
#include "common/shown_name.h"
#include "core/database/app_database.h"
#include "core/database/volume_record.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <future>

namespace {

// A flat push button dressed as a link. As a real button it still has clicked() and takes part in
// keyboard navigation, which a label with coloured text would not.
QPushButton* link(const QString& t, QWidget* parent) {
  auto* b = new QPushButton(t, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  QFont f = b->font();
  f.setPixelSize(12);
  b->setFont(f);
  b->setStyleSheet(Theme::textButtonSheet(Theme::accent()));
  return b;
}

// What a row's menu of actions is heard as: the project it acts on.
QString actionsName(const QString& project) { return QStringLiteral("Plus d'actions : ") + project; }

// A project row: a tile whose right click opens the actions menu.
class ProjectRowFrame : public QFrame {
 public:
  // `fill` is kept and run at each right click, so it must capture by value what it needs: the
  // call comes long after makeRow() has returned.
  ProjectRowFrame(std::function<void(QMenu*)> fill, QWidget* parent) : QFrame(parent), fill_(std::move(fill)) {}

 protected:
  // The menu is built anew for each right click, and fill_ puts the actions in. makeRow() passes
  // fillActions() here, the same function that fills the row's button menu, so both offer the same
  // list. The name heard for the menu comes from the row's accessible name, which makeRow() must
  // therefore set.
  void contextMenuEvent(QContextMenuEvent* event) override {
    QMenu menu(this);
    menu.setAccessibleName(actionsName(accessibleName()));
    fill_(&menu);
    menu.exec(event->globalPos());
  }

 private:
  std::function<void(QMenu*)> fill_;
};

}  // namespace

// Widgets come first, then the connections, then load() and refresh(). refresh() writes to nearly
// every widget kept in a member, so each of them must exist before that last step.
BackupsView::BackupsView(SettingsModel& settings, const LibraryModel& library, DisksModel& disks, BackupsModel& backups,
                         QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      libraryModel_(library),
      disks_(disks),
      backups_(backups),
      space_(new SpaceCache(disks, this)) {
  setObjectName(QStringLiteral("backupsView"));
  // A child widget doesn't paint its own background by default; without this the Window colour set
  // just below would not show.
  setAutoFillBackground(true);
  QPalette look = palette();
  look.setColor(QPalette::Window, Theme::bg());
  look.setColor(QPalette::WindowText, Theme::text());
  look.setColor(QPalette::Text, Theme::text());
  look.setColor(QPalette::Base, Theme::field());
  look.setColor(QPalette::ButtonText, Theme::text());
  setPalette(look);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 22, 28, 22);
  column->setSpacing(14);

  // 1. Header.
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  QLabel* title =
      Theme::label(QStringLiteral("Sauvegardes"), {.size = 24, .weight = QFont::Bold, .colour = Theme::text()}, this);
  aide(title, QStringLiteral("backups"));
  titles->addWidget(title);
  // On more lines beside the header's buttons in a narrow window (a screen at 200 %).
  summary_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true}, this);
  summary_->setObjectName(QStringLiteral("backupsSummary"));
  titles->addWidget(summary_);
  header->addLayout(titles);
  header->addStretch(1);
  destination_ = new QToolButton(this);
  destination_->setObjectName(QStringLiteral("destinationMenu"));
  destination_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  destination_->setIcon(Icons::icon(QStringLiteral("externaldrive.fill"), Theme::text()));
  destination_->setPopupMode(QToolButton::InstantPopup);
  destination_->setStyleSheet(
      QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; "
                     "border-radius: 6px; padding: 3px 8px; }")
          .arg(Theme::css(Theme::field()), Theme::css(Theme::text()), Theme::css(Theme::border())));
  // Left empty here: fillDestinationMenu() runs on aboutToShow, so the entries match the disks
  // known at the moment of opening.
  destinationMenu_ = new QMenu(destination_);
  destinationMenu_->setAccessibleName(QStringLiteral("Sur quel disque sauvegarder ?"));  // the picker's own question
  destination_->setMenu(destinationMenu_);
  helpAide(destination_, QStringLiteral("Le disque où Vantel recopie les projets « à sauvegarder »."));
  aide(destination_, QStringLiteral("backupDest"));
  connect(destinationMenu_, &QMenu::aboutToShow, this, &BackupsView::fillDestinationMenu);
  connect(space_, &SpaceCache::changed, this, &BackupsView::refreshDestinationSpace);
  header->addWidget(destination_);
  progress_ = new QWidget(this);
  auto* progressLine = new QHBoxLayout(progress_);
  progressLine->setContentsMargins(0, 0, 0, 0);
  progressText_ = Theme::label(QString(), {.size = 12, .colour = Theme::accent()}, progress_);
  progressText_->setObjectName(QStringLiteral("syncProgress"));
  progressLine->addWidget(Theme::label(QStringLiteral("⟳"), {.size = 12, .colour = Theme::accent()}, progress_));
  progressLine->addWidget(progressText_);
  header->addWidget(progress_);
  backupNow_ = new QPushButton(QStringLiteral("Sauvegarder maintenant"), this);
  backupNow_->setObjectName(QStringLiteral("backupNowButton"));
  backupNow_->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 4px 12px; }"
                     "QPushButton:disabled { background: %2; color: %3; }")
          .arg(Theme::css(Theme::accent()), Theme::css(Theme::field()), Theme::css(Theme::secondary())));
  // With a chosen disk that is mounted the copy starts at once; otherwise the picker opens and the
  // copy starts after the choice.
  connect(backupNow_, &QPushButton::clicked, this,
          [this] { withDestination(false, [this] { backups_.syncCheckedProjects(true); }); });
  header->addWidget(backupNow_);
  column->addLayout(header);

  // 2. During a shoot.
  eventNote_ =
      Theme::label(QStringLiteral("Pendant un tournage, aucune copie de projet ne part : elles reprennent après."),
                   {.size = 12, .colour = Theme::orange()}, this);
  column->addWidget(eventNote_);

  // 3. Filter, search and the two bulk links; the links go under the filters when the window is too narrow for both.
  auto* filterRow = new BesideOrBelow(10, this);
  auto* filtersBox = new QWidget(filterRow);
  auto* filtersLine = new QHBoxLayout(filtersBox);
  filtersLine->setContentsMargins(0, 0, 0, 0);
  auto* linksBox = new QWidget(filterRow);
  auto* linksLine = new QHBoxLayout(linksBox);
  linksLine->setContentsMargins(0, 0, 0, 0);
  // Exclusive, so checking one filter unchecks the others and filter_ stays a single value.
  filters_ = new QButtonGroup(this);
  filters_->setExclusive(true);
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  // The order matters: a name's index becomes its button id, and the id is cast straight to
  // BackupsList::Filter further down. A filter added or moved here must be added or moved in that
  // enum too.
  const QStringList names{QStringLiteral("Tous"), QStringLiteral("À sauvegarder"), QStringLiteral("Une seule copie"),
                          QStringLiteral("Sauvegardés")};
  for (int i = 0; i < names.size(); ++i) {
    auto* b = new QPushButton(names[i], this);
    b->setCheckable(true);
    // The first button starts checked to agree with filter_, which starts as Filter::all.
    // setChecked() doesn't emit idClicked, so no redraw is asked for here.
    b->setChecked(i == 0);
    b->setObjectName(QStringLiteral("filter%1").arg(i));
    QFont f = b->font();
    f.setPixelSize(12);
    b->setFont(f);
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %4; border: 1px solid %2; padding: 3px 10px; }"
                       "QPushButton:checked { background: %3; color: white; }")
            .arg(Theme::css(Theme::field()), Theme::css(Theme::border()), Theme::css(Theme::accent()),
                 Theme::css(Theme::text())));
    filters_->addButton(b, i);
    segments->addWidget(b);
  }
  connect(filters_, &QButtonGroup::idClicked, this, [this](int id) {
    filter_ = BackupsList::Filter(id);
    schedule();
  });
  filtersLine->addLayout(segments);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("projectSearch"));
  search_->setPlaceholderText(QStringLiteral("Chercher un projet"));
  // Its own name: the nearest text before it is the header's count, which changes as the list does.
  search_->setAccessibleName(search_->placeholderText());
  search_->setMaximumWidth(240);
  // Never narrower than what it asks for.
  search_->setMinimumWidth(std::min(240, search_->fontMetrics().horizontalAdvance(search_->placeholderText()) + 24));
  search_->setStyleSheet(
      QStringLiteral(
          "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 2px 6px; }")
          .arg(Theme::css(Theme::field()), Theme::css(Theme::text()), Theme::css(Theme::border())));
  // Each edit asks for a redraw, and the text itself is read later, in shown().
  connect(search_, &QLineEdit::textChanged, this, &BackupsView::schedule);
  filtersLine->addWidget(search_);
  filtersLine->addStretch(1);
  all_ = link(QStringLiteral("Tout à sauvegarder"), this);
  all_->setObjectName(QStringLiteral("allButton"));
  // Ticking projects needs a disk to copy them to, so the picker comes first and nothing is ticked
  // if it is dismissed. shown() is evaluated twice: now, for the space the picker announces, and
  // again once a disk is chosen, for the projects to tick.
  connect(all_, &QPushButton::clicked, this, [this] {
    openPicker(
        [this] {
          // shown() returns a list of its own, so the loop isn't disturbed when setBackedUp()
          // changes what the current filter lets through. Projects that are archived or already
          // saved are passed over, since their rows have no box to tick.
          for (const QString& p : shown())
            if (BackupsList::state(library_, p, archive()) == BackupState::single) backups_.setBackedUp(p, true);
        },
        shown());
  });
  linksLine->addWidget(all_);
  none_ = link(QStringLiteral("Aucun"), this);
  none_->setObjectName(QStringLiteral("noneButton"));
  // Unticking needs no disk, so this acts at once. Like the other link it is limited to the
  // projects that pass the current filter and search; ticked projects hidden by them stay ticked.
  connect(none_, &QPushButton::clicked, this, [this] {
    for (const QString& p : shown())
      if (BackupsList::state(library_, p, archive()) == BackupState::single) backups_.setBackedUp(p, false);
  });
  linksLine->addWidget(none_);
  filterRow->setParts(filtersBox, 1, Qt::AlignLeft, linksBox, 0, Qt::AlignLeft);
  column->addWidget(filterRow);

  // 4. The projects.
  auto* scroll = new QScrollArea(this);
  scroll->setFocusPolicy(Qt::NoFocus);  // a filler: the controls in it are the stops
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  list_ = new QWidget(scroll);
  rows_ = new QVBoxLayout(list_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(6);
  // The stretch stays last in the layout: rows are inserted before it, and it takes the spare
  // height so that a short list sits at the top.
  rows_->addStretch(1);
  scroll->setWidget(list_);
  // Tab from the filters above or Shift+Tab from below comes into the list on a row in view.
  followKeyboard(scroll, 0, 8, true);
  column->addWidget(scroll, 1);

  // A new index version means the project maps may be out of date, so the database is read again.
  // The event, backup and disk signals below change only how the loaded library_ is shown, and a
  // redraw is enough for them.
  connect(&libraryModel_, &LibraryModel::indexVersionChanged, this, &BackupsView::load);
  connect(&libraryModel_, &LibraryModel::eventChanged, this, &BackupsView::schedule);
  connect(&settings_, &SettingsModel::applying, this, [this](const AppSettings& old) {
    if (old.showTeamDisks != settings_.settings().showTeamDisks) load();
  });
  connect(&settings_, &SettingsModel::settingsChanged, this, &BackupsView::schedule);
  connect(&backups_, &BackupsModel::changed, this, &BackupsView::schedule);
  connect(&disks_, &DisksModel::volumesChanged, this, &BackupsView::schedule);
  // load() answers later, or not at all without a database. The refresh() after it fills the
  // header from the still empty library_, so that the labels, the progress line and the event note
  // are right from the start.
  load();
  refresh();
}

// Asked of the disks model at each call rather than stored, so a change in the archive disks shows
// at the next redraw.
QSet<QString> BackupsView::archive() const { return disks_.archiveDiskUUIDs(); }

// Runs in two halves: the first lambda reads and prepares on a worker and touches no member of the
// view, the second stores the result. library_ is replaced as a whole, so a redraw during the read
// still sees the previous one complete.
void BackupsView::load() {
  const std::shared_ptr<AppDatabase> db = libraryModel_.db();
  if (!db) return;  // the maps keep what they held
  // Numbers this read so that its answer can be recognised. If loads 1 and 2 are both under way,
  // loadTicket_ is 2 and the answer of load 1 is dropped, even if it comes last.
  const int ticket = ++loadTicket_;
  const QSet<QString> hidden;  // the remote team's disks join the library with the team
  // The worker holds its own shared_ptr to the database, which keeps it alive until the reads end,
  // whatever the model does meanwhile.
  Async::run(
      this,
      [db, hidden] {
        // The sizes read beside the check of each project's files, the longer of the two reads.
        std::future<std::optional<QHash<QString, qint64>>> sizesRead = std::async(std::launch::async, [db] {
          return LibraryGuard::dbTry(QStringLiteral("Taille des projets"), [&] { return db->projectSizes(); });
        });
        // The disks of each project, then its files on one of them only, or neither: a project is never shown on
        // two disks without the proof that each of its files is, and a file come since the first read is seen.
        const auto volumes = LibraryGuard::dbTry(QStringLiteral("Projets et disques"), [&] {
          // Order matters: the disks are read before the one-disk files. Evaluating both in the
          // return statement would leave the move and the second query less plainly ordered.
          QHash<QString, QSet<QString>> disks = db->projectVolumes();
          return std::pair(std::move(disks), db->projectsWithOneDiskFiles(hidden));
        });
        // Waits for the size read, which has been running beside the two queries above. An empty
        // result here costs the sizes alone; the projects and their disks are still passed on.
        const std::optional<QHash<QString, qint64>> sizes = sizesRead.get();
        QList<std::pair<QString, QString>> names;
        try {
          // A label that is present and not empty wins over the volume's name: label "Rushs" on a
          // volume named "DISK1" gives "Rushs", an empty label gives "DISK1".
          for (const VolumeRecord& r : db->volumes())
            names.append({r.uuid, r.label && !r.label->isEmpty() ? *r.label : r.name});
        } catch (const std::exception&) {
          // every disk then reads "disque inconnu"
        }
        // If the read failed, both parts become empty sets of data and prepare() runs on those, so
        // the worker has one way out whether or not the database answered.
        auto [disks, oneDiskFiles] = volumes.value_or(std::pair<QHash<QString, QSet<QString>>, QSet<QString>>());
        return BackupsList::prepare(std::move(disks), std::move(oneDiskFiles), hidden,
                                    sizes.value_or(QHash<QString, qint64>()), names);
      },
      [this, ticket](BackupsList::Library library) {
        if (ticket != loadTicket_) return;  // a later load is on its way
        library_ = std::move(library);
        ++loadsDone_;
        // rowsKey_ holds neither sizes nor disk names, though the disk line shows them. Clearing
        // it makes rows with the same names and states be built again with the new figures.
        rowsKey_.clear();
        refresh();
      });
}

// Model signals and the filter controls come here instead of calling refresh(), which leaves the
// timing to redraw_. The bulk links, for example, may call setBackedUp() for dozens of projects in
// one loop.
void BackupsView::schedule() { redraw_.request(); }

QStringList BackupsView::shown() const {
  return BackupsList::shown(library_, search_->text(), filter_, archive(), settings_.settings().backupProjects);
}

// `adding` is joined to the ticked projects for this sum alone; the settings aren't changed. It
// lets the picker count projects that will be ticked only after the choice.
qint64 BackupsView::neededBytes(const QStringList& adding) const {
  return BackupsList::neededBytes(library_, archive(), settings_.settings().backupProjects + adding);
}

// Draws from what is already in memory and reads no database, so it can run at each signal. The
// rows come last and are the costly part, which rebuildRows() skips when nothing they depend on
// has changed.
void BackupsView::refresh() {
  const AppSettings& s = settings_.settings();
  const BackupsList::Counts counts = BackupsList::counts(library_, archive(), s.backupProjects);
  summary_->setText(BackupsList::summary(counts));
  const BackupsModel& backups = backups_;
  destination_->setText(QStringLiteral("Vers : ") +
                        BackupsList::destinationLabel(backups.projectBackupVolume(), s.projectBackupDisk.has_value()));
  // The optional serves twice: its presence says that a copy is running, its text is the progress
  // shown. The button and the progress line take turns in the header.
  const bool syncing = backups.projectSyncRunning().has_value();
  progress_->setVisible(syncing);
  if (syncing) progressText_->setText(*backups.projectSyncRunning());
  backupNow_->setVisible(!syncing);
  const bool event = libraryModel_.event().has_value();
  // Needs at least one ticked project that is still on a single disk, and no event under way.
  // Three ticked projects that are all saved already leave the button grey.
  backupNow_->setEnabled(counts.checkedSingle > 0 && !event);
  eventNote_->setVisible(event);
  rebuildRows();
}

void BackupsView::rebuildRows() {
  const AppSettings& s = settings_.settings();
  const QStringList names = shown();
  // Everything from the settings and models that alters a row must go into this key: name, state,
  // tick and second-copy problem, in display order. A value that makeRow() uses but the key lacks
  // would stay stale on screen until the next load.
  CacheKey key;
  for (const QString& n : names)
    key << n << int(BackupsList::state(library_, n, archive())) << s.backupProjects.contains(n)
        << backups_.secondCopyProblem(n).value_or(QString());
  if (key == rowsKey_) return;
  rowsKey_ = key;
  // A scoped object: it must be created before the old rows go and live until the new ones stand,
  // so it needs its name and its place at function level.
  const KeyboardFocus::Rebuild keep(list_);
  // Deletion is left to the event loop, since a rebuild can follow from a signal of a control
  // inside one of these rows.
  for (QWidget* w : std::as_const(rowWidgets_)) w->deleteLater();
  rowWidgets_.clear();
  int at = 0;
  for (const QString& n : names) {
    QWidget* r = makeRow(n);
    // Old rows remain in the layout until their deferred deletion. Inserting from index 0 puts the
    // new ones above them, and above the closing stretch, in the order of `names`.
    rows_->insertWidget(at++, r);
    rowWidgets_.insert(n, r);
  }
}

QStringList BackupsView::rowNames() const {
  QStringList out;
  // Reads the layout rather than rowWidgets_, because a hash has no display order. The closing
  // stretch has no widget and is skipped.
  for (int i = 0; i < rows_->count(); ++i)
    if (QWidget* w = rows_->itemAt(i)->widget()) out.append(w->property("project").toString());
  return out;
}

// Null for a project that has no row, for instance one filtered out.
QWidget* BackupsView::row(const QString& project) const { return rowWidgets_.value(project); }

// Builds one row from the current state; a row isn't updated afterwards but replaced by
// rebuildRows(). The list widget owns it and the row owns its parts.
QWidget* BackupsView::makeRow(const QString& project) {
  const BackupState state = BackupsList::state(library_, project, archive());
  const bool checked = settings_.settings().backupProjects.contains(project);
  // Orange is what remains when no branch applies: a project on a single disk that isn't ticked.
  // The tick counts only for that state; a ticked project that is saved is green all the same.
  QColor colour = Theme::orange();
  if (state == BackupState::archived)
    colour = Theme::secondary();
  else if (state == BackupState::saved)
    colour = Theme::greenDot();
  else if (checked)
    colour = Theme::accent();

  auto* row = new ProjectRowFrame([this, project](QMenu* menu) { fillActions(menu, project); }, list_);
  row->setObjectName(QStringLiteral("projectRow"));
  row->setProperty("project", project);
  row->setAccessibleName(project);  // its controls are heard within their project
  row->setStyleSheet(
      QStringLiteral("QFrame#projectRow { background: %1; border-radius: 12px; }").arg(Theme::css(Theme::tile())));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(10, 10, 10, 10);
  line->setSpacing(12);
  line->addWidget(new ColourDot(colour, 9, QSize(9, 9), row));
  auto* iconTile = new QLabel(row);
  iconTile->setFixedSize(32, 32);
  iconTile->setAlignment(Qt::AlignCenter);
  iconTile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(Theme::css(Theme::field())));
  // For this case the folder is grey while the dot before it stays orange.
  const bool uncheckedSingle = state == BackupState::single && !checked;
  iconTile->setPixmap(
      Icons::pixmap(state == BackupState::archived ? QStringLiteral("archivebox.fill") : QStringLiteral("folder.fill"),
                    18, uncheckedSingle ? Theme::secondary() : colour, devicePixelRatioF()));
  line->addWidget(iconTile);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // Whole, on more lines: two projects that differ only at their end (« … (version longue) », « … (version
  // courte) ») must read apart.
  auto* name = new BreakingLabel(ShownName::of(project), row);
  name->setObjectName(QStringLiteral("projectName"));
  name->setToolTip(ShownName::of(project));
  QFont nf = name->font();
  nf.setPixelSize(13);
  nf.setWeight(QFont::DemiBold);
  name->setFont(nf);
  Theme::setColour(name, Theme::text());
  texts->addWidget(name);
  auto* disks = new ElidedLabel(BackupsList::diskLine(library_, project, &FrenchCounts::bytes), Qt::ElideRight, row);
  disks->setObjectName(QStringLiteral("diskLine"));
  QFont df = disks->font();
  df.setPixelSize(11);
  disks->setFont(df);
  Theme::setColour(disks, Theme::secondary());
  texts->addWidget(disks);
  if (const std::optional<QString> problem = backups_.secondCopyProblem(project)) {
    auto* failed = new QLabel(*problem, row);
    failed->setObjectName(QStringLiteral("secondCopyProblem"));
    failed->setWordWrap(true);
    QFont ff = failed->font();
    ff.setPixelSize(11);
    failed->setFont(ff);
    Theme::setColour(failed, Theme::orange());
    texts->addWidget(failed);
  }
  line->addLayout(texts, 1);
  auto* actions = new QToolButton(row);
  actions->setObjectName(QStringLiteral("actions"));
  actions->setIcon(Icons::icon(QStringLiteral("ellipsis.circle"), Theme::secondary()));
  actions->setAutoRaise(true);
  actions->setPopupMode(QToolButton::InstantPopup);
  actions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  auto* menu = new QMenu(actions);
  menu->setObjectName(QStringLiteral("actionsMenu"));
  menu->setAccessibleName(actionsName(project));
  // Filled again at each opening, because the proxy disk, a running proxy copy or the
  // end-of-project request may have changed since the row was built. fillActions() only appends,
  // so without clear() the entries would double.
  connect(menu, &QMenu::aboutToShow, this, [this, menu, project] {
    menu->clear();
    fillActions(menu, project);
  });
  // Filled once now as well, so that actionsMenu() returns a menu with its actions even if it has
  // never been opened.
  fillActions(menu, project);
  actions->setMenu(menu);
  line->addWidget(actions);
  // Each case must set this label: it is used without a test just after the switch, so a new
  // BackupState needs its own case here.
  QLabel* stateText = nullptr;
  switch (state) {
    case BackupState::archived:
      stateText = Theme::label(QStringLiteral("archivé"), {.size = 11, .colour = Theme::secondary()}, row);
      break;
    case BackupState::saved:
      stateText = Theme::label(QStringLiteral("sauvegardé"), {.size = 11, .colour = Theme::green()}, row);
      break;
    case BackupState::single:
      stateText =
          checked ? Theme::label(QStringLiteral("à sauvegarder"), {.size = 11, .colour = Theme::accent()}, row)
                  : Theme::label(QStringLiteral("une seule copie"), {.size = 11, .colour = Theme::secondary()}, row);
      break;
  }
  stateText->setObjectName(QStringLiteral("stateText"));
  line->addWidget(stateText);
  // The box exists for single-disk projects alone; archived and saved ones offer nothing to tick.
  if (state == BackupState::single) {
    auto* toggle = new QCheckBox(row);
    toggle->setObjectName(QStringLiteral("switch"));
    toggle->setAccessibleName(QStringLiteral("À sauvegarder"));
    toggle->setChecked(checked);
    // clicked, not toggled: setChecked() in the handler emits toggled but not clicked, so putting
    // the box back doesn't call the handler again.
    connect(toggle, &QCheckBox::clicked, this, [this, toggle, project](bool on) {
      if (!on) {
        backups_.setBackedUp(project, false);
        return;
      }
      toggle->setChecked(false);  // on only once a disk is chosen
      // The project isn't in backupProjects yet, so it is passed on its own to be counted in the
      // space needed. The tick comes back when a rebuild finds it in the settings.
      openPicker([this, project] { backups_.setBackedUp(project, true); }, {project});
    });
    line->addWidget(toggle);
  }
  return row;
}

QMenu* BackupsView::actionsMenu(const QString& project) {
  // The menu is found by the object name given in makeRow(); the two must stay the same.
  QWidget* r = row(project);
  return r ? r->findChild<QMenu*>(QStringLiteral("actionsMenu")) : nullptr;
}

// Appends to `menu` without clearing it, as it serves both the row's lasting button menu and the
// short-lived right-click one. The lambdas copy `project`, since the reference may be gone when an
// action is triggered.
void BackupsView::fillActions(QMenu* menu, const QString& project) {
  QAction* twice = menu->addAction(QStringLiteral("Faire la double sauvegarde"));
  // The picker opens even if a backup disk is already set, and the double backup starts after the
  // choice.
  connect(twice, &QAction::triggered, this,
          [this, project] { openPicker([this, project] { backups_.doubleBackup(project); }, {project}); });
  if (proxies_)
    if (const std::optional<VolumeIdentity> disk = proxies_->proxyDiskVolume()) {
      QAction* copy = menu->addAction(
          QStringLiteral("Copier les nouveaux proxys sur %1").arg(MenuText::literal(proxies_->proxyDiskName(*disk))));
      copy->setEnabled(!proxies_->proxyCopyRunning());
      connect(copy, &QAction::triggered, this, [this, project] { proxies_->copyProxies(project); });
    }
  menu->addSeparator();
  QAction* end = menu->addAction(QStringLiteral("Fin de projet (archiver)…"));
  end->setEnabled(bool(endOfProject_));
  connect(end, &QAction::triggered, this, [this, project] {
    // Tested again when triggered: setEndOfProject() may have replaced the request since the menu
    // was filled, and calling an empty std::function throws.
    if (endOfProject_) endOfProject_(project);
  });
}

void BackupsView::fillDestinationMenu() {
  destinationMenu_->clear();
  QAction* first = destinationMenu_->addAction(QStringLiteral("Premier disque de Sauvegarde"));
  // Clears the choice instead of storing a disk. withDestination() then opens the picker, as it
  // asks for an explicit choice.
  connect(first, &QAction::triggered, this,
          [this] { settings_.changeSettings([](AppSettings& s) { s.projectBackupDisk.reset(); }); });
  destinationMenu_->addSeparator();
  // The free space comes from the last reading of the disks' tiles: the menu never reads a disk.
  for (const VolumeIdentity& v : BackupsList::destinationDisks(disks_.volumes(), &AppPaths::underMountRoots)) {
    QAction* a = destinationMenu_->addAction(destinationText(v));
    // The uuid in the object name is how refreshDestinationSpace() finds this entry again; names
    // of disks can be alike.
    a->setObjectName(QStringLiteral("dest:") + v.uuid);
    connect(a, &QAction::triggered, this, [this, uuid = v.uuid] {
      settings_.changeSettings([uuid](AppSettings& s) { s.projectBackupDisk = uuid; });
    });
  }
}

// Reads "NAME · ? libres" as long as no free space is known for the disk. Qt takes "&" in an
// action's text as a shortcut mark, hence the name goes through MenuText::literal().
QString BackupsView::destinationText(const VolumeIdentity& disk) {
  return MenuText::literal(disk.name) + QStringLiteral(" · ") + space_->free(disk).value_or(QStringLiteral("?")) +
         QStringLiteral(" libres");
}

// The space is read on the pool, so it often lands while the menu is already open.
void BackupsView::refreshDestinationSpace() {
  // A closed menu needs nothing: it is filled anew when it opens. An open one has its texts
  // changed in place, which keeps the entries where the pointer is.
  if (!destinationMenu_->isVisible()) return;
  for (const VolumeIdentity& v : BackupsList::destinationDisks(disks_.volumes(), &AppPaths::underMountRoots))
    for (QAction* a : destinationMenu_->actions())
      if (a->objectName() == QStringLiteral("dest:") + v.uuid) a->setText(destinationText(v));
}

void BackupsView::withDestination(bool always, std::function<void()> action) {
  // Both tests are needed: the setting says a disk was chosen, the volume says there is one to
  // write to now. Without an explicit choice the picker opens, even if projectBackupVolume() has a
  // disk to give.
  if (!always && settings_.settings().projectBackupDisk && backups_.projectBackupVolume()) {
    action();
    return;
  }
  openPicker(std::move(action));
}

void BackupsView::openPicker(std::function<void()> action, const QStringList& adding) {
  pending_ = std::move(action);
  if (picker_) picker_->close();
  // The space needed is worked out once, when the sheet is made, and passed as a number.
  auto* sheet = new BackupDiskPicker(
      settings_, disks_, neededBytes(adding),
      [this](const QString& uuid) {
        // The choice is saved before the action runs, since the action itself isn't given the
        // disk.
        settings_.changeSettings([uuid](AppSettings& s) { s.projectBackupDisk = uuid; });
        // pending_ is emptied before the call, not after: an action that opens a picker in turn
        // sets a new pending_, which a later reset would wipe.
        if (std::function<void()> run = std::exchange(pending_, {})) run();
      },
      this);
  // The sheet deletes itself on closing, and picker_, a QPointer, then becomes null by itself.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  // Dismissing the sheet drops the waiting action, so it can't run after a later choice.
  connect(sheet, &QDialog::rejected, this, [this] { pending_ = {}; });
  picker_ = sheet;
  // open() returns at once, without waiting for the answer; that is why the action is kept in
  // pending_ and not run after this line.
  sheet->open();
}

// Null for an index that no filter button has.
QPushButton* BackupsView::filterButton(int index) const { return qobject_cast<QPushButton*>(filters_->button(index)); }
