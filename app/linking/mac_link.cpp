/*
 * Keeps the list of the other computers and this one's own announcement in step with the network.
 * start() begins browsing and registers a heartbeat job; a tick runs one refresh, which probes the
 * system on the pool, stores the answers on the main thread, announces again if something changed,
 * lists the computers added by address and then reconnects. Found services come in separately,
 * through servicesChanged. The setters compare before they store and emit, so the screens and the
 * owner hear of real changes only.
 */
#include "app/linking/mac_link.h"

#include "core/schedule/heartbeat.h"
#include "platform/async.h"
#include "core/linking/announcement.h"
#include "core/linking/team_codes.h"

#include <QPointer>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>

QString MacLink::account() { return QStringLiteral("vantelstudio"); }

// For example "montage.studio.lan" gives "montage.local", and "montage" gives the same. Empty
// parts are skipped, so a name made of dots alone has no label and comes back unchanged.
QString MacLink::hostFrom(const QString& systemHostName) {
  if (systemHostName.endsWith(QLatin1String(".local"))) return systemHostName;
  const QStringList labels = systemHostName.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  if (labels.isEmpty()) return systemHostName;
  return labels.first() + QStringLiteral(".local");
}

QString MacLink::host() {
  static const QString own = hostFrom(QSysInfo::machineHostName());
  return own;
}

namespace {
MacLink::Backends& installed() {
  // Built on first use, so a test can install its backends whatever the order in which other
  // statics are set up.
  static MacLink::Backends backends;
  return backends;
}
}  // namespace

// Affects only the backends made afterwards; a link that already exists keeps the ones it was
// given.
void MacLink::installBackends(Backends backends) { installed() = std::move(backends); }

std::unique_ptr<DnsSd> MacLink::makeDnsSd() { return installed().dnsSd ? installed().dnsSd() : DnsSd::system(); }

std::shared_ptr<LinkSystem> MacLink::makeSystem() {
  return installed().system ? installed().system() : LinkSystem::system();
}

MacLink::MacLink(std::unique_ptr<DnsSd> dnsSd, QString ownHost, QObject* parent)
    : QObject(parent), dnsSd_(std::move(dnsSd)), ownHost_(std::move(ownHost)) {
  // Connected before start() browses, so the first services found are not missed.
  connect(dnsSd_.get(), &DnsSd::servicesChanged, this, &MacLink::readServices);
}

MacLink::~MacLink() = default;

void MacLink::start(Heartbeat& heartbeat, const QDateTime& now) {
  // A second call would register the heartbeat job twice.
  if (started_) return;
  started_ = true;
  dnsSd_->browse(Announcement::serviceType);
  // The heartbeat keeps this function, so the QPointer makes it do nothing once the link is
  // destroyed.
  heartbeat.every(period, jobName(), now, [self = QPointer<MacLink>(this)] {
    if (self) self->tick();
  });
  tick();
}

void MacLink::tick() {
  // A tick that falls during a running refresh is dropped, not queued. The flag is cleared only in
  // the callback below, so refresh() must reach done for later ticks to work. A direct call of
  // refresh() neither checks nor sets the flag.
  if (refreshing_) return;
  refreshing_ = true;
  refresh([self = QPointer<MacLink>(this)] {
    if (!self) return;
    self->adoptExchangeIfMounted();
    self->openStationDisk();
    self->refreshing_ = false;
  });
}

// Carries the answers of the blocking probes from the pool to the main thread, where storeProbe()
// takes them in.
struct MacLink::Probe {
  bool smbOpen = false;
  bool account = false;
  QList<QPair<QString, QString>> sharePoints;
  QList<QPair<QString, QString>> mounts;
};

