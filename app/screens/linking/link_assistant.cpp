/*
 * Leads the user through choosing this computer's role, opening it to the others and linking them,
 * and shows who is linked. The facts live in the models of parts_; the widget itself keeps the
 * step, the typed address and the copied and redo flags. Signals from the models queue one
 * rebuild(), which refills the diagram and builds the content below it anew, while the buttons
 * call the models or change those fields and rebuild directly. isOpen() holds back the Next button
 * and, through isLinked(), the finished view that takes the place of the steps.
 */
#include "app/screens/linking/link_assistant.h"

#include "app/event/event_controller.h"
#include "app/event/studio_controller.h"
#include "app/model/disks_model.h"
#include "app/model/settings_model.h"
#include "app/model/team_secrets.h"
#include "app/screens/linking/flow_views.h"
#include "app/screens/linking/team_code_view.h"
#include "app/screens/settings/choice_tile.h"
#include "app/screens/settings/tile_grid.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/theme.h"
#include "common/platform_words.h"
#include "core/linking/team_codes.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QString symbolFor(bool central) { return central ? QStringLiteral("server.rack") : QStringLiteral("laptopcomputer"); }
QString roleName(bool central) {
  return central ? QStringLiteral("Ordinateur central") : QStringLiteral("Poste de montage");
}

// The filled button of a main action. Disabled, it keeps the accent colour at 35 % so that it
// still reads as the same button.
QPushButton* prominent(const QString& text, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // Inside a QDialog, push buttons are auto-default unless told otherwise, and Return typed in a
  // field such as the address would then click one of them.
  b->setAutoDefault(false);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(30);
  QColor dim = Theme::accent();
  dim.setAlphaF(0.35f);
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                  "padding: 5px 14px; font-weight: 600; }"
                                  "QPushButton:disabled { background: %2; color: %3; }")
                       .arg(Theme::css(Theme::accent()), Theme::css(dim), Theme::css(Theme::secondary())));
  return b;
}

// A button that looks like a text link, for the secondary actions; it stays a QPushButton, so
// keyboard focus and clicked() work as usual.
QPushButton* linkStyle(const QString& text, const QString& name, int size, const QColor& colour, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setFlat(true);
  b->setAutoDefault(false);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(Theme::font(size));
  b->setStyleSheet(
      QStringLiteral("QPushButton { border: none; color: %1; padding: 2px 4px; }").arg(Theme::css(colour)));
  return b;
}

// A shared disk or folder: its symbol, its name and the "Partagé" badge.
QWidget* diskTile(const QString& symbol, const QString& title, QWidget* parent) {
  auto* tile = new QFrame(parent);
  tile->setObjectName(QStringLiteral("sharedTile"));
  tile->setMinimumHeight(92);
  // The selector names the tile because QLabel is a QFrame too: a bare QFrame rule would also
  // paint this background behind the labels inside.
  tile->setStyleSheet(
      QStringLiteral("QFrame#sharedTile { background: %1; border-radius: 12px; }").arg(Theme::css(Theme::field())));
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(6, 10, 6, 10);
  column->setSpacing(4);
  auto* icon = new QLabel(tile);
  icon->setPixmap(Icons::pixmap(symbol, 22, Theme::accent(), tile->devicePixelRatioF()));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  QLabel* name = Theme::label(title, {.size = 11, .weight = QFont::DemiBold, .plain = true}, tile);
  name->setObjectName(QStringLiteral("sharedName"));
  column->addWidget(name, 0, Qt::AlignHCenter);
  QLabel* badge = Theme::label(QStringLiteral("Partagé"), {.size = 10, .weight = QFont::DemiBold}, tile);
  badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 8px; }")
                           .arg(Theme::css(Theme::green()), Theme::css(Theme::green(), 0.15)));
  column->addWidget(badge, 0, Qt::AlignHCenter);
  return tile;
}

