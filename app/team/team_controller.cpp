// TeamController: its configuration and names files, its secrets, its state and its start-up.
#include "app/team/team_controller.h"

#include "app/state/error_log.h"
#include "app/team/team_beacon.h"
#include "app/team/team_home_host.h"
#include "common/absent_disk_words.h"
#include "common/platform_words.h"
#include "core/schedule/heartbeat.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/host_name.h"
#include "platform/keychain.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace {

// Dates in the configuration file count seconds from 2001-01-01 00:00:00 UTC.
const QDateTime& epoch2001() {
  // Built on the first call and kept, in UTC, so the seconds written by toJson() and read by
  // fromJson() mean the same instant in any local time zone.
  static const QDateTime e(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return e;
}

}  // namespace

// The full name of the account's passwd entry; empty when it gives none or only repeats the login ("root"): a login
// is no person's name, and an empty field asks for one.
QString TeamController::personOf(const QString& gecos, const QString& login) {
  // The first comma-separated field is the full name: "Full Name,Room 2,," gives "Full Name". The
  // comparison with the login ignores case, so "Root" for the login "root" also gives an empty
  // name.
  const QString full = gecos.section(u',', 0, 0).trimmed();
  if (full.isEmpty() || full.compare(login.trimmed(), Qt::CaseInsensitive) == 0) return {};
  return full;
}

namespace {

QString fullUserName() {
  // getpwuid() returns storage that a later passwd call may overwrite, so the fields are copied
  // into QStrings before returning. It gives null when the effective user has no entry, and the
  // name is then empty.
  const passwd* pw = ::getpwuid(::geteuid());
  if (!pw) return {};
  return TeamController::personOf(QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : ""),
                                  QString::fromLocal8Bit(pw->pw_name ? pw->pw_name : ""));
}

// Replaces the file whole or leaves it; the reason otherwise.
std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes) {
  // Checked before mkpath(): when the folder's disk is reported absent, nothing is created at that
  // path and the caller gets the reason instead.
  if (const std::optional<QString> disk = AppPaths::absentDisk(QFileInfo(path).absolutePath()))
    return AbsentDiskWords::ofAppFolder(*disk);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QString why;
  if (!FileIO::replaceWhole(path, bytes, &why)) return why;
  return std::nullopt;
}

}  // namespace

TeamController::TeamController(QObject* parent) : TeamController(Setup{}, parent) {}

// What waits to be written, by path (none: the file goes), and the one thread that writes it.
struct TeamController::Writes {
  // Guards `waiting`, which the main thread fills in write() and the writing thread empties. It is
  // held for the map operations alone, not while the disk works.
  std::mutex lock;
  // An entry here means that one job for that path is queued and has not started its work yet.
  // write() relies on this to decide whether a new job is needed.
  QHash<QString, std::optional<QByteArray>> waiting;
  Async::Serial serial;
};

