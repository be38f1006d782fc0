#pragma once

#include "core/database/disk_use.h"
#include "core/team/team_change.h"
#include "core/team/team_client.h"
#include "core/team/team_key.h"
#include "core/team/team_keyring.h"
#include "core/team/team_sync.h"
#include "core/team/team_library.h"
#include "core/volumes/volume_identity.h"
#include "platform/notifier.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AppDatabase;
class Heartbeat;
class TeamBeacon;
class TeamHomeHost;
struct AppSettings;
struct TeamCycleInput;
struct TeamCycleOutcome;

// This computer's membership of the remote team: the team it belongs to and the directory it talks with (kept in
// the application folder), the names it shows, its secrets in the keychain, the state the team screens read, the
// sync cycle and the disks the teammates hold. Main thread only: network and library work runs on the pool and its
// results are stored back here through the event loop. Every asynchronous operation takes a callback called once,
// on the main thread, with nullptr on success or the error (mostly TeamError; message() gives its text).
class TeamController : public QObject {
  Q_OBJECT

 public:
  // The team this computer belongs to; "equipe-a-distance.json" holds it while it does.
  struct Config {
    QUrl server;
    QString team;
    QString computer;  // upper-case UUID made by this computer
    TeamRole role = TeamRole::membre;
    std::optional<QString> pin;  // 64 lower-case hexadecimal digits
    std::optional<QUrl> fallback;
    qint64 since = 0;
    std::optional<QDateTime> lastSync;

    QByteArray toJson() const;
    // "pin", "fallback" and "lastSync" may be absent; every other key is required.
    static std::optional<Config> fromJson(const QByteArray& json, QString* why = nullptr);
    friend bool operator==(const Config&, const Config&) = default;
  };

  // How the last sync attempt went. `text` only for failed.
  struct Status {
    enum class Kind { idle, syncing, offline, removed, paused, userPaused, failed };
    Kind kind = Kind::idle;
    QString text;

    static Status failed(const QString& text) { return {Kind::failed, text}; }
    friend bool operator==(const Status& a, const Status& b) {
      return a.kind == b.kind && (a.kind != Kind::failed || a.text == b.text);
    }
  };

  // The last invitation made here, shown until dismissed.
  struct Invitation {
    QString code;
    QString link;
    friend bool operator==(const Invitation&, const Invitation&) = default;
  };

  // What the rescue sheet prints.
  struct Rescue {
    QUrl server;
    std::optional<QString> pin;
    QString code;
  };
  // How making the rescue sheet ended. `registered`: a new rescue invitation now exists on the directory (the sheet
  // printed before no longer lets anyone in); `error` is the French text to show, none when the file was written.
  struct RescueOutcome {
    std::optional<Rescue> rescue;
    bool registered = false;
    bool written = false;
    std::optional<QString> error;
  };

  // A team disk plugged in here whose teammate gave it a role this computer has not: offered, never taken alone.
  struct RoleProposal {
    QString volumeUUID;
    QString volumeName;
    TeamDiskRole role = TeamDiskRole::travail;
    QString place;   // "chez …"
    QString holder;  // the holder's computer id
    friend bool operator==(const RoleProposal&, const RoleProposal&) = default;
  };

  // What the controller reads and changes of the application. An empty member reads as "nothing there".
  // Without a host (none set, or cleared) every operation that needs the model does nothing.
  struct Host {
    std::function<std::shared_ptr<AppDatabase>()> db;
    std::function<const AppSettings&()> settings;
    std::function<void(const std::function<void(AppSettings&)>&)> changeSettings;
    std::function<QList<VolumeIdentity>()> volumes;  // the mounted volumes
    // Blocks a little: free bytes of a mounted volume (network ones through their share), none when unknown.
    std::function<std::optional<qint64>(const VolumeIdentity&)> freeSpace;
    std::function<void(const QString& uuid, std::optional<DiskUse> use)> setDiskRole;
    std::function<bool()> eventRunning;
    std::function<void()> bumpIndexVersion;
    std::function<void(const QString&)> report;  // a line for the user
    std::function<void(const Notifier::Notification&)> notify;
    std::function<std::optional<QString>()> thumbnailsFolder;
    // A library query that failed, with its label (logged and told once a run by the caller's guard).
    std::function<void(const QString& label, const std::exception& error)> dbFailed;
  };

