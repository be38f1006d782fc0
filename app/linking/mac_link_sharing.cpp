// MacLink: opening this computer to the others through Samba.
#include "app/linking/link_system.h"
#include "app/linking/mac_link.h"

#include "core/database/index_share.h"
#include "core/linking/team_codes.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"

#include <QDir>
#include <QPointer>

namespace {

// The folder is the volume's root or lies inside it.
bool onVolume(const QString& path, const QString& root) {
  const QString clean = QDir::cleanPath(root);
  return path == clean || path.startsWith(clean + QLatin1Char('/'));
}

// A disk's share as the messages name it: beside a plugged disk of the same name, with the beginning of its UUID as
// the sidebar shows it. The share keeps its own name on the network.
QString shownShare(const QString& name, const QString& path, const QList<VolumeIdentity>& volumes) {
  const QString clean = QDir::cleanPath(path);
  for (const VolumeIdentity& v : volumes)
    if (!v.isNetwork() && v.rootPath && QDir::cleanPath(*v.rootPath) == clean && v.name == name)
      return TwinDisks::besidePlugged(name, v.uuid, volumes);
  return name;
}

}  // namespace

QString MacLink::exchangeFolder() const {
  const QString home = hooks_.homeFolder ? hooks_.homeFolder() : QDir::homePath();
  return QDir::cleanPath(home + QLatin1Char('/') + exchangeShare());
}

bool MacLink::isShared(const QString& path) const {
  return std::any_of(myShares_.cbegin(), myShares_.cend(), [&](const Share& s) { return s.path == path; });
}

QList<MacLink::Share> MacLink::appShares() const {
  QStringList roots;
  if (hooks_.volumes)
    for (const VolumeIdentity& v : hooks_.volumes())
      if (!v.isNetwork() && v.rootPath && QDir::cleanPath(*v.rootPath) != QLatin1String("/")) roots << *v.rootPath;
  const QString exchange = exchangeFolder();
  QList<Share> out;
  for (const Share& s : myShares_) {
    const QString path = QDir::cleanPath(s.path);
    if (path == exchange ||
        std::any_of(roots.cbegin(), roots.cend(), [&](const QString& r) { return onVolume(path, r); }))
      out.append(s);
  }
  return out;
}

LinkSystem::AdminRequest MacLink::openRequest(const std::optional<QString>& workUUID, const QString& code) const {
  LinkSystem::AdminRequest request;
  request.kind = LinkSystem::AdminRequest::Kind::open;
  request.code = code;
  if (isCentral()) {
    request.exchange = exchangeFolder();
    if (!isShared(*request.exchange)) request.shares.append({*request.exchange, exchangeShare()});
  }
  // Only the chosen work disk goes beside the exchange folder: the other disks plugged in stay private.
  const std::optional<QString> work =
      workUUID ? workUUID : (hooks_.workDiskUUID ? hooks_.workDiskUUID() : std::nullopt);
  if (!work || !hooks_.volumes) return request;
  for (const VolumeIdentity& v : hooks_.volumes()) {
    if (v.uuid != *work || v.isNetwork() || !v.rootPath) continue;
    const QString root = QDir::cleanPath(*v.rootPath);
    if (root == QLatin1String("/") || isShared(root)) break;
    request.shares.append({root, v.name});
    break;
  }
  return request;
}

void MacLink::openToOthers(const std::optional<QString>& workUUID, bool newCode, const std::optional<QString>& code,
                           const std::function<void(bool)>& done) {
  const auto finish = [done](bool ok) {
    if (done) done(ok);
  };
  // A code stored for another computer is never taken as this one's own here: the caller passes it as `code`
  // once the user chose it.
  QString use;
  if (code) {
    use = TeamCodes::normalize(*code);
    if (!TeamCodes::isValid(use)) {
      setMessage(QStringLiteral("Ouverture impossible : le code d'équipe doit avoir 10 caractères."));
      finish(false);
      return;
    }
  } else if (newCode || !TeamCodes::isValid(codes_.pairing)) {
    use = TeamCodes::generate();
  } else {
    use = codes_.pairing;
  }
  if (!system_) {
    finish(false);
    return;
  }
  const LinkSystem::AdminRequest request = openRequest(workUUID, use);
  beginWork();
  Async::run(
      this,
      [system = system_, request] {
        // A folder that cannot be made is left to the helper, whose share of it then fails quietly.
        if (request.exchange) QDir().mkpath(*request.exchange + QLatin1Char('/') + IndexShare::folderName());
        return system->runAdmin(request);
      },
      [this, request, finish](const std::optional<QString>& error) {
        endWork();
        if (error) {
          if (!error->isEmpty()) setMessage(QStringLiteral("Ouverture impossible : ") + *error);
        } else {
          storePairingCode(request.code);
          if (request.exchange)
            changeSettings([path = *request.exchange](AppSettings& s) { s.sharedIndexFolder = path; });
          setMessage(PlatformWords::apply(QStringLiteral("Ce Mac est ouvert aux autres. Code de l'équipe : %1."))
                         .arg(TeamCodes::pretty(request.code)));
        }
        finish(!error);
        refresh();
      });
}

void MacLink::share(const QString& path, const QString& name) {
  if (!system_) return;
  LinkSystem::AdminRequest request;
  request.kind = LinkSystem::AdminRequest::Kind::share;
  request.shares = {{path, name}};
  beginWork();
  Async::run(
      this, [system = system_, request] { return system->runAdmin(request); },
      [this, name = shownShare(name, path, hooks_.volumes ? hooks_.volumes() : QList<VolumeIdentity>())](
          const std::optional<QString>& error) {
        endWork();
        if (!error)
          setMessage(QStringLiteral("« %1 » est partagé sur le réseau.").arg(name));
        else if (!error->isEmpty())
          setMessage(QStringLiteral("Partage de « %1 » impossible : %2").arg(name, *error));
        refresh();
      });
}

void MacLink::unshare(const Share& share) {
  if (!system_) return;
  LinkSystem::AdminRequest request;
  request.kind = LinkSystem::AdminRequest::Kind::unshare;
  request.name = share.name;
  beginWork();
  Async::run(
      this, [system = system_, request] { return system->runAdmin(request); },
      [this, name = shownShare(share.name, share.path, hooks_.volumes ? hooks_.volumes() : QList<VolumeIdentity>())](
          const std::optional<QString>& error) {
        endWork();
        if (!error)
          setMessage(QStringLiteral("« %1 » n'est plus partagé.").arg(name));
        else if (!error->isEmpty())
          setMessage(QStringLiteral("Impossible d'arrêter le partage de « %1 » : %2").arg(name, *error));
        refresh();
      });
}
