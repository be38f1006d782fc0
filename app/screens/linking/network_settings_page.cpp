/*
 * Builds the network page once, then keeps it current by running small refresh functions over the
 * same widgets. Each builder registers with onRefresh the functions that update what it made, and
 * the linking's signals, the buttons and finished openings all lead to refresh(). The peer rows
 * and the share tiles vary in number, so they are made again, but only when a list of strings
 * describing them has changed. Clicks call the linking or the services and write no result into
 * the widgets themselves; the next refresh reads it back.
 */
#include "app/screens/linking/network_settings_page.h"

#include "app/model/disks_model.h"
#include "app/screens/linking/advanced_network_settings.h"
#include "app/screens/linking/team_code_view.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/block_header.h"
#include "app/screens/settings/choice_tile.h"
#include "app/screens/settings/shoot_role_block.h"
#include "app/screens/settings/tile_grid.h"
#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/keyboard_focus.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/theme.h"
#include "common/french_dates.h"
#include "common/platform_words.h"
#include "core/linking/team_codes.h"

#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The disabled colours are spelled out because a style sheet's own background and text colour
// would otherwise stay the same on a greyed button. A caller passing a null parent must place the
// button in a layout, which then gives it one.
QPushButton* prominent(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 4px "
                     "12px; font-weight: 600; } QPushButton:disabled { background: %2; color: %3; }")
          .arg(Theme::css(Theme::accent()), Theme::css(Theme::accent(), 0.35), Theme::css(Theme::text(), 0.5)));
  return button;
}

// The pixmap is made for the parent's pixel ratio so that it stays sharp on dense screens; without
// a parent the ratio is 1. The fixed size keeps a row's layout from stretching it.
QLabel* symbol(const QString& name, int size, const QColor& colour, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setPixmap(Icons::pixmap(name, size, colour, parent ? parent->devicePixelRatioF() : 1.0));
  icon->setFixedSize(size, size);
  return icon;
}

// takeAt hands over the item, so both the widget and the item have to be deleted here. Deletion is
// immediate: pointers kept to these widgets must be dropped around the call. An item that is a
// spacer has a null widget, which delete accepts.
void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

// The three steps of the link: the central computer, the local-network link, the editing stations. The link is
// drawn good once one computer is linked, else undecided.
class LinkDiagram : public QWidget {
 public:
  // The height follows from paintEvent: a node ends at 59, its label starts 4 lower at 63 and is
  // 18 high, so the drawing ends near 81 and fits in 92.
  explicit LinkDiagram(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("linkDiagram"));
    setMinimumHeight(92);
    setState(false, 1);
  }
  // The state is kept twice: the members serve the painting, the properties let it be read from
  // outside without knowing this local class.
  void setState(bool ok, int stations) {
    // "linkOk" is true when good, absent when undecided; "postes" the stations' count.
    setProperty("linkOk", ok ? QVariant(true) : QVariant());
    setProperty("postes", stations);
    ok_ = ok;
    stations_ = stations;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int node = 56;
    // Room for the labels under the nodes.
    const QRect left(60, 4, node, node);
    // The margin of 60 exists for the labels, which are 160 wide and centred on nodes 56 wide. The
    // left node's centre is at 87, so its label starts at 7; without the margin it would start at
    // -53 and be cut. In a width of 400 the right node starts at 400 - 56 - 60 = 284.
    const QRect right(w - node - 60, 4, node, node);
    auto drawNode = [&](const QRect& r, const QString& icon, const QString& label, int count) {
      p.setPen(QPen(Theme::accent(), 1.5));
      p.setBrush(Theme::field());
      p.drawRoundedRect(r, 12, 12);
      // The 14 taken off each side leaves 56 - 28 = 28, the size the pixmap is asked for, so it is
      // not scaled.
      p.drawPixmap(r.adjusted(14, 14, -14, -14), Icons::pixmap(icon, node - 28, Theme::accent(), devicePixelRatioF()));
      p.setPen(Theme::text());
      p.setFont(Theme::font(11, QFont::DemiBold));
      // The count is shown from two up: 3 gives "Postes × 3", 1 gives "Postes" alone.
      const QString text = count > 1 ? QStringLiteral("%1 × %2").arg(label).arg(count) : label;
      p.drawText(QRect(r.center().x() - 80, r.bottom() + 4, 160, 18), Qt::AlignCenter, text);
    };
    drawNode(left, QStringLiteral("server.rack"), QStringLiteral("Ordinateur central"), 1);
    drawNode(right, QStringLiteral("laptopcomputer"), QStringLiteral("Postes"), stations_);
    QPen line(ok_ ? Theme::greenDot() : Theme::secondary(), 2);
    if (!ok_) line.setStyle(Qt::DashLine);
    p.setPen(line);
    const int y = left.center().y();
    // The link stops 8 short of each node. In a width of 400 it runs from 115 + 8 = 123 to 284 - 8
    // = 276, and the caption above it has the matching width of 284 - 115 - 16 = 153.
    p.drawLine(left.right() + 8, y, right.left() - 8, y);
    p.setPen(ok_ ? Theme::green() : Theme::secondary());
    p.setFont(Theme::font(10));
    p.drawText(QRect(left.right() + 8, y - 20, right.left() - left.right() - 16, 16), Qt::AlignCenter,
               QStringLiteral("fichiers, réseau local seulement"));
  }

 private:
  bool ok_ = false;
  int stations_ = 1;
};

}  // namespace