  // Where the controller keeps things and whom it asks; tests replace them. Empty members take the system's.
  struct Setup {
    QString appFolder;                        // AppPaths::appSupport()
    QString keychainPrefix;                   // keychain()
    std::function<void(const QString&)> log;  // ErrorLog::append
    std::function<QDateTime()> now;
    std::function<QString()> userName;  // the user's full name
    std::function<QString()> hostName;  // this computer's name, empty when unknown
    std::unique_ptr<TeamBeacon> beacon;
    std::unique_ptr<TeamHomeHost> home;
    TeamClient::Transport transport;  // the directory requests (HTTPS when empty)
  };

  using Done = std::function<void(std::exception_ptr error)>;

  static inline const QString file = QStringLiteral("equipe-a-distance.json");
  static inline const QString namesFile = QStringLiteral("equipe-a-distance-noms.json");
  static constexpr double syncEvery = 120;
  static constexpr double watchEvery = 60;
  static constexpr double fullCheckEvery = 3600;

  explicit TeamController(QObject* parent = nullptr);
  explicit TeamController(Setup setup, QObject* parent = nullptr);
  ~TeamController() override;  // once the files given to write are written

  // Blocks until the files given to write are written: for the end of the program and for tests.
  void waitForWrites();

  void setHost(Host host);
  bool hasModel() const { return hasHost_; }

  // Once, at start-up: the hosted directory resumes, the holders are read, the beacon told, and the heartbeat gets
  // its two jobs (the first sync one period later). Without a model only the first two.
  void start(Heartbeat* heartbeat);

  // --- State (each has its change signal; an equal value is stored without one)
  const std::optional<Config>& config() const { return config_; }
  const QString& person() const { return person_; }
  void setPerson(const QString& person);  // always rewrites the names file
  const QString& computerName() const { return computerName_; }
  void setComputerName(const QString& name);  // always rewrites the names file
  const Status& status() const { return status_; }
  const QHash<QString, TeamHolder>& holders() const { return holders_; }
  const QList<TeamClient::Computer>& computers() const { return computers_; }
  const QHash<QString, QString>& names() const { return names_; }
  const std::optional<TeamShareProgress>& progress() const { return progress_; }
  const std::optional<Invitation>& invitation() const { return invitation_; }
  void setInvitation(const std::optional<Invitation>& invitation);
  bool busy() const { return busy_; }
  void setBusy(bool busy);
  const std::optional<QString>& pendingLink() const { return pendingLink_; }
  void setPendingLink(const std::optional<QString>& link);
  // Invalid until the first full check: the distant past.
  const QDateTime& lastFullCheck() const { return lastFullCheck_; }
  TeamBeacon& beacon() { return *beacon_; }
  TeamHomeHost& home() { return *home_; }

  bool connected() const { return config_.has_value(); }
  bool isAdmin() const { return config_ && config_->role == TeamRole::admin; }
  // The keychain prefix: the application's identifier + ".equipe-a-distance".
  static QString keychain();
  // The person's name a passwd entry gives: its full name, empty when there is none or it is the login itself.
  static QString personOf(const QString& gecos, const QString& login);
  const QString& keychainPrefix() const { return prefix_; }
  std::optional<QString> token() const;
  // The team key from the keychain; none when absent or not 32 bytes.
  std::optional<TeamKey> key() const;
  // That key with the ones it replaced and this computer's own pair ("<prefix>.trousseau", taken only when it was
  // written for this team and this computer); none without a key.
  std::optional<TeamKeyring> keyring() const;
  // The address to use from here for a directory address: the hosted directory's own when it is this one.
  QUrl reach(const QUrl& url) const;
  QString displayName(const QString& computer) const;
  static QString message(const std::exception_ptr& error);
  static QString message(const std::exception& error);
  // Reads a JSON file of the team: none when absent; one that cannot be read or decoded is logged and copied aside
  // once as "<name>.illisible", and gives none. `decode` gives the value, or the reason it cannot.
  template <typename T>
  static std::optional<T> load(const QString& path, const std::function<void(const QString&)>& log,
                               const std::function<std::optional<T>(const QByteArray&, QString& why)>& decode);
  // The untyped form: `take` gives the reason when it cannot decode, none when it took the bytes.
  static void load(const QString& path, const std::function<void(const QString&)>& log,
                   const std::function<std::optional<QString>(const QByteArray&)>& take);

