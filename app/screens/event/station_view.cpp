/*
 * Shows an editing station's page during an event, by setting the status the central computer
 * publishes beside what is counted on this station's own disk. The constructor builds the fixed
 * widgets once, and model signals then ask for a redraw through redraw_. redraw() shows either the
 * waiting block or the board with its detail, and hands each panel to its own draw method. The
 * methods that rebuild rows remember what they last drew and return early when it has not changed.
 * Disk reads go through Async::run: they leave their results in local_, space_ and resolveReady_,
 * then ask for another redraw, so drawing only uses figures already in memory.
 */
#include "app/screens/event/station_view.h"

#include "app/screens/shell/colour_dot.h"
#include "common/french_counts.h"

#include "app/editing/resolve_server.h"
#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/screens/event/transfer_row.h"
#include "app/screens/monitoring/poste_board.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/keyboard_focus.h"
#include "app/screens/shell/panel.h"
#include "app/screens/shell/scrolling_page.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "common/french_dates.h"
#include "core/events/mirror_sync.h"
#include "core/events/studio_sync.h"
#include "platform/async.h"
#include "platform/file_manager.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHashFunctions>
#include <QLabel>
#include <QTimer>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace TransferTexts;  // the transfer row, wherever its header puts it

namespace {

// Age at which the central's last status stops counting as linked, in milliseconds. The test is
// strict: 29 999 ms is still linked, 30 000 ms is not.
constexpr qint64 linkedMs = 30'000;
// Both prefixes end with a slash, so that a path matches on the whole folder name and what follows
// the prefix starts directly with the subfolder's name.
const QString rushes = QStringLiteral("2-RUSHS/");
const QString photos = QStringLiteral("7-PHOTOS/BRUTES/");

// The widget's side is the diameter rounded up to a whole pixel, so a dot of 8.5 would get a 9 by
// 9 square and not be cut at the edge.
ColourDot* dot(qreal diameter, const QColor& colour, QWidget* parent) {
  const int side = int(std::ceil(diameter));
  return new ColourDot(colour, diameter, QSize(side, side), parent);
}

// The layout is made without a parent: the caller must give it to a widget or add it to another
// layout, which then owns it.
QHBoxLayout* row(int spacing) {
  auto* r = new QHBoxLayout;
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(spacing);
  return r;
}

// A panel whose first line is its section title.
Panel* titledPanel(const QString& title, const QString& name, QWidget* parent) {
  // An empty title adds no label. The cards panel relies on this to put its own first line there,
  // with the count on the right.
  auto* panel = new Panel(parent);
  panel->setObjectName(name);
  if (!title.isEmpty()) panel->addWidget(new SectionLabel(title, panel));
  return panel;
}

void setLabel(QLabel* label, const QString& text, const QColor& colour) {
  label->setText(text);
  Theme::setColour(label, colour);
}

}  // namespace