// `part` selects what is built: postes leaves out the role block, role leaves out the linking and
// the advanced options, and any other value gets both. Refresh functions are registered only by
// the builders that run, so a page limited to the role never touches the linking widgets it does
// not have. `link` and `chooser` are used by reference and must outlive the page.
NetworkSettingsPage::NetworkSettingsPage(const SettingsParts& parts, MacLink& link, FolderChooser& chooser,
                                         Services services, Part part, QWidget* parent)
    : SettingsPage(parts, parent), link_(link), chooser_(chooser), services_(std::move(services)), part_(part) {
  setObjectName(QStringLiteral("networkSettings"));
  if (part_ != Part::postes) {
    // Without a role chooser the block gets an empty widget in its place, never a null one.
    QWidget* chooserWidget = services_.roleChooser ? services_.roleChooser(nullptr) : new QWidget;
    auto* role = new ShootRoleBlock(parts, chooserWidget, this);
    role->setObjectName(QStringLiteral("roleBlock"));
    column()->addWidget(role);
  }
  if (part_ != Part::role) {
    buildLinking(column());
    buildAdvanced();
  }
  column()->addStretch(1);
  for (auto signal : {&MacLink::bonjourPeersChanged, &MacLink::remotePeersChanged, &MacLink::messageChanged,
                      &MacLink::mySharesChanged, &MacLink::sharingChanged, &MacLink::situationChanged})
    connect(&link_, signal, this, [this] { refresh(); });
  // The builders leave texts empty and visibilities unset, so this first refresh is what gives the
  // page its initial state. It has to come after them.
  refresh();
}

// All three conditions are needed, and a sharing state not known yet counts as closed. A valid
// code with sharing turned off therefore shows the open button, not the code.
bool NetworkSettingsPage::open() const {
  return link_.fileSharingOn().value_or(false) && link_.accountReady() && TeamCodes::isValid(link_.codes().pairing);
}

// Sets copied_ before the refresh, which is where the button takes its "Copié" text and its check
// mark.
void NetworkSettingsPage::copy() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(link_.codes().pairing);
  copied_ = true;
  refresh();
}

void NetworkSettingsPage::showEvent(QShowEvent* event) {
  SettingsPage::showEvent(event);
  // Each time the page comes into view the sharing, the announcement and the links are read again.
  link_.refresh();
}

// Falls back to the share's name in the home folder while the linking reports none. showShares()
// compares paths with it to tell the exchange folder from a disk.
QString NetworkSettingsPage::exchangePath() const {
  const QString folder = link_.exchangeFolder();
  return folder.isEmpty() ? QDir::home().filePath(MacLink::exchangeShare()) : folder;
}