// Reads both files on the calling thread and fills the members directly, without save() or the
// setters: nothing is written back and no change signal is emitted for the loaded values.
TeamController::TeamController(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), writes_(std::make_shared<Writes>()) {
  prefix_ = setup_.keychainPrefix.isEmpty() ? keychain() : setup_.keychainPrefix;
  // The beacon and the home host are moved out of setup_, whose two pointers are null from here
  // on. Later code must go through beacon_ and home_.
  beacon_ = setup_.beacon ? std::move(setup_.beacon) : std::make_unique<TeamBeacon>();
  home_ = setup_.home ? std::move(setup_.home) : std::make_unique<TeamHomeHost>();
  const auto logger = [this](const QString& t) { log(t); };

  // An absent file and an unreadable one both give no configuration, so the computer starts
  // outside a team. In the second case load() has logged the reason and put a copy aside.
  config_ =
      load<Config>(path(file), logger, [](const QByteArray& b, QString& why) { return Config::fromJson(b, &why); });

  // Kept optional to tell a missing key from an empty text: with {"personne":""} the name stays
  // empty, while without that key it is asked from the system.
  std::optional<QString> person, computer;
  load(path(namesFile), logger, [&](const QByteArray& bytes) -> std::optional<QString> {
    QJsonParseError e;
    const auto doc = QJsonDocument::fromJson(bytes, &e);
    if (!doc.isObject()) return e.error != QJsonParseError::NoError ? e.errorString() : QStringLiteral("pas un objet");
    const auto o = doc.object();
    // All values are checked before one is taken: a single value that is not a text refuses the
    // whole file, and both names then fall back to the system's.
    for (auto it = o.begin(); it != o.end(); ++it)
      if (!it.value().isString()) return QStringLiteral("« %1 » n'est pas un texte").arg(it.key());
    if (o.contains(u"personne")) person = o.value(u"personne").toString();
    if (o.contains(u"ordinateur")) computer = o.value(u"ordinateur").toString();
    return std::nullopt;
  });
  person_ = person ? *person : (setup_.userName ? setup_.userName() : fullUserName());
  // The saved name comes first, then the function given in the setup, then a placeholder shown
  // while the system is asked.
  if (computer) {
    computerName_ = *computer;
  } else if (setup_.hostName) {
    computerName_ = setup_.hostName();
    if (computerName_.isEmpty()) computerName_ = PlatformWords::apply(QStringLiteral("Mac"));
  } else {
    computerName_ = PlatformWords::apply(QStringLiteral("Mac"));
    // The name given to the computer is asked over the system bus, off the main thread; it is taken only while
    // nobody has typed one.
    Async::run(
        this, [] { return HostName::given(); },
        [this](const QString& given) {
          if (given.isEmpty() || computerNameTyped_ || computerName_ == given) return;
          // Held in memory without being saved: as long as the names file has no "ordinateur", the
          // system is asked again at each start.
          computerName_ = given;
          emit computerNameChanged();
        });
  }
}

// The two labels must be the ones start() registered, since the heartbeat removes its jobs by
// label. The heartbeat is not owned and is used here, so it has to outlive this object.
TeamController::~TeamController() {
  if (heartbeat_) {
    heartbeat_->remove(QStringLiteral("Équipe à distance"));
    heartbeat_->remove(PlatformWords::apply(QStringLiteral("Annuaire sur ce Mac : toujours là")));
  }
  waitForWrites();
}

void TeamController::waitForWrites() { writes_->serial.waitForDone(); }

// --- The configuration as JSON

