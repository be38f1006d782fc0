/*
 * Leads the user through the setup of a shoot one page at a time, along a list of steps that
 * depends on the computer's role. steps(role_) and position() together decide which page shows.
 * Choices go out through the host's callbacks or the settings and are read back by refresh(),
 * which redraws the pages first and then the frame with its progress, hint and navigation buttons.
 * The place lives in index_ once the user has moved and in a saved preference otherwise, so it
 * outlasts the widget. Pages are built once, before the first refresh(), because the redraw writes
 * straight into the widgets they create.
 */
#include "app/screens/event/tournage_wizard.h"

#include "app/event/event_controller.h"
#include "app/screens/linking/link_assistant.h"
#include "app/event/event_share.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/screens/event/role_chooser.h"
#include "app/screens/projects/space_cache.h"
#include "app/screens/settings/tile_grid.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/panel.h"
#include "app/screens/shell/scrolling_page.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "app/state/settings_writer.h"
#include "common/platform_words.h"
#include "core/database/app_database.h"
#include "core/database/volume_record.h"
#include "core/ingest/project_name.h"
#include "platform/async.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// The names the place and the "role was chosen" mark are saved under: with another string, values
// already saved would no longer be found.
const QString TournageWizard::stepKey = QStringLiteral("tournageAssistantEtape");
const QString TournageWizard::roleChosenKey = QStringLiteral("tournageRoleChosen");

namespace {

// An upper limit, not a fixed width: in a narrower window the frame shrinks with it.
constexpr int kFrameWidth = 720;

// A flat button that looks like text. The parent owns it; the caller names and connects it.
QPushButton* smallLink(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(Theme::font(11));
  b->setStyleSheet(Theme::textButtonSheet(Theme::secondary(), QStringLiteral("padding: 2px 4px;")));
  return b;
}

}  // namespace

// --- WizardTiles