  // --- The sync cycle, the holders and the disk roles
  // Starts one cycle and returns at once; `done` (tests, the team page) once it has ended or was refused.
  void sync(std::function<void()> done = {});
  void refreshHolders(const std::function<void()>& done = {});
  // Offers each plugged team disk with a teammate's role and none here as a proposal; takes nothing alone.
  void adoptRoles();
  const QList<RoleProposal>& roleProposals() const { return proposals_; }
  // Gives the proposed role here, reported to the user; undoRole takes it back while it is still that role.
  void acceptRole(const QString& volumeUUID);
  void declineRole(const QString& volumeUUID);  // not offered again for that holder and role during this run
  void undoRole(const QString& volumeUUID);
  // The disks accepted this run that may still be undone.
  const QList<RoleProposal>& adoptedRoles() const { return adopted_; }
  // Blocks a little (free space): run it off the main thread with a host copy, or from the cycle's capture.
  static QMap<QString, TeamLocalDisk> mountedDisks(const Host& host);
  QMap<QString, TeamLocalDisk> mountedDisks() const;
  void announceMoves(const QHash<QString, TeamHolder>& before);
  void refreshProgress(const std::function<void()>& done = {});
  void refreshComputers(const std::function<void()>& done = {});

  // --- Creating, joining, inviting, membership
  void connect(const QString& address, const QString& installCode, const Done& done);
  void hostHere(const QString& publicAddress, const Done& done);
  // With neither server in the invitation nor `address`, the team announced on the network, when `pin` is the
  // fingerprint it announces (the one the person confirmed).
  void join(const QString& invitation, const QString& address, const QString& pin, Done done);
  // Sets invitation() on success; without team, token or key: done(nullptr) and no invitation.
  void invite(bool readOnly, const Done& done);
  // The rescue sheet, the file chosen first: a new rescue invitation is registered, then the sheet written to
  // `chosenPath` atomically. A failed registration writes nothing (the printed sheet stays valid); a failed write
  // after it is said, with the old sheet no longer valid.
  void rescueSheet(const QString& chosenPath, const std::function<void(const RescueOutcome&)>& done);
  void setRole(const QString& computer, TeamRole role, const Done& done);
  void remove(const QString& computer, const Done& done);
  // Always completes here, told to the directory or not.
  void leave(const std::function<void()>& done = {});
  bool isPaused() const;
  void setPaused(bool on);

  // --- Shared team settings: archive marks and disk-check dates
  QList<TeamChange> sharedSettings() const;
  void applySharedSettings(const QList<TeamChange>& changes);
  // Pure forms of the two, for any settings record; `now` bounds the dates a peer may send.
  static QList<TeamChange> sharedSettings(const AppSettings& settings);
  static bool applySharedSettings(AppSettings& settings, const QList<TeamChange>& changes, const QDateTime& now);

 signals:
  void configChanged();
  void personChanged();
  void computerNameChanged();
  void statusChanged();
  void holdersChanged();
  void computersChanged();
  void namesChanged();
  void progressChanged();
  void invitationChanged();
  void busyChanged();
  void pendingLinkChanged();
  void roleProposalsChanged();
  void adoptedRolesChanged();