QWidget* linkedLabel(int size, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("linkedLabel"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  auto* icon = new QLabel(row);
  icon->setPixmap(
      Icons::pixmap(QStringLiteral("checkmark.seal.fill"), size + 2, Theme::green(), row->devicePixelRatioF()));
  line->addWidget(icon);
  // Made without a parent: addWidget() hands the label to the row.
  line->addWidget(
      Theme::label(QStringLiteral("C'est relié ✓"), {.size = size, .weight = QFont::Bold, .colour = Theme::green()}));
  line->addStretch(1);
  return row;
}

}  // namespace

// The parts are asked for when an assistant is made, not when the maker is, so one maker can serve
// several assistants and be set up early. What the parts refer to has to outlive the assistant,
// which uses it in its click handlers and on each rebuild.
LinkAssistant::Maker LinkAssistant::maker(std::function<Parts()> parts) {
  return [parts = std::move(parts)](Options options, QWidget* parent) {
    return new LinkAssistant(parts(), std::move(options), parent);
  };
}

LinkAssistant::LinkAssistant(Parts parts, Options options, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), options_(std::move(options)) {
  setObjectName(QStringLiteral("linkAssistant"));
  // Holds two things, the diagram on top and content_ under it. The diagram's scroll area stays
  // for the widget's life, while content_ is replaced by each rebuild().
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(14);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("linkDiagram"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  // With a fixed height, the content below does not move when computers come and go, and a long
  // row of them does not widen the assistant.
  scroll->setFixedHeight(110);
  scroll->setFocusPolicy(Qt::NoFocus);  // a strip that never scrolls: no Tab stop of its own
  // The strip lies on whatever holds the assistant: no background of its own.
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea#linkDiagram, QScrollArea#linkDiagram > QWidget, "
                     "QWidget#diagramStrip { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  diagram_ = scroll;
  body_->addWidget(scroll);

  // Every state shown is read again when what it comes from changes; the calls coalesce into one redraw.
  const auto later = [this] {
    // Several signals in one pass of the event loop end in a single rebuild: the first queues it
    // and the others return here.
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    // Queued, so a signal sent from within a button's click does not replace the page in the
    // middle of that click. With this as context, the call is dropped if the assistant is gone by
    // then.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before the rebuild, not after: a change signalled while rebuilding then queues
          // another one instead of being lost.
          rebuildQueued_ = false;
          rebuild();
        },
        Qt::QueuedConnection);
  };
  MacLink& link = parts_.link;
  // The loop works because these signals share one signature, which gives the list a single
  // pointer type. A signal with other arguments needs its own connect().
  for (auto signal : {&MacLink::bonjourPeersChanged, &MacLink::remotePeersChanged, &MacLink::messageChanged,
                      &MacLink::mySharesChanged, &MacLink::sharingChanged, &MacLink::situationChanged})
    connect(&link, signal, this, later);
  connect(&parts_.team, &TeamSecrets::pairingCodeChanged, this, later);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, later);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, later);
  connect(&parts_.events, &EventController::changed, this, later);
  // The first build is direct, so the content exists when the constructor returns. Nobody can be
  // connected to redrawn() yet at this point.
  rebuild();
}

// Refreshes the linking each time the widget is shown and not just when it is built, as an
// assistant may have been built or hidden long before.
void LinkAssistant::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  parts_.link.refresh();
}

// The pages in order, which step_ indexes. The same index can mean another page: 1 is the linking
// without the role step, but the opening with it.
QList<LinkAssistant::Step> LinkAssistant::steps() const {
  if (options_.skipRole || options_.compact) return {Step::open, Step::link};
  return {Step::role, Step::open, Step::link};
}

// Clamps the index to the last page: a step_ of 2 with two pages gives the page at 1. The list is
// never empty, so at() always has an entry.
LinkAssistant::Step LinkAssistant::currentStep() const {
  const QList<Step> all = steps();
  return all.at(std::min(step_, int(all.size()) - 1));
}

// Open means all three at once: file sharing on, the account ready and a valid team code. A
// sharing state that is not known yet counts as off.
bool LinkAssistant::isOpen() const {
  const MacLink& link = parts_.link;
  return link.fileSharingOn().value_or(false) && link.accountReady() && TeamCodes::isValid(parts_.team.pairingCode());
}

