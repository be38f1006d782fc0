// MacLink: connecting to the other computers and keeping their shares mounted.
#include "app/linking/link_system.h"
#include "app/linking/mac_link.h"

#include "core/linking/team_codes.h"
#include "platform/async.h"
#include "platform/volume_info.h"

#include <QDir>
#include <QHash>
#include <QPointer>
#include <QSet>

namespace {

// What the system's mount answers mean for the code.
bool refusedCode(int status) { return status == 1 || status == 13 || status == 80; }
bool cancelled(int status) { return status == -128 || status == 89; }

// A name that can stand as one path element of an smb:// address.
bool formsAddress(const QString& share) {
  return !share.isEmpty() && !share.contains(QLatin1Char('/')) && !share.contains(QChar(0));
}

}  // namespace

void MacLink::setSystem(std::shared_ptr<LinkSystem> system) { system_ = std::move(system); }
void MacLink::setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

void MacLink::linkTo(const Peer& peer) {
  const std::optional<QString> stored = codeFor(peer);
  if (stored && *stored == codes_.pairing && accountReady_) {
    connectTo(peer, false);
    return;
  }
  setAskingCode(peer);
}

void MacLink::connectTo(const Peer& peer, bool silent) {
  // Only a code the user gave for this computer: this one's own code is not offered to whoever announces.
  const std::optional<QString> code = codeFor(peer);
  if (!code) {
    if (!silent) setAskingCode(peer);
    return;
  }
  if (!system_) return;
  beginWork();
  Async::run(
      this, [system = system_, host = peer.host] { return system->reachableIPv4(host); },
      [this, peer, code = *code, silent](const std::optional<QString>& address) {
        endWork();
        mountShares(peer, address.value_or(peer.host), code, silent);
      });
}

void MacLink::mountShares(const Peer& peer, const QString& address, const QString& code, bool silent) {
  for (const QString& share : peer.shares) {
    if (mountPoint(share) || !formsAddress(share)) continue;
    beginWork();
    Async::run(
        this, [system = system_, address, share, code] { return system->mount(address, share, code); },
        [this, peer, share, code, silent](const LinkSystem::MountAnswer& answer) {
          endWork();
          mountAnswered(peer, share, code, silent, answer);
        });
  }
}

void MacLink::mountAnswered(const Peer& peer, const QString& share, const QString& code, bool silent,
                            const LinkSystem::MountAnswer& answer) {
  if (answer.status == 0 && !answer.mountPaths.isEmpty()) {
    const QString path = answer.mountPaths.first();
    const bool exchange = share == exchangeShare();
    if (!networkMounts_.contains(qMakePair(path, share))) networkMounts_.append(qMakePair(path, share));
    mountedFrom_.insert(QDir::cleanPath(path), peer.host);
    refusedCodes_.remove(peer.host);
    if (exchange) {
      changeSettings([path](AppSettings& s) { s.sharedIndexFolder = path; });
      if (peer.role == QLatin1String("central")) linkedCentralHost_ = peer.host;
      // A computer added by address tells its shoot only through this folder: listed again now, not in two minutes.
      if (settings().manualHosts.contains(peer.host)) refreshRemote(true);
    }
    storePeerCode(peer.host, code);
    setMessage(PlatformWords::apply(QStringLiteral("Connecté à « %1 » de %2.")).arg(share, peer.name));
    if (hooks_.refreshVolumes) hooks_.refreshVolumes();
    if (!exchange) adopt(path);
    if (typedCodes_.value(peer.host) == code) {
      typedCodes_.remove(peer.host);
      openWithTypedCode(peer, code);
    }
    return;
  }
  if (refusedCode(answer.status)) {
    if (typedCodes_.value(peer.host) == code) typedCodes_.remove(peer.host);
    const auto stored = codes_.peers.constFind(peer.host);
    // The late refusal of a code the user has replaced since says nothing of the new one.
    if (stored != codes_.peers.cend() && *stored != code) return;
    const bool hadStored = stored != codes_.peers.cend();
    // A computer with several shares refuses the code once for each: the first refusal was told (or asked again).
    if (!hadStored && refusedCodes_.value(peer.host) == code) return;
    refusedCodes_.insert(peer.host, code);
    storePeerCode(peer.host, std::nullopt);
    if (hadStored)
      setMessage(PlatformWords::apply(
                     QStringLiteral("Code refusé par %1. Tape le code affiché sur %1 (Réglages › Relier les Mac)."))
                     .arg(peer.name));
    else if (!silent)
      setAskingCode(peer);
    return;
  }
  if (silent || cancelled(answer.status)) return;
  setMessage(
      PlatformWords::apply(QStringLiteral("Connexion à « %1 » impossible (code %2). Sur %3, clique « Ouvrir ce Mac aux "
                                          "autres » dans Réglages › Relier les Mac."))
          .arg(share, QString::number(answer.status), peer.name));
}