WizardTiles::WizardTiles(int minimum, QWidget* parent) : QWidget(parent), grid_(new TileGrid(minimum, this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Returns true only when the tiles were made anew. The caller must then connect their clicks, and
// must not do so on false: the old tiles keep their connections, and a second one would make each
// click act twice.
bool WizardTiles::setEntries(const QList<Entry>& entries) {
  if (entries == entries_ && tiles_.size() == entries.size()) return false;
  entries_ = entries;
  // A tile may be the one being clicked: it goes once its click is over.
  for (WizardTile* t : std::as_const(tiles_)) {
    // deleteLater() acts only once control is back in the event loop, so the old tile is taken out
    // of the grid and hidden now; otherwise it would stand among the new ones until then.
    grid_->removeWidget(t);
    t->hide();
    t->deleteLater();
  }
  // The old tiles are still alive here but about to go: no pointer to them may stay in the list.
  tiles_.clear();
  for (const Entry& e : entries) {
    // Tiles follow the order of the entries, so a caller can match tile i with entry i.
    auto* tile = new WizardTile(EventChoiceTile::wizardLook(), e.symbol, e.title, e.line, e.dashed, this);
    grid_->addWidget(tile);
    tiles_.append(tile);
  }
  return true;
}

QStringList WizardTiles::titles() const {
  QStringList out;
  for (const WizardTile* t : tiles_) out << t->text();
  return out;
}

// Read from the tiles themselves, with no copy of the choice kept here. The first selected tile
// wins; the result is empty when none is.
QString WizardTiles::chosen() const {
  for (const WizardTile* t : tiles_)
    if (t->selected()) return t->text();
  return {};
}

// --- The progress capsules

class WizardProgress : public QWidget {
 public:
  explicit WizardProgress(QWidget* parent) : QWidget(parent) { setFixedHeight(8); }
  // Called at each redraw of the frame, so unchanged values return before any resize or repaint.
  void set(int count, int position) {
    if (count == count_ && position == position_) return;
    count_ = count;
    position_ = position;
    // One wide capsule, the others small, with a gap of 6 between neighbours: 7 steps give 22 + 6
    // × 8 + 6 × 6 = 106. These numbers must match those in paintEvent(), or the last capsule is
    // cut or leaves a blank. No steps give a width of 0.
    setFixedWidth(count > 0 ? 22 + (count - 1) * 8 + (count - 1) * 6 : 0);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    qreal x = 0;
    for (int i = 0; i < count_; ++i) {
      const qreal w = i == position_ ? 22 : 8;
      // Green for the steps behind, the accent for the current one, the border's colour for those
      // ahead.
      p.setBrush(i < position_ ? Theme::green() : i == position_ ? Theme::accent() : Theme::border());
      // The radius is half the height: the small capsules come out as discs, the wide one with
      // round ends.
      p.drawRoundedRect(QRectF(x, 0, w, 8), 4, 4);
      x += w + 6;
    }
  }

 private:
  int count_ = 0;
  // Matches no capsule until set() gives a place.
  int position_ = -1;
};

// --- TournageWizard: the frame

QList<TournageWizard::Step> TournageWizard::steps(StationRole role) {
  // Every list starts with the role step and ends with the ready step. The frame counts on it:
  // place 0 is where "Recommencer" goes, and the last place but one is where the button reads
  // "Terminer".
  switch (role) {
    case StationRole::central:
      return {Step::role, Step::link, Step::project, Step::disks, Step::team, Step::options, Step::ready};
    case StationRole::monteur: return {Step::role, Step::link, Step::project, Step::myDisk, Step::name, Step::ready};
    case StationRole::stationArchive: return {Step::role, Step::archiveDisk, Step::archiveProject, Step::ready};
    case StationRole::seul: break;
  }
  // The road of a computer working alone: the central one's without the link step.
  return {Step::role, Step::project, Step::disks, Step::team, Step::options, Step::ready};
}

bool TournageWizard::holdsBack(Step step) {
  // The steps "Suivant" does not leave until done() is true. The others can be passed with nothing
  // chosen.
  return step == Step::project || step == Step::disks || step == Step::myDisk || step == Step::archiveDisk ||
         step == Step::archiveProject;
}

QString TournageWizard::roleName(StationRole role) {
  switch (role) {
    case StationRole::central: return QStringLiteral("Ordinateur central");
    case StationRole::monteur: return QStringLiteral("Poste de montage");
    case StationRole::stationArchive: return QStringLiteral("Station d'archive");
    case StationRole::seul: break;
  }
  return PlatformWords::apply(QStringLiteral("Ce Mac seul"));
}

TournageWizard::TournageWizard(EventParts parts, Host host, QWidget* parent)
    : QWidget(parent), parts_(parts), host_(std::move(host)), space_(new SpaceCache(parts.disks, this)) {
  setObjectName(QStringLiteral("tournageWizard"));
  const ScrollingPage scroll = scrollingPage(this, QMargins(20, 20, 20, 20), 0);
  auto* centred = new QHBoxLayout;
  scroll.column->addLayout(centred);
  auto* frame = new QWidget(scroll.page);
  // Together with the stretches of 1 on either side, the frame's factor of 100 gives it nearly all
  // the width until it reaches this maximum; beyond that the sides share the rest equally and keep
  // it centred.
  frame->setMaximumWidth(kFrameWidth);
  // As tall as the page shown: the space left stays under the navigation bar.
  frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  centred->addStretch(1);
  centred->addWidget(frame, 100);
  centred->addStretch(1);
  scroll.column->addStretch(1);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);

  progress_ = new QWidget(frame);
  progress_->setObjectName(QStringLiteral("wizardProgress"));
  auto* progressRow = new QHBoxLayout(progress_);
  progressRow->setContentsMargins(0, 0, 0, 0);
  progressRow->setSpacing(6);
  capsules_ = new WizardProgress(progress_);
  progressRow->addWidget(capsules_, 0, Qt::AlignVCenter);
  progressRow->addStretch(1);
  progressText_ = Theme::label(QString(), {.size = 11, .colour = Theme::secondary()}, progress_);
  progressText_->setObjectName(QStringLiteral("wizardStepText"));
  progressRow->addWidget(progressText_);
  column->addWidget(progress_);

  auto* panel = new Panel(frame);
  pages_ = new QStackedWidget(panel);
  panel->addWidget(pages_);
  column->addWidget(panel);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(10);
  previous_ = new QPushButton(QStringLiteral("Précédent"), frame);
  previous_->setObjectName(QStringLiteral("wizardPrevious"));
  previous_->setAutoDefault(false);
  restart_ = smallLink(QStringLiteral("Recommencer"), frame);
  restart_->setObjectName(QStringLiteral("wizardRestart"));
  helpAide(restart_, QStringLiteral("Revenir à la première étape. Les choix déjà faits restent proposés."));
  hint_ = Theme::label(QStringLiteral("Choisis d'abord une option ci-dessus."), {.size = 11, .colour = Theme::orange()},
                       frame);
  hint_->setObjectName(QStringLiteral("wizardHint"));
  allSettings_ = smallLink(QStringLiteral("Tous les réglages"), frame);
  allSettings_->setObjectName(QStringLiteral("wizardAllSettings"));
  next_ = new QPushButton(QStringLiteral("Suivant"), frame);
  next_->setObjectName(QStringLiteral("wizardNext"));
  // With autoDefault a push button answers Enter while it has the focus. "Précédent" has it off,
  // so there Enter does not go back.
  next_->setAutoDefault(true);
  next_->setMinimumHeight(32);
  next_->setFont(Theme::font(13, QFont::DemiBold));
  next_->setStyleSheet(Theme::filledButtonSheet({.radius = 7, .padding = QStringLiteral("6px 18px")}));
  bar->addWidget(previous_, 0, Qt::AlignVCenter);
  bar->addWidget(restart_, 0, Qt::AlignVCenter);
  bar->addStretch(1);
  bar->addWidget(hint_, 0, Qt::AlignVCenter);
  bar->addWidget(allSettings_, 0, Qt::AlignVCenter);
  bar->addWidget(next_, 0, Qt::AlignVCenter);
  column->addLayout(bar);

  // position() is at least 1 here, as refreshFrame() hides the button on the first step.
  connect(previous_, &QPushButton::clicked, this, [this] { move(position() - 1); });
  connect(restart_, &QPushButton::clicked, this, [this] { move(0); });
  connect(allSettings_, &QPushButton::clicked, this, [this] {
    if (host_.onAllSettings) host_.onAllSettings();
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    // The same test as the one that disables the button in refreshFrame(), made again on the
    // choices as they are at the click.
    if (step() == Step::ready || (holdsBack(step()) && !done(step()))) return;
    // Going on from the role page accepts the role shown there, even when no role was clicked.
    if (step() == Step::role) SettingsWriter::setInBackground(roleChosenKey, true);
    move(position() + 1);
  });

  // role_ is not yet read from the settings here, so the role the chooser is built with is
  // provisional: the refresh() that ends the constructor hands it the real one.
  buildPages();

  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &TournageWizard::refresh);
  connect(&parts_.projects, &ProjectsModel::projectsChanged, this, &TournageWizard::refresh);
  // The disk lists are read again before the redraw, so that the pages are not drawn from the
  // disks of before the change.
  connect(&parts_.disks, &DisksModel::volumesChanged, this, [this] {
    readLibraryDisks();
    listStationFolder();
    refresh();
  });
  connect(&parts_.share, &EventShare::statusChanged, this, &TournageWizard::refresh);
  connect(&parts_.library, &LibraryModel::opened, this, &TournageWizard::readLibraryDisks);
  connect(space_, &SpaceCache::changed, this, &TournageWizard::refresh);
  // Whether Resolve can take the files: asked once, off the main thread.
  if (const auto ready = parts_.events.services().resolveReady)
    Async::run(
        this, [ready] { return ready(); },
        [this](bool yes) {
          // The answer comes later than the first drawing of the pages, so it needs a redraw of
          // its own.
          resolveReady_ = yes;
          refresh();
        });

  // Studio mode counts as central whatever role is stored. Any stored role other than central or
  // monteur gives seul. showEvent() applies the same rule and has to stay in step with this one.
  role_ = [this] {
    const AppSettings& s = parts_.settings.settings();
    if (s.studioMode || s.eventRole == StationRole::central) return StationRole::central;
    return s.eventRole == StationRole::monteur ? StationRole::monteur : StationRole::seul;
  }();
  readLibraryDisks();
  refresh();
}

