// MacLink: the computers added by address.
#include "app/linking/mac_link.h"

#include "core/linking/team_codes.h"
#include "platform/async.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

namespace {

MacLink::Peer remotePeer(const QString& host, const QStringList& shares = {}, const QString& event = QString()) {
  return MacLink::Peer{host, QStringLiteral("central"), host, shares, event};
}

}  // namespace

// One listing of the added computers, one host after the other.
struct RemoteListing {
  QStringList hosts;
  QList<MacLink::Peer> before;
  QList<MacLink::Peer> found;
  QSet<QString> asked;  // the hosts this listing had a code for: the others were not tried
  std::function<void(const QSet<QString>&)> done;
};

void MacLink::addRemote(const QString& typed) {
  const QString host = typed.trimmed().remove(QStringLiteral("smb://"));
  if (host.isEmpty()) return;
  if (!settings().manualHosts.contains(host))
    changeSettings([host](AppSettings& s) {
      if (!s.manualHosts.contains(host)) s.manualHosts.append(host);
    });
  // The user typed this address: this computer's code may go to it. A code already stored for it is kept.
  if (!codes_.peers.contains(host)) {
    if (TeamCodes::isValid(codes_.pairing))
      storePeerCode(host, codes_.pairing);
    else
      setAskingCode(remotePeer(host));
  }
  searchAdded(host);
}

void MacLink::searchAdded(const QString& host) {
  setMessage(QStringLiteral("Recherche des disques de %1…").arg(host));
  refreshRemote(true, [self = QPointer<MacLink>(this), host](const QSet<QString>& asked) {
    if (!self) return;
    self->autoReconnect();
    const QList<Peer>& remote = self->remotePeers();
    const auto it = std::find_if(remote.cbegin(), remote.cend(), [&](const Peer& p) { return p.host == host; });
    if (it == remote.cend())
      self->setMessage(std::nullopt);
    else if (!it->shares.isEmpty())
      self->setMessage(QStringLiteral("Relié à %1.").arg(host));
    else if (!asked.contains(host))
      // Nothing was asked of it yet (its code is being asked for): no failure to tell.
      self->setMessage(std::nullopt);
    else
      self->setMessage(
          PlatformWords::apply(
              QStringLiteral("%1 ne répond pas ou refuse le code. Vérifie que Tailscale est allumé sur les deux Mac."))
              .arg(host));
  });
}

void MacLink::removeRemote(const QString& host) {
  if (settings().manualHosts.contains(host)) changeSettings([host](AppSettings& s) { s.manualHosts.removeAll(host); });
  QList<Peer> kept = remotePeers_;
  kept.removeIf([&](const Peer& p) { return p.host == host; });
  setRemotePeers(kept);
}

void MacLink::refreshRemote(bool force, std::function<void(const QSet<QString>&)> done) {
  const QStringList hosts = settings().manualHosts;
  if (hosts.isEmpty()) {
    setRemotePeers({});
    if (done) done({});
    return;
  }
  const QDateTime t = now();
  // A last listing ahead of the clock (it was set back) would hold the next one off until the clock caught up.
  if (!force && lastRemoteList_.isValid() && lastRemoteList_ <= t && lastRemoteList_.msecsTo(t) <= 120'000) {
    if (done) done({});
    return;
  }
  lastRemoteList_ = t;
  auto listing = std::make_shared<RemoteListing>();
  listing->hosts = hosts;
  listing->before = remotePeers_;
  listing->done = std::move(done);
  listRemote(listing);
}

void MacLink::listRemote(const std::shared_ptr<RemoteListing>& listing) {
  while (listing->found.size() < listing->hosts.size()) {
    const QString host = listing->hosts.at(listing->found.size());
    QStringList previous;
    for (const Peer& p : listing->before)
      if (p.host == host) previous = p.shares;
    const std::optional<QString> code = codeFor(remotePeer(host));
    if (!code) {
      listing->found.append(remotePeer(host));
      continue;
    }
    listing->asked.insert(host);
    if (!system_) {
      listing->found.append(remotePeer(host, previous));
      continue;
    }
    struct Listed {
      std::optional<QStringList> shares;
      QString event;
    };
    Async::run(
        this,
        [system = system_, host, code = *code, exchange = remoteExchange(host), shootAt = hooks_.shootAt] {
          Listed out{system->remoteShares(host, code), QString()};
          if (exchange && shootAt) out.event = shootAt(*exchange).value_or(QString());
          return out;
        },
        [this, listing, host, previous](const Listed& listed) {
          // No answer keeps what the host offered before.
          listing->found.append(remotePeer(host, listed.shares.value_or(previous), listed.event));
          listRemote(listing);
        });
    return;
  }
  setRemotePeers(listing->found);
  if (listing->done) listing->done(listing->asked);
}

std::optional<QString> MacLink::remoteExchange(const QString& host) const {
  for (const auto& [path, share] : networkMounts_) {
    if (share.compare(exchangeShare(), Qt::CaseInsensitive) != 0) continue;
    // Mounted by this run from that computer, or, mounted before it, from the one computer added by address.
    const auto from = mountedFrom_.constFind(QDir::cleanPath(path));
    if (from != mountedFrom_.cend() ? *from == host : settings().manualHosts == QStringList{host}) return path;
  }
  return std::nullopt;
}

bool MacLink::isDiskShareName(const QString& name) {
  return !name.isEmpty() && !name.endsWith(QLatin1Char('$')) && name != account();
}

QStringList MacLink::parseSMBView(const QString& output) {
  static const QRegularExpression disk(QStringLiteral("\\s{2,}Disk\\b"));
  QStringList names;
  for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QRegularExpressionMatch m = disk.match(line);
    if (!m.hasMatch()) continue;
    const QString name = line.left(m.capturedStart()).trimmed();
    if (isDiskShareName(name)) names.append(name);
  }
  return names;
}