void MacLink::refresh(std::function<void()> done) {
  // The part common to both paths, with and without a system side. It comes after the probe is
  // stored, so that autoReconnect() works from the current mounts.
  const auto rest = [this, done = std::move(done)] {
    advertise();
    refreshRemote(false, [self = QPointer<MacLink>(this), done](const QSet<QString>&) {
      if (!self) return;
      self->autoReconnect();
      if (done) done();
    });
  };
  // Without a system side nothing is probed and fileSharingOn_ stays absent, but this computer is
  // still announced.
  if (!system_) {
    rest();
    return;
  }
  Async::run(
      this,
      [system = system_] {
        // Runs off the main thread, so it touches the captured system and not this object. The
        // copied shared_ptr keeps the system alive until the calls return.
        Probe p;
        p.smbOpen = system->smbOpen();
        p.sharePoints = system->sharePoints();
        p.account = system->accountExists();
        p.mounts = system->networkMounts();
        return p;
      },
      [this, rest](const Probe& p) {
        storeProbe(p);
        rest();
      });
}

void MacLink::storeProbe(const Probe& p) {
  setFileSharingOn(p.smbOpen);
  setAccountReady(p.account);
  // Replaces the whole list, so a share unmounted since the last probe drops out here.
  networkMounts_ = p.mounts;
  QList<Share> shares;
  // These pairs hold the name first, while those of networkMounts_ hold the path first.
  for (const auto& [name, path] : p.sharePoints) shares.append(Share{name, path});
  setMyShares(shares);
}

void MacLink::setClock(std::function<QDateTime()> now) { clock_ = std::move(now); }

QDateTime MacLink::now() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }

const AppSettings& MacLink::settings() const {
  // Returned by reference, so the default settings must outlive the call.
  static const AppSettings none;
  return hooks_.settings ? hooks_.settings() : none;
}

void MacLink::changeSettings(const std::function<void(AppSettings&)>& change) {
  if (hooks_.changeSettings) hooks_.changeSettings(change);
}

// Without an owner (tests of the announcement alone) the codes are kept here; with one, it writes them and
// pushes them back through setCodes().
void MacLink::storePeerCode(const QString& host, const std::optional<QString>& code) {
  if (hooks_.setPeerCode) {
    hooks_.setPeerCode(host, code);
    return;
  }
  // Works on a copy: changing codes_ in place would make setCodes() find nothing different and
  // emit no signal.
  Codes c = codes_;
  if (code)
    c.peers.insert(host, *code);
  else
    c.peers.remove(host);
  setCodes(c);
}

void MacLink::storePairingCode(const QString& code) {
  if (hooks_.setPairingCode) {
    hooks_.setPairingCode(code);
    return;
  }
  Codes c = codes_;
  c.pairing = code;
  setCodes(c);
}

void MacLink::beginWork() {
  // A count, not a flag, because several works can overlap: with two mounts running, the first to
  // end leaves 1 and busy stays true, the second leaves 0 and clears it.
  ++working_;
  setBusy(true);
}

void MacLink::endWork() {
  working_ = std::max(0, working_ - 1);
  setBusy(working_ > 0);
  // After the caller has gone on with what this work answered, which may begin another.
  if (working_ == 0 && reconnectAfterWork_) {
    reconnectAfterWork_ = false;
    // The delay of 0 runs this from the event loop, once the current call has returned; with this
    // as context, it is dropped if the link is destroyed first.
    QTimer::singleShot(0, this, [this] { autoReconnect(); });
  }
}

void MacLink::advertise() {
  Announcement a;
  a.role = isCentral() ? QStringLiteral("central") : QStringLiteral("poste");
  a.host = ownHost_;
  a.shares = situation_.appShares;
  // A station leaves the event empty; invitation() and centralShoot() skip peers without one.
  if (isCentral() && situation_.eventRuns) a.event = situation_.eventName;
  const QByteArray txt = Announcement::withReceiptKey(
      Announcement::withMachine(a.toTxt(), hooks_.machineId ? Announcement::machineTag(hooks_.machineId()) : QString()),
      isCentral() ? receiptKey_ : QString());
  // DNS-SD needs a name; before the editor has one, the host's label stands in.
  const QString name =
      situation_.editorName.isEmpty() ? ownHost_.section(QLatin1Char('.'), 0, 0) : situation_.editorName;
  // The name is not part of the TXT record, so a renamed editor has to be checked for separately.
  if (txt == advertised_ && dnsSd_->announcedName() == name) return;
  // What could not be announced is not remembered, so the next refresh tries again.
  advertised_ = dnsSd_->announce(name, Announcement::serviceType, txt) ? txt : QByteArray();
}