int TournageWizard::position() const {
  const int count = int(steps(role_).size());
  // The place reached in this showing comes first, then the saved one; with nothing saved, -1
  // becomes 0.
  const int raw = index_ ? *index_ : std::max(0, SettingsWriter::value(stepKey, -1).toInt());
  // The roads differ in length, so a place kept from one may lie beyond the end of another: 6, the
  // ready step of the central road, becomes 5 on the monteur's road of six steps, which is its
  // ready step too.
  return std::clamp(raw, 0, count - 1);
}

// The index is always valid, since position() clamps it to the list of the same role and no list
// is empty.
TournageWizard::Step TournageWizard::step() const { return steps(role_).at(position()); }

// Asks the host each time instead of keeping a result, so it follows a choice made or withdrawn
// elsewhere.
bool TournageWizard::done(Step s) const {
  const SetupChoices c = host_.choices();
  switch (s) {
    case Step::project: return !c.project.isEmpty();
    case Step::disks: return !c.work.isEmpty() && !c.mirror.isEmpty();
    case Step::myDisk: return !c.work.isEmpty();
    // Choosing is not enough here: a disk that already holds projects is refused, and
    // refreshFrame() changes the hint for that case.
    case Step::archiveDisk: return !station_.disk.isEmpty() && !holdsProjects(station_.disk);
    case Step::archiveProject: return stationName().has_value();
    default: return true;
  }
}