 private:
  static QString describe(const std::exception_ptr& error);
  void dbFailed(const QString& label, const std::exception_ptr& error) const;
  QString path(const QString& name) const;
  void log(const QString& text) const;
  QDateTime now() const;
  TeamClient client(const QUrl& server, const std::optional<QString>& token, const std::optional<QString>& pin) const;
  TeamClient memberClient() const;
  // Whether the token, the key and the keyring are in the keychain's cache. When not, `then` runs on the main thread
  // once they are, read on the keychain's thread: the main thread never waits on a keyring that is slow to answer.
  bool secretsAtHand(std::function<void()> then);
  void store(const QString& token, const TeamKey& key);
  void storeKeyring(const TeamKeyring& keys);
  // This computer's keys with its pair made if it had none yet (kept then); none without a team key.
  std::optional<TeamKeyring> keysWithPair();
  // The list of administrators an invitation made here carries: the one this computer holds; an administrator
  // without one (a build before them) its own entry; none from a member without one.
  QMap<QString, QByteArray> adminsToCarry(const TeamKeyring& keys) const;
  // What changes the team key from here: an administrator's with its pair only.
  std::optional<TeamSync> keyChanger(const TeamClient& c, const TeamKeyring& keys) const;
  void save(const std::optional<Config>& config);
  void saveNames();
  // The file `name` of the application folder replaced whole by `bytes`, or removed without them: written in
  // order, off the main thread (the folder's disk may be slow or stop answering); a value given while an older one
  // still waits replaces it. A failure is logged, `what` naming what was not written.
  void write(const QString& name, const std::optional<QByteArray>& bytes, const QString& what);
  void announce();
  void setStatus(const Status& status);
  void setHolders(const QHash<QString, TeamHolder>& holders);
  void setComputers(const QList<TeamClient::Computer>& computers);
  void setNames(const QHash<QString, QString>& names);
  void setProgress(const std::optional<TeamShareProgress>& progress);
  void setProposals(const QList<RoleProposal>& proposals);
  void setAdopted(const QList<RoleProposal>& adopted);
  // The sync cycle's steps: the token and keys it starts with, when it may start now (else the status says why);
  // what it reads here before leaving the main thread; its end, failed or not; the tables emptied again when the
  // computer left meanwhile.
  std::optional<std::pair<QString, TeamKeyring>> cycleAccess();
  TeamCycleInput cycleInput(const Config& captured);
  // `sentBefore`: the changes of key sent from here when the cycle started.
  void cycleEnded(const Config& captured, const TeamCycleOutcome& out, int sentBefore,
                  const std::function<void()>& done);
  void cycleFailed(const std::exception_ptr& error);
  void forgetAfterLeaving(const std::function<void()>& after);

  Setup setup_;
  QString prefix_;
  Host host_;
  bool hasHost_ = false;
  std::optional<Config> config_;
  QString person_;
  QString computerName_;
  bool computerNameTyped_ = false;  // set once a name is given: the host's own name no longer replaces it
  Status status_;
  QHash<QString, TeamHolder> holders_;
  QList<TeamClient::Computer> computers_;
  QHash<QString, QString> names_;
  std::optional<TeamShareProgress> progress_;
  std::optional<Invitation> invitation_;
  bool busy_ = false;
  QDateTime lastFullCheck_;
  QSet<QString> picturesLostSaid_;  // the thumbnails folders already said to refuse received pictures
  // The last cycle of this run that read the directory: up to which packet, and when it began.
  struct ReadUpTo {
    QString team;
    qint64 since = 0;
    QDateTime began;
  };
  std::optional<ReadUpTo> readUpTo_;
  std::unique_ptr<TeamBeacon> beacon_;
  std::unique_ptr<TeamHomeHost> home_;
  struct Writes;
  std::shared_ptr<Writes> writes_;
  std::optional<QString> pendingLink_;
  QList<RoleProposal> proposals_;
  QList<RoleProposal> adopted_;
  QSet<QString> declined_;  // volume|holder|role
  Heartbeat* heartbeat_ = nullptr;
  // This computer's changes of key, one at a time: while a reading of the computers that may change it is on the
  // pool, another one asked meanwhile changes nothing and reads again after it; and no change is made from the key
  // a change was sent from until a cycle has taken a key, since a member may take both.
  bool keyChanging_ = false;
  bool keyRecheck_ = false;
  std::optional<qint64> keyChangedFrom_;
  int keyChangesSent_ = 0;
};

template <typename T>
std::optional<T> TeamController::load(const QString& path, const std::function<void(const QString&)>& log,
                                      const std::function<std::optional<T>(const QByteArray&, QString& why)>& decode) {
  std::optional<T> out;
  load(path, log, [&](const QByteArray& bytes) -> std::optional<QString> {
    QString why;
    out = decode(bytes, why);
    if (out) return std::nullopt;
    return why;
  });
  return out;
}