// Builds every block once, with empty texts and empty row layouts that the draw methods fill
// later. The signals are connected after all the widgets exist, because redraw() touches nearly
// all of them without checking for null.
StationView::StationView(EventParts parts, QWidget* parent)
    : QWidget(parent),
      parts_(parts),
      redraw_(this, [this] { redraw(); }),
      open_([](const QString& folder) { FileManager::open(folder); }) {
  setObjectName(QStringLiteral("stationView"));
  const ScrollingPage page = scrollingPage(this, QMargins(28, 24, 28, 24), 18);
  QVBoxLayout* column = page.column;

  // Header.
  auto* header = new QVBoxLayout;
  header->setSpacing(4);
  title_ = new SectionLabel(QString(), page.page);
  title_->setObjectName(QStringLiteral("stationTitle"));
  header->addWidget(title_);
  project_ = new ElidedLabel(QString(), Qt::ElideRight, page.page);
  project_->setObjectName(QStringLiteral("project"));
  project_->setFont(Theme::font(24, QFont::Bold));
  header->addWidget(project_);
  link_ = new QWidget(page.page);
  link_->setObjectName(QStringLiteral("link"));
  auto* linkRow = row(6);
  link_->setLayout(linkRow);
  linkDot_ = dot(8, Theme::secondary(), link_);
  linkDot_->setObjectName(QStringLiteral("linkDot"));
  linkRow->addWidget(linkDot_, 0, Qt::AlignVCenter);
  linkText_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary(), false, true}, link_);
  linkText_->setObjectName(QStringLiteral("linkText"));
  linkRow->addWidget(linkText_, 1);
  header->addWidget(link_);
  problem_ = Theme::label(QString(), {12, QFont::DemiBold, Theme::orange(), true, true}, page.page);
  problem_->setObjectName(QStringLiteral("problem"));
  header->addWidget(problem_);
  centralSync_ = Theme::label(QString(), {12, QFont::DemiBold, Theme::orange(), true, true}, page.page);
  centralSync_->setObjectName(QStringLiteral("centralSync"));
  header->addWidget(centralSync_);
  untransferable_ = Theme::label(QString(), {12, QFont::DemiBold, Theme::orange(), true, true}, page.page);
  untransferable_->setObjectName(QStringLiteral("untransferable"));
  header->addWidget(untransferable_);
  copyText_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary(), true, true}, page.page);
  copyText_->setObjectName(QStringLiteral("copyText"));
  header->addWidget(copyText_);
  column->addLayout(header);

  // Waiting block.
  waiting_ = new QWidget(page.page);
  waiting_->setObjectName(QStringLiteral("waiting"));
  // Kept as a member because the Resolve panel is moved into this column for as long as no status
  // is known.
  waitingColumn_ = new QVBoxLayout(waiting_);
  waitingColumn_->setContentsMargins(0, 0, 0, 0);
  waitingColumn_->setSpacing(18);
  auto* waitingPanel = new Panel(waiting_);
  waitingPanel->addWidget(Theme::label(QStringLiteral("En attente de l'ordinateur central…"),
                                       {16, QFont::Bold, Theme::text()}, waitingPanel));
  waitingText_ = Theme::label(QString(), {13, QFont::Normal, Theme::secondary(), true, true}, waitingPanel);
  waitingText_->setObjectName(QStringLiteral("waitingText"));
  waitingPanel->addWidget(waitingText_);
  waitingColumn_->addWidget(waitingPanel);
  column->addWidget(waiting_);

  // Board and detail.
  boardBlock_ = new QWidget(page.page);
  boardBlock_->setObjectName(QStringLiteral("boardBlock"));
  auto* boardColumn = new QVBoxLayout(boardBlock_);
  boardColumn->setContentsMargins(0, 0, 0, 0);
  boardColumn->setSpacing(18);
  board_ = new PosteBoard(boardBlock_);
  boardColumn->addWidget(board_);
  auto* toggle = new QToolButton(boardBlock_);
  toggle->setObjectName(QStringLiteral("detailButton"));
  toggle->setText(QStringLiteral("Détail : mes dossiers par dossier, copies, Resolve, cartes de l'événement"));
  toggle->setCheckable(true);
  toggle->setChecked(false);
  toggle->setAutoRaise(true);
  // toggled is only emitted on a change, so the closed state has to be set by hand here:
  // unchecked, arrow to the right, and the detail hidden below.
  toggle->setArrowType(Qt::RightArrow);
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setFont(Theme::font(13, QFont::DemiBold));
  detailButton_ = toggle;
  boardColumn->addWidget(toggle, 0, Qt::AlignLeft);
  detail_ = new QWidget(boardBlock_);
  detail_->setObjectName(QStringLiteral("detail"));
  // Child widgets that set no font of their own inherit this one, the "Ouvrir" buttons of the
  // folder rows among them.
  detail_->setFont(Theme::font(13, QFont::DemiBold));
  detailColumn_ = new QVBoxLayout(detail_);
  detailColumn_->setContentsMargins(0, 8, 0, 0);
  detailColumn_->setSpacing(18);
  detail_->hide();
  boardColumn->addWidget(detail_);
  connect(toggle, &QToolButton::toggled, this, [this, toggle](bool open) {
    toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    detail_->setVisible(open);
  });
  column->addWidget(boardBlock_);

  // Footage panel.
  Panel* footage =
      titledPanel(QStringLiteral("Mes fichiers · sur mon disque de travail"), QStringLiteral("footage"), detail_);
  // The rows get a layout of their own inside the panel, so that clearLayout() can empty it at
  // each rebuild without removing the section title. The copies, folders and cards panels are
  // built the same way.
  footageRows_ = new QVBoxLayout;
  footageRows_->setSpacing(10);
  footage->content()->addLayout(footageRows_);
  detailColumn_->addWidget(footage);

  // Copies panel.
  Panel* copies = titledPanel(QStringLiteral("Copies en cours"), QStringLiteral("copies"), detail_);
  copyRows_ = new QVBoxLayout;
  copyRows_->setSpacing(12);
  copies->content()->addLayout(copyRows_);
  detailColumn_->addWidget(copies);

  // My folders panel.
  Panel* mine =
      titledPanel(QStringLiteral("Mes dossiers (sons, graphismes, exports)"), QStringLiteral("myFolders"), detail_);
  folderRows_ = new QVBoxLayout;
  folderRows_->setSpacing(6);
  mine->content()->addLayout(folderRows_);
  // Sits below the folder rows and outside their layout: its text can change at any redraw without
  // the rows being rebuilt.
  resolveImport_ = Theme::label(QString(), {12, QFont::DemiBold, Theme::text(), true, true}, mine);
  resolveImport_->setObjectName(QStringLiteral("resolveImport"));
  mine->addWidget(resolveImport_);
  detailColumn_->addWidget(mine);

  // Resolve panel: in the detail once the central is known, under the waiting block before.
  Panel* resolve = titledPanel(QStringLiteral("Projet Resolve"), QStringLiteral("resolve"), detail_);
  // Remembered because placeResolve() moves this one panel between two columns, rather than
  // keeping a copy of it in each.
  resolvePanel_ = resolve;
  auto* resolveRow = row(6);
  resolveDot_ = dot(9, Theme::secondary(), resolve);
  resolveDot_->setObjectName(QStringLiteral("resolveDot"));
  resolveRow->addWidget(resolveDot_, 0, Qt::AlignVCenter);
  resolveText_ = Theme::label(QString(), {13, QFont::DemiBold, Theme::text(), true, true}, resolve);
  resolveText_->setObjectName(QStringLiteral("resolveText"));
  resolveRow->addWidget(resolveText_, 1);
  resolve->content()->addLayout(resolveRow);
  resolveBackup_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary(), true, true}, resolve);
  resolveBackup_->setObjectName(QStringLiteral("resolveBackup"));
  resolve->addWidget(resolveBackup_);
  // The order in which the panels join this column matters: redraw() puts the Resolve panel back
  // by its index, after the first three.
  detailColumn_->addWidget(resolve);

  // Cards panel.
  Panel* cards = titledPanel(QString(), QStringLiteral("cards"), detail_);
  auto* head = row(8);
  head->addWidget(new SectionLabel(QStringLiteral("Cartes de l'événement"), cards));
  head->addStretch(1);
  cardsCount_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary()}, cards);
  cardsCount_->setObjectName(QStringLiteral("cardsCount"));
  head->addWidget(cardsCount_);
  cards->content()->addLayout(head);
  cardRows_ = new QVBoxLayout;
  cardRows_->setSpacing(8);
  cards->content()->addLayout(cardRows_);
  detailColumn_->addWidget(cards);

  // Stop button, always last.
  auto* stop = new QPushButton(QStringLiteral("Arrêter le tournage sur ce poste"), page.page);
  stop->setObjectName(QStringLiteral("stopStation"));
  stop->setFlat(true);
  stop->setCursor(Qt::PointingHandCursor);
  stop->setStyleSheet(Theme::textButtonSheet(Theme::accent(), QStringLiteral("text-align: left; padding: 0;")));
  stop_ = stop;
  connect(stop, &QPushButton::clicked, this, [this] { parts_.events.stopStation(); });
  column->addWidget(stop, 0, Qt::AlignLeft);
  // The keyboard is given to the stop button only by the user: the next Space would stop the shoot on this station.
  KeyboardFocus::onlyByChoice(stop_, [this] { keyboardOffStop(); });
  // Takes up the spare height, so that the blocks stay together at the top of a tall window.
  column->addStretch(1);

  // Asks for a redraw instead of drawing at once, since one change in the event can make several
  // of these models signal.
  const auto later = [this] { redraw_.request(); };
  connect(&parts_.share, &EventShare::changed, this, later);
  // The recount is considered first, then the new status is drawn with the counts at hand. If a
  // count was started, it asks for its own redraw when it ends.
  connect(&parts_.share, &EventShare::statusChanged, this, [this] {
    followStatus();
    redraw_.request();
  });
  connect(&parts_.events, &EventController::changed, this, later);
  connect(&parts_.library, &LibraryModel::eventChanged, this, later);
  // The setting for automatic import may have been switched, so whether Resolve can be used is
  // looked up again before the folders panel is redrawn.
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, [this] {
    readResolveReady();
    redraw_.request();
  });
  connect(&parts_.resolveServer, &ResolveServer::changed, this, later);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, later);
  connect(&parts_.cards, &CardsModel::twoDisksChanged, this, later);
  connect(&parts_.imports, &ImportsModel::jobsChanged, this, later);

  // The first count, whatever the central's status.
  followStatus();
  readResolveReady();
  // Drawn directly, so the page already has its content when it is first shown. The counts from
  // the disk follow when their reads end.
  redraw();
}