std::optional<QString> TournageWizard::stationName() const {
  // An existing project picked from the list wins over a name being typed. A typed name counts
  // only if ProjectName accepts it, and it is the folder name made from it that is returned.
  if (!station_.project.isEmpty()) return station_.project;
  if (const std::optional<ProjectName> made = ProjectName::userInput(station_.newName)) return made->folderName();
  return std::nullopt;
}

// Looks at the needs of the whole road, where done() looks at one step. The place can come from
// the preferences, so the ready page may be reached without going through the earlier pages, and a
// choice made there may be gone.
bool TournageWizard::canStart() const {
  const SetupChoices c = host_.choices();
  switch (role_) {
    case StationRole::monteur: return !c.project.isEmpty() && !c.work.isEmpty();
    case StationRole::stationArchive: return !station_.disk.isEmpty() && stationName().has_value();
    default: return !c.project.isEmpty() && !c.work.isEmpty() && !c.mirror.isEmpty();
  }
}

QList<QPair<QString, QString>> TournageWizard::summary() const { return summary_; }

// Null when the current page gave no title to buildPages().
QLabel* TournageWizard::pageTitle() const {
  const Step s = step();
  for (const auto& [step, label] : titleOf_)
    if (step == s) return label;
  return nullptr;
}

void TournageWizard::setRole(StationRole role) {
  // Set before the settings change, so that a refresh() called by their signal already draws the
  // new road. index_ is left alone: position() clamps it to the new list.
  role_ = role;
  SettingsWriter::setInBackground(roleChosenKey, true);
  // The archive station is not a role of the shoot: it stays here until the start.
  if (role != StationRole::stationArchive && !parts_.library.event())
    parts_.settings.changeSettings([role](AppSettings& s) {
      s.eventRole = role;
      // Studio mode must go off with the central role, or the next showing would read it and come
      // back to central.
      if (role != StationRole::central) s.studioMode = s.studioModeByEvent = false;
    });
  refresh();
}

void TournageWizard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous event comes from the window system, as when the window is restored from the dock
  // or taskbar. The place and the choices under way must survive it.
  if (event->spontaneous()) return;
  // Shown anew: the place comes from the preferences again, the role from the settings.
  index_.reset();
  const AppSettings& s = parts_.settings.settings();
  role_ = s.studioMode || s.eventRole == StationRole::central ? StationRole::central
          : s.eventRole == StationRole::monteur               ? StationRole::monteur
                                                              : StationRole::seul;
  // The archive disk and project come back as saved; a name typed but not used is dropped.
  station_ = {s.stationDisk, s.stationProject, QString()};
  listStationFolder();
  // After index_ and role_ are set, since it asks which step is current.
  takeBackupRole();
  refresh();
  // Shown where the keyboard has no control (the shoot just cancelled took its button away): the step's first one.
  QTimer::singleShot(0, this, [this] {
    // Runs once the event loop is back, when the focus has settled. A visible control that can
    // take the Tab focus keeps it; only a missing, hidden or unreachable one is replaced.
    const QWidget* f = QApplication::focusWidget();
    if (isVisible() && (!f || !f->isVisible() || !(f->focusPolicy() & Qt::TabFocus)))
      TabOrder::focusFirst(pages_->currentWidget());
  });
}