// True when this computer is open and each computer found is linked. The empty list is refused
// first because all_of() is true for it, which would announce a link while no other computer is
// there.
bool LinkAssistant::isLinked() const {
  if (!isOpen()) return false;
  const QList<MacLink::Peer> peers = parts_.link.peers();
  if (peers.isEmpty()) return false;
  return std::all_of(peers.begin(), peers.end(), [this](const MacLink::Peer& p) { return parts_.link.isLinked(p); });
}

// Either sign is enough, the mode or the recorded event role. It picks the symbol and the role
// name of this computer in the diagram.
bool LinkAssistant::isCentral() const {
  const AppSettings& s = parts_.settings.settings();
  return s.studioMode || s.eventRole == StationRole::central;
}

// Counts the links even while this computer is not open, unlike isLinked(). With two of three
// computers linked it gives 2, where isLinked() says false.
int LinkAssistant::linkedCount() const {
  const QList<MacLink::Peer> peers = parts_.link.peers();
  return int(
      std::count_if(peers.begin(), peers.end(), [this](const MacLink::Peer& p) { return parts_.link.isLinked(p); }));
}

// The finished view replaces the steps as soon as all is linked, except on the compact page or
// while the user goes through the steps again (redo_).
bool LinkAssistant::showsLinkedView() const { return !options_.compact && isLinked() && !redo_; }

// What can still be offered for sharing. Each volume returned has a rootPath, which buildOpen()
// relies on when it reads the value.
QList<VolumeIdentity> LinkAssistant::shareableDisks() const {
  QList<VolumeIdentity> out;
  // External disks only: the mount root of removable disks, never the system disk or a network volume.
  for (const VolumeIdentity& v : parts_.disks.externalDisks())
    if (v.rootPath && !v.isNetwork() && !parts_.link.isShared(*v.rootPath)) out.append(v);
  return out;
}

// Redraws the whole widget from the current state. Anything that must survive it, such as the
// typed address, is kept in a field and not in a child widget.
void LinkAssistant::rebuild() {
  fillDiagram();
  QWidget* old = content_;
  // Replaced before the pages are built, because the build methods take content_ as the parent of
  // what they make.
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("linkContent"));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  if (options_.compact) {
    // An editing station opens itself with the central computer's code once that computer accepted it: it is
    // asked only to link. The central computer opens first.
    const AppSettings& s = parts_.settings.settings();
    // The mode outranks the role: with studioMode on, a computer recorded as monteur still gets
    // the opening first.
    const bool station = !s.studioMode && s.eventRole == StationRole::monteur;
    if (!station) column->addWidget(buildOpen());
    // A computer that is not a station sees the linking appear under the opening once isOpen()
    // holds.
    if (station || isOpen()) column->addWidget(buildLink());
    // What the linking answered (a refused code, a failed opening) shows here too: nothing else on this page says it.
    if (const std::optional<QString>& message = parts_.link.message()) {
      QLabel* text =
          Theme::label(*message, {.size = 11, .colour = Theme::secondary(), .wrap = true, .plain = true}, content_);
      text->setObjectName(QStringLiteral("linkMessage"));
      column->addWidget(text);
    }
  } else if (showsLinkedView()) {
    column->addWidget(buildLinked());
  } else {
    const QList<Step> all = steps();
    const QString header = PlatformWords::apply(QStringLiteral("Relier les Mac · étape %1 / %2"));
    // step_ counts from 0 and the header from 1: the first of three pages reads 1 / 3.
    QLabel* title = Theme::label(header.arg(step_ + 1).arg(all.size()),
                                 {.size = 11, .weight = QFont::DemiBold, .colour = Theme::secondary()}, content_);
    title->setObjectName(QStringLiteral("stepHeader"));
    column->addWidget(title);
    switch (currentStep()) {
      case Step::role: column->addWidget(buildRole()); break;
      case Step::open: column->addWidget(buildOpen()); break;
      case Step::link: column->addWidget(buildLink()); break;
    }
    if (const std::optional<QString>& message = parts_.link.message()) {
      QLabel* text =
          Theme::label(*message, {.size = 11, .colour = Theme::secondary(), .wrap = true, .plain = true}, content_);
      text->setObjectName(QStringLiteral("linkMessage"));
      // Two lines at most, so a long answer does not push the buttons down: with a line spacing of
      // 14 the limit is 30.
      text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
      column->addWidget(text);
    }
    auto* nav = new QHBoxLayout;
    // The first page has nothing before it, so it gets no back button.
    if (step_ >= 1) {
      auto* back = new QPushButton(QStringLiteral("Précédent"), content_);
      back->setObjectName(QStringLiteral("previous"));
      back->setAutoDefault(false);
      connect(back, &QPushButton::clicked, this, [this] {
        if (step_ >= 1) --step_;
        rebuild();
      });
      nav->addWidget(back);
    }
    nav->addStretch(1);
    nav->addWidget(allSettingsButton());
    const int last = int(all.size()) - 1;
    // The last page has no Next. On a first run it needs no closing button either, since the
    // finished view comes by itself once isLinked() holds.
    if (step_ < last) {
      QPushButton* next = prominent(QStringLiteral("Suivant"), QStringLiteral("next"), content_);
      // Holds the user on the opening page until this computer is open; the other pages let go on
      // freely. The rebuild that follows a change of state enables the button.
      next->setEnabled(currentStep() != Step::open || isOpen());
      connect(next, &QPushButton::clicked, this, [this] {
        ++step_;
        rebuild();
      });
      nav->addWidget(next);
    } else if (redo_) {
      QPushButton* done = prominent(QStringLiteral("Terminé"), QStringLiteral("done"), content_);
      connect(done, &QPushButton::clicked, this, [this] {
        // With redo_ off, the rebuild shows the finished view if all is still linked; otherwise
        // the user stays on the last page.
        redo_ = false;
        rebuild();
      });
      nav->addWidget(done);
    }
    column->addLayout(nav);
  }
  body_->addWidget(content_);
  if (old) {
    // The button being clicked may live in the old content: it goes once its click is over.
    old->hide();
    // Detached at once, so the layout drops it and a search among the assistant's children finds
    // the new content, not two pages with the same names.
    old->setParent(nullptr);
    old->deleteLater();
  }
  // Sent last, when the new content is in place and the old one detached, so a listener can look
  // at the result.
  emit redrawn();
}

