/*
 * Builds the central computer's sync page once and then fills it again on each redraw from the
 * settings, the disks model and the sync controller. Settings, volume and controller signals all
 * end in one coalesced redraw, which draws the disks and then the projects. A user's tick goes the
 * other way: it writes the settings and asks the controller for a refresh, and the page follows
 * from the resulting signals. Controller state is read through replaceable functions, whose
 * defaults have to be in place before the first redraw at the end of the constructor. Rows are
 * made again only when their list changes, while their ticks and texts are set every time.
 */
#include "app/screens/event/studio_view.h"

#include "app/model/disks_model.h"
#include "app/model/settings_model.h"
#include "app/screens/event/transfer_row.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/panel.h"
#include "app/screens/shell/scrolling_page.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"
#include "common/french_dates.h"
#include "common/platform_words.h"
#include "platform/async.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The label also serves drawDisks as part of its change test, so a disk that is renamed, or passes
// from local to network, gets a new box.
QString diskLabel(const VolumeIdentity& v) {
  return v.name + (v.isNetwork() ? QStringLiteral(" · réseau") : QStringLiteral(" · branché ici"));
}

// The conflicting paths as tooltip and, in help mode, as bubble; the bubble made again only when they change.
void setTip(QLabel* label, const QString& tip) {
  // Redraws come often while a sync runs; leaving an unchanged tip alone keeps a bubble from being
  // destroyed and rebuilt each time.
  if (label->toolTip() == tip) return;
  // findChildren returns a list of its own, so deleting the children while walking it is fine. The
  // old bubble has to go before helpAide adds another, or the label would carry two.
  for (HelpBubble* old : label->findChildren<HelpBubble*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
  label->setToolTip(tip);
  // An empty tip ends here with the tooltip cleared and no bubble, as when the conflicts of a
  // project are gone.
  if (!tip.isEmpty()) helpAide(label, tip);
}

}  // namespace

// The order of the tests is the order of importance, and the first that matches hides the rest.
// With two disks, 3 conflicts and 5 transfers, the text is the red "3 rush(s) différent(s) selon
// les disques" and the copies are not mentioned. A missing status means that nothing is known yet,
// which is not the same as zero transfers.
StudioView::StatusText StudioView::statusText(const std::optional<StudioController::Status>& status) {
  if (!status) return {QStringLiteral("calcul…"), Theme::secondary(), {}};
  if (status->disks <= 1) return {QStringLiteral("un seul disque branché"), Theme::secondary(), {}};
  // The count is the full one while the tip is cut to tipPaths: 14 conflicts read "14 rush(s)…"
  // with ten paths below. mid() returns a shorter list whole.
  if (!status->conflicts.isEmpty())
    return {QString::number(status->conflicts.size()) + QStringLiteral(" rush(s) différent(s) selon les disques"),
            Theme::red(), status->conflicts.mid(0, tipPaths)};
  if (status->transfers > 0)
    return {QString::number(status->transfers) + QStringLiteral(" copie(s) à faire · ") +
                FrenchCounts::bytes(status->bytes),
            Theme::orange(),
            {}};
  return {QStringLiteral("à jour partout ✓"), Theme::green(), {}};
}

