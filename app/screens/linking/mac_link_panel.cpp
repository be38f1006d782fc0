/*
 * Turns the linking's current state into rows of buttons, and lets a section swap that list with
 * the step-by-step assistant. A change signalled by the linking or the settings queues one rebuild
 * for the next turn of the event loop. That rebuild works out the action rows with a static
 * function, adds the shares and the peers, and compares a text signature with the last one before
 * it touches any widget. Clicks go back to the linking, whose signals lead to the next rebuild.
 * The section holds one face at a time, the assistant or the panel, and drops its pointers to the
 * old face before it makes the new one.
 */
#include "app/screens/linking/mac_link_panel.h"

#include "app/model/disks_model.h"
#include "app/screens/linking/advanced_network_settings.h"
#include "app/screens/linking/link_assistant.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/settings_row.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "app/settings/settings_parts.h"
#include "app/state/settings_writer.h"
#include "common/platform_words.h"
#include "core/linking/team_codes.h"
#include "core/volumes/twin_disks.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The symbols this platform's icon set has in place of the ones the rows name.
QString mapped(const QString& icon) {
  // Built once, at the first call. A name absent from the table comes back unchanged, so
  // "server.rack" stays "server.rack" while "number.circle" becomes "list.number".
  static const QHash<QString, QString> table = {
      {QStringLiteral("number.circle"), QStringLiteral("list.number")},
      {QStringLiteral("exclamationmark.shield"), QStringLiteral("lock.shield")},
      {QStringLiteral("person.2.badge.key"), QStringLiteral("person.2")},
      {QStringLiteral("externaldrive.badge.wifi"), QStringLiteral("externaldrive.connected.to.line.below")},
  };
  return table.value(icon, icon);
}

// Leaves `enabled` at its default of true. Only shareWork passes a path and a name; the other
// kinds keep them empty.
MacLinkPanel::Action act(MacLinkPanel::Action::Kind kind, const QString& label, const QString& icon,
                         const QString& button, const QString& path = {}, const QString& name = {}) {
  MacLinkPanel::Action a;
  a.kind = kind;
  a.label = label;
  a.icon = icon;
  a.button = button;
  a.path = path;
  a.name = name;
  return a;
}

// Until the linking reports an exchange folder, the path is the one named by exchangeShare() in
// the home folder. The prepare test thus has a path to compare before that folder is known.
QString exchangePath(const MacLink& link) {
  const QString folder = link.exchangeFolder();
  return folder.isEmpty() ? QDir::home().filePath(MacLink::exchangeShare()) : folder;
}

}  // namespace