// Builds a new strip on each call: this computer first, then a line and a node for each computer
// found.
void LinkAssistant::fillDiagram() {
  // diagram_ is the QScrollArea made in the constructor, which is what this cast relies on.
  auto* scroll = static_cast<QScrollArea*>(diagram_);
  auto* strip = new QWidget;
  // The name matters: setWidget() switches on the background fill of the widget it is given, and
  // the transparent rule set in the constructor finds the strip by this name.
  strip->setObjectName(QStringLiteral("diagramStrip"));
  strip->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const bool central = isCentral();
  // For this computer, green means open; for the others below, it means linked.
  row->addWidget(new MacNode(symbolFor(central), PlatformWords::apply(QStringLiteral("Ce Mac")), roleName(central),
                             true, isOpen(), strip),
                 0, Qt::AlignTop);
  const QList<MacLink::Peer> peers = parts_.link.peers();
  // With nobody found, a dashed line and a question mark hold the place and say what to do on the
  // other computers.
  if (peers.isEmpty()) {
    row->addWidget(new MacLine(false, strip), 0, Qt::AlignTop);
    row->addWidget(new MacNode(QStringLiteral("questionmark.circle"), QStringLiteral("En attente…"),
                               PlatformWords::apply(QStringLiteral("Ouvre Vantel sur les autres Mac")), false, false,
                               strip),
                   0, Qt::AlignTop);
  }
  for (const MacLink::Peer& p : peers) {
    const bool on = parts_.link.isLinked(p);
    // The role announced by that computer, as text. Whatever is not exactly "central" is drawn as
    // an editing station.
    const bool isCentral = p.role == u"central";
    row->addWidget(new MacLine(on, strip), 0, Qt::AlignTop);
    row->addWidget(new MacNode(symbolFor(isCentral), p.name, roleName(isCentral), false, on, strip), 0, Qt::AlignTop);
  }
  // Takes the width left over, so the nodes stay together on the left.
  row->addStretch(1);
  scroll->setWidget(strip);  // the strip before is deleted by the scroll area
}