// Sets the default readers, builds the widgets from top to bottom, connects the signals and draws
// once. The texts and rows that depend on state are left empty here and belong to redraw().
StudioView::StudioView(const EventParts& parts, QWidget* parent)
    : QWidget(parent), parts_(parts), redrawSoon_(this, [this] { redraw(); }) {
  setObjectName(QStringLiteral("studioView"));
  // The lambdas below capture the controller itself through this reference, not a copy, so it has
  // to outlive the view.
  StudioController& studio = parts_.studio;
  readers_.status = [&studio] { return studio.status(); };
  readers_.busy = [&studio] { return studio.busy(); };
  readers_.progress = [&studio] { return studio.progress(); };
  readers_.checking = [&studio] { return studio.checking(); };
  readers_.message = [&studio] { return studio.message(); };
  readers_.lastSync = [&studio] { return studio.lastSync(); };
  readers_.lastSkip = [&studio] { return studio.lastSkip(); };
  readers_.offered = [&studio] { return studio.offeredProjects(); };
  readers_.refresh = [&studio] { studio.refresh(); };
  readers_.syncAll = [&studio] { studio.syncAll(); };

  const ScrollingPage page = scrollingPage(this, QMargins(28, 28, 28, 28), 18);
  page.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  // Header.
  auto* header = new QVBoxLayout;
  header->setSpacing(4);
  header->addWidget(Theme::label(QStringLiteral("Ordinateur central : synchro"), {28, QFont::Bold}, page.page));
  header->addWidget(
      Theme::label(QStringLiteral("L'ordinateur central recopie les nouveaux fichiers entre les disques des "
                                  "monteurs et vers la sauvegarde. Rien n'est jamais supprimé ni écrasé."),
                   {.size = 13, .colour = Theme::secondary(), .wrap = true}, page.page));
  page.column->addLayout(header);

  // The editors' disks and the backup.
  auto* disks = new Panel(page.page);
  disks->setObjectName(QStringLiteral("disks"));
  disks->addWidget(new SectionLabel(QStringLiteral("Disques des monteurs"), disks));
  disks->addWidget(
      Theme::label(QStringLiteral("Les disques des postes de montage reliés sont cochés tout seuls. Coche à la "
                                  "main un disque branché ici qui sert au montage."),
                   {.size = 12, .colour = Theme::secondary(), .wrap = true}, disks));
  noDisks_ =
      Theme::label(PlatformWords::apply(QStringLiteral("Aucun disque visible. Sur chaque Mac de montage, active le "
                                                       "Partage de fichiers et partage son disque.")),
                   {.size = 13, .colour = Theme::orange(), .wrap = true}, disks);
  noDisks_->setObjectName(QStringLiteral("noDisks"));
  disks->addWidget(noDisks_);
  diskList_ = new QVBoxLayout;
  diskList_->setSpacing(6);
  disks->content()->addLayout(diskList_);
  auto* backupRow = new QHBoxLayout;
  backupRow->setSpacing(8);
  backupRow->addWidget(Theme::label(QStringLiteral("Sauvegarde"), {13}, disks), 0, Qt::AlignVCenter);
  backup_ = new QComboBox(disks);
  backup_->setObjectName(QStringLiteral("backupPicker"));
  backup_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  backupRow->addWidget(backup_, 0, Qt::AlignVCenter);
  backupRow->addStretch(1);
  disks->content()->addLayout(backupRow);
  // activated comes from a user's choice and not from setCurrentIndex, so drawDisks can refill the
  // picker without writing the settings. "Aucune" carries an empty uuid, stored as no backup at
  // all.
  connect(backup_, &QComboBox::activated, this, [this](int index) {
    const QString uuid = backup_->itemData(index).toString();
    parts_.settings.changeSettings(
        [&](AppSettings& s) { s.studioBackup = uuid.isEmpty() ? std::nullopt : std::optional<QString>(uuid); });
  });
  page.column->addWidget(disks);

  // The followed projects.
  auto* projects = new Panel(page.page);
  projects->setObjectName(QStringLiteral("projects"));
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(new SectionLabel(QStringLiteral("Projets suivis"), projects), 0, Qt::AlignVCenter);
  top->addStretch(1);
  busyRow_ = new QWidget(projects);
  busyRow_->setObjectName(QStringLiteral("busy"));
  auto* busy = new QHBoxLayout(busyRow_);
  busy->setContentsMargins(0, 0, 0, 0);
  busy->setSpacing(8);
  busyBar_ = fractionBar(busyRow_);
  busyBar_->setFixedWidth(120);
  busy->addWidget(busyBar_, 0, Qt::AlignVCenter);
  busyText_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary(), false, true}, busyRow_);
  busy->addWidget(busyText_, 0, Qt::AlignVCenter);
  top->addWidget(busyRow_, 0, Qt::AlignVCenter);
  sync_ = new QPushButton(QStringLiteral("Synchroniser maintenant"), projects);
  sync_->setObjectName(QStringLiteral("syncNow"));
  // The reader is looked up at the click, so one replaced after construction is the one called.
  connect(sync_, &QPushButton::clicked, this, [this] { readers_.syncAll(); });
  top->addWidget(sync_, 0, Qt::AlignVCenter);
  projects->content()->addLayout(top);

  checkingRow_ = new QWidget(projects);
  checkingRow_->setObjectName(QStringLiteral("checking"));
  auto* checking = new QHBoxLayout(checkingRow_);
  checking->setContentsMargins(0, 0, 0, 0);
  checking->setSpacing(8);
  checkingBar_ = fractionBar(checkingRow_);
  checkingBar_->setFixedWidth(120);
  checking->addWidget(checkingBar_, 0, Qt::AlignVCenter);
  checkingText_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary()}, checkingRow_);
  checking->addWidget(checkingText_, 0, Qt::AlignVCenter);
  checking->addStretch(1);
  projects->addWidget(checkingRow_);

  message_ = Theme::label(QString(), {.size = 12, .colour = Theme::orange(), .wrap = true}, projects);
  message_->setObjectName(QStringLiteral("message"));
  // The message comes from the controller and is shown as it stands; with automatic detection, a
  // text that looks like markup would be rendered as rich text.
  message_->setTextFormat(Qt::PlainText);
  projects->addWidget(message_);
  noProjects_ = Theme::label(QStringLiteral("Aucun projet P- sur les disques cochés."),
                             {.size = 13, .colour = Theme::secondary(), .wrap = true}, projects);
  noProjects_->setObjectName(QStringLiteral("noProjects"));
  projects->addWidget(noProjects_);
  projectList_ = new QVBoxLayout;
  projectList_->setSpacing(6);
  projects->content()->addLayout(projectList_);
  lastSync_ = Theme::label(QString(), {.size = 11, .colour = Theme::secondary(), .wrap = true}, projects);
  lastSync_->setObjectName(QStringLiteral("lastSync"));
  projects->addWidget(lastSync_);
  lastSkip_ = Theme::label(QString(), {.size = 11, .colour = Theme::orange(), .wrap = true}, projects);
  lastSkip_->setObjectName(QStringLiteral("lastSkip"));
  lastSkip_->setTextFormat(Qt::PlainText);
  projects->addWidget(lastSkip_);
  page.column->addWidget(projects);

  // The Resolve project server, made once Resolve is found.
  auto* resolve = new Panel(page.page);
  resolve->setObjectName(QStringLiteral("resolveServer"));
  resolve->addWidget(new SectionLabel(QStringLiteral("Serveur de projets Resolve"), resolve));
  resolveColumn_ = resolve->content();
  // The block stays hidden until setResolvePanel learns that the server is installed and puts its
  // panel in.
  resolve->hide();
  resolve_ = resolve;
  page.column->addWidget(resolve);
  page.column->addStretch(1);

  connect(&parts_.settings, &SettingsModel::settingsChanged, this, [this] { redrawSoon_.request(); });
  connect(&parts_.disks, &DisksModel::volumesChanged, this, [this] { redrawSoon_.request(); });
  // Both signals have the same signature, which is what lets one list hold the two member
  // pointers.
  for (auto signal : {&StudioController::changed, &StudioController::progressChanged})
    connect(&studio, signal, this, [this] { redrawSoon_.request(); });
  // Has to stay last: it uses the widgets and readers set above. Without it the page would stay
  // blank until a first signal came.
  redraw();
}

