/*
 * Hosts the team directory on this machine: keeps the on/off choice and public address in a small
 * JSON file, runs a server with its TLS listener, and produces the install link. Slow work goes to
 * one serial worker, and results come back through Async::fromWorker, where the members are
 * updated. Enabling, restarting and resuming share one path: refresh the Tailscale name, then
 * start, which joins concurrent requests into a single attempt. Stopping empties the members at
 * once and queues the real teardown behind earlier jobs. A stop counter lets a start that finishes
 * late discover that hosting was turned off meanwhile.
 */
#include "app/team/team_home_host.h"

#include "app/linking/mac_link.h"
#include "app/state/error_log.h"
#include "common/absent_disk_words.h"
#include "common/platform_words.h"
#include "common/vantel_error.h"
#include "core/team/server_install.h"
#include "core/team/team_client.h"
#include "core/team/team_home_listener.h"
#include "core/team/team_home_server.h"
#include "core/team/team_invitation.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/child_process.h"
#include "common/text_fold.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

// Everything that touches the disk, the port or the database, one piece at a time in the order asked, so that a
// stop always ends before the next start binds the port again.
struct TeamHomeHost::Worker {
  Async::Serial serial;
};

namespace {

// What a start built on the worker: both, or the error.
struct Built {
  std::unique_ptr<TeamHomeServer> server;
  // Declared after the server so that default destruction, which runs in reverse order, also drops
  // the listener before the server it refers to.
  std::unique_ptr<TeamHomeListener> listener;
  std::exception_ptr error;
};

}  // namespace

// The server and listener taken down on the worker: the listener first, it holds the server.
struct TeamHomeHost::Retired {
  std::unique_ptr<TeamHomeServer> server;
  std::unique_ptr<TeamHomeListener> listener;
};

QByteArray TeamHomeHost::Saved::toJson() const {
  return QJsonDocument(QJsonObject{{u"on"_s, on}, {u"publicAddress"_s, publicAddress}}).toJson();
}

// Strict on purpose: both keys must be present with the right types, so {"on":true} alone is
// refused as a whole rather than completed with a default address.
std::optional<TeamHomeHost::Saved> TeamHomeHost::Saved::fromJson(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  if (!o.value(u"on"_s).isBool() || !o.value(u"publicAddress"_s).isString()) return std::nullopt;
  return Saved{o.value(u"on"_s).toBool(), o.value(u"publicAddress"_s).toString()};
}

QString TeamHomeHost::file() { return u"annuaire-sur-ce-mac.json"_s; }
QString TeamHomeHost::folder() { return u"Annuaire de l'équipe"_s; }

const QStringList& TeamHomeHost::tailscaleTools() {
  // Debian's package, a hand install, the snap.
  static const QStringList tools = {u"/usr/bin/tailscale"_s, u"/usr/local/bin/tailscale"_s, u"/snap/bin/tailscale"_s};
  return tools;
}

TeamHomeHost::TeamHomeHost(QObject* parent) : TeamHomeHost(Hooks{}, parent) {}

TeamHomeHost::TeamHomeHost(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), worker_(std::make_unique<Worker>()) {
  // A small file, read once when the team controller is made.
  const QString path = QDir(appFolder()).filePath(file());
  QFile f(path);
  // A missing file is the normal first run and keeps the defaults silently; a file that exists but
  // cannot be opened or parsed goes down the set-aside path.
  if (f.exists()) {
    std::optional<Saved> read;
    if (f.open(QIODevice::ReadOnly)) read = Saved::fromJson(f.readAll());
    if (read) {
      saved_ = *read;
    } else {
      // Kept aside for whoever wants to know what it held; the default choice is used.
      const QString aside = path + u".illisible"_s;
      // QFile::copy refuses to overwrite, so an earlier set-aside copy has to go first.
      QFile::remove(aside);
      QFile::copy(path, aside);
      log(PlatformWords::apply(u"Annuaire sur ce Mac : réglage illisible, mis de côté : "_s) + aside);
    }
  }
}

TeamHomeHost::~TeamHomeHost() {
  // Queued jobs hold this object or a raw server pointer, so they must finish before the members
  // go. The listener is then released ahead of the server it refers to.
  worker_->serial.waitForDone();
  listener_.reset();
  server_.reset();
}

QString TeamHomeHost::appFolder() const {
  return hooks_.appFolder.isEmpty() ? AppPaths::appSupport() : hooks_.appFolder;
}