void TournageWizard::takeBackupRole() {
  // The backup disk's role stands for its choice on the disks page, as the work disk's does for the work disk.
  if (step() != Step::disks || !host_.setMirror) return;
  const SetupChoices c = host_.choices();
  // Only fills an empty place: a backup disk already chosen is never replaced.
  if (!c.mirror.isEmpty()) return;
  // The disk chosen for the work is not proposed as its own backup.
  if (const std::optional<VolumeIdentity> b = parts_.disks.backup(); b && b->uuid != c.work) host_.setMirror(b->uuid);
}

void TournageWizard::move(int to) {
  // Set first, because takeBackupRole() and refresh() both work from the current step. No range
  // check here: position() clamps when it reads.
  index_ = to;
  // The archive station's road is kept in no setting, so a form made again comes back on the settings' role: its
  // place is remembered as the role step, never as a step of another road.
  SettingsWriter::setInBackground(stepKey, role_ == StationRole::stationArchive ? 0 : to);
  takeBackupRole();
  refresh();
  // The keyboard on the step's first control, not on the page that holds it.
  if (QWidget* page = pages_->currentWidget(); page && !TabOrder::focusFirst(page))
    page->setFocus(Qt::OtherFocusReason);
}

// Makes the badge, title and line at the top of a page. The box has no parent: the layout it is
// added to gives it one. The two optional pointers are for pages whose words change later.
QWidget* TournageWizard::header(const QString& symbol, const QString& title, const QString& line, QLabel** titleLabel,
                                QLabel** lineLabel) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  auto* badge = new QLabel(box);
  badge->setFixedSize(56, 56);
  badge->setAlignment(Qt::AlignCenter);
  badge->setPixmap(Icons::pixmap(symbol, 30, Theme::accent(), devicePixelRatioF()));
  QColor tint = Theme::accent();
  tint.setAlphaF(0.12f);
  badge->setStyleSheet(Theme::patchSheet(tint, 14));
  row->addWidget(badge, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  QLabel* t = Theme::label(title, {.size = 20, .weight = QFont::Bold}, box);
  // buildPages() finds each page's title by this name, so the two must change together.
  t->setObjectName(QStringLiteral("wizardPageTitle"));
  texts->addWidget(t);
  QLabel* l = Theme::label(line, {.size = 12, .colour = Theme::secondary(), .wrap = true, .plain = true}, box);
  l->setObjectName(QStringLiteral("wizardPageLine"));
  // Decided once, at building. A page whose line is filled in later passes a single space instead
  // of an empty text; with an empty one the label would stay hidden when its words arrive.
  l->setVisible(!line.isEmpty());
  texts->addWidget(l);
  row->addLayout(texts, 1);
  if (titleLabel) *titleLabel = t;
  if (lineLabel) *lineLabel = l;
  return box;
}

// Builds the pages of every road at once, so a change of role only changes which one shows. The
// order here does not matter: pages are looked up by step, but each step named in steps() needs
// its entry.
void TournageWizard::buildPages() {
  const QList<QPair<Step, QWidget*>> pages = {
      {Step::role, buildRolePage()},
      {Step::link, buildLinkPage()},
      {Step::project, buildProjectPage()},
      {Step::disks, buildDisksPage()},
      {Step::team, buildTeamPage()},
      {Step::options, buildOptionsPage()},
      {Step::myDisk, buildMyDiskPage()},
      {Step::name, buildNamePage()},
      {Step::archiveDisk, buildArchiveDiskPage()},
      {Step::archiveProject, buildArchiveProjectPage()},
      {Step::ready, buildReadyPage()},
  };
  for (const auto& [step, page] : pages) {
    pages_->addWidget(page);
    pageOf_.append({step, page});
    if (auto* title = page->findChild<QLabel*>(QStringLiteral("wizardPageTitle"))) titleOf_.append({step, title});
  }
}

void TournageWizard::refresh() {
  // A redraw can set off signals that lead back here. The inner call is dropped, not kept for
  // later, so whatever the drawing depends on must be set before refresh() is called.
  if (drawing_) return;
  drawing_ = true;
  // Read once, so that the pages given it are drawn from the same choices.
  const SetupChoices c = host_.choices();
  refreshProjectPage(c);
  refreshDiskPages(c);
  refreshOptionsPage(c);
  refreshNamePage();
  refreshArchiveProjectPage();
  refreshReadyPage(c);
  refreshFrame();
  drawing_ = false;
}