// Creates every widget for both states, open and not open, then registers one function that shows
// the right ones. Nothing here depends on the current state, so the page never has to be rebuilt
// when this computer is opened or closed.
void NetworkSettingsPage::buildLinking(QVBoxLayout* into) {
  SettingsGroup* group = section(std::nullopt, into);
  auto* diagram = new LinkDiagram(nullptr);
  diagram_ = diagram;
  addRow(group, diagram_);

  auto* header = new BlockHeader(QStringLiteral("person.2.fill"), QStringLiteral("Code d'équipe"), QString());
  codeLine_ = header->line();
  addRow(group, header);

  // Open: the code in boxes and its copy button. Not open: the button that opens this computer.
  codeRow_ = new QWidget;
  auto* codeRow = new QHBoxLayout(codeRow_);
  codeRow->setContentsMargins(0, 0, 0, 0);
  codeRow->setSpacing(6);
  teamCode_ = new TeamCode(QString(), codeRow_);
  codeRow->addWidget(teamCode_, 0, Qt::AlignVCenter);
  codeRow->addSpacing(8);
  copy_ = new QPushButton(codeRow_);
  copy_->setObjectName(QStringLiteral("copyCode"));
  copy_->setCursor(Qt::PointingHandCursor);
  codeRow->addWidget(copy_, 0, Qt::AlignVCenter);
  codeRow->addStretch(1);
  connect(copy_, &QPushButton::clicked, this, [this] { copy(); });

  openButton_ = prominent(PlatformWords::apply(QStringLiteral("Ouvrir ce Mac")), nullptr);
  openButton_->setObjectName(QStringLiteral("openThisComputer"));
  // Greyed while it works: the keyboard comes back to it on a failure, or goes to the code's copy once open.
  KeyboardFocus::returnTo(openButton_, copy_);
  // opening_ is set and shown before the call, so the button is greyed without waiting for the
  // linking to report itself busy. The callback may come after the page is gone, hence the
  // QPointer. Its result is ignored because the refresh reads the real state again, and a message
  // from the linking appears in its own row.
  connect(openButton_, &QPushButton::clicked, this, [this] {
    opening_ = true;
    refresh();
    QPointer<NetworkSettingsPage> self(this);
    link_.openToOthers(services_.workDisk ? services_.workDisk() : std::nullopt, false, std::nullopt, [self](bool) {
      if (!self) return;
      self->opening_ = false;
      self->refresh();
    });
  });

  // No code of its own but codes kept for the others: the one the rule picks is shown with the computers that
  // have it, and becomes this computer's code only when the user takes it.
  proposal_ = new QWidget;
  proposal_->setObjectName(QStringLiteral("ownCodeProposal"));
  auto* proposalRow = new QHBoxLayout(proposal_);
  proposalRow->setContentsMargins(0, 0, 0, 0);
  proposalRow->setSpacing(10);
  proposalLine_ = Theme::caption(QString(), proposal_, true);
  proposalLine_->setObjectName(QStringLiteral("ownCodeProposalLine"));
  proposalRow->addWidget(proposalLine_, 1);
  takeCode_ = new QPushButton(QStringLiteral("Prendre ce code"), proposal_);
  takeCode_->setObjectName(QStringLiteral("takeProposedCode"));
  proposalRow->addWidget(takeCode_, 0, Qt::AlignVCenter);
  // The proposal is asked for again at the click, as it may have gone since the row was drawn;
  // then nothing is opened. Otherwise the path is the same as for the open button, except that the
  // chosen code is passed along.
  connect(takeCode_, &QPushButton::clicked, this, [this] {
    const std::optional<MacLink::OwnCodeChoice> choice = link_.proposedOwnCode();
    if (!choice) return;
    opening_ = true;
    refresh();
    QPointer<NetworkSettingsPage> self(this);
    link_.openToOthers(services_.workDisk ? services_.workDisk() : std::nullopt, false, choice->code, [self](bool) {
      if (!self) return;
      self->opening_ = false;
      self->refresh();
    });
  });

  auto* codeHolder = new QWidget;
  auto* codeColumn = new QVBoxLayout(codeHolder);
  codeColumn->setContentsMargins(0, 0, 0, 0);
  codeColumn->setSpacing(8);
  codeColumn->addWidget(codeRow_);
  codeColumn->addWidget(proposal_);
  codeColumn->addWidget(openButton_, 0, Qt::AlignLeft);
  addRow(group, codeHolder);

  // Nobody found yet.
  searching_ = new QWidget;
  searching_->setObjectName(QStringLiteral("searchingRow"));
  auto* searchRow = new QHBoxLayout(searching_);
  searchRow->setContentsMargins(0, 0, 0, 0);
  searchRow->setSpacing(8);
  auto* spinner = new QProgressBar(searching_);
  // A range from 0 to 0 makes the bar show endless activity instead of a percentage.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(40, 6);
  searchRow->addWidget(spinner, 0, Qt::AlignVCenter);
  QLabel* searchLine =
      Theme::caption(PlatformWords::apply(QStringLiteral("Recherche des autres Mac… (ouvre Vantel sur eux)")),
                     searching_);
  searchLine->setWordWrap(false);
  searchRow->addWidget(searchLine, 1);
  addRow(group, searching_);

  peersHolder_ = new QWidget;
  peersHolder_->setObjectName(QStringLiteral("peers"));
  auto* peersColumn = new QVBoxLayout(peersHolder_);
  peersColumn->setContentsMargins(0, 0, 0, 0);
  peersColumn->setSpacing(8);
  addRow(group, peersHolder_);

  message_ = Theme::caption(QString(), nullptr, true);
  message_->setObjectName(QStringLiteral("linkMessage"));
  addRow(group, message_);

  // Captures only `this` and reads the peers, the code, the proposal and the message anew each
  // time, so it can run at any moment and in any number.
  onRefresh([this] {
    const QList<MacLink::Peer> peers = link_.peers();
    bool anyLinked = false;
    for (const MacLink::Peer& p : peers) anyLinked = anyLinked || link_.isLinked(p);
    // With no peer found the count is raised to 1, so the diagram shows a plain "Postes"; three
    // peers give "Postes × 3". One linked peer is enough for the solid line. The cast holds
    // because buildLinking() puts nothing but a LinkDiagram in diagram_.
    static_cast<LinkDiagram*>(diagram_)->setState(anyLinked, std::max(1, int(peers.size())));

    const bool isOpen = open();
    codeLine_->setText(PlatformWords::apply(
        isOpen ? QStringLiteral("Ce code relie les Mac de l'équipe : à taper une fois sur chaque autre Mac.")
               : QStringLiteral("Ouvre ce Mac aux autres : ton mot de passe est demandé une fois.")));
    codeRow_->setVisible(isOpen);
    // The boxes are emptied when this computer is not open, so the hidden row does not keep an
    // earlier code.
    teamCode_->setCode(isOpen ? link_.codes().pairing : QString());
    copy_->setText(copied_ ? QStringLiteral("Copié") : QStringLiteral("Copier"));
    copy_->setIcon(Icons::icon(copied_ ? QStringLiteral("checkmark") : QStringLiteral("rectangle.on.rectangle"),
                               copied_ ? Theme::green() : Theme::text()));
    openButton_->setVisible(!isOpen);
    // busy() covers work started elsewhere, opening_ the call started on this page; either one
    // greys the button.
    openButton_->setEnabled(!link_.busy() && !opening_);

    // A valid code of its own rules out a proposal, even while sharing is off. When the code is
    // missing or no longer valid, the linking is asked which of the codes kept for the others to
    // offer.
    const std::optional<MacLink::OwnCodeChoice> choice =
        TeamCodes::isValid(link_.codes().pairing) ? std::nullopt : link_.proposedOwnCode();
    proposal_->setVisible(!isOpen && choice.has_value());
    if (choice) {
      proposalLine_->setText(PlatformWords::apply(QStringLiteral("Code déjà donné aux autres Mac : ")) +
                             TeamCodes::pretty(choice->code) + QStringLiteral(" (") +
                             choice->hosts.join(QStringLiteral(", ")) + QStringLiteral("). ") +
                             PlatformWords::apply(QStringLiteral("Ce Mac le prend seulement si tu le choisis.")));
      // A screen reader announces the code with the button, which otherwise carries only "Prendre
      // ce code".
      takeCode_->setAccessibleName(QStringLiteral("Prendre le code ") + TeamCodes::pretty(choice->code));
    }
    takeCode_->setEnabled(!link_.busy() && !opening_);

    searching_->setVisible(peers.isEmpty());
    // The group's row around the widget is hidden as well, since hiding the widget alone would
    // leave an empty row.
    if (QWidget* row = rowOf(searching_)) row->setVisible(peers.isEmpty());
    showPeers();

    const std::optional<QString>& message = link_.message();
    // The text is cleared when there is no message, and the row is hidden on the message's
    // absence, not on its being empty.
    message_->setText(message.value_or(QString()));
    if (QWidget* row = rowOf(message_)) row->setVisible(message.has_value());
  });
}