QString TeamHomeHost::localHost() const { return hooks_.localHost ? hooks_.localHost() : MacLink::host(); }

void TeamHomeHost::log(const QString& text) const {
  if (hooks_.log)
    hooks_.log(text);
  else
    ErrorLog::append(text);
}

// What the user typed wins over the Tailscale name; blanks alone count as nothing typed. The
// result is empty when neither is known, which callers read as "use the local host name".
QString TeamHomeHost::publicName(const QString& typed, const std::optional<QString>& tailscale) {
  QString trimmed = TextFold::trimmedBlanks(typed);
  if (!trimmed.isEmpty()) return trimmed;
  return tailscale.value_or(QString());
}

// The address other machines are given. With port 9000, "team.example" becomes
// "team.example:9000", while "team.example:444" already has a colon and is kept as it is. With no
// public name, the local host name and the port are used.
std::optional<QUrl> TeamHomeHost::address() const {
  const QString name = publicName(saved_.publicAddress, tailscaleName_);
  const QString port = QString::number(hooks_.port);
  if (name.isEmpty()) return TeamClient::address(u"https://"_s + localHost() + u':' + port);
  return TeamClient::address(name.contains(u':') ? name : name + u':' + port);
}

std::optional<QUrl> TeamHomeHost::localAddress() const {
  if (!running_) return std::nullopt;
  return TeamClient::address(u"https://localhost:"_s + QString::number(hooks_.port));
}

// A second address to try on the local network. There is none when address() already falls back to
// the local host name, or when both come out equal, so the same address is never offered twice.
std::optional<QUrl> TeamHomeHost::fallbackAddress() const {
  if (publicName(saved_.publicAddress, tailscaleName_).isEmpty()) return std::nullopt;
  auto local = TeamClient::address(u"https://"_s + localHost() + u':' + QString::number(hooks_.port));
  if (!local) return std::nullopt;
  const auto other = address();
  if (other && *other == *local) return std::nullopt;
  return local;
}

std::optional<QString> TeamHomeHost::pin() const {
  if (!listener_) return std::nullopt;
  return listener_->pin();
}

// Rethrows to recover the type. A TeamError is worded by its kind, so a server refusal with status
// 403 and code "x" reads "refus de l'annuaire (403 x)"; other standard exceptions give their own
// text. A null pointer gives an empty string.
QString TeamHomeHost::describe(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const TeamError& e) {
    switch (e.kind) {
      case TeamError::Kind::badAddress: return u"adresse ou port indisponible"_s;
      case TeamError::Kind::badPacket: return u"identité TLS illisible"_s;
      case TeamError::Kind::server:
        return u"refus de l'annuaire (%1 %2)"_s.arg(e.status).arg(QString::fromUtf8(e.code));
      default: return u"erreur de l'équipe"_s;
    }
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return u"erreur inconnue"_s;
  }
}

void TeamHomeHost::setRunning(bool running) {
  if (running_ == running) return;
  // Assigned before the signal, so a slot that reads the state sees the new value.
  running_ = running;
  emit runningChanged();
}

void TeamHomeHost::setProblem(const std::optional<QString>& problem) {
  if (problem_ == problem) return;
  problem_ = problem;
  emit problemChanged();
}

void TeamHomeHost::save() {
  const QString dir = appFolder();
  // Serialised before queueing, so the worker never reads saved_ while it may change. Since the
  // queue keeps its order, the last save asked for is the one left on disk.
  const QByteArray bytes = saved_.toJson();
  worker_->serial.run([this, dir, bytes] {
    QString failure;
    // Must come before mkpath, which could otherwise create the folder in the place of a disk that
    // is not there.
    if (const std::optional<QString> disk = AppPaths::absentDisk(dir)) {
      failure = AbsentDiskWords::ofAppFolder(*disk);
    } else if (!QDir().mkpath(dir)) {
      failure = u"dossier impossible à créer : "_s + dir;
    } else {
      QString why;
      if (!FileIO::replaceWhole(QDir(dir).filePath(file()), bytes, &why)) failure = why;
    }
    if (!failure.isEmpty())
      Async::fromWorker(this, [this, failure] {
        log(PlatformWords::apply(u"Annuaire sur ce Mac : réglage non enregistré : "_s) + failure);
      });
  });
}