// Nothing happens unless both functions are given. `installed` is answered in the background and
// `make` is kept for the continuation, so no panel is built when the answer is no.
void StudioView::setResolvePanel(ResolvePanel panel) {
  if (!panel.installed || !panel.make) return;
  Async::run(this, std::move(panel.installed), [this, make = std::move(panel.make)](bool installed) {
    // Tested when the answer arrives rather than at the call, so two calls whose answers are both
    // pending still add one panel.
    if (!installed || resolveMade_) return;
    resolveMade_ = true;
    resolveColumn_->addWidget(make());
    resolve_->show();
  });
}

void StudioView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The disks may have changed while another screen was shown.
  readers_.refresh();
}

// Gives null for a uuid that has no box. The pointer holds until drawDisks makes the boxes again,
// so it should not be kept across a change of disks.
QCheckBox* StudioView::diskBox(const QString& uuid) const {
  for (const auto& [id, box] : diskBoxes_)
    if (id == uuid) return box;
  return nullptr;
}

QCheckBox* StudioView::projectBox(const QString& name) const {
  for (const ProjectRow& r : projectRows_)
    if (r.name == name) return r.box;
  return nullptr;
}

QLabel* StudioView::projectStatus(const QString& name) const {
  for (const ProjectRow& r : projectRows_)
    if (r.name == name) return r.status;
  return nullptr;
}