// Makes the rows again only when a peer's identifier, role or link state, or their order, has
// changed. On other refreshes the rows stay, and with them the keyboard focus on a link button.
void NetworkSettingsPage::showPeers() {
  const QList<MacLink::Peer> peers = link_.peers();
  QStringList shown;
  for (const MacLink::Peer& p : peers)
    shown << p.id() + QChar(0) + p.role + QChar(0) + (link_.isLinked(p) ? QStringLiteral("1") : QStringLiteral("0"));
  // The null characters between the fields keep two different peers from giving the same string.
  // Comparing the row count too forces a rebuild if the rows kept do not match the peers.
  if (shown != shownPeers_ || peerRows_.size() != peers.size()) {
    shownPeers_ = shown;
    // Emptied before the widgets are deleted, so the list never holds pointers to dead rows.
    peerRows_.clear();
    clear(peersHolder_->layout());
    for (const MacLink::Peer& peer : peers) {
      const bool linked = link_.isLinked(peer);
      const bool central = peer.role == QLatin1String("central");
      auto* line = new QWidget(peersHolder_);
      line->setObjectName(QStringLiteral("peerRow"));
      line->setProperty("peer", peer.id());
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(10);
      QColor off = Theme::secondary();
      off.setAlphaF(0.5f);
      auto* dot = new ColourDot(linked ? Theme::greenDot() : off, 9, QSize(9, 9), line);
      dot->setObjectName(QStringLiteral("peerDot"));
      row->addWidget(dot, 0, Qt::AlignVCenter);
      row->addWidget(symbol(central ? QStringLiteral("server.rack") : QStringLiteral("laptopcomputer"), 16,
                            Theme::secondary(), line),
                     0, Qt::AlignVCenter);
      // Plain text, so that a name containing markup characters is displayed as it is.
      QLabel* name = Theme::label(peer.name, {.size = 13, .plain = true}, line);
      name->setObjectName(QStringLiteral("peerName"));
      row->addWidget(name, 0, Qt::AlignVCenter);
      QLabel* kind =
          Theme::caption(central ? QStringLiteral("Ordinateur central") : QStringLiteral("Poste de montage"), line);
      kind->setWordWrap(false);
      row->addWidget(kind, 0, Qt::AlignVCenter);
      row->addStretch(1);
      if (linked) {
        QLabel* done = Theme::label(QStringLiteral("Relié"),
                                    {.size = 11, .weight = QFont::DemiBold, .colour = Theme::green()}, line);
        done->setObjectName(QStringLiteral("peerLinked"));
        row->addWidget(done, 0, Qt::AlignVCenter);
      } else {
        QPushButton* relier = prominent(QStringLiteral("Relier"), line);
        relier->setObjectName(QStringLiteral("linkPeer"));
        relier->setAccessibleName(QStringLiteral("Relier ") + peer.name);
        // The peer is captured by copy, because the list it comes from ends with this function.
        connect(relier, &QPushButton::clicked, this, [this, peer] { link_.linkTo(peer); });
        row->addWidget(relier, 0, Qt::AlignVCenter);
      }
      peersHolder_->layout()->addWidget(line);
      // The holder may already be visible, and a child added to a visible widget is not shown
      // right away.
      line->show();
      peerRows_.append(line);
    }
  }
  // The busy state is left out of the comparison above and applied here at each refresh, so
  // starting a link greys the buttons without making the rows again.
  for (QPushButton* relier : peersHolder_->findChildren<QPushButton*>(QStringLiteral("linkPeer")))
    relier->setEnabled(!link_.busy());
  if (QWidget* row = rowOf(peersHolder_)) row->setVisible(!peers.isEmpty());
}