// Gives the running listener at once if there is one; otherwise queues the callback and launches a
// build only for the first waiter. A callback receives either a listener and a null error, or an
// error.
void TeamHomeHost::start(StartResult done) {
  if (listener_) {
    if (done) done(listener_.get(), nullptr);
    return;
  }
  // Starts asked while one is on its way wait for it rather than race it for the port.
  starting_.append(std::move(done));
  if (starting_.size() > 1) return;
  const QString data = QDir(appFolder()).filePath(folder());
  const quint16 port = hooks_.port;
  // Snapshot compared when the build returns: taken at 0, it no longer matches once disable() has
  // raised the counter to 1.
  const int stops = stops_;
  worker_->serial.run([this, data, port, stops] {
    auto built = std::make_shared<Built>();
    try {
      // An empty directory made in the disk's empty folder would stand in for the team's own.
      if (const std::optional<QString> disk = AppPaths::absentDisk(QFileInfo(data).absolutePath()))
        throw VantelError(AbsentDiskWords::ofAppFolder(*disk));
      built->server = std::make_unique<TeamHomeServer>(data);
      // The listener keeps working with this very server object. Moving the unique_ptr later is
      // fine, since the object itself stays at the same address.
      built->listener = std::make_unique<TeamHomeListener>(*built->server, data);
      built->listener->start(port);
    } catch (...) {
      built->error = std::current_exception();
      // Released here on the worker, listener first, so a half-built pair is gone before the next
      // queued job runs.
      built->listener.reset();
      built->server.reset();
    }
    Async::fromWorker(this, [this, built, stops] {
      // Emptied before any callback runs, so a callback that calls start again opens a new attempt
      // instead of joining this finished one.
      const QList<StartResult> waiting = std::exchange(starting_, {});
      if (!built->error && stops != stops_) {
        // Hosting was turned off while this start was on its way: what it built goes at once.
        auto retired = std::make_shared<Retired>();
        retired->listener = std::move(built->listener);
        retired->server = std::move(built->server);
        retire(retired);
        built->error = std::make_exception_ptr(std::runtime_error("annuaire arrêté pendant son démarrage"));
      }
      if (!built->error) {
        server_ = std::move(built->server);
        listener_ = std::move(built->listener);
        setRunning(true);
        setProblem(std::nullopt);
      }
      for (const StartResult& w : waiting)
        if (w) w(listener_.get(), built->error);
    });
  });
}

// Runs on the serial queue, so jobs queued earlier, including those using the server by raw
// pointer, end first, and a start queued later finds the teardown done.
void TeamHomeHost::retire(const std::shared_ptr<Retired>& retired) {
  worker_->serial.run([retired] {
    if (retired->listener) retired->listener->stop();
    retired->listener.reset();
    retired->server.reset();
  });
}

// Empties both members immediately, though the port is released only when the queued job runs. It
// leaves the running state alone: callers follow it with setRunning(false).
void TeamHomeHost::stopListener() {
  if (!listener_ && !server_) return;
  auto retired = std::make_shared<Retired>();
  retired->listener = std::move(listener_);
  retired->server = std::move(server_);
  retire(retired);
}

// Looks the name up away from the caller and signals only a real change, but calls done in either
// case, since starts are chained on it.
void TeamHomeHost::refreshTailscale(const Done& done) {
  auto lookup = hooks_.tailscale;
  if (!lookup) lookup = [] { return lookUpTailscale(tailscaleTools()); };
  Async::run(
      this, [lookup] { return lookup(); },
      [this, done](const std::optional<QString>& name) {
        if (tailscaleName_ != name) {
          tailscaleName_ = name;
          emit tailscaleNameChanged();
        }
        if (done) done();
      });
}

std::optional<QString> TeamHomeHost::lookUpTailscale(const QStringList& tools) {
  QString tool;
  for (const QString& t : tools) {
    const QFileInfo info(t);
    // The first executable found is the only one tried; if it fails, the later paths are not
    // attempted.
    if (info.isFile() && info.isExecutable()) {
      tool = t;
      break;
    }
  }
  if (tool.isEmpty()) return std::nullopt;
  try {
    const auto result = ChildProcess::run(tool, {u"status"_s, u"--json"_s}, {}, tailscaleSeconds, 1);
    if (result.timedOut) return std::nullopt;
    // Timeouts and exceptions end as "no name", so a broken Tailscale never prevents hosting from
    // starting.
    return TailscaleName::dnsName(result.output);
  } catch (...) {
    return std::nullopt;
  }
}