void TournageWizard::refreshFrame() {
  const QList<Step> list = steps(role_);
  const int at = position();
  const Step current = list.at(at);
  // The panel is as tall as the page shown, not as the tallest page.
  for (const auto& [step, page] : pageOf_) {
    const bool shown = step == current;
    // A stacked layout counts the height of a page with the Ignored policy as zero, which leaves
    // the shown page alone to set the panel's height.
    page->setSizePolicy(QSizePolicy::Preferred, shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    if (shown && pages_->currentWidget() != page) pages_->setCurrentWidget(page);
  }
  // Tells the layouts above that the wanted height may have changed.
  pages_->updateGeometry();
  const bool ready = current == Step::ready;
  progress_->setVisible(!ready);
  capsules_->set(int(list.size()), at);
  // Places count from 0, the text from 1: the central road's project step, place 2 of 7, reads
  // "Étape 3 / 7".
  progressText_->setText(QStringLiteral("Étape %1 / %2").arg(at + 1).arg(list.size()));
  previous_->setVisible(at >= 1 && !ready);
  restart_->setVisible(at >= 1 && !ready);
  const bool blocked = !ready && holdsBack(current) && !done(current);
  hint_->setVisible(blocked);
  // A disk chosen and refused as archive: the choice was made, the disk is what holds the step.
  const bool refused = current == Step::archiveDisk && !station_.disk.isEmpty();
  // The text matters only while the hint shows, that is when the step is blocked. On the archive
  // disk step with a disk chosen, that can only mean the disk was refused.
  hint_->setText(refused ? QStringLiteral("Choisis un autre disque ci-dessus.")
                         : QStringLiteral("Choisis d'abord une option ci-dessus."));
  next_->setVisible(!ready);
  next_->setEnabled(!blocked);
  // The last place but one leads to the ready page: on the central road of 7 steps that is place
  // 5, the options.
  next_->setText(at == list.size() - 2 ? QStringLiteral("Terminer") : QStringLiteral("Suivant"));
  if (roleChooser_) roleChooser_->setRole(role_);
  // The link page's words follow the role.
  const bool station = role_ == StationRole::monteur;
  // Written at each redraw, whichever page shows. Only the central and monteur roads have the link
  // page, so here "not station" means the central computer; for the project line below it also
  // covers seul.
  linkTitle_->setText(station ? QStringLiteral("Rejoindre l'équipe")
                              : PlatformWords::apply(QStringLiteral("Relier les Mac")));
  linkLine_->setText(
      station ? PlatformWords::apply(QStringLiteral("Relie ce Mac à l'ordinateur central avec le code de l'équipe."))
              : PlatformWords::apply(QStringLiteral("Ouvre ce Mac aux postes de montage.")));
  projectLine_->setText(station ? QStringLiteral("Le projet du tournage, le même que sur l'ordinateur central.")
                                : QStringLiteral("Choisis le projet ou crée-le."));
}

// --- Role, link and project pages

QWidget* TournageWizard::buildRolePage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(header(QStringLiteral("bolt.fill"), QStringLiteral("Tournage"), QString()));
  // A click goes to setRole(), whose refresh() gives the role back to the chooser: role_ stays the
  // one reference.
  roleChooser_ = new RoleChooser(
      role_, [this](StationRole r) { setRole(r); }, page);
  column->addWidget(roleChooser_);
  column->addStretch(1);
  return page;
}

QWidget* TournageWizard::buildLinkPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(header(QStringLiteral("point.3.connected.trianglepath.dotted"), QString(), QStringLiteral(" "),
                           &linkTitle_, &linkLine_));
  // The linking assistant is not part of this build: the page says so and lets the user go on.
  linkText_ = Theme::label(PlatformWords::apply(QStringLiteral(
                               "Relier les Mac entre eux n'est pas encore possible depuis cet écran. Les "
                               "postes d'un même tournage se retrouvent par le dossier partagé de "
                               "l'équipe : passe à l'étape suivante.")),
                           {.size = 12, .colour = Theme::secondary(), .wrap = true}, page);
  linkText_->setObjectName(QStringLiteral("linkPlaceholder"));
  column->addWidget(linkText_);
  // The compact link assistant in its place, once the application gives it its parts.
  LinkAssistant::Options compact;
  compact.compact = true;
  // Both the maker and its result may be null; the text above then stays as the page's content.
  if (LinkAssistant* assistant = parts_.linking.assistant ? parts_.linking.assistant(compact, page) : nullptr) {
    linkText_->hide();
    column->addWidget(assistant);
    linkAssistant_ = assistant;
    // The summary counts the computers linked.
    connect(assistant, &LinkAssistant::redrawn, this, &TournageWizard::refresh);
  }
  column->addStretch(1);
  return page;
}

