/*
 * Every 60 seconds the heartbeat calls tick(), which reads in the background what is installed and
 * running, then goes on to pass() on the main thread: that settles the keep-awake token, probes
 * the server and starts a backup when one is due. Role, host and library are worked out afresh at
 * each read from the settings, the event and the central computer's status. Background work gets
 * copies of what it needs and hands its result to a callback that updates the members, so they
 * need no lock. changed() tells listeners to read the state again.
 */
#include "app/editing/resolve_server.h"

#include "common/platform_words.h"
#include "common/shown_name.h"
#include "core/schedule/heartbeat.h"
#include "platform/async.h"
#include "platform/notifier.h"
#include "platform/sleep_inhibitor.h"
#include "common/text_fold.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString jobName = QStringLiteral("Serveur Resolve");
// In seconds, as secsTo() counts them.
constexpr double backupEvery = 1800;

// The inhibitor lock is a blocking call on the system bus: taken in the background, held as long as the token.
struct AwakeHolder : QObject {
  // Null until the background call has answered, so a token can exist, and awake() be true, a
  // moment before the lock is held.
  std::shared_ptr<SleepInhibitor> lock;
};

}  // namespace

// `notifier` is captured by reference in the notify function, which is why it has to outlive the
// server.
ResolveServer::System ResolveServer::systemSide(Notifier& notifier) {
  System s;
  s.projectServerInstalled = [] { return ResolveServerProbe::projectServerInstalled(); };
  s.resolveRunning = [] { return ResolveServerProbe::resolveRunning(); };
  s.addresses = [] { return ResolveServerProbe::addresses(); };
  s.probe = [](const QString& host, quint16 port) { return ResolveServerProbe::probe(host, port); };
  s.keepAwake = [](const QString& why) -> std::shared_ptr<void> {
    auto holder = std::make_shared<AwakeHolder>();
    Async::run(
        holder.get(), [why] { return std::make_shared<SleepInhibitor>(why); },
        [h = holder.get()](std::shared_ptr<SleepInhibitor> lock) { h->lock = std::move(lock); });
    // The shared_ptr<void> still remembers how to destroy an AwakeHolder, so dropping the last
    // copy of the token releases the lock with it.
    return holder;
  };
  s.notify = [&notifier](const QString& title, const QString& body) {
    Notifier::Notification n;
    n.title = title;
    n.body = body;
    n.sound = QStringLiteral("Glass");
    notifier.post(n);
  };
  // Answers with a failure until the caller assigns another function; backupNow() shows this text
  // after its own "Sauvegarde Resolve impossible : ".
  s.backup = [](const QMap<QString, QString>&, const QDateTime&) {
    return System::BackupOutcome{false, QStringLiteral("DaVinci Resolve n'est pas installé.")};
  };
  s.now = [] { return QDateTime::currentDateTime(); };
  return s;
}

ResolveServer::ResolveServer(Inputs inputs, System system, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)), system_(std::move(system)) {}

ResolveServer::~ResolveServer() = default;

ResolveServerHost::Published ResolveServer::published() const {
  // centralStatus is the one input that may be left unset. Without it, or without a status, the
  // result is empty and callers fall back on the settings.
  if (!inputs_.centralStatus) return {};
  const std::optional<QJsonObject> status = inputs_.centralStatus();
  if (!status) return {};
  return ResolveServerHost::fromStatus(*status);
}

std::optional<QString> ResolveServer::publishedHost() const {
  if (!inputs_.eventActive()) return std::nullopt;
  return published().host;
}

// A role chosen in the settings wins, event or not. Otherwise it is deduced during an event only:
// a central station hosts once facts_ says the project server is installed, so it has no role
// before the first background read; an editor's station joins once a host is published.
ResolveServerPlace ResolveServer::role() const {
  const AppSettings& s = inputs_.settings();
  if (s.resolveServerRole != ResolveServerPlace::aucun) return s.resolveServerRole;
  if (!inputs_.eventActive()) return ResolveServerPlace::aucun;
  if (s.eventRole == StationRole::central && facts_.installed) return ResolveServerPlace::ceMac;
  if (s.eventRole == StationRole::monteur && publishedHost()) return ResolveServerPlace::autreMac;
  return ResolveServerPlace::aucun;
}

QString ResolveServer::host() const {
  if (role() == ResolveServerPlace::ceMac) return QStringLiteral("127.0.0.1");
  // An address typed by the user goes before the published one. It is returned even when the role
  // is "aucun", so check() has to test the role as well as the host.
  QString typed = TextFold::trimmedBlanks(inputs_.settings().resolveServerAddress);
  if (!typed.isEmpty()) return typed;
  return publishedHost().value_or(QString());
}

QString ResolveServer::library() const {
  const AppSettings& s = inputs_.settings();
  if (s.eventRole == StationRole::monteur)
    if (const std::optional<QString> name = published().library) return *name;
  return s.resolveServerLibrary;
}

void ResolveServer::start(Heartbeat& heartbeat) {
  QPointer<ResolveServer> self(this);
  // The heartbeat keeps this job and may outlive the server: the QPointer turns null on
  // destruction and the job then does nothing.
  heartbeat.every(60, jobName, system_.now(), [self] {
    if (self) self->tick();
  });
  tick();
}