// Restores hosting from the saved choice. A failure is logged and shown through the problem text
// rather than passed to done, which is called either way.
void TeamHomeHost::resume(const Done& done) {
  if (!saved_.on) {
    if (done) done();
    return;
  }
  refreshTailscale([this, done] {
    start([this, done](TeamHomeListener*, const std::exception_ptr& error) {
      if (error) {
        log(PlatformWords::apply(u"Annuaire sur ce Mac : démarrage impossible : "_s) + describe(error));
        setProblem(PlatformWords::apply(u"L'annuaire de l'équipe n'a pas pu démarrer sur ce Mac (port "_s) +
                   QString::number(hooks_.port) + PlatformWords::apply(u" déjà pris ?). Les autres Mac attendent."_s));
      }
      if (done) done();
    });
  });
}

// Health check: a missing or dead listener is restarted directly, while one that looks alive must
// also answer a probe on its port.
void TeamHomeHost::watch(const Done& done) {
  if (!saved_.on) {
    if (done) done();
    return;
  }
  auto restartDead = [this, done] {
    // Checked again because hosting may have been turned off while the probe was running.
    if (!saved_.on) {
      if (done) done();
      return;
    }
    // Needed before resume: start returns the existing listener as long as listener_ is set, so a
    // dead one would simply be handed back.
    stopListener();
    setRunning(false);
    log(PlatformWords::apply(u"Annuaire sur ce Mac : ne répondait plus, relancé"_s));
    resume(done);
  };
  if (!listener_ || !listener_->isAlive()) return restartDead();
  const quint16 port = hooks_.port;
  TeamHomeListener* probed = listener_.get();
  Async::run(
      this, [port] { return TeamHomeListener::answers(port); },
      [this, done, restartDead, probed](bool answered) {
        // A listener replaced or stopped while the probe ran is not this probe's to judge.
        if (answered || listener_.get() != probed) {
          if (done) done();
          return;
        }
        restartDead();
      });
}

void TeamHomeHost::enable(const QString& publicAddress, const LinkResult& done) {
  const Saved next{true, publicAddress};
  if (saved_ != next) {
    saved_ = next;
    emit savedChanged();
  }
  // Saved before the start is attempted, so the choice survives a failed start and resume tries
  // again.
  save();
  refreshTailscale([this, done] {
    start([this, done](TeamHomeListener* listener, const std::exception_ptr& error) {
      if (error) {
        if (done) done({}, error);
        return;
      }
      const auto there = address();
      // Several callbacks can share one start, and an earlier one may have stopped the server
      // before this one runs.
      if (!server_ || !there) {
        if (done) done({}, std::make_exception_ptr(TeamError(TeamError::Kind::badAddress)));
        return;
      }
      const QString& pin = listener->pin();
      // The raw pointer stays valid for the job below: any teardown is queued after it, and the
      // destructor waits for the queue before releasing the server.
      TeamHomeServer* server = server_.get();
      const QUrl& url = *there;
      // The server's database is written through its own queue, which serialises it with the requests.
      worker_->serial.run([this, server, url, pin, done] {
        QString code;
        std::exception_ptr failure;
        try {
          code = server->newInstallCode();
        } catch (...) {
          failure = std::current_exception();
        }
        Async::fromWorker(this, [url, pin, code, failure, done] {
          if (failure) {
            if (done) done({}, failure);
            return;
          }
          QUrlQuery query;
          query.addQueryItem(u"adresse"_s, url.toString(QUrl::FullyEncoded));
          query.addQueryItem(u"code"_s, code);
          query.addQueryItem(u"empreinte"_s, pin);
          QUrl link;
          link.setScheme(QString::fromLatin1(TeamInvitation::scheme));
          link.setHost(u"serveur"_s);
          link.setQuery(query);
          // A link that does not form a valid URL is reported as an empty string with a null
          // error.
          if (done) done(link.isValid() ? link.toString(QUrl::FullyEncoded) : QString(), nullptr);
        });
      });
    });
  });
}

// Turns hosting on again with the public address already saved, and hands the start's error
// straight to the caller without producing a link.
void TeamHomeHost::restart(const Result& done) {
  saved_.on = true;
  emit savedChanged();
  save();
  refreshTailscale([this, done] {
    start([done](TeamHomeListener*, std::exception_ptr error) {
      if (done) done(std::move(error));
    });
  });
}

void TeamHomeHost::disable() {
  // Raised first so that a start still being built is discarded on arrival; stopListener can only
  // reach a pair already stored in the members.
  ++stops_;
  stopListener();
  setRunning(false);
  saved_.on = false;
  emit savedChanged();
  save();
}