void MacLink::submitCode(const QString& typed, const Peer& peer) {
  const QString code = TeamCodes::normalize(typed);
  setAskingCode(std::nullopt);
  if (!TeamCodes::isValid(code)) {
    setMessage(PlatformWords::apply(
                   QStringLiteral("Code incomplet : recopie les 10 caractères affichés sur %1, dans Réglages › "
                                  "Relier les Mac. Un ancien code à 6 chiffres ne marche plus : sur %1, clique "
                                  "« Nouveau code »."))
                   .arg(peer.name));
    return;
  }
  storePeerCode(peer.host, code);
  const bool toMount = std::any_of(peer.shares.cbegin(), peer.shares.cend(),
                                   [this](const QString& share) { return !mountPoint(share); });
  if (!toMount || !system_) {
    openWithTypedCode(peer, code);
    connectTo(peer, false);
    // A computer added by address was not asked anything without its code: it is now, and its answer said.
    if (peer.shares.isEmpty() && settings().manualHosts.contains(peer.host)) searchAdded(peer.host);
    return;
  }
  // This computer takes the typed code as its own only once the other one accepted it: a mistyped code is
  // refused there and stays nowhere.
  typedCodes_.insert(peer.host, code);
  connectTo(peer, false);
}

void MacLink::openWithTypedCode(const Peer& peer, const QString& code) {
  const auto linked = [this, peer] {
    setMessage(PlatformWords::apply(QStringLiteral("Relié à %1. %1 se connecte à ce Mac tout seul dans la minute."))
                   .arg(peer.name));
  };
  if (fileSharingOn_.value_or(false) && accountReady_ && codes_.pairing == code) {
    linked();
    return;
  }
  // A station opens itself with the disk it works on: before one is chosen there is nothing to open, and the
  // code waits as this computer's own for the shoot's start.
  const bool noDisk = !hooks_.workDiskUUID || !hooks_.workDiskUUID();
  if (!isCentral() && noDisk) {
    storePairingCode(code);
    setMessage(PlatformWords::apply(QStringLiteral("Relié à %1. Ce Mac s'ouvre à %1 avec son disque de travail quand "
                                                   "il rejoint le tournage."))
                   .arg(peer.name));
    return;
  }
  openingCode_ = code;
  emit sharingChanged();
  openToOthers(std::nullopt, false, code, [self = QPointer<MacLink>(this), linked, code](bool opened) {
    if (!self) return;
    if (self->openingCode_ == code) self->openingCode_.clear();
    if (opened) linked();
    emit self->sharingChanged();
  });
}

void MacLink::openStationDisk() {
  // The probe tells what is open already; until it came, nothing is known to be missing.
  if (!situation_.eventRuns || !fileSharingOn_ || busy_ || !hooks_.workDiskUUID) return;
  const std::optional<QString> work = hooks_.workDiskUUID();
  if (!work || stationDisksTried_.contains(*work)) return;
  openWorkDisk(*work, {});
}

void MacLink::openWorkDisk(const QString& uuid, const std::function<void()>& done) {
  const auto finish = [done] {
    if (done) done();
  };
  if (isCentral() || !system_ || !TeamCodes::isValid(codes_.pairing)) return finish();
  std::optional<QString> root;
  if (hooks_.volumes)
    for (const VolumeIdentity& v : hooks_.volumes())
      if (v.uuid == uuid && !v.isNetwork() && v.rootPath) root = QDir::cleanPath(*v.rootPath);
  if (!root) return finish();  // not mounted here: tried once it is
  stationDisksTried_.insert(uuid);
  if (isShared(*root) && fileSharingOn_.value_or(false) && accountReady_) return finish();
  openToOthers(uuid, false, codes_.pairing, [finish](bool) { finish(); });
}

bool MacLink::isLinked(const Peer& peer) const {
  const std::optional<QString> stored = codeFor(peer);
  if (!stored) return false;
  // A computer added by address that listed no disk did not answer with the code (that failure is told): it is not
  // linked, whatever code this computer holds for it.
  if (peer.shares.isEmpty() && settings().manualHosts.contains(peer.host)) return false;
  // Its shares mounted with the code this computer is being opened with: linked already, the opening goes on.
  const bool own = TeamCodes::isValid(codes_.pairing) && *stored == codes_.pairing;
  if (!own && (openingCode_.isEmpty() || *stored != openingCode_)) return false;
  for (const QString& share : peer.shares)
    if (!mountPoint(share)) return false;
  return true;
}