// A disk is kept if it is mounted somewhere other than "/", is not a network volume and is not
// shared yet. With "/", a shared disk A, an unshared disk B and a network volume, only B remains.
// Each result has a non-empty rootPath, which showShares() and its menu rely on when they
// dereference it without a test.
QList<VolumeIdentity> NetworkSettingsPage::sharableDisks() const {
  QList<VolumeIdentity> out;
  for (const VolumeIdentity& v : parts().disks.volumes()) {
    if (!v.rootPath || v.rootPath->isEmpty() || *v.rootPath == QLatin1String("/") || v.isNetwork()) continue;
    if (link_.isShared(*v.rootPath)) continue;
    out.append(v);
  }
  return out;
}

// Fills the folded part with the shared disks, the inventory, the sync and the detailed settings.
// The blocks that change register their own refresh function, so each can be moved or removed
// along with its function.
void NetworkSettingsPage::buildAdvanced() {
  fold_ = new AdvancedOptions(foldKey(), this);
  column()->addWidget(fold_);
  QVBoxLayout* inside = fold_->content();

  // The disks the others see.
  SettingsGroup* disks = section(std::nullopt, inside);
  addRow(disks, new BlockHeader(QStringLiteral("externaldrive.connected.to.line.below.fill"),
                                QStringLiteral("Disques partagés"),
                                PlatformWords::apply(QStringLiteral(
                                    "Ce que les autres Mac voient. Seulement des disques externes, jamais le disque "
                                    "interne."))));
  sharesHolder_ = new QWidget;
  sharesHolder_->setObjectName(QStringLiteral("shareTiles"));
  // The grid installs itself as the holder's layout, which is why the pointer is not kept:
  // showShares() reaches it through sharesHolder_->layout().
  new TileGrid(150, sharesHolder_);
  addRow(disks, sharesHolder_);
  shareHint_ = note(QStringLiteral("Clic droit sur une tuile pour ne plus la partager (rien n'est touché sur le "
                                   "disque)."),
                    nullptr);
  shareHint_->setObjectName(QStringLiteral("shareHint"));
  addRow(disks, shareHint_);
  onRefresh([this] { showShares(); });

  // The shared inventory.
  SettingsGroup* inventory = section(std::nullopt, inside);
  addRow(inventory,
         new BlockHeader(QStringLiteral("tray.and.arrow.down.fill"), QStringLiteral("Inventaire partagé"),
                         QStringLiteral("L'inventaire de tous les fichiers et l'état des tournages, partagés par "
                                        "l'ordinateur central.")));
  auto* inventoryHolder = new QWidget;
  auto* inventoryLine = new QHBoxLayout(inventoryHolder);
  inventoryLine->setContentsMargins(0, 0, 0, 0);
  inventoryLine->setSpacing(6);
  auto* inventoryIcon = new QLabel(inventoryHolder);
  inventoryLine->addWidget(inventoryIcon, 0, Qt::AlignVCenter);
  inventory_ = Theme::label(QString(), {.size = 12, .plain = true}, inventoryHolder);
  inventory_->setObjectName(QStringLiteral("inventoryFolder"));
  inventoryLine->addWidget(inventory_, 1);
  addRow(inventory, inventoryHolder);

  auto* actions = new QWidget;
  auto* actionsRow = new QHBoxLayout(actions);
  actionsRow->setContentsMargins(0, 0, 0, 0);
  actionsRow->setSpacing(8);
  inventoryButton_ = new QPushButton(actions);
  inventoryButton_->setObjectName(QStringLiteral("inventoryNow"));
  actionsRow->addWidget(inventoryButton_, 0, Qt::AlignVCenter);
  inventoryProgress_ = new QProgressBar(actions);
  inventoryProgress_->setRange(0, 0);
  inventoryProgress_->setTextVisible(false);
  inventoryProgress_->setFixedSize(40, 6);
  actionsRow->addWidget(inventoryProgress_, 0, Qt::AlignVCenter);
  lastExchange_ = Theme::caption(QString(), actions);
  lastExchange_->setObjectName(QStringLiteral("lastExchange"));
  actionsRow->addWidget(lastExchange_, 0, Qt::AlignVCenter);
  actionsRow->addStretch(1);
  addRow(inventory, actions);
  connect(inventoryButton_, &QPushButton::clicked, this, [this] {
    // A computer that is not central takes the central's inventory in again even when it has not changed.
    change([](AppSettings& s) { s.lastSharedIndex.reset(); });
    // Comes after the reset, so the exchange starts from a record with no last date. Until a new
    // date is written, the refresh hides the "Dernière fois" caption.
    if (services_.shareIndex) services_.shareIndex();
    refresh();
  });
  // Runs in two forms, folder known or not, on the same label. Each branch sets the text, tooltip,
  // wrapping, font, colour and icon, because anything left out would remain from the other form.
  onRefresh([this, inventoryIcon] {
    const AppSettings& s = this->parts().record();
    const bool found = !s.sharedIndexFolder.isEmpty();
    if (found) {
      // The path is shortened in the middle so that both its start and its last folder stay
      // readable, with the full path in the tooltip. The floor of 120 covers a label that has not
      // been laid out yet and whose width says little.
      inventory_->setText(inventory_->fontMetrics().elidedText(s.sharedIndexFolder, Qt::ElideMiddle,
                                                               std::max(120, inventory_->width())));
      inventory_->setToolTip(s.sharedIndexFolder);
      inventory_->setWordWrap(false);
      inventory_->setFont(Theme::font(12));
      Theme::setColour(inventory_, Theme::green());
      inventoryIcon->setPixmap(Icons::pixmap(QStringLiteral("checkmark.circle.fill"), 14, Theme::green()));
    } else {
      inventory_->setText(
          QStringLiteral("Pas encore trouvé : il le sera tout seul dès que le partage de "
                         "l'ordinateur central est branché."));
      inventory_->setToolTip(QString());
      inventory_->setWordWrap(true);
      inventory_->setFont(Theme::font(11));
      Theme::setColour(inventory_, Theme::secondary());
      inventoryIcon->setPixmap(Icons::pixmap(QStringLiteral("magnifyingglass"), 14, Theme::secondary()));
    }
    inventory_->setProperty("found", found);
    const bool sharing = services_.sharingIndex && services_.sharingIndex();
    // In studio mode this computer publishes the inventory; otherwise it takes it in again. The
    // same click handler serves both.
    inventoryButton_->setText(s.studioMode ? QStringLiteral("Publier maintenant")
                                           : QStringLiteral("Reprendre maintenant"));
    // Needs a folder to exchange with and no exchange already running: a known folder during an
    // exchange still leaves the button greyed, with the progress bar beside it. Without a
    // sharingIndex service, no exchange is ever considered running.
    inventoryButton_->setEnabled(found && !sharing);
    inventoryProgress_->setVisible(sharing);
    lastExchange_->setVisible(s.lastSharedIndex.has_value());
    if (s.lastSharedIndex) {
      const QDateTime when = *s.lastSharedIndex;
      lastExchange_->setText(QStringLiteral("Dernière fois : ") + FrenchDates::day(when) + QStringLiteral(" ") +
                             FrenchDates::time(when));
    }
  });

  // The editors' sync.
  SettingsGroup* sync = section(std::nullopt, inside);
  addRow(sync, new BlockHeader(QStringLiteral("desktopcomputer"), QStringLiteral("Synchro des monteurs"),
                               QStringLiteral("L'ordinateur central recopie les disques des postes. Réglée toute "
                                              "seule au démarrage du tournage.")));
  syncButton_ = new QPushButton(QStringLiteral("Ouvrir la synchro…"));
  syncButton_->setObjectName(QStringLiteral("openSync"));
  addRow(sync, syncButton_);
  connect(syncButton_, &QPushButton::clicked, this, [this] {
    if (services_.openSync) services_.openSync();
  });
  syncCaption_ =
      note(QStringLiteral("Pendant un tournage, l'état de la synchro est sur l'écran du tournage."), nullptr);
  syncCaption_->setObjectName(QStringLiteral("syncCaption"));
  addRow(sync, syncCaption_);
  // The sync cannot be opened from here during a shoot; the caption appears at the same time to
  // tell the user where its state is shown.
  onRefresh([this] {
    const bool shooting = this->parts().eventActive();
    syncButton_->setEnabled(!shooting);
    if (QWidget* row = rowOf(syncCaption_)) row->setVisible(shooting);
    syncCaption_->setVisible(shooting);
  });

  // Made without a parent; adding it to the fold's layout gives it one, and with it an owner.
  advanced_ = new AdvancedNetworkSettings(parts(), link_, chooser_, services_.workDisk, nullptr);
  inside->addWidget(advanced_);
}