QWidget* LinkAssistant::buildRole() {
  auto* page = new QWidget(content_);
  page->setObjectName(QStringLiteral("roleStep"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(
      Theme::label(PlatformWords::apply(QStringLiteral("Ce Mac est…")), {.size = 17, .weight = QFont::Bold}, page));
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  // The tiles get this value and its opposite, so one of the two is marked at a time. The click
  // handlers do not touch them: a new choice shows with the next rebuild.
  const bool central = parts_.settings.settings().studioMode;
  auto* centralTile = new ChoiceTile(symbolFor(true), roleName(true),
                                     QStringLiteral("Garde la sauvegarde, recopie les autres."), central, false, page);
  centralTile->setObjectName(QStringLiteral("centralTile"));
  auto* posteTile =
      new ChoiceTile(symbolFor(false), roleName(false), QStringLiteral("Monte sur son disque."), !central, false, page);
  posteTile->setObjectName(QStringLiteral("posteTile"));
  connect(centralTile, &QAbstractButton::clicked, this, [this] { chooseRole(true); });
  connect(posteTile, &QAbstractButton::clicked, this, [this] { chooseRole(false); });
  row->addWidget(centralTile, 1);
  row->addWidget(posteTile, 1);
  column->addLayout(row);
  return page;
}

// With no event running, the choice goes through the setMacRole callback; without a callback the
// click does nothing.
void LinkAssistant::chooseRole(bool central) {
  if (!parts_.events.event()) {
    if (parts_.setMacRole) parts_.setMacRole(central ? StationRole::central : StationRole::monteur);
    return;
  }
  // During a shoot the recorded role does not act: the mode changes at once, and a central starts its copying.
  parts_.settings.changeSettings([central](AppSettings& s) { s.studioMode = central; });
  // Comes after the change of settings, so studioMode is already on when the copying starts.
  if (central) parts_.studio.start();
}

// Two pages in one: while this computer is closed, a sentence and the button that opens it; once
// open, the team code with its copy button and the shared disks.
QWidget* LinkAssistant::buildOpen() {
  const QList<VolumeIdentity> shareable = shareableDisks();
  auto* page = new QWidget(content_);
  page->setObjectName(QStringLiteral("openStep"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const bool open = isOpen();
  QLabel* lead =
      Theme::label(open ? PlatformWords::apply(QStringLiteral("Ce code relie les Mac de l'équipe."))
                        : PlatformWords::apply(QStringLiteral("Ouvre ce Mac : ton mot de passe est demandé une fois.")),
                   {.size = 13, .wrap = true}, page);
  lead->setObjectName(QStringLiteral("openLead"));
  column->addWidget(lead);
  if (!open) {
    QPushButton* openButton =
        prominent(PlatformWords::apply(QStringLiteral("Ouvrir ce Mac")), QStringLiteral("openThisMac"), page);
    openButton->setEnabled(!parts_.link.busy());
    connect(openButton, &QPushButton::clicked, this, [this] {
      // Read at the click and not when the page is built, so the work disk is the one of that
      // moment. Without one, no identifier is passed.
      const std::optional<VolumeIdentity> work = parts_.disks.work();
      parts_.link.openToOthers(work ? std::optional(work->uuid) : std::nullopt, false, std::nullopt);
    });
    column->addWidget(openButton, 0, Qt::AlignLeft);
    // Stops here while closed, so the code below appears only when isOpen() has found it valid.
    return page;
  }
  auto* codeRow = new QHBoxLayout;
  codeRow->setSpacing(12);
  codeRow->addWidget(new TeamCode(parts_.team.pairingCode(), page), 0, Qt::AlignVCenter);
  // The state of the copy comes from a field because the button itself is made anew by each
  // rebuild.
  auto* copy = new QPushButton(copied_ ? QStringLiteral("Copié") : QStringLiteral("Copier"), page);
  copy->setObjectName(QStringLiteral("copyCode"));
  copy->setAutoDefault(false);
  copy->setIcon(Icons::icon(copied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.text"), Theme::text()));
  connect(copy, &QPushButton::clicked, this, [this] { copyCode(); });
  codeRow->addWidget(copy, 0, Qt::AlignVCenter);
  codeRow->addStretch(1);
  column->addLayout(codeRow);

  auto* grid = new QWidget(page);
  grid->setObjectName(QStringLiteral("shareGrid"));
  auto* tiles = new TileGrid(130, grid);
  // The exchange folder is recognised by its full path, the home folder plus the share's name, so
  // a disk that happens to have the same name keeps its own symbol and title.
  const QString exchange = QDir::homePath() + u'/' + MacLink::exchangeShare();
  const QList<MacLink::Share> shares = parts_.link.appShares();
  for (const MacLink::Share& s : shares) {
    const bool isExchange = s.path == exchange;
    tiles->addWidget(diskTile(isExchange ? QStringLiteral("folder.fill") : QStringLiteral("externaldrive.fill"),
                              isExchange ? QStringLiteral("Dossier d'échange") : s.name, grid));
  }
  // The add tile goes away when no external disk is left to share.
  if (!shareable.isEmpty()) {
    auto* add = new ChoiceTile(QStringLiteral("plus"),
                               shares.isEmpty() ? QStringLiteral("Partager mon disque")
                                                : QStringLiteral("Partager un autre disque"),
                               QString(), false, true, grid);
    add->setObjectName(QStringLiteral("addShare"));
    add->setMinimumHeight(92);
    // The menu is a child of the tile and is deleted with it.
    auto* menu = new QMenu(add);
    menu->setObjectName(QStringLiteral("addShareMenu"));
    for (const VolumeIdentity& v : shareable) {
      // Qt reads an ampersand in a menu's text as a shortcut mark, so the disk's name goes through
      // literal() first.
      QAction* item = menu->addAction(MenuText::literal(v.name));
      // shareableDisks() leaves out volumes without a rootPath, so there is a value to read. Path
      // and name are copied for the click, which comes after this method's list is gone.
      const QString path = *v.rootPath;
      const QString name = v.name;
      connect(item, &QAction::triggered, this, [this, path, name] { parts_.link.share(path, name); });
    }
    // popup() returns at once instead of waiting in a loop of its own for the choice. The menu
    // opens at the tile's lower left corner.
    connect(add, &QAbstractButton::clicked, add,
            [add, menu] { menu->popup(add->mapToGlobal(QPoint(0, add->height()))); });
    tiles->addWidget(add);
  }
  column->addWidget(grid);
  return page;
}

// Lists the computers still to link, each with its button, then the field to reach one by address.
// Linked computers get no row: the diagram shows them in green.
QWidget* LinkAssistant::buildLink() {
  auto* page = new QWidget(content_);
  page->setObjectName(QStringLiteral("linkStep"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  MacLink& link = parts_.link;
  const QList<MacLink::Peer> peers = link.peers();
  const bool anyLinked =
      std::any_of(peers.begin(), peers.end(), [&link](const MacLink::Peer& p) { return link.isLinked(p); });
  QLabel* lead = Theme::label(anyLinked ? PlatformWords::apply(QStringLiteral("Les Mac en vert sont reliés."))
                                        : PlatformWords::apply(QStringLiteral(
                                              "Clique « Relier » sur chaque Mac et tape le code de l'équipe.")),
                              {.size = 13, .wrap = true}, page);
  lead->setObjectName(QStringLiteral("linkLead"));
  column->addWidget(lead);
  // Starts false when no computer was found, so the "linked" label cannot show for an empty list.
  // One unlinked computer is enough to turn it false.
  bool all = !peers.isEmpty();
  for (const MacLink::Peer& p : peers) {
    if (link.isLinked(p)) continue;
    all = false;
    auto* row = new QWidget(page);
    row->setObjectName(QStringLiteral("peerRow"));
    // Ties the row to its computer by identifier, as all the rows have the same object name.
    row->setProperty("peer", p.id());
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    icon->setFixedWidth(26);
    icon->setPixmap(Icons::pixmap(symbolFor(p.role == u"central"), 16, Theme::secondary(), row->devicePixelRatioF()));
    line->addWidget(icon);
    line->addWidget(Theme::label(p.name, {.size = 13, .plain = true}, row));
    line->addStretch(1);
    QPushButton* relier = prominent(QStringLiteral("Relier"), QStringLiteral("linkPeer"), row);
    relier->setEnabled(!link.busy());
    // The peer is captured by value: the list it comes from is local and gone by the time of the
    // click.
    connect(relier, &QPushButton::clicked, this, [this, p] { parts_.link.linkTo(p); });
    line->addWidget(relier);
    column->addWidget(row);
  }
  if (all) column->addWidget(linkedLabel(13, page));

  auto* addressRow = new QHBoxLayout;
  // Starts with the text kept in address_. A rebuild can come at any time while the user types,
  // and this carries the words over to the new field.
  auto* field = new QLineEdit(address_, page);
  field->setObjectName(QStringLiteral("remoteAddress"));
  field->setPlaceholderText(QStringLiteral("À distance : nom ou adresse Tailscale"));
  field->setMaximumWidth(240);
  field->setFont(Theme::font(11));
  auto* byAddress = new QPushButton(QStringLiteral("Relier par adresse"), page);
  byAddress->setObjectName(QStringLiteral("linkByAddress"));
  byAddress->setAutoDefault(false);
  byAddress->setFont(Theme::font(11));
  byAddress->setEnabled(!address_.isEmpty());
  // The button is the context, so the connection ends with it. Each keystroke updates address_ and
  // with it what the next rebuild restores.
  connect(field, &QLineEdit::textChanged, byAddress, [this, byAddress](const QString& text) {
    address_ = text;
    byAddress->setEnabled(!text.isEmpty());
  });
  connect(byAddress, &QPushButton::clicked, this, [this, field] {
    // Copied first because address_ is emptied before the call; clearing the field then disables
    // the button through textChanged.
    const QString typed = address_;
    address_.clear();
    field->clear();
    parts_.link.addRemote(typed);
  });
  addressRow->addWidget(field);
  addressRow->addWidget(byAddress);
  addressRow->addStretch(1);
  column->addLayout(addressRow);
  return page;
}

// Shown in place of the steps while showsLinkedView() holds.
QWidget* LinkAssistant::buildLinked() {
  auto* page = new QWidget(content_);
  page->setObjectName(QStringLiteral("linkedView"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(linkedLabel(17, page));
  column->addWidget(
      Theme::label(QStringLiteral("Les disques partagés se recopient tout seuls. Rien ne passe par Internet."),
                   {.size = 13, .colour = Theme::secondary(), .wrap = true}, page));
  auto* row = new QHBoxLayout;
  QPushButton* again = linkStyle(QStringLiteral("Recommencer l'assistant"), QStringLiteral("restartAssistant"), 13,
                                 Theme::accent(), page);
  connect(again, &QPushButton::clicked, this, [this] {
    // Starting over undoes no link: it sets redo_, without which the next rebuild would return
    // straight to this view, and goes back to the first page.
    redo_ = true;
    step_ = 0;
    rebuild();
  });
  row->addWidget(again);
  row->addStretch(1);
  row->addWidget(allSettingsButton());
  column->addLayout(row);
  return page;
}

// Shared by the steps and the finished view. Its parent is content_, so it must be made after
// rebuild() has replaced that. Without an onAllSettings callback the click does nothing.
QPushButton* LinkAssistant::allSettingsButton() {
  QPushButton* b =
      linkStyle(QStringLiteral("Tous les réglages"), QStringLiteral("allSettings"), 11, Theme::secondary(), content_);
  connect(b, &QPushButton::clicked, this, [this] {
    if (options_.onAllSettings) options_.onAllSettings();
  });
  return b;
}

void LinkAssistant::copyCode() {
  QClipboard* board = QApplication::clipboard();
  board->clear();
  board->setText(parts_.team.pairingCode());
  copied_ = true;
  // Runs inside the click of the very button it replaces, which works because rebuild() defers the
  // deletion of the old content.
  rebuild();
}