QByteArray TeamController::Config::toJson() const {
  QJsonObject o{{"server", server.toString()},
                {"team", team},
                {"computer", computer},
                {"role", ::toString(role)},
                {"since", since}};
  // Absent values leave their key out instead of writing null: fromJson() refuses a "pin",
  // "fallback" or "lastSync" that is present with another type.
  if (pin) o.insert("pin", *pin);
  if (fallback) o.insert("fallback", fallback->toString());
  // Milliseconds divided by 1000 keep the fraction: 2001-01-02 00:00:00.500 UTC is written as
  // 86400.5.
  if (lastSync) o.insert("lastSync", double(epoch2001().msecsTo(*lastSync)) / 1000.0);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Gives a complete configuration or none: the first missing or mistyped key ends the reading, with
// its reason in `why` when the caller passed one. Unknown keys are ignored.
std::optional<TeamController::Config> TeamController::Config::fromJson(const QByteArray& json, QString* why) {
  const auto fail = [&](const QString& reason) -> std::optional<Config> {
    if (why) *why = reason;
    return std::nullopt;
  };
  QJsonParseError e;
  const auto doc = QJsonDocument::fromJson(json, &e);
  if (e.error != QJsonParseError::NoError) return fail(e.errorString());
  if (!doc.isObject()) return fail(QStringLiteral("pas un objet JSON"));
  const auto o = doc.object();
  // An address without a scheme parses as a relative URL and is refused here, so a stored address
  // must carry its scheme.
  const auto url = [](const QJsonValue& v) -> std::optional<QUrl> {
    if (!v.isString()) return std::nullopt;
    QUrl u(v.toString(), QUrl::StrictMode);
    if (!u.isValid() || u.isRelative()) return std::nullopt;
    return u;
  };
  for (const char* key : {"server", "team", "computer", "role", "since"})
    if (!o.contains(QLatin1String(key))) return fail(QStringLiteral("clé « %1 » absente").arg(QLatin1String(key)));
  Config c;
  const auto server = url(o.value("server"));
  if (!server) return fail(QStringLiteral("« server » n'est pas une adresse"));
  c.server = *server;
  if (!o.value("team").isString() || !o.value("computer").isString())
    return fail(QStringLiteral("« team » ou « computer » n'est pas un texte"));
  c.team = o.value("team").toString();
  c.computer = o.value("computer").toString();
  const auto role = teamRoleFromString(o.value("role").toString());
  if (!o.value("role").isString() || !role) return fail(QStringLiteral("rôle inconnu"));
  c.role = *role;
  const auto since = o.value("since");
  // JSON numbers arrive as doubles: 12.0 equals its truncation 12 and passes, 12.5 does not equal
  // 12 and is refused.
  if (!since.isDouble() || since.toDouble() != double(qint64(since.toDouble())))
    return fail(QStringLiteral("« since » n'est pas un entier"));
  c.since = qint64(since.toDouble());
  if (o.contains("pin")) {
    if (!o.value("pin").isString()) return fail(QStringLiteral("« pin » n'est pas un texte"));
    c.pin = o.value("pin").toString();
  }
  if (o.contains("fallback")) {
    const auto f = url(o.value("fallback"));
    if (!f) return fail(QStringLiteral("« fallback » n'est pas une adresse"));
    c.fallback = *f;
  }
  if (o.contains("lastSync")) {
    if (!o.value("lastSync").isDouble()) return fail(QStringLiteral("« lastSync » n'est pas un nombre"));
    // Rounded, not truncated: 1.005 * 1000 falls just under 1005 in floating point, and truncation
    // would give 1004 ms. The date read back thus equals the one saved to the millisecond.
    c.lastSync = epoch2001().addMSecs(qint64(std::llround(o.value("lastSync").toDouble() * 1000.0)));
  }
  return c;
}

// --- Files

QString TeamController::path(const QString& name) const {
  const QString folder = setup_.appFolder.isEmpty() ? AppPaths::appSupport() : setup_.appFolder;
  return QDir(folder).filePath(name);
}

void TeamController::log(const QString& text) const {
  if (setup_.log)
    setup_.log(text);
  else
    ErrorLog::append(text);
}

QDateTime TeamController::now() const { return setup_.now ? setup_.now() : QDateTime::currentDateTimeUtc(); }

// An absent file is normal and returns silently. A failure to open, to read or to decode ends in
// the same place: one log line and one copy aside.
void TeamController::load(const QString& path, const std::function<void(const QString&)>& log,
                          const std::function<std::optional<QString>(const QByteArray&)>& take) {
  QFile f(path);
  if (!f.exists()) return;
  std::optional<QString> why;
  if (!f.open(QIODevice::ReadOnly)) {
    why = f.errorString();
  } else {
    const QByteArray bytes = f.readAll();
    // readAll() returns what it got even after a read error, so the error is tested first;
    // otherwise a truncated file would reach `take` as if it were whole.
    if (f.error() != QFileDevice::NoError)
      why = f.errorString();
    else
      why = take(bytes);
    f.close();
  }
  if (!why) return;
  if (log)
    log(QStringLiteral("Équipe à distance : ") + QFileInfo(path).fileName() + QStringLiteral(" illisible (") + *why +
        QStringLiteral("), copie gardée"));
  // The first unreadable version is the one worth keeping: later saves overwrite the file itself.
  const QString aside = path + QStringLiteral(".illisible");
  if (!QFile::exists(aside)) QFile::copy(path, aside);
}

// The memory and the signal come first, and the file follows on the writing thread: a failed write
// is logged but does not bring the old configuration back. The write is queued even for an equal
// value, and no configuration removes the file.
void TeamController::save(const std::optional<Config>& config) {
  if (config_ != config) {
    config_ = config;
    emit configChanged();
  }
  write(file, config ? std::optional<QByteArray>(config->toJson()) : std::nullopt, QStringLiteral("réglages"));
}

// Both names go into each save. Setting the person therefore also fixes the current computer name,
// which the next start takes from the file instead of asking the system.
void TeamController::saveNames() {
  const QJsonObject o{{"personne", person_}, {"ordinateur", computerName_}};
  write(namesFile, QJsonDocument(o).toJson(QJsonDocument::Compact), QStringLiteral("noms"));
}

void TeamController::write(const QString& name, const std::optional<QByteArray>& bytes, const QString& what) {
  const QString p = path(name);
  bool queued = false;
  {
    std::lock_guard guard(writes_->lock);
    // Looked up and inserted under one lock: between two separate locks the job could take the old
    // entry, and the new value would be left with no job to write it.
    queued = writes_->waiting.contains(p);
    writes_->waiting.insert(p, bytes);
  }
  // The queued job will pick up the new value. If A then B are given for one path before the job
  // starts, a single job runs and writes B; A never reaches the disk.
  if (queued) return;
  QPointer<TeamController> self(this);
  // The job holds the shared Writes and copies of its arguments, not `this`. The controller is
  // reached through a QPointer, tested after the return to the main thread.
  writes_->serial.run([writes = writes_, p, what, self] {
    std::optional<QByteArray> latest;
    {
      std::lock_guard guard(writes->lock);
      // Taking the entry before the disk work lets a value given during the write queue its own
      // job, which runs after this one. Each job has exactly one entry to take; without that, the
      // empty result of take() would be read as a request to remove the file.
      latest = writes->waiting.take(p);
    }
    std::optional<QString> why;
    // Without bytes the file is to be removed, and one that is already gone counts as done.
    if (latest) {
      why = writeWhole(p, *latest);
    } else if (QFile f(p); f.exists() && !f.remove()) {
      why = f.errorString();
    }
    if (!why) return;
    Async::post(nullptr, [self, text = QStringLiteral("Équipe à distance : ") + what +
                                       QStringLiteral(" non enregistrés : ") + *why] {
      if (self) self->log(text);
    });
  });
}

// --- Start-up

void TeamController::setHost(Host host) {
  host_ = std::move(host);
  // Set even for a Host with empty members. start() tests it before registering the periodic jobs,
  // so setHost() has to come first.
  hasHost_ = true;
}

void TeamController::start(Heartbeat* heartbeat) {
  home_->resume();
  refreshHolders();
  announce();
  if (!hasHost_ || !heartbeat) return;
  // Kept for the destructor, which takes the two jobs off again.
  heartbeat_ = heartbeat;
  QPointer<TeamController> self(this);
  heartbeat->every(syncEvery, QStringLiteral("Équipe à distance"), QDateTime::currentDateTime(), [self] {
    if (self) self->sync();
  });
  heartbeat->every(watchEvery, PlatformWords::apply(QStringLiteral("Annuaire sur ce Mac : toujours là")),
                   QDateTime::currentDateTime(), [self] {
                     if (self) self->home_->watch();
                   });
}

void TeamController::announce() {
  const QString name = person_ + QStringLiteral(" (") + computerName_ + QStringLiteral(")");
  // Without a configuration the beacon gets no server, which withdraws an earlier announcement.
  if (config_)
    beacon_->announce(config_->server, config_->pin, name);
  else
    beacon_->announce(std::nullopt, std::nullopt, name);
}

// --- State

void TeamController::setPerson(const QString& person) {
  // Compared before the assignment, for the signal alone. The file is written even for an equal
  // name, so confirming the name the system proposed makes it the saved one.
  const bool changed = person_ != person;
  person_ = person;
  saveNames();
  if (changed) emit personChanged();
}

void TeamController::setComputerName(const QString& name) {
  // Set even when the name is unchanged: typing "Mac" over the placeholder "Mac" emits no signal,
  // but the system's answer arriving later must still not replace it.
  computerNameTyped_ = true;
  const bool changed = computerName_ != name;
  computerName_ = name;
  saveNames();
  if (changed) emit computerNameChanged();
}

namespace {
// Stores the value and tells the signal, only when it differs.
template <typename T, typename Signal>
void assign(TeamController* self, T& member, const T& value, Signal signal) {
  // The member changes before the signal goes out, so a slot that reads the getter sees the new
  // value.
  if (member == value) return;
  member = value;
  emit(self->*signal)();
}
}  // namespace

void TeamController::setInvitation(const std::optional<Invitation>& v) {
  assign(this, invitation_, v, &TeamController::invitationChanged);
}
void TeamController::setPendingLink(const std::optional<QString>& v) {
  assign(this, pendingLink_, v, &TeamController::pendingLinkChanged);
}
// Status equality looks at the text for `failed` alone: two failures with different texts emit the
// signal, while two `idle` values are equal whatever their texts.
void TeamController::setStatus(const Status& v) { assign(this, status_, v, &TeamController::statusChanged); }
void TeamController::setHolders(const QHash<QString, TeamHolder>& v) {
  assign(this, holders_, v, &TeamController::holdersChanged);
}
void TeamController::setComputers(const QList<TeamClient::Computer>& v) {
  assign(this, computers_, v, &TeamController::computersChanged);
}
void TeamController::setNames(const QHash<QString, QString>& v) {
  assign(this, names_, v, &TeamController::namesChanged);
}
void TeamController::setProgress(const std::optional<TeamShareProgress>& v) {
  assign(this, progress_, v, &TeamController::progressChanged);
}
void TeamController::setProposals(const QList<RoleProposal>& v) {
  assign(this, proposals_, v, &TeamController::roleProposalsChanged);
}
void TeamController::setAdopted(const QList<RoleProposal>& v) {
  assign(this, adopted_, v, &TeamController::adoptedRolesChanged);
}

void TeamController::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  emit busyChanged();
}