void ResolveServer::refreshFacts(std::function<void()> then) {
  Async::run(
      this,
      [system = system_] {
        // These calls can block, so they run on the worker, with a copy of system_ rather than
        // through `this`.
        return Facts{system.projectServerInstalled(), system.resolveRunning(), system.addresses()};
      },
      [this, then = std::move(then)](Facts facts) {
        const bool same = facts.installed == facts_.installed && facts.running == facts_.running &&
                          facts.addresses == facts_.addresses;
        // Replaced before changed() is emitted, so that listeners read the new facts. `then` runs
        // even when nothing changed, since pass() depends on it.
        facts_ = std::move(facts);
        if (!same) emit changed();
        if (then) then();
      });
}

void ResolveServer::tick() {
  // What is installed and running is read off the main thread; the pass goes on with it.
  refreshFacts([this] { pass(); });
}

void ResolveServer::pass() {
  const bool hosting = role() == ResolveServerPlace::ceMac;
  // Acts only when hosting and the token disagree; otherwise each pass would take a new lock.
  if (hosting && !awake_) {
    awake_ = system_.keepAwake(QStringLiteral("Serveur de projets Resolve"));
  } else if (!hosting && awake_) {
    awake_.reset();
  }
  check();
  // The probe above runs in any case; only the backup depends on the setting and on Resolve
  // running.
  if (!inputs_.settings().resolveBackup || !facts_.running) return;
  // Counted from the start of the last attempt, failed or asked by hand included. After one at
  // 10:00:00, a pass at 10:29:30 finds 1770 s and waits; the one at 10:30:30 finds 1830 s and
  // backs up. With no attempt yet, the first pass to get here backs up at once.
  const QDateTime now = system_.now();
  // A last attempt ahead of the clock (it was set back) would hold the backups off until the clock caught up.
  if (!lastBackupAttempt_ || *lastBackupAttempt_ > now || double(lastBackupAttempt_->secsTo(now)) >= backupEvery)
    backupNow();
}

void ResolveServer::check() {
  const QString target = host();
  if (role() == ResolveServerPlace::aucun || target.isEmpty()) {
    setReachable(std::nullopt);
    return;
  }
  // Kept from before the probe, so that only a change from answering to silent gives a notice:
  // true, false, false notifies once, and a server that has not answered yet gives none.
  const std::optional<bool> previous = reachable_;
  Async::run(
      this, [probe = system_.probe, target] { return probe(target, ResolveServerProbe::port); },
      [this, previous](bool answered) {
        setReachable(answered);
        if (previous == true && !answered) lost();
      });
}

void ResolveServer::lost() {
  const QString body =
      role() == ResolveServerPlace::ceMac
          ? PlatformWords::apply(QStringLiteral(
                "Le serveur de projets ne répond plus sur ce Mac. Relance « DaVinci Resolve Project Server »."))
          : QStringLiteral("L'ordinateur central (") + ShownName::of(host()) +
                QStringLiteral(") ne répond plus : vérifie le câble ou qu'il est allumé.");
  system_.notify(QStringLiteral("\u26A0\uFE0F Serveur Resolve injoignable"), body);
}

// Three states: none means nothing to probe or no answer yet, which is not the same as false. An
// unchanged value emits nothing.
void ResolveServer::setReachable(std::optional<bool> value) {
  if (reachable_ == value) return;
  reachable_ = value;
  emit changed();
}

void ResolveServer::backupNow() {
  if (backingUp_) return;
  backingUp_ = true;
  // Noted at the start, so a failing backup is tried again after 30 minutes and not at every pass.
  lastBackupAttempt_ = system_.now();
  emit changed();
  // Volumes and recorded disks are read here, on the main thread; listing the folders waits for
  // the worker because a disk may be slow.
  Async::run(
      this,
      [backup = system_.backup, now = system_.now, volumes = inputs_.volumes(), disks = inputs_.projectDisk()] {
        return backup(projectDirs(volumes, disks), now());
      },
      [this](const System::BackupOutcome& outcome) {
        backingUp_ = false;
        if (outcome.ok) {
          backupMessage_ = outcome.text;
          // Only a success moves the saved date, and it is the time the backup ended.
          inputs_.changeSettings([at = system_.now()](AppSettings& s) { s.lastResolveBackup = at; });
        } else {
          backupMessage_ = QStringLiteral("Sauvegarde Resolve impossible : ") + outcome.text;
        }
        emit changed();
      });
}

QMap<QString, QString> ResolveServer::projectDirs(const QList<VolumeIdentity>& volumes,
                                                  const QMap<QString, QString>& projectDisk) {
  QMap<QString, QString> dirs;
  for (const VolumeIdentity& v : volumes) {
    // Skips a volume with no root path, and the system's own root.
    if (!v.rootPath || *v.rootPath == QLatin1String("/")) continue;
    const QDir root(*v.rootPath);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      if (!name.startsWith(QLatin1String("P-")) && !name.startsWith(QLatin1String("P_"))) continue;
      // The first disk in the list that holds the name wins.
      if (!dirs.contains(name)) dirs.insert(name, root.filePath(name));
    }
  }
  // Recorded disks come second because insert() replaces what the scan found: with P-Film on disks
  // A and B and B recorded, B wins. If the recorded disk has no root path, the scanned folder
  // stays.
  for (auto it = projectDisk.cbegin(); it != projectDisk.cend(); ++it)
    for (const VolumeIdentity& v : volumes)
      if (v.uuid == it.value()) {
        if (v.rootPath) dirs.insert(it.key(), QDir(*v.rootPath).filePath(it.key()));
        break;
      }
  return dirs;
}