// Shows one tile per shared folder, then one tile to add a disk if any can be added. Like
// showPeers(), it compares a description of the content first, so that a refresh that changes
// nothing does not destroy a tile under an open menu.
void NetworkSettingsPage::showShares() {
  const QList<MacLink::Share> shares = link_.appShares();
  const QList<VolumeIdentity> disks = sharableDisks();
  const bool sharingOn = link_.fileSharingOn().value_or(false);
  // The prefixes "s:" and "d:" keep a share and a disk apart even with equal names. The sharing
  // state is part of the list because it decides whether the add tile is enabled, and that is set
  // only when the tile is made.
  QStringList shown;
  for (const MacLink::Share& s : shares) shown << QStringLiteral("s:") + s.name + QChar(0) + s.path;
  for (const VolumeIdentity& v : disks)
    shown << QStringLiteral("d:") + v.uuid + QChar(0) + v.name + QChar(0) + *v.rootPath;
  shown << (sharingOn ? QStringLiteral("on") : QStringLiteral("off"));
  if (QWidget* row = rowOf(shareHint_)) row->setVisible(!shares.isEmpty());
  shareHint_->setVisible(!shares.isEmpty());
  // The hint above is updated before this return, so its visibility is right whether or not the
  // tiles are made again.
  if (shown == shownShares_ && shareTiles_.size() == shares.size()) return;
  shownShares_ = shown;
  // The kept pointers are dropped before clear() deletes the tiles. addShare_ stays null if no
  // disk is left to share.
  shareTiles_.clear();
  addShare_ = nullptr;
  clear(sharesHolder_->layout());

  const QString exchange = exchangePath();
  for (const MacLink::Share& share : shares) {
    // The exchange folder is recognised by its path and gets a fixed title and its own icon; other
    // shares show their name.
    const bool isExchange = share.path == exchange;
    auto* tile = new ChoiceTile(isExchange ? QStringLiteral("folder.fill") : QStringLiteral("externaldrive.fill"),
                                isExchange ? QStringLiteral("Dossier d'échange") : share.name,
                                QStringLiteral("Partagé"), true, false, sharesHolder_);
    tile->setObjectName(QStringLiteral("shareTile"));
    tile->setContextMenuPolicy(Qt::CustomContextMenu);
    // The share is captured by copy since the list is local. popup() returns at once, so the menu
    // has to live on the heap; it deletes itself when closed and is a child of the tile. openMenu_
    // gives access to it while it is open.
    connect(tile, &QWidget::customContextMenuRequested, this, [this, tile, share](const QPoint& at) {
      auto* menu = new QMenu(tile);
      menu->setAttribute(Qt::WA_DeleteOnClose);
      QAction* stop = menu->addAction(QStringLiteral("Ne plus partager « ") + share.name + QStringLiteral(" »"));
      connect(stop, &QAction::triggered, this, [this, share] { link_.unshare(share); });
      openMenu_ = menu;
      menu->popup(tile->mapToGlobal(at));
    });
    sharesHolder_->layout()->addWidget(tile);
    tile->show();
    shareTiles_.append(tile);
  }
  if (!disks.isEmpty()) {
    addShare_ = new ChoiceTile(QStringLiteral("plus"), QStringLiteral("Partager un disque"), QString(), false, true,
                               sharesHolder_);
    addShare_->setObjectName(QStringLiteral("addShareTile"));
    // While sharing is off or unknown, the tile stays visible but cannot be clicked.
    addShare_->setEnabled(sharingOn);
    ChoiceTile* tile = addShare_;
    connect(addShare_, &QAbstractButton::clicked, this, [this, tile] {
      auto* menu = new QMenu(tile);
      menu->setAttribute(Qt::WA_DeleteOnClose);
      // The disks are read again at the click, so the menu lists those present now and not those
      // of the last refresh. The path and name are copied for the entry, as the volume itself
      // lasts only for the loop.
      for (const VolumeIdentity& v : sharableDisks()) {
        // A disk's name may contain "&", which a menu would otherwise take as the mark of a
        // keyboard shortcut.
        QAction* entry = menu->addAction(MenuText::literal(v.name));
        const QString path = *v.rootPath;
        const QString name = v.name;
        connect(entry, &QAction::triggered, this, [this, path, name] { link_.share(path, name); });
      }
      openMenu_ = menu;
      menu->popup(tile->mapToGlobal(QPoint(0, tile->height())));
    });
    sharesHolder_->layout()->addWidget(addShare_);
    addShare_->show();
  }
}