// --- Secrets

QString TeamController::keychain() { return Keychain::identifier() + QStringLiteral(".equipe-a-distance"); }

std::optional<QString> TeamController::token() const { return Keychain::get(prefix_ + QStringLiteral(".jeton")); }

// True means the caller goes on by itself and `then` is dropped uncalled. False means the caller
// must stop, and `then` comes later through the event loop.
bool TeamController::secretsAtHand(std::function<void()> then) {
  const QStringList services{prefix_ + QStringLiteral(".jeton"), prefix_ + QStringLiteral(".cle"),
                             prefix_ + QStringLiteral(".trousseau")};
  if (std::all_of(services.cbegin(), services.cend(), [](const QString& s) { return Keychain::known(s); })) return true;
  QPointer<TeamController> self(this);
  Keychain::warmUp(services, [self, then = std::move(then)] {
    // The warm-up ends on the keychain's thread. The controller is tested after the hop to the
    // main thread, so `then` does not run once it has been destroyed.
    Async::post(nullptr, [self, then] {
      if (self) then();
    });
  });
  return false;
}

std::optional<TeamKey> TeamController::key() const {
  const auto text = Keychain::get(prefix_ + QStringLiteral(".cle"));
  if (!text) return std::nullopt;
  // Decoding stops at the first invalid character, so a damaged entry gives no key rather than
  // other bytes.
  const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return TeamKey::fromData(*decoded);
}