// Removing before appending keeps the uuid in the list once at most, whatever was there: ticking A
// in [A, B] gives [B, A], unticking it gives [B]. The refresh comes after the settings are
// written, so that the state is worked out for the new choice.
void StudioView::tickDisk(const QString& uuid, bool on) {
  parts_.settings.changeSettings([&](AppSettings& s) {
    s.studioDisks.removeAll(uuid);
    if (on) {
      s.studioDisks.append(uuid);
      // A disk is an editor's disk or the backup, never both.
      if (s.studioBackup == uuid) s.studioBackup.reset();
    }
  });
  readers_.refresh();
}

// Same remove-then-append as for the disks, so a repeated tick leaves no duplicate. The row's
// status label appears with the redraw that the settings change requests.
void StudioView::tickProject(const QString& name, bool on) {
  parts_.settings.changeSettings([&](AppSettings& s) {
    s.studioProjects.removeAll(name);
    if (on) s.studioProjects.append(name);
  });
  readers_.refresh();
}

void StudioView::redraw() {
  drawDisks();
  drawProjects();
}

void StudioView::drawDisks() {
  const AppSettings& s = parts_.settings.settings();
  const QList<VolumeIdentity> disks = parts_.disks.externalDisks();
  noDisks_->setVisible(disks.isEmpty());

  // The boxes are made again only when the disks change, so that focus and keyboard use survive a redraw.
  QStringList shown;
  // Two entries per disk, uuid then label, in the order of the model; a changed name or order is
  // thus a difference as well as a disk that came or went.
  for (const VolumeIdentity& v : disks) shown << v.uuid << diskLabel(v);
  if (shown != shownDisks_) {
    shownDisks_ = shown;
    // The layout's boxes go away here, so the pointers in diskBoxes_ have to be dropped with them,
    // before anything looks one up.
    clearLayout(diskList_);
    diskBoxes_.clear();
    for (const VolumeIdentity& v : disks) {
      auto* box = new QCheckBox(MenuText::literal(diskLabel(v)));
      box->setObjectName(QStringLiteral("disk"));
      box->setProperty("uuid", v.uuid);
      box->setIcon(
          Icons::icon(v.isNetwork() ? QStringLiteral("network") : QStringLiteral("externaldrive"), Theme::secondary()));
      const QString uuid = v.uuid;
      // clicked is not emitted by setChecked, so only the user's own action reaches tickDisk. The
      // uuid is captured by value because `v` belongs to a list that ends with this call.
      connect(box, &QCheckBox::clicked, this, [this, uuid](bool on) { tickDisk(uuid, on); });
      diskList_->addWidget(box);
      diskBoxes_.append({v.uuid, box});
    }
  }
  for (const auto& [uuid, box] : std::as_const(diskBoxes_)) {
    // Shows what the settings hold, without the box announcing a change of its own.
    const QSignalBlocker quiet(box);
    box->setChecked(s.studioDisks.contains(uuid));
  }

  // The picker is emptied and filled on every redraw; blocking its signals keeps these passing
  // selections from being announced as choices.
  const QSignalBlocker quiet(backup_);
  backup_->clear();
  backup_->addItem(QStringLiteral("Aucune"), QString());
  // A disk ticked as an editor's is not offered as backup, the counterpart of tickDisk clearing
  // the backup when that disk is ticked.
  for (const VolumeIdentity& v : disks)
    if (!s.studioDisks.contains(v.uuid)) backup_->addItem(v.name, v.uuid);
  // A backup disk that is not connected matches no entry: the picker shows none.
  backup_->setCurrentIndex(s.studioBackup ? backup_->findData(*s.studioBackup) : 0);
}