std::optional<QString> MacLink::mountPoint(const QString& share) const {
  // Share names do not tell case apart, and GVfs names its folders in lower case.
  for (const auto& [path, name] : networkMounts_)
    if (name.compare(share, Qt::CaseInsensitive) == 0) return path;
  return std::nullopt;
}

std::optional<QString> MacLink::networkName(const VolumeIdentity& volume) const {
  if (!volume.isNetwork() || !volume.rootPath) return std::nullopt;
  const QString at = QDir::cleanPath(*volume.rootPath);
  for (const auto& [path, mounted] : networkMounts_) {
    if (QDir::cleanPath(path) != at || mounted.compare(exchangeShare(), Qt::CaseInsensitive) == 0) continue;
    // The computer it was mounted from, else the one computer that announces a share of that name.
    const QString from = mountedFrom_.value(at);
    std::optional<QString> found;
    int owners = 0;
    for (const Peer& peer : peers())
      for (const QString& share : peer.shares) {
        if (share.compare(mounted, Qt::CaseInsensitive) != 0) continue;
        const QString name = VolumeInfo::computerDiskName(share, peer.name);
        if (peer.host == from) return name;
        ++owners;
        found = name;
      }
    return owners == 1 ? found : std::nullopt;
  }
  return std::nullopt;
}

void MacLink::adopt(const QString& mountedAt) {
  if (!settings().studioMode || !hooks_.volumes) return;
  const QString wanted = QDir::cleanPath(mountedAt);
  for (const VolumeIdentity& v : hooks_.volumes()) {
    if (!v.rootPath || QDir::cleanPath(*v.rootPath) != wanted) continue;
    pendingAdoptions_.removeAll(wanted);
    const AppSettings& s = settings();
    if (s.studioDisks.contains(v.uuid) || s.studioBackup == v.uuid) return;
    changeSettings([uuid = v.uuid](AppSettings& s) {
      if (!s.studioDisks.contains(uuid)) s.studioDisks.append(uuid);
    });
    if (hooks_.studioRefresh) hooks_.studioRefresh();
    return;
  }
  // The application reads its volumes again after a mount: the share is adopted once it is among them.
  if (!pendingAdoptions_.contains(wanted)) pendingAdoptions_.append(wanted);
}

void MacLink::volumesChanged() {
  const QStringList pending = pendingAdoptions_;
  for (const QString& path : pending) adopt(path);
}

void MacLink::adoptPosteDisks() {
  for (const Peer& peer : peers()) {
    if (peer.role != QLatin1String("poste")) continue;
    for (const QString& share : peer.shares)
      if (share != exchangeShare())
        if (const std::optional<QString> at = mountPoint(share)) adopt(*at);
  }
}

void MacLink::adoptExchangeIfMounted() {
  if (isCentral()) return;
  const std::optional<QString> at = mountPoint(exchangeShare());
  if (!at || settings().sharedIndexFolder == *at) return;
  changeSettings([path = *at](AppSettings& s) { s.sharedIndexFolder = path; });
}

void MacLink::autoReconnect() {
  if (busy_) {
    reconnectAfterWork_ = true;  // a computer that answered meanwhile is not left for the next look
    return;
  }
  // A station that wrote its file in this central's exchange folder reached it with this computer's code: that
  // is the code for its disks too, typed once on the station.
  if (isCentral() && hooks_.stationMachines && TeamCodes::isValid(codes_.pairing)) {
    const QSet<QString> reached = hooks_.stationMachines();
    // Anyone can announce the tag another computer announces: one announced by two computers names neither.
    QHash<QString, QSet<QString>> hostsByTag;
    for (const Peer& peer : peers())
      if (!peer.machine.isEmpty()) hostsByTag[peer.machine].insert(peer.host);
    for (const Peer& peer : peers())
      if (peer.role == QLatin1String("poste") && !peer.machine.isEmpty() && reached.contains(peer.machine) &&
          hostsByTag.value(peer.machine).size() == 1 && !codes_.peers.contains(peer.host) &&
          refusedCodes_.value(peer.host) != codes_.pairing)
        storePeerCode(peer.host, codes_.pairing);
  }
  const QDateTime t = now();
  for (const Peer& peer : peers()) {
    if (!codeFor(peer)) continue;
    const bool missing = std::any_of(peer.shares.cbegin(), peer.shares.cend(),
                                     [this](const QString& share) { return !mountPoint(share); });
    if (!missing) continue;
    const auto last = lastAutoTry_.constFind(peer.host);
    // A last attempt ahead of the clock (it was set back) would hold the next one off until the clock caught up.
    if (last != lastAutoTry_.cend() && *last <= t && last->msecsTo(t) < 60'000) continue;
    lastAutoTry_.insert(peer.host, t);
    connectTo(peer, true);
  }
}