void MacLink::readServices() {
  QList<Peer> found;
  for (const DnsSd::Service& service : dnsSd_->services()) {
    const std::optional<Announcement> a = Announcement::fromTxt(service.txt);
    // Skips records that are not a valid announcement, and this computer's own, which browsing
    // finds too.
    if (!a || a->host == ownHost_) continue;
    const QString tag = Announcement::machineOf(service.txt);
    const QString key = a->role == QLatin1String("central") ? Announcement::receiptKeyOf(service.txt) : QString();
    found.append(Peer{service.name, a->role, a->host, a->shares, a->event, tag, key});
    // Tags are added and not removed, so a computer that leaves the network still counts in
    // crewMachines() during this run.
    if (!tag.isEmpty()) seenMachines_.insert(tag);
  }
  const auto central = [](const Peer& p) { return p.role == QLatin1String("central"); };
  // Central computers first, then by name. The fixed order also serves the comparison below: the
  // same services received in another order do not count as a change.
  std::stable_sort(found.begin(), found.end(), [&](const Peer& x, const Peer& y) {
    if (central(x) != central(y)) return central(x);
    return x.name < y.name;
  });
  if (found == bonjourPeers_) return;
  bonjourPeers_ = found;
  emit bonjourPeersChanged();
  emit situationChanged();
}

void MacLink::setSituation(const Situation& situation) {
  if (situation == situation_) return;
  situation_ = situation;
  emit situationChanged();
  // Comes after situation_ is replaced, since whether a station's disk is to be opened depends on
  // the new event and role.
  openStationDisk();
}

void MacLink::setCodes(const Codes& codes) {
  if (codes == codes_) return;
  codes_ = codes;
  emit situationChanged();
}

void MacLink::setRemotePeers(const QList<Peer>& peers) {
  if (peers == remotePeers_) return;
  remotePeers_ = peers;
  emit remotePeersChanged();
  emit situationChanged();
}

std::optional<QSet<QString>> MacLink::crewMachines() const {
  // The addresses in the settings count as well as remotePeers_, which can still be empty before
  // the first listing.
  if (seenMachines_.isEmpty() || !remotePeers_.isEmpty() || !settings().manualHosts.isEmpty()) return std::nullopt;
  return seenMachines_;
}

QList<MacLink::Peer> MacLink::peers() const {
  QList<Peer> all = bonjourPeers_;
  for (const Peer& remote : remotePeers_)
    if (std::none_of(bonjourPeers_.cbegin(), bonjourPeers_.cend(),
                     [&](const Peer& found) { return found.host == remote.host; }))
      all.append(remote);
  return all;
}

// Outside a shoot, a computer set up as the next shoot's central computer opens and announces itself as one
// already, before the shoot turns the studio mode on.
bool MacLink::isCentral() const {
  // While an event runs its role alone decides: a station with studioMode on is not central. With
  // no event running, studioMode or the central role is enough.
  return situation_.eventRuns ? situation_.eventRoleCentral : situation_.studioMode || situation_.eventRoleCentral;
}

std::optional<MacLink::Peer> MacLink::invitation() const {
  if (situation_.eventRuns || isCentral()) return std::nullopt;
  for (const Peer& peer : peers())
    if (peer.role == QLatin1String("central") && !peer.event.isEmpty() && !declinedEvents_.contains(peer.event))
      return peer;
  return std::nullopt;
}

std::optional<MacLink::Peer> MacLink::centralShoot() const {
  if (isCentral()) return std::nullopt;
  std::optional<Peer> first;
  for (const Peer& peer : peers()) {
    if (peer.role != QLatin1String("central") || peer.event.isEmpty()) continue;
    // A central with a stored code wins over an earlier one without: if A has none and B has one,
    // B is returned; if neither has, A is.
    if (codeFor(peer)) return peer;
    if (!first) first = peer;
  }
  return first;
}