void StudioView::drawProjects() {
  const AppSettings& s = parts_.settings.settings();
  const std::optional<QString> busy = readers_.busy();
  busyRow_->setVisible(busy.has_value());
  if (busy) {
    // A sync may be running with no progress to show yet; the bar then stands at 0 of 1. The floor
    // of 1 keeps a total of zero bytes from becoming a zero divisor.
    const std::optional<CopyProgress> p = readers_.progress();
    if (p)
      setFraction(busyBar_, double(p->bytesDone), std::max(double(p->bytesTotal), 1.0));
    else
      setFraction(busyBar_, 0, 1);
    busyText_->setText(QStringLiteral("Synchro de ") + *busy + QStringLiteral("…"));
  }
  // One sync at a time, and none without a followed project. The test reads the settings, not the
  // rows drawn, so a followed project that is not offered at the moment still counts.
  sync_->setEnabled(!busy && !s.studioProjects.isEmpty());

  const std::optional<std::pair<int, int>> checking = readers_.checking();
  checkingRow_->setVisible(checking.has_value());
  if (checking) {
    const auto [done, total] = *checking;
    setFraction(checkingBar_, done, std::max(total, 1));
    checkingText_->setText(QStringLiteral("Vérification des copies déjà faites… ") + QString::number(done) +
                           QStringLiteral(" / ") + QString::number(total) +
                           QStringLiteral(" fichiers (relus, rien n'est réécrit)"));
  }

  const std::optional<QString> message = readers_.message();
  message_->setText(message.value_or(QString()));
  message_->setVisible(message.has_value());

  const QStringList offered = readers_.offered();
  noProjects_->setVisible(offered.isEmpty());
  QStringList shown;
  // projectRows_ itself remembers what is drawn, so no separate list is needed as for the disks.
  // The comparison includes the order: the same names sorted otherwise make the rows again.
  for (const ProjectRow& r : std::as_const(projectRows_)) shown << r.name;
  if (shown != offered) {
    clearLayout(projectList_);
    projectRows_.clear();
    for (const QString& name : offered) {
      auto* row = new QHBoxLayout;
      row->setSpacing(10);
      // Qt reads an ampersand in a check box's text as a shortcut mark, and a project name may
      // hold one. The property and the click handler keep the raw name, which is the one the
      // settings store.
      auto* box = new QCheckBox(MenuText::literal(name));
      box->setObjectName(QStringLiteral("project"));
      box->setProperty("project", name);
      connect(box, &QCheckBox::clicked, this, [this, name](bool on) { tickProject(name, on); });
      row->addWidget(box, 0, Qt::AlignVCenter);
      row->addStretch(1);
      // Made without a parent; it gets one when its row is added to the panel's layout below.
      auto* status = Theme::label(QString(), {13}, nullptr);
      status->setObjectName(QStringLiteral("projectStatus"));
      row->addWidget(status, 0, Qt::AlignVCenter);
      projectList_->addLayout(row);
      projectRows_.append({name, box, status});
    }
  }
  const QMap<QString, StudioController::Status> statuses = readers_.status();
  for (const ProjectRow& r : std::as_const(projectRows_)) {
    const bool followed = s.studioProjects.contains(r.name);
    {
      const QSignalBlocker quiet(r.box);
      r.box->setChecked(followed);
    }
    r.status->setVisible(followed);
    // The hidden label keeps its old text, which does no harm: following the project again
    // rewrites it in the same pass that shows it.
    if (!followed) continue;
    // A project just ticked may have no status yet; it is passed on as absent and reads "calcul…"
    // rather than as up to date.
    const auto it = statuses.constFind(r.name);
    const StatusText t =
        statusText(it == statuses.cend() ? std::nullopt : std::optional<StudioController::Status>(*it));
    r.status->setText(t.text);
    Theme::setColour(r.status, t.colour);
    setTip(r.status, t.tip.join(QLatin1Char('\n')));
  }

  const std::optional<QDateTime> last = readers_.lastSync();
  lastSync_->setVisible(last.has_value());
  if (last)
    lastSync_->setText(QStringLiteral("Dernière synchro : ") + FrenchDates::time(*last) +
                       QStringLiteral(". Ensuite toutes les 5 minutes et à chaque retour d'un disque."));
  const std::optional<QString> skip = readers_.lastSkip();
  lastSkip_->setText(skip.value_or(QString()));
  lastSkip_->setVisible(skip.has_value());
}