// The signals go through the queued rebuild, but the first one is called directly, so that the
// panel has its rows as soon as it is constructed. `link` is kept by reference and must outlive
// the panel.
MacLinkPanel::MacLinkPanel(const SettingsParts& parts, MacLink& link, std::optional<QString> workUUID, QWidget* parent)
    : QWidget(parent), parts_(parts), link_(link), workUUID_(std::move(workUUID)) {
  setObjectName(QStringLiteral("macLinkPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Several signals in one turn give a single rebuild: the first sets pending_, the next ones
  // return, and rebuild() clears it. The delay also matters for clicks, because rebuild() deletes
  // the group at once and would otherwise destroy a button still handling the click that raised
  // the signal. The timer is bound to the panel, so nothing runs once the panel is destroyed.
  auto later = [this] {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
  };
  for (auto signal : {&MacLink::bonjourPeersChanged, &MacLink::remotePeersChanged, &MacLink::messageChanged,
                      &MacLink::mySharesChanged, &MacLink::sharingChanged, &MacLink::situationChanged})
    connect(&link_, signal, this, later);
  onSettingsShown(parts_, this, later);
  rebuild();
}

// Rebuilds directly, unlike the signals, so it must not be called from a click on one of the
// panel's own rows. A rebuild still queued from before then finds the same signature and leaves
// the widgets alone.
void MacLinkPanel::setWorkUUID(std::optional<QString> workUUID) {
  if (workUUID == workUUID_) return;
  workUUID_ = std::move(workUUID);
  rebuild();
}

// Depends on its arguments alone, so it can be called without a panel. The list begins with
// exactly one row about the code or the opening; prepare and shareWork may follow, in that order.
// With sharing on, the account ready, a valid code, the central role, an unshared exchange folder
// and an unshared local work disk, the result is newCode, prepare, shareWork.
QList<MacLinkPanel::Action> MacLinkPanel::actions(const MacLink& link, const AppSettings& settings,
                                                  const QList<VolumeIdentity>& volumes,
                                                  const std::optional<QString>& workUUID) {
  QList<Action> out;
  // A sharing state that is not known yet counts as off, which leads to the open row alone.
  const bool sharingOn = link.fileSharingOn().value_or(false);
  const QString& code = link.codes().pairing;
  using K = Action::Kind;
  bool codeRow = false;
  if (sharingOn && link.accountReady() && TeamCodes::isValid(code)) {
    codeRow = true;
    out.append(act(K::newCode,
                   PlatformWords::apply(QStringLiteral("Code de ce Mac : ")) + TeamCodes::pretty(code) +
                       PlatformWords::apply(QStringLiteral(" (à taper sur les autres Mac)")),
                   QStringLiteral("number.circle"), QStringLiteral("Nouveau code")));
  } else if (sharingOn && link.accountReady() && TeamCodes::isLegacy(code)) {
    out.append(
        act(K::newCode,
            PlatformWords::apply(QStringLiteral("Ancien code à 6 chiffres, trop facile à deviner : crée un code de "
                                                "10 caractères (à retaper sur les autres Mac)")),
            QStringLiteral("exclamationmark.shield"), QStringLiteral("Nouveau code")));
  } else {
    out.append(
        act(K::open,
            PlatformWords::apply(QStringLiteral("Ouvrir ce Mac aux autres (ton mot de passe sera demandé une fois)")),
            QStringLiteral("person.2.badge.key"), QStringLiteral("Ouvrir")));
  }
  // Below this point the rows share folders, which needs file sharing to be on. An account that is
  // not ready does not stop here: the work disk can still be offered under the open row.
  if (!sharingOn) return out;
  // codeRow is true for a valid code only, so a central computer with an old six-digit code is
  // first asked to renew it. One mismatch is enough to offer the preparation: a folder already
  // shared while the settings point at another one still gives the row.
  if (codeRow && link.isCentral()) {
    const QString exchange = exchangePath(link);
    if (!link.isShared(exchange) || settings.sharedIndexFolder != exchange)
      out.append(act(K::prepare, PlatformWords::apply(QStringLiteral("Préparer ce Mac pour les autres")),
                     QStringLiteral("server.rack"), QStringLiteral("Préparer")));
  }
  if (workUUID) {
    for (const VolumeIdentity& v : volumes) {
      if (v.uuid != *workUUID) continue;
      // The root path is tested before it is dereferenced. A work disk that has no mount folder,
      // is a network volume or is already shared gives no row.
      if (!v.isNetwork() && v.rootPath && !v.rootPath->isEmpty() && !link.isShared(*v.rootPath))
        out.append(act(K::shareWork, QStringLiteral("Partager ") + TwinDisks::besidePlugged(v.name, v.uuid, volumes),
                       QStringLiteral("externaldrive"), QStringLiteral("Partager"), *v.rootPath, v.name));
      break;  // later volumes with the same identifier are not looked at
    }
  }
  return out;
}

// Receives the copy of the action its button was made with, so the path and name are those the row
// showed.
void MacLinkPanel::run(const Action& action) {
  switch (action.kind) {
    case Action::Kind::newCode:
      // A new code unlinks every computer until it is typed there: asked once more first.
      if (confirmation_) return;
      // confirmation_ is a QPointer and turns null when the box is destroyed, which lets a later
      // click ask again. The work disk is read when the user confirms, not when the box opens.
      confirmation_ = AdvancedNetworkSettings::confirmNewCode(this, link_.codes().pairing, [this] {
        link_.openToOthers(workUUID_, true, std::nullopt);
      });
      return;
    case Action::Kind::open:
    // Opening and preparing make the same call; the two kinds differ in the row's wording only.
    case Action::Kind::prepare: link_.openToOthers(workUUID_, false, std::nullopt); return;
    case Action::Kind::shareWork: link_.share(action.path, action.name); return;
  }
}

// Reads the whole state first, then replaces the group only if something shown has changed.
// Keeping the widgets otherwise preserves the keyboard focus and any click in progress.
void MacLinkPanel::rebuild() {
  pending_ = false;
  const QList<Action> now = actions(link_, parts_.record(), parts_.disks.volumes(), workUUID_);
  const QList<MacLink::Share> shares = link_.appShares();
  const QList<MacLink::Peer> peers = link_.peers();
  // Control characters close the fields so that neighbouring texts cannot merge: "ab" then "c"
  // differs from "a" then "bc". An absent message (8) differs from an empty one (7). The busy
  // state is included because it decides whether the link buttons are enabled, so any new input
  // that changes a row must be added here too.
  QString signature;
  for (const Action& a : now) signature += a.label + QChar(1) + a.path + QChar(2);
  for (const MacLink::Share& s : shares) signature += s.name + QChar(1) + s.path + QChar(3);
  for (const MacLink::Peer& p : peers)
    signature += p.id() + QChar(1) + p.role + (link_.isLinked(p) ? QChar(5) : QChar(6));
  signature += link_.message().value_or(QString()) + QChar(link_.message() ? 7 : 8) + QChar(link_.busy() ? 9 : 10);
  if (group_ && signature == signature_) return;
  signature_ = signature;
  shown_ = now;

  delete group_;
  group_ = new SettingsGroup(PlatformWords::apply(QStringLiteral("Connexion des Mac")), link_.message(), this);
  group_->setObjectName(QStringLiteral("macLinkGroup"));
  if (group_->footer()) group_->footer()->setTextFormat(Qt::PlainText);
  layout()->addWidget(group_);

  for (int i = 0; i < now.size(); ++i) {
    const Action& action = now[i];
    auto* button = new QPushButton(action.button);
    button->setObjectName(QStringLiteral("actionButton"));
    button->setEnabled(action.enabled);
    // The action is captured by copy, since `now` is gone when the button is clicked.
    connect(button, &QPushButton::clicked, this, [this, action] { run(action); });
    // Only the final row of the whole group is marked last. With two actions, one share and no
    // peer, the second action gets false and the share gets true.
    const bool last = i == now.size() - 1 && peers.isEmpty() && shares.isEmpty();
    auto* row = new SettingsRow(action.label, mapped(action.icon), last, button, group_);
    row->setObjectName(QStringLiteral("actionRow"));
    group_->addRow(row);
  }
  for (int i = 0; i < shares.size(); ++i) {
    const MacLink::Share& share = shares[i];
    auto* button = new QPushButton(QStringLiteral("Ne plus partager"));
    button->setObjectName(QStringLiteral("unshareButton"));
    connect(button, &QPushButton::clicked, this, [this, share] { link_.unshare(share); });
    const bool last = peers.isEmpty() && share == shares.last();
    auto* row = new SettingsRow(QStringLiteral("« ") + share.name + QStringLiteral(" » est partagé"),
                                mapped(QStringLiteral("externaldrive.badge.wifi")), last, button, group_);
    row->setObjectName(QStringLiteral("shareRow"));
    group_->addRow(row);
  }
  for (int i = 0; i < peers.size(); ++i) {
    const MacLink::Peer& peer = peers[i];
    const bool central = peer.role == QLatin1String("central");
    QWidget* control = nullptr;
    if (link_.isLinked(peer)) {
      auto* linked = new QWidget;
      linked->setObjectName(QStringLiteral("peerLinked"));
      auto* line = new QHBoxLayout(linked);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(4);
      QLabel* text = Theme::label(QStringLiteral("Relié"), {.size = 12, .colour = Theme::green()}, linked);
      auto* mark = new QLabel(linked);
      mark->setPixmap(Icons::pixmap(QStringLiteral("checkmark.circle.fill"), 12, Theme::green()));
      line->addWidget(text);
      line->addWidget(mark);
      control = linked;
    } else {
      auto* button = new QPushButton(QStringLiteral("Relier"));
      button->setObjectName(QStringLiteral("linkPeer"));
      button->setAccessibleName(QStringLiteral("Relier ") + peer.name);
      button->setEnabled(!link_.busy());
      connect(button, &QPushButton::clicked, this, [this, peer] { link_.linkTo(peer); });
      control = button;
    }
    auto* row = new SettingsRow(peer.name + (central ? QStringLiteral(" · Ordinateur central")
                                                     : QStringLiteral(" · poste de montage")),
                                central ? QStringLiteral("server.rack") : QStringLiteral("laptopcomputer"),
                                i == peers.size() - 1, control, group_);
    row->setObjectName(QStringLiteral("peerRow"));
    // The peer's name is part of this text; as plain text, a "<" in it is displayed instead of
    // being read as markup.
    row->label()->setTextFormat(Qt::PlainText);
    group_->addRow(row);
  }
  // Shown at once, not at the next turn: the rows are what the user reads now.
  group_->show();
}

MacLinkSection::MacLinkSection(Source source, std::function<std::optional<QString>()> workUUID, QWidget* parent)
    : QWidget(parent), source_(source), workUUID_(std::move(workUUID)) {
  setObjectName(QStringLiteral("macLinkSection"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  showFace(showsDetails());
}

bool MacLinkSection::showsDetails() const { return SettingsWriter::value(detailsKey(), false).toBool(); }

// Does nothing while the assistant is up: the panel asks workUUID_ again when it is made, so no
// change is lost.
void MacLinkSection::workChanged() {
  if (panel_) panel_->setWorkUUID(workUUID_ ? workUUID_() : std::nullopt);
}

// Builds the face from scratch at each switch. The old one is hidden at once but deleted later,
// and the three pointers are cleared first because what they point to goes with it.
void MacLinkSection::showFace(bool details) {
  if (face_) {
    face_->hide();
    face_->deleteLater();
  }
  panel_ = nullptr;
  assistant_ = nullptr;
  back_ = nullptr;
  face_ = new QWidget(this);
  auto* column = new QVBoxLayout(face_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  if (!details) {
    LinkAssistant::Options options;
    options.skipRole = true;
    // Switched after the click that asks for it has ended: the assistant goes with the switch.
    options.onAllSettings = [this] {
      SettingsWriter::setInBackground(detailsKey(), true);
      // The face is passed explicitly instead of being read back from the settings, so the switch
      // does not depend on when the background write ends.
      QTimer::singleShot(0, this, [this] { showFace(true); });
    };
    // The maker may be empty or return null. Either way assistant_ stays null and the panel below
    // takes its place, without the back button since details were not asked for.
    if (source_.assistant) assistant_ = source_.assistant(std::move(options), face_);
    if (assistant_) column->addWidget(assistant_);
  }
  if (!assistant_) {
    if (details) {
      back_ = new QPushButton(Icons::icon(QStringLiteral("chevron.left"), Theme::accent()),
                              QStringLiteral("Revenir à l'assistant"), face_);
      back_->setObjectName(QStringLiteral("backToAssistant"));
      back_->setFlat(true);
      back_->setCursor(Qt::PointingHandCursor);
      back_->setStyleSheet(Theme::textButtonSheet(Theme::accent(), QStringLiteral("text-align: left;")));
      connect(back_, &QPushButton::clicked, this, [this] {
        SettingsWriter::setInBackground(detailsKey(), false);
        QTimer::singleShot(0, this, [this] { showFace(false); });
      });
      column->addWidget(back_, 0, Qt::AlignLeft);
    }
    panel_ = new MacLinkPanel(source_.parts, source_.link, workUUID_ ? workUUID_() : std::nullopt, face_);
    column->addWidget(panel_);
  }
  column_->addWidget(face_);
  face_->show();
}