std::optional<TeamKeyring> TeamController::keyring() const {
  const auto current = key();
  if (!current) return std::nullopt;
  // The fallback for each doubtful case below: the current key alone, without older keys or a
  // pair. A bad extra entry therefore does not cost the computer its team key.
  const TeamKeyring plain{*current, 0, {}, {}};
  const auto text = Keychain::get(prefix_ + QStringLiteral(".trousseau"));
  if (!text || !config_) return plain;
  const QByteArray json = text->toUtf8();
  const QJsonObject o = QJsonDocument::fromJson(json).object();
  // Kept from another team, or from this one under another id: not this computer's keys now.
  if (o.value(QLatin1String("equipe")).toString() != config_->team ||
      o.value(QLatin1String("ordinateur")).toString() != config_->computer)
    return plain;
  return TeamKeyring::fromExtra(*current, json).value_or(plain);
}

void TeamController::storeKeyring(const TeamKeyring& keys) {
  // The entry is tagged with the team and computer ids from the configuration, and keyring()
  // ignores an entry whose tags differ from it.
  if (!config_) return;
  QJsonObject o = QJsonDocument::fromJson(keys.extraJson()).object();
  o.insert(QStringLiteral("equipe"), config_->team);
  o.insert(QStringLiteral("ordinateur"), config_->computer);
  Keychain::set(prefix_ + QStringLiteral(".trousseau"),
                QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
  // The current key has its own entry: keyring() reads it through key() and completes it with the
  // extras stored just above, so the two entries belong together.
  Keychain::set(prefix_ + QStringLiteral(".cle"), QString::fromLatin1(keys.current.data().toBase64()));
}

std::optional<TeamKeyring> TeamController::keysWithPair() {
  auto keys = keyring();
  // This computer's pair, made once: a new team key is sealed to its public key, which its packets carry.
  if (keys && keys->secret.isEmpty()) {
    keys->secret = TeamSeal::newSecret();
    // Stored at once, so that the next call finds this pair instead of making another with a
    // different public key.
    storeKeyring(*keys);
  }
  return keys;
}

QMap<QString, QByteArray> TeamController::adminsToCarry(const TeamKeyring& keys) const {
  // A list already held wins whatever this computer's role, even when it is empty.
  if (keys.admins) return *keys.admins;
  if (!isAdmin() || !config_) return {};
  // The public key is derived from the secret, so `keys` should come from keysWithPair(), which
  // makes the pair when it is missing.
  return {{config_->computer, TeamSeal::publicOf(keys.secret)}};
}

std::optional<TeamSync> TeamController::keyChanger(const TeamClient& c, const TeamKeyring& keys) const {
  if (!config_ || keys.secret.isEmpty() || config_->role != TeamRole::admin) return std::nullopt;
  QPointer<const TeamController> self(this);
  return TeamSync{c,
                  keys.current,
                  config_->team,
                  config_->computer,
                  [self](const QString& text) {
                    // The log belongs to the main thread while this callback may be called from
                    // another, so the text is posted there and dropped if the controller has gone.
                    Async::post(nullptr, [self, text] {
                      if (self) self->log(QStringLiteral("Équipe à distance : ") + text);
                    });
                  },
                  keys.generation,
                  keys.previous,
                  keys.secret,
                  keys.admins,
                  keys.rescueSecret};
}

// Writes both entries, then reads them back, since the writes report nothing here. A mismatch
// throws badPacket, which message() words as a key the keychain could not keep; callers must
// expect the exception.
void TeamController::store(const QString& token, const TeamKey& key) {
  Keychain::set(prefix_ + QStringLiteral(".jeton"), token);
  Keychain::set(prefix_ + QStringLiteral(".cle"), QString::fromLatin1(key.data().toBase64()));
  if (this->token() != token) throw TeamError(TeamError::Kind::badPacket);
  const auto back = this->key();
  if (!back || back->data() != key.data()) throw TeamError(TeamError::Kind::badPacket);
}

// --- Addresses and names

QUrl TeamController::reach(const QUrl& url) const {
  // When the address is the directory hosted on this computer, by host and port, its local address
  // is used instead. Without a hosted directory or a local address, the URL is returned unchanged.
  const auto own = home_->address();
  if (!own) return url;
  if (own->host() == url.host() && own->port() == url.port()) return home_->localAddress().value_or(url);
  return url;
}

TeamClient TeamController::client(const QUrl& server, const std::optional<QString>& token,
                                  const std::optional<QString>& pin) const {
  return TeamClient(server, token, pin, setup_.transport);
}

TeamClient TeamController::memberClient() const {
  // The address may be swapped for the local one, but the pin remains the configured one. Without
  // a configuration the client gets an empty address and no pin.
  return client(reach(config_ ? config_->server : QUrl()), token(), config_ ? config_->pin : std::nullopt);
}

QString TeamController::displayName(const QString& computer) const {
  // This computer's own name is built from the current members, so a change shows without waiting
  // for names_. With an empty computer name the lookup goes on as for a teammate.
  if (config_ && computer == config_->computer && !computerName_.isEmpty())
    return TeamHolder::who(person_, computerName_);
  if (const auto it = names_.constFind(computer); it != names_.constEnd()) return *it;
  return QStringLiteral("Nom pas encore reçu (il arrive à sa prochaine mise à jour)");
}

// --- Error texts

QString TeamController::message(const std::exception& error) {
  const auto* team = dynamic_cast<const TeamError*>(&error);
  if (!team) return QStringLiteral("Erreur inattendue : ") + QString::fromUtf8(error.what());
  switch (team->kind) {
    case TeamError::Kind::offline:
      return QStringLiteral("Le serveur ne répond pas. Vérifie l'adresse et la connexion Internet.");
    case TeamError::Kind::badInvitation:
      return QStringLiteral("Invitation invalide : vérifie les 12 caractères du code.");
    case TeamError::Kind::badPacket:
      return QStringLiteral("La clé de l'équipe n'a pas pu être rangée dans le Trousseau.");
    case TeamError::Kind::badAddress:
      return QStringLiteral("Adresse invalide. Exemple : annuaire.mon-studio.fr (https est ajouté tout seul).");
    case TeamError::Kind::wrongServer:
      return QStringLiteral(
          "Ce n'est pas le serveur de l'équipe : son empreinte ne correspond pas. Vérifie le lien (le serveur a "
          "peut-être été réinstallé).");
    // The one kind whose text depends on the code sent along with it, handled after the switch.
    case TeamError::Kind::server: break;
  }
  const QString code = QString::fromUtf8(team->code);
  if (code == u"code-installation-invalide")
    return QStringLiteral("Ce code d'installation n'est pas valable (ou il a déjà servi).");
  if (code == u"invitation-inconnue")
    return QStringLiteral("Invitation inconnue, déjà utilisée ou plus vieille que 24 h. Demande-en une nouvelle.");
  if (code == u"reserve-admin") return QStringLiteral("Seul l'administrateur de l'équipe peut faire ça.");
  if (code == u"trop-de-requetes") return QStringLiteral("Trop d'essais. Attends 10 minutes, puis recommence.");
  if (code == u"reponse-trop-grosse")
    return QStringLiteral("Le serveur de l'équipe a envoyé une réponse trop grosse : elle n'a pas été lue.");
  if (code == u"trop-de-pages")
    return QStringLiteral(
        "Le serveur de l'équipe n'en finit pas d'envoyer des changements : la synchro s'est arrêtée. Vérifie le "
        "serveur.");
  if (code == u"reponse-illisible")
    return QStringLiteral("Le serveur de l'équipe a envoyé une réponse illisible : la synchro s'est arrêtée.");
  if (code == u"ordinateur-retire") return PlatformWords::apply(QStringLiteral("Ce Mac a été retiré de l'équipe."));
  if (code == u"dernier-admin")
    return PlatformWords::apply(
        QStringLiteral("L'équipe doit garder au moins un administrateur : nomme d'abord un autre Mac administrateur."));
  // An unlisted code is shown as it came, so a refusal without its own sentence can still be
  // identified.
  return QStringLiteral("Le serveur a refusé (") + code + QStringLiteral(").");
}

QString TeamController::message(const std::exception_ptr& error) {
  // Null is how a Done callback reports success, and it gives an empty text. Otherwise the
  // exception is rethrown, the way to reach the object behind the pointer, and the last handler
  // covers types not derived from std::exception.
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return message(e);
  } catch (...) {
    return QStringLiteral("Erreur inattendue : erreur inconnue");
  }
}