QWidget* TournageWizard::buildProjectPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(
      header(QStringLiteral("folder.fill"), QStringLiteral("Projet"), QStringLiteral(" "), nullptr, &projectLine_));
  // Made without words: refreshProjectPage() writes them, and shows the button only when there is
  // a project to offer.
  centralProject_ = new QPushButton(page);
  centralProject_->setObjectName(QStringLiteral("useCentralProject"));
  centralProject_->setIcon(Icons::icon(QStringLiteral("arrow.down.circle"), Theme::accent()));
  centralProject_->setAutoDefault(false);
  // Reads centralName_ at the click, so the single connection made here follows every later change
  // of the name.
  connect(centralProject_, &QPushButton::clicked, this, [this] {
    if (!centralName_.isEmpty() && host_.setProject) host_.setProject(centralName_);
  });
  column->addWidget(centralProject_, 0, Qt::AlignLeft);
  projectTiles_ = new WizardTiles(170, page);
  projectTiles_->setObjectName(QStringLiteral("projectTiles"));
  column->addWidget(projectTiles_);
  column->addStretch(1);
  return page;
}

void TournageWizard::refreshProjectPage(const SetupChoices& c) {
  // The central computer's project: from its status once read, never from elsewhere then; before this computer
  // joins (its share reads no status yet), from the shoot the central computer announces on the network.
  centralName_.clear();
  if (const std::optional<EventStatus>& status = parts_.share.status())
    centralName_ = status->project;
  else if (parts_.linking.invitation)
    centralName_ = parts_.linking.invitation().value_or(QString());
  // Nothing to offer when the central computer's project is unknown or already the one chosen.
  const bool offer = !centralName_.isEmpty() && centralName_ != c.project;
  centralProject_->setVisible(offer);
  if (offer)
    centralProject_->setText(QStringLiteral("Utiliser « ") + centralName_ + QStringLiteral(" » (ordinateur central)"));

  QStringList names = parts_.projects.projects();
  // The chosen project may not be among the known ones yet; added here, it can have a tile of its
  // own. With no choice this adds an empty name, which the next line removes.
  names.append(c.project);
  names.removeAll(QString());
  names.removeDuplicates();
  std::sort(names.begin(), names.end());  // code point order, case-sensitive
  // At most 12 projects, hence 13 tiles with the one for a new project.
  names = names.mid(0, 12);
  QList<WizardTiles::Entry> entries;
  for (const QString& n : std::as_const(names)) entries.append({QStringLiteral("folder"), n, QString(), false});
  // Must stay last: the loop below pairs tile i with names[i], and this tile has no name to match.
  // Its dashed look is also what tells it from a project.
  entries.append({QStringLiteral("plus"), QStringLiteral("Nouveau projet"), QString(), true});
  // Clicks are connected only on new tiles; on the same entries the earlier connections still
  // hold.
  if (projectTiles_->setEntries(entries)) {
    const QList<WizardTile*>& tiles = projectTiles_->tiles();
    for (int i = 0; i < tiles.size(); ++i) {  // NOLINT(modernize-loop-convert): i also indexes names
      if (tiles[i]->dashed())
        connect(tiles[i], &QAbstractButton::clicked, this, [this] {
          if (host_.onNewProject) host_.onNewProject();
        });
      else
        connect(tiles[i], &QAbstractButton::clicked, this, [this, name = names[i]] {
          if (host_.setProject) host_.setProject(name);
        });
    }
  }
  // Done at each redraw, rebuilt or not: the selection follows the host's choice, not the click.
  // The dashed tile is left out, so a project that bears its title does not light it up.
  for (WizardTile* t : projectTiles_->tiles()) t->setSelected(!t->dashed() && t->text() == c.project);
}