void MacLink::setReceiptKey(const QString& key) {
  if (key == receiptKey_) return;
  receiptKey_ = key;
  // Before start() the key is just kept, and the first refresh announces it; afterwards it goes
  // out without waiting for the next tick.
  if (started_) advertise();
}

std::optional<QString> MacLink::linkedCentralKey() const {
  // Looks at the stored codes and not at the peers present, so a linked computer whose central is
  // away gets the empty text, not none.
  if (std::none_of(codes_.peers.cbegin(), codes_.peers.cend(), [](const QString& c) { return TeamCodes::isValid(c); }))
    return std::nullopt;
  QString first;
  for (const Peer& peer : peers()) {
    if (peer.role != QLatin1String("central") || peer.receiptKey.isEmpty() || !codeFor(peer)) continue;
    // The central mounted last wins wherever it stands in the list; failing that, the first one
    // that qualifies.
    if (peer.host == linkedCentralHost_) return peer.receiptKey;
    if (first.isEmpty()) first = peer.receiptKey;
  }
  return first;
}

void MacLink::answerInvitation(const QString& event) {
  if (event.isEmpty() || declinedEvents_.contains(event)) return;
  declinedEvents_.insert(event);
  emit declinedEventsChanged();
  emit situationChanged();
}

void MacLink::setMessage(const std::optional<QString>& message) {
  if (message == message_) return;
  message_ = message;
  emit messageChanged();
}

void MacLink::setAskingCode(const std::optional<Peer>& peer) {
  if (peer == askingCode_) return;
  askingCode_ = peer;
  emit askingCodeChanged();
}

void MacLink::setMyShares(const QList<Share>& shares) {
  if (shares == myShares_) return;
  myShares_ = shares;
  emit mySharesChanged();
}

void MacLink::setFileSharingOn(std::optional<bool> on) {
  // Absent and false differ here, so the first probe notifies even when file sharing is off.
  if (on == fileSharingOn_) return;
  fileSharingOn_ = on;
  emit sharingChanged();
}

void MacLink::setAccountReady(bool ready) {
  if (ready == accountReady_) return;
  accountReady_ = ready;
  emit sharingChanged();
}

void MacLink::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  emit sharingChanged();
}

std::optional<QString> MacLink::codeFor(const Peer& peer) const {
  const auto it = codes_.peers.constFind(peer.host);
  // A stored code that is not valid counts as no code, so the peer is treated as not linked.
  if (it == codes_.peers.cend() || !TeamCodes::isValid(*it)) return std::nullopt;
  return *it;
}

std::optional<MacLink::OwnCodeChoice> MacLink::proposedOwnCode() const {
  if (TeamCodes::isValid(codes_.pairing)) return std::nullopt;
  return chooseOwnCode(codes_.peers);
}

// Groups the hosts by code, then keeps the largest group. With a: X, b: Y, c: Y the choice is Y
// with hosts b and c; with a: X, b: Y both have one host, and X wins because "a" comes before "b".
std::optional<MacLink::OwnCodeChoice> MacLink::chooseOwnCode(const QMap<QString, QString>& peerCodes) {
  QMap<QString, QStringList> byCode;  // hosts come in key order, so each list is sorted
  for (auto it = peerCodes.cbegin(); it != peerCodes.cend(); ++it)
    if (TeamCodes::isValid(it.value())) byCode[it.value()].append(it.key());
  std::optional<OwnCodeChoice> best;
  for (auto it = byCode.cbegin(); it != byCode.cend(); ++it) {
    // A list exists only once a host was appended, so first() has an element to read. A host has
    // one code, so two lists cannot share a first host and the tie is settled.
    const bool better = !best || it->size() > best->hosts.size() ||
                        (it->size() == best->hosts.size() && it->first() < best->hosts.first());
    if (better) best = OwnCodeChoice{it.key(), *it};
  }
  return best;
}