// Moves the focus away from the stop button, and does nothing if the focus is elsewhere. The first
// other widget in reading order that is enabled and visible gets it.
void StationView::keyboardOffStop() {
  if (!stop_->hasFocus()) return;
  // isVisibleTo(window()) judges visibility within the window, so the search also works before the
  // window itself is shown. Widgets in the closed detail or in a hidden block are passed over.
  for (QWidget* w : TabOrder::reading(this))
    if (w != stop_ && w->isVisibleTo(window()) && w->isEnabled()) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  // Nothing else to press yet (the central not heard of): the keyboard waits on what the screen says.
  QWidget* line = waitingText_->isVisibleTo(window()) ? static_cast<QWidget*>(waitingText_) : title_;
  // The waiting text takes the focus when it is on the page, otherwise the title does. Pressing
  // Space on either label stops nothing.
  line->setFocus(Qt::OtherFocusReason);
}

// Uses the clock supplied by the share's services when there is one, else the system time in UTC.
// The age of the central's status is measured against it.
QDateTime StationView::now() const {
  const EventShare::Services& s = parts_.share.services();
  return s.now ? s.now() : QDateTime::currentDateTimeUtc();
}

// At most one count per 30-second step of the central's status time, one when the central's last sync to the
// stations moves (what it copied here is counted at once, as the central counts it), and one when the screen is
// made.
void StationView::followStatus() {
  const std::optional<EventStatus>& status = parts_.share.status();
  // Whole steps of 30 seconds since the epoch: 60 000 ms and 89 999 ms both give 2, and 90 000 ms
  // gives 3. Without a status, or with an invalid time, the step is 0.
  const qint64 step = status && status->updated.isValid()
                          ? qint64(std::trunc(double(status->updated.toMSecsSinceEpoch()) / 30'000.0))
                          : 0;
  // Milliseconds of the last sync, or 0 when the central has given none. A new sync changes the
  // key even within the same 30-second step.
  const qint64 synced = status && status->lastSync ? status->lastSync->toMSecsSinceEpoch() : 0;
  const qint64 key = qint64(qHashMulti(0, step, synced));
  if (countKey_ == key) return;
  // Stored before the count starts, not when it ends, so that further status signals in the same
  // step do not start a second count while the first is running.
  countKey_ = key;
  countLocal();
}

// Counts files by the folder just below one of the two prefixes, however deep they lie.
// "2-RUSHS/J1/A/x.mov" adds one to "2-RUSHS/J1", provided countsInFolders() accepts the path. The
// keys have no final slash, as they are looked up by the folder ids of the status. A folder
// without counted files has no entry, and readers take that as 0.
QMap<QString, int> StationView::countFolders(const QStringList& relativePaths) {
  QMap<QString, int> counts;
  for (const QString& path : relativePaths) {
    const QString prefix = path.startsWith(rushes) ? rushes : path.startsWith(photos) ? photos : QString();
    if (prefix.isEmpty()) continue;
    const QString rest = path.mid(prefix.size());
    // For "2-RUSHS/x.mov" the rest is "x.mov", without a slash: the file belongs to no subfolder
    // and is left out.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0) continue;  // straight in the prefix folder
    // The central computer counts by the same rule: the two numbers of a folder agree.
    if (!EventController::countsInFolders(path)) continue;
    ++counts[prefix + rest.left(slash)];
  }
  return counts;
}

// Counts the project's files and reads the space of the work disk. The event, folder and disk are
// looked up here first, and only their paths are handed to the background read.
void StationView::countLocal() {
  const std::optional<EventRecord>& ev = parts_.events.event();
  const std::optional<QString> work = ev ? std::optional<QString>(ev->workUUID) : std::nullopt;
  const std::optional<QString> dir = parts_.events.projectDir(work);
  const std::optional<VolumeIdentity> disk = parts_.events.volume(work);
  // Empty when there is no event, the disk is unknown or it is not mounted. Each of these means
  // there is no space to read.
  const QString root = disk && disk->rootPath ? *disk->rootPath : QString();
  // Without a project folder the old counts go at once. With one, they stay on the page until the
  // new count replaces them, so the rows do not fall to zero at each recount.
  if (!dir) local_.clear();
  // Nothing to read. The count still ends like any other, with countsDone_ raised and counted()
  // emitted, so whoever waits for it is always answered.
  if (!dir && root.isEmpty()) {
    space_ = {};
    redraw_.request();
    ++countsDone_;
    emit counted();
    return;
  }
  // counts stays empty when no folder was listed, which differs from an empty map: the first
  // leaves local_ as it is, the second sets all counts to zero.
  struct Result {
    std::optional<QMap<QString, int>> counts;
    DisksModel::Space space;
  };
  // The first function does the slow reading and captures copies of the two paths, nothing of the
  // view. Members are only written in the second one, which receives the result.
  Async::run(
      this,
      [dir, root]() {
        Result r;
        if (dir) {
          try {
            const MirrorSync::Listing listing = MirrorSync::list(*dir);
            QStringList paths;
            paths.reserve(listing.size());
            for (auto it = listing.begin(); it != listing.end(); ++it) paths.append(it.key());
            r.counts = countFolders(paths);
          } catch (...) {
            r.counts = QMap<QString, int>();  // a listing that fails counts nothing
          }
        }
        // Read even when the listing failed, since the disk's space does not depend on it.
        if (!root.isEmpty()) r.space = DisksModel::readSpace(root);
        return r;
      },
      [this, root](const Result& r) {
        // Each count assigns its result when it ends: the last to finish wins.
        if (r.counts) local_ = *r.counts;
        // The root is stored with the figures, so that posteState() can tell whether they were
        // measured on the disk in use now.
        space_ = {root, r.space.free, r.space.capacity};
        redraw_.request();
        ++countsDone_;
        emit counted();
      });
}

// Finds out whether the automatic import can run here. The two early returns ask for no redraw:
// the settings handler requests one itself, and the constructor draws right after the call.
void StationView::readResolveReady() {
  const AppSettings& settings = parts_.settings.settings();
  if (!settings.resolveAutoAdd) {
    resolveReady_ = false;
    return;
  }
  // Copied, so the background call holds its own function and does not reach back into the
  // services.
  const std::function<bool()> ready = parts_.events.services().resolveReady;
  if (!ready) {
    resolveReady_ = false;
    return;
  }
  // Looks for the application and its scripting library on the disk.
  Async::run(
      this, [ready] { return ready(); },
      [this](bool installed) {
        // Settings change for many reasons, and a redraw is only worth asking for when the answer
        // differs from the last one.
        if (installed == resolveReady_) return;
        resolveReady_ = installed;
        redraw_.request();
      });
}

// Number of files of a folder that this station should end up with. With 10 files announced and 2
// of them listed as untransferable, it is 8, and the folder is complete once 8 are here.
qint64 StationView::expected(const EventStatus::Folder& folder) const {
  // The files that cannot come over the network are not waited for.
  const QString prefix = folder.id + QLatin1Char('/');
  // The final slash in the prefix keeps "2-RUSHS/J10/x" out of the folder "2-RUSHS/J1". The
  // countsInFolders() test below keeps files that were never part of the folder's number from
  // being taken off it.
  const QStringList& uncarried = parts_.share.untransferable();
  const qint64 never = std::count_if(uncarried.cbegin(), uncarried.cend(), [&prefix](const QString& p) {
    return p.startsWith(prefix) && EventController::countsInFolders(p);
  });
  // The list and the status are separate sources and may not match at a given moment: 2 files
  // announced and 3 uncarried give 0, not -1.
  return std::max<qint64>(folder.files - never, 0);
}

// Gathers what the board shows from the event, the last local count, the share's comparison and
// the central's status. It only reads, and a value with no source keeps its default in PosteState.
PosteState StationView::posteState(const EventStatus& status) const {
  PosteState s;
  const std::optional<EventRecord>& ev = parts_.events.event();
  const std::optional<VolumeIdentity> disk = ev ? parts_.events.volume(ev->workUUID) : std::nullopt;
  if (disk && disk->rootPath) {
    // Measured with the last count: reading a disk's space waits for the disk.
    if (space_.root == *disk->rootPath) s.total = space_.total;
    // For a network disk the free space comes from DisksModel. For a local one it comes from the
    // last count, and only if that count was made on this same root; after a change of disk it
    // stays unset until the next count ends.
    if (disk->isNetwork())
      s.free = parts_.disks.networkSpace(*disk).free;
    else if (space_.root == *disk->rootPath)
      s.free = space_.free;
  }
  s.disk = disk ? disk->name : QStringLiteral("Mon disque");
  // True only while an event runs and its work disk is unknown or not mounted. Without an event
  // there is no disk to miss.
  s.unplugged = ev && !(disk && disk->rootPath);
  s.lastSync = status.lastSync;
  s.comparedAt = parts_.share.comparedAt();
  // No comparison yet leaves the missing and changed fields at their defaults; comparedAt, set
  // just above, goes with them.
  if (const std::optional<EventManifest::Comparison>& c = parts_.share.comparison()) {
    // A map's keys are already in ascending order.
    for (auto it = c->missing.begin(); it != c->missing.end(); ++it) s.missing.append({it.key(), it.value()});
    s.missingCount = int(c->missingCount());
    s.missingBytes = c->missingBytes;
    s.changed = c->changed;
  }
  // The name picks out this editor's transfers. It is tested for being empty below because every
  // label contains the empty string, and all transfers would then pass as ours.
  const QString name = parts_.events.editorName();
  for (const EventStatus::Transfer& t : status.transfers) {
    const bool ours = (!name.isEmpty() && t.label.contains(name)) || t.label.contains(QStringLiteral("monteurs"));
    if (!ours) continue;
    SuiviFlow f;
    f.id = t.label;
    f.card = t.label;
    f.work = disk ? disk->name : QString();
    // Share of the copy done, from 0 to 1: 3 of 4 gives 0.75. A total of zero gives 0 and avoids
    // the division.
    f.toWork = t.total >= 1 ? double(t.done) / double(t.total) : 0;
    f.speed = t.speed;
    f.finish = t.finishAt;
    f.icon = QStringLiteral("sdcard.fill");
    s.incoming.append(f);
  }
  // Per folder: its id, the files to wait for and the files already here. With 10 announced, 2
  // uncarried and 7 counted, the last two are 8 and 7. The limit to INT_MAX comes before the
  // conversion, as the count is 64-bit and the field takes an int.
  for (const EventStatus::Folder& f : status.folders)
    s.folders.append({f.id, int(std::min<qint64>(expected(f), INT_MAX)), local_.value(f.id, 0)});
  return s;
}

// Fills the page from the current state of the models and can be run at any time. The board,
// footage, copies and cards need a status and are skipped without one; the header, folders and
// Resolve panel are drawn in both cases.
void StationView::redraw() {
  drawHeader();
  const std::optional<EventStatus>& status = parts_.share.status();
  // Exactly one of the two blocks is visible, depending on whether a status has been read.
  waiting_->setVisible(!status);
  boardBlock_->setVisible(status.has_value());
  if (!status) {
    const std::optional<QString>& problem = parts_.share.problem();
    waitingText_->setText(problem ? *problem
                                  : QStringLiteral("L'ordinateur central n'a encore rien publié. Vérifie qu'il est en "
                                                   "Tournage sur le même projet, avec le même dossier partagé."));
    // The count as index means the end of the column, below the waiting panel. Once the panel is
    // there, placeResolve() returns early, so later redraws do not move it.
    placeResolve(waitingColumn_, waitingColumn_->count());
  } else {
    // While the panel is away, the detail column holds footage 0, copies 1, my folders 2 and cards
    // 3. Inserting at 3 puts it back just before the cards, where the constructor had it.
    placeResolve(detailColumn_, 3);
    board_->set(posteState(*status));
    drawFootage(*status);
    drawCopies(*status);
  }
  drawFolders();
  drawResolve();
  if (status) drawCards(*status);
}

// Moves the Resolve panel into the given column, unless it is there already. That check matters
// because redraw() calls this each time, and a panel inserted again would be laid out anew for
// nothing.
void StationView::placeResolve(QVBoxLayout* into, int index) {
  if (resolvePanel_->parentWidget() == into->parentWidget() && into->indexOf(resolvePanel_) >= 0) return;
  into->insertWidget(index, resolvePanel_);
  // Qt hides a widget when its parent changes, so it has to be shown again after the move.
  resolvePanel_->show();
}

// Updates the header's labels in place. A line with nothing to say is hidden, so it takes no room.
void StationView::drawHeader() {
  title_->setText((QStringLiteral("Poste de montage · ") + parts_.events.editorName()).toUpper());
  const std::optional<EventRecord>& ev = parts_.library.event();
  project_->setText(ev ? ev->project : QString());

  const std::optional<EventStatus>& status = parts_.share.status();
  link_->setVisible(status.has_value());
  if (status) {
    // A share that cannot be found reaches no central, however fresh the last status it gave.
    const bool linked = status->updated.msecsTo(now()) < linkedMs &&
                        parts_.share.problem() != std::optional<QString>(ShareTexts::folderMissing());
    // The cast holds because linkDot_ is made by dot(), which returns a ColourDot. The same goes
    // for resolveDot_ in drawResolve().
    static_cast<ColourDot*>(linkDot_)->setColour(linked ? Theme::greenDot() : Theme::orange());
    linkText_->setText(
        linked ? QStringLiteral("Relié à l'ordinateur central « ") + status->central + QStringLiteral(" »")
               : QStringLiteral("Ordinateur central muet depuis ") + FrenchDates::hourMinute(status->updated));
  }
  // Another computer writing this station's file (one of its name, or imaged from it) is for this editor to
  // mend: said here too, not only on « Postes et transferts ».
  QStringList problems;
  // Both problems can be present at once; each then gets its own line in the same label.
  if (const std::optional<QString>& problem = parts_.share.problem()) problems << *problem;
  if (const std::optional<QString>& other = parts_.share.twoWriters()) problems << *other;
  problem_->setVisible(!problems.isEmpty());
  problem_->setText(problems.join(QLatin1Char('\n')));
  // The files still to come may wait on a copy the central computer cannot make.
  const bool syncFailed = status && status->syncProblem;
  // Depends on the status alone: with no status yet, or one without a sync problem, the line is
  // hidden and its text emptied.
  centralSync_->setVisible(syncFailed);
  centralSync_->setText(syncFailed ? QStringLiteral("L'ordinateur central n'arrive pas à copier vers les postes : ") +
                                         *status->syncProblem
                                   : QString());

  const QStringList& uncarried = parts_.share.untransferable();
  untransferable_->setVisible(!uncarried.isEmpty());
  untransferable_->setText(uncarried.isEmpty() ? QString() : ShareTexts::untransferable(uncarried, false));

  copyText_->setVisible(ev.has_value());
  // The rest explains where the cards of the running event are copied. Without an event the line
  // has just been hidden and there is nothing to word.
  if (!ev) return;
  const std::optional<VolumeIdentity> work = parts_.events.volume(ev->workUUID);
  const QString workName = work ? work->name : QStringLiteral("ton disque");
  // Whether the event has a second disk at all; mounted tells whether that disk is plugged in.
  // Together with the two-disk setting they select the sentence below.
  const bool mirrored = ev->mirrorUUID.has_value();
  const bool mounted = parts_.events.mirrorMounted();
  QString text;
  if (!mirrored) {
    text = QStringLiteral(
        "Les cartes sont copiées sur ton disque. Elles passent au vert quand l'ordinateur central "
        "les a recopiées et vérifiées.");
  } else {
    const std::optional<VolumeIdentity> mirror = parts_.events.volume(ev->mirrorUUID);
    const QString mirrorName = mirror ? mirror->name : QStringLiteral("l'autre disque");
    // With two disks written at once, the second must be there before an import, and the text asks
    // for it. Otherwise it is filled from the work disk afterwards, so unplugging it only delays
    // the copy.
    if (parts_.cards.twoDisks())
      text = QStringLiteral("Chaque carte est écrite en même temps sur ") + workName + QStringLiteral(" et sur ") +
             mirrorName +
             (mounted ? QStringLiteral(".") : QStringLiteral(" (débranché : branche-le avant d'importer)."));
    else
      text = QStringLiteral("Chaque carte va d'abord sur ton disque, puis ") + mirrorName +
             QStringLiteral(" se remplit depuis ton disque") +
             (mounted ? QStringLiteral(".")
                      : QStringLiteral(" (débranché pour l'instant : la copie reprendra quand il revient)."));
  }
  // Orange only when a second disk is chosen and unplugged. With no second disk, being unmounted
  // means nothing and the text stays in the secondary colour.
  setLabel(copyText_, text, mirrored && !mounted ? Theme::orange() : Theme::secondary());
}

// One row per folder of the status, with its dot and what is still to come. All rows are rebuilt
// together, and only when something they depend on has changed.
void StationView::drawFootage(const EventStatus& status) {
  const auto drawn = std::make_pair(status.folders, local_);
  // The rows depend on the folders, the local counts and, through expected(), the untransferable
  // files. All three have to be compared: without the last, a file newly found untransferable
  // would leave an old number on the page.
  if (footageDrawn_ == drawn && uncarriedDrawn_ == parts_.share.untransferable()) return;
  footageDrawn_ = drawn;
  uncarriedDrawn_ = parts_.share.untransferable();
  clearLayout(footageRows_);
  QWidget* panel = footageRows_->parentWidget();
  if (status.folders.isEmpty()) {
    footageRows_->addWidget(Theme::label(QStringLiteral("Pas encore de fichiers dans l'événement."),
                                         {13, QFont::Normal, Theme::secondary()}, panel));
    return;
  }
  for (const EventStatus::Folder& f : status.folders) {
    const qint64 mine = local_.value(f.id, 0);
    // Also true when nothing is expected, as for an empty folder or one whose files are all
    // untransferable, and when more files are here than expected.
    const bool complete = mine >= expected(f);
    auto* line = new QWidget(panel);
    line->setObjectName(QStringLiteral("footageRow"));
    QHBoxLayout* r = row(10);
    line->setLayout(r);
    // With 8 files expected: 8 here gives green, 3 gives orange and "5 fichier(s) à venir", 0
    // gives red.
    const QColor colour = complete ? Theme::greenDot() : mine > 0 ? Theme::orange() : Theme::red();
    QWidget* d = dot(12, colour, line);
    d->setObjectName(QStringLiteral("dot"));
    r->addWidget(d, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* name = new ElidedLabel(PosteFolderRow::displayName(f.id), Qt::ElideMiddle, line);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(Theme::font(13, QFont::DemiBold));
    names->addWidget(name);
    // This is the central's full number, untransferable files included. It can therefore be higher
    // than the number that makes the row complete.
    names->addWidget(Theme::label(QString::number(f.files) + QStringLiteral(" fichiers sur l'ordinateur central"),
                                  {11, QFont::Normal, Theme::secondary()}, line));
    r->addLayout(names, 1);
    // The text for a folder with no files here yet. The two cases below replace it.
    QString state = QStringLiteral("Pas encore arrivé");
    QColor stateColour = Theme::orange();
    if (complete) {
      state = QStringLiteral("Tout est sur mon disque ✓");
      stateColour = Theme::green();
    } else if (mine > 0) {
      state = QString::number(expected(f) - mine) + QStringLiteral(" fichier(s) à venir");
    }
    auto* stateLabel = Theme::label(state, {12, QFont::DemiBold, stateColour}, line);
    stateLabel->setObjectName(QStringLiteral("state"));
    r->addWidget(stateLabel);
    footageRows_->addWidget(line);
  }
}

// This station's own transfers come first, then those the central reports. drawn holds both lists
// and serves as the memory for the next call as well as the source of the rows.
void StationView::drawCopies(const EventStatus& status) {
  const auto drawn = std::make_pair(parts_.share.transfers(), status.transfers);
  if (copiesDrawn_ == drawn) return;
  copiesDrawn_ = drawn;
  clearLayout(copyRows_);
  QWidget* panel = copyRows_->parentWidget();
  if (drawn.first.isEmpty() && drawn.second.isEmpty()) {
    copyRows_->addWidget(
        Theme::label(QStringLiteral("Aucune copie en cours."), {13, QFont::Normal, Theme::secondary()}, panel));
    return;
  }
  for (const EventStatus::Transfer& t : drawn.first) copyRows_->addWidget(new TransferRow(t, panel));
  // Taken by value because the label gets a prefix for display. The remembered list keeps the
  // plain labels, so the comparison with the next status still holds.
  for (EventStatus::Transfer t : drawn.second) {
    t.label = QStringLiteral("Central · ") + t.label;
    copyRows_->addWidget(new TransferRow(t, panel));
  }
}

// Shows the import line and the editor's own folders. The line is set at every call, before the
// early return below, because its status can change while the folders stay the same.
void StationView::drawFolders() {
  const QString name = parts_.events.editorName();
  const AppSettings& settings = parts_.settings.settings();
  // "Resolve : …" only where the automatic import can run.
  const bool autoImport = settings.resolveAutoAdd && resolveReady_;
  // The shared project's link refused is said here, whatever the automatic import.
  const std::optional<QString>& linkProblem = parts_.events.sharedLinkProblem();
  // A refused link takes precedence over the import status: when both apply, only the refusal is
  // shown.
  resolveImport_->setVisible(autoImport || linkProblem);
  if (linkProblem)
    resolveImport_->setText(*linkProblem);
  else if (autoImport)
    resolveImport_->setText(QStringLiteral("Resolve : ") + parts_.events.resolveImportStatus().value_or(QStringLiteral(
                                                               "en attente du premier passage (toutes les minutes).")));
  // Only the folders that exist: a folder the disk refused is never offered, and the refusal is said instead.
  const QStringList& made = parts_.events.editorFolders();
  const std::optional<QString>& problem = parts_.events.editorFoldersProblem();
  // One string made of all that the rows depend on: the editor's name, the folders made, and the
  // problem if there is one. Folders A and B with no problem give the name, then "A|B", then an
  // empty last line.
  const QString drawn =
      name + QLatin1Char('\n') + made.join(QLatin1Char('|')) + QLatin1Char('\n') + problem.value_or(QString());
  // The test on the layout makes sure the first call fills it whatever the key. After that it is
  // never empty, since the help text is added at each rebuild.
  if (foldersDrawnFor_ == drawn && folderRows_->count() > 0) return;
  foldersDrawnFor_ = drawn;
  clearLayout(folderRows_);
  QWidget* panel = folderRows_->parentWidget();
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(12);
  mono.setWeight(QFont::Normal);  // its own font: not the detail's semibold
  // A problem does not hide the rest: the folders that could be made are still listed under it.
  if (problem) {
    QLabel* refused = Theme::label(*problem, {12, QFont::DemiBold, Theme::orange(), true, true}, panel);
    refused->setObjectName(QStringLiteral("myFoldersProblem"));
    folderRows_->addWidget(refused);
  }
  // Follows the order of perEditorFolders(), whatever the order in which the folders were made.
  for (const QString& folder : StudioSync::perEditorFolders()) {
    if (!made.contains(folder)) continue;
    auto* line = new QWidget(panel);
    line->setObjectName(QStringLiteral("myFolder"));
    QHBoxLayout* r = row(8);
    line->setLayout(r);
    auto* path = new ElidedLabel(folder + QLatin1Char('/') + name, Qt::ElideMiddle, line);
    path->setObjectName(QStringLiteral("path"));
    path->setFont(mono);
    r->addWidget(path, 1);
    auto* open = new QPushButton(QStringLiteral("Ouvrir"), line);
    open->setObjectName(QStringLiteral("open"));
    open->setAccessibleName(QStringLiteral("Ouvrir ") + path->text());  // one per row: heard with its folder
    // Only the folder's name is captured. The full path is worked out at the click, so it follows
    // the event and disk of that moment.
    connect(open, &QPushButton::clicked, this, [this, folder] { openFolder(folder); });
    r->addWidget(open);
    folderRows_->addWidget(line);
  }
  folderRows_->addWidget(
      Theme::label(QStringLiteral("Mets tes fichiers dans tes dossiers : ils sont recopiés sur les autres disques. Les "
                                  "dossiers des autres monteurs arrivent à côté du tien ; n'écris pas dedans. Dans "
                                  "Resolve, importe-les dans ton propre chutier (ex. « SON · ") +
                       name + QStringLiteral(" ») : un chutier ouvert par un monteur est verrouillé pour l'autre."),
                   {12, QFont::Normal, Theme::secondary(), true, true}, panel));
}

// Opens this editor's own folder inside the given one: the project folder, then the folder, then
// the editor's name. Without an event or a project folder the click does nothing.
void StationView::openFolder(const QString& folder) {
  const std::optional<EventRecord>& ev = parts_.events.event();
  if (!ev) return;
  const std::optional<QString> dir = parts_.events.projectDir(ev->workUUID);
  if (!dir) return;
  const QString path = *dir + QLatin1Char('/') + folder + QLatin1Char('/') + parts_.events.editorName();
  // Nothing is created: a folder that is not there opens nothing. Looking waits for the disk.
  Async::run(
      this, [path] { return QFileInfo(path).isDir(); },
      [this, path](bool there) {
        // open_ is a replaceable function, so it is checked for being set before the call.
        if (there && open_) open_(path);
      });
}

// Sets the dot, the server line and the backup line in place, with no memory of the last draw,
// since no widget is rebuilt.
void StationView::drawResolve() {
  const AppSettings& settings = parts_.settings.settings();
  // Three states for the dot: no answer yet gives the secondary colour, true gives green, false
  // gives red. The text below only sets true apart from the rest.
  const std::optional<bool> reachable = parts_.resolveServer.reachable();
  static_cast<ColourDot*>(resolveDot_)
      ->setColour(!reachable   ? Theme::secondary()
                  : *reachable ? Theme::greenDot()
                               : Theme::red());
  // With no server chosen there is no host to name, so the line points to the setting instead.
  if (settings.resolveServerRole == ResolveServerPlace::aucun)
    resolveText_->setText(QStringLiteral("Pas de serveur de projets choisi (Réglages › Serveur de projets Resolve)."));
  else
    resolveText_->setText((reachable == true ? QStringLiteral("Connecté au serveur de projets (")
                                             : QStringLiteral("Serveur de projets injoignable (")) +
                          parts_.resolveServer.host() + QStringLiteral(")"));
  resolveBackup_->setText(settings.lastResolveBackup ? QStringLiteral("Dernière sauvegarde du projet : ") +
                                                           FrenchDates::hourMinute(*settings.lastResolveBackup)
                                                     : QStringLiteral("Pas encore de sauvegarde du projet Resolve."));
}

// One row per card of the status. The rows use nothing but status.cards, so comparing that list is
// enough to know whether to rebuild them.
void StationView::drawCards(const EventStatus& status) {
  if (cardsDrawn_ == status.cards) return;
  cardsDrawn_ = status.cards;
  // Cards the central reports as ready to format. With 5 cards and 2 of them ready, the line reads
  // "5 cartes · 2 formatables".
  const qsizetype formatable =
      std::count_if(status.cards.begin(), status.cards.end(), [](const EventStatus::Card& c) { return c.canFormat; });
  cardsCount_->setText(QString::number(status.cards.size()) + QStringLiteral(" cartes · ") +
                       QString::number(formatable) + QStringLiteral(" formatables"));
  clearLayout(cardRows_);
  QWidget* panel = cardRows_->parentWidget();
  // NOLINTNEXTLINE(modernize-loop-convert): newest first; clang 14 cannot parse a reversed view of a QList
  for (auto it = status.cards.rbegin(); it != status.cards.rend(); ++it) {
    const EventStatus::Card& c = *it;
    auto* line = new QWidget(panel);
    line->setObjectName(QStringLiteral("cardRow"));
    QHBoxLayout* r = row(10);
    line->setLayout(r);
    // The dot and the state text further down both take their colour from canFormat. The words of
    // the state come from the central as they are and do not affect the colour.
    QWidget* d = dot(10, c.canFormat ? Theme::greenDot() : Theme::orange(), line);
    d->setObjectName(QStringLiteral("dot"));
    r->addWidget(d, 0, Qt::AlignVCenter);
    auto* label = Theme::label(c.label, {13, QFont::DemiBold, Theme::text(), false, true}, line);
    label->setObjectName(QStringLiteral("label"));
    r->addWidget(label);
    // The operator part is optional: camera "A" with op "B" reads "A · B", and without op just
    // "A", with no separator left hanging.
    r->addWidget(Theme::label(c.op ? c.camera + QStringLiteral(" · ") + *c.op : c.camera,
                              {13, QFont::Normal, Theme::secondary(), false, true}, line));
    r->addStretch(1);
    r->addWidget(Theme::label(QString::number(c.files) + QStringLiteral(" · ") + FrenchCounts::bytes(c.bytes),
                              {12, QFont::Normal, Theme::text()}, line));
    auto* state =
        Theme::label(c.state, {12, QFont::DemiBold, c.canFormat ? Theme::green() : Theme::orange(), false, true}, line);
    state->setObjectName(QStringLiteral("state"));
    r->addWidget(state);
    cardRows_->addWidget(line);
  }
}
