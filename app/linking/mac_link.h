#pragma once

#include "common/platform_words.h"

#include "platform/dns_sd.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "app/linking/link_system.h"
#include "app/state/app_settings.h"
#include "core/volumes/volume_identity.h"

class Heartbeat;

// The one object that knows the other computers of the production on the local network: it finds them through
// DNS-SD, announces this computer to them (role, host, shares, running event) and keeps what the linking screens
// show. Main thread only. Every observed value notifies only when it really changes, so the 10-second refresh
// keeps the screens still.
//
// What it reads of the application is pushed in by its owner (setSituation, setCodes) whenever that changes.
class MacLink : public QObject {
  Q_OBJECT

 public:
  struct Peer {
    QString name;  // the announced instance name (its editor's name), or the address of a computer added by hand
    QString role;  // "central" or "poste" as announced; any other text as received
    QString host;  // the announced host ("label.local") or the address: the key of the stored codes
    QStringList shares;
    QString event;                   // the project of the event it runs as central, empty otherwise
    QString machine = QString();     // the tag it announces (Announcement::machineTag), empty from older versions
    QString receiptKey = QString();  // a central's announced receipt key (base64), empty when none

    QString id() const { return name + host; }
    bool operator==(const Peer&) const = default;
  };

  struct Share {
    QString name;
    QString path;
    bool operator==(const Share&) const = default;
  };

  // The application's state this object depends on.
  struct Situation {
    QString editorName;  // the announced instance name
    bool eventRuns = false;
    bool eventRoleCentral = false;  // the event role setting is "central"
    QString eventName;              // project name of the running event
    bool studioMode = false;
    QStringList appShares;  // names of this computer's application shares, in order
    bool operator==(const Situation&) const = default;
  };

  // This computer's pairing code and the codes stored for the others, by host (canonical forms).
  struct Codes {
    QString pairing;
    QMap<QString, QString> peers;
    bool operator==(const Codes&) const = default;
  };

  // The code this computer would take as its own from those stored for the others, and the hosts that share it.
  struct OwnCodeChoice {
    QString code;
    QStringList hosts;
    bool operator==(const OwnCodeChoice&) const = default;
  };

  // The periodic job's name, in this platform's words.
  static QString jobName() { return PlatformWords::apply(QStringLiteral("Mac reliés")); }
  static constexpr double period = 10.0;

  // The hidden sharing account of every computer, the user name with which their shares are mounted.
  static QString account();
  // The announced host from the system's host name: kept when it ends with ".local", else its first label
  // followed by ".local"; a name without any label is kept as it is.
  static QString hostFrom(const QString& systemHostName);
  // This computer's announced host, computed once.
  static QString host();

  // What the linking reads and changes of the application, given by its owner. Every hook is called on the main
  // thread; none may be empty once start() is called (tests give stand-ins).
  struct Hooks {
    std::function<const AppSettings&()> settings;
    std::function<void(const std::function<void(AppSettings&)>&)> changeSettings;
    // The stored codes: this computer's own, and one other computer's (nullopt removes it). The owner writes them
    // to the keychain and pushes the new Codes back through setCodes().
    std::function<void(const QString& code)> setPairingCode;
    std::function<void(const QString& host, const std::optional<QString>& code)> setPeerCode;
    std::function<QList<VolumeIdentity>()> volumes;  // the mounted volumes as the application knows them
    std::function<void()> refreshVolumes;
    std::function<void()> studioRefresh;  // the editing stations' sync recomputes its state
    std::function<QString()> homeFolder;
    // The chosen work disk of this computer (the one disk opened to the others beside the exchange folder).
    std::function<std::optional<QString>()> workDiskUUID;
    // This computer's identity, the one its station and status files carry; its tag is announced.
    std::function<QString()> machineId;
    // The tags of the stations whose files this computer's exchange folder holds: they reached it with this
    // computer's code. May be empty (tests without an event share).
    std::function<QSet<QString>()> stationMachines;
    // Called on the pool: the project of the shoot whose central status the exchange folder mounted at that path
    // holds, none when it holds no recent one. A computer added by address announces nothing: its shoot is read
    // there. May be empty.
    std::function<std::optional<QString>(const QString& exchangeMount)> shootAt;
  };

  // The backends the application's link is made with: the system's, unless a test installed others (empty
  // functions: the system's).
  struct Backends {
    std::function<std::unique_ptr<DnsSd>()> dnsSd;
    std::function<std::shared_ptr<LinkSystem>()> system;
  };
  static void installBackends(Backends backends);
  static std::unique_ptr<DnsSd> makeDnsSd();
  static std::shared_ptr<LinkSystem> makeSystem();

  explicit MacLink(std::unique_ptr<DnsSd> dnsSd, QString ownHost = host(), QObject* parent = nullptr);
  // The system side (Samba, mounts, probes); without one the operations below change nothing of the system.
  void setSystem(std::shared_ptr<LinkSystem> system);
  void setHooks(Hooks hooks);
  ~MacLink() override;

  // Once, at start-up: browsing starts, the heartbeat job is registered (first due one period later) and one
  // tick runs at once.
  void start(Heartbeat& heartbeat, const QDateTime& now);
  // One heartbeat: a refresh unless one is running.
  void tick();
  // One refresh cycle (the probes run off the main thread); also called after this computer's sharing changed.
  // done once it has ended.
  void refresh(std::function<void()> done = {});
  // The clock of the spacings (the 60 s between automatic attempts, the 120 s between listings); tests set it.
  void setClock(std::function<QDateTime()> now);
  // The application's volumes changed: a mounted share that could not be adopted yet is tried again.
  void volumesChanged();

  void setSituation(const Situation& situation);
  const Situation& situation() const { return situation_; }
  void setCodes(const Codes& codes);
  const Codes& codes() const { return codes_; }

  const QList<Peer>& bonjourPeers() const { return bonjourPeers_; }
  const QList<Peer>& remotePeers() const { return remotePeers_; }
  // The tags (Announcement::machineTag) of the computers this one has seen announce themselves since it started:
  // the crew's computers, against which station files are checked. None when that cannot tell: no computer
  // announced a tag (older versions), or a computer linked by address is in the list (it announces nothing).
  std::optional<QSet<QString>> crewMachines() const;
  void setRemotePeers(const QList<Peer>& peers);
  // Every computer to show and link: the ones found, then those added by address that were not found.
  QList<Peer> peers() const;

  bool isCentral() const;
  // The central computer whose running event this one is invited to join.
  std::optional<Peer> invitation() const;
  // The central computer on the network that runs an event, whether or not its invitation was answered: the one
  // this computer holds a code for first. None on a central computer.
  std::optional<Peer> centralShoot() const;
  const QSet<QString>& declinedEvents() const { return declinedEvents_; }
  // The user answered the invitation to this event (either way): it is not offered again during this run.
  void answerInvitation(const QString& event);

  const std::optional<QString>& message() const { return message_; }
  void setMessage(const std::optional<QString>& message);
  const std::optional<Peer>& askingCode() const { return askingCode_; }
  void setAskingCode(const std::optional<Peer>& peer);
  const QList<Share>& myShares() const { return myShares_; }
  void setMyShares(const QList<Share>& shares);
  // Absent until the first sharing probe; then whether this computer's file sharing answers.
  const std::optional<bool>& fileSharingOn() const { return fileSharingOn_; }
  void setFileSharingOn(std::optional<bool> on);
  // The hidden sharing account exists here.
  bool accountReady() const { return accountReady_; }
  void setAccountReady(bool ready);
  // A connection or a mount is in progress.
  bool busy() const { return busy_; }
  void setBusy(bool busy);

  // The code to present to the peer: only the one stored for its host, that is a computer the user linked. This
  // computer's own code is never offered to an announcement or an address nobody confirmed.
  std::optional<QString> codeFor(const Peer& peer) const;
  // When this computer has no valid code of its own but codes are stored for others: the one to offer the user
  // as this computer's code. Nothing adopts it without the user's word.
  std::optional<OwnCodeChoice> proposedOwnCode() const;
  // The rule: among the valid stored codes, the one stored for the most hosts; on a tie, the one whose first host
  // comes first in plain string order. Independent of the order the codes were stored in.
  static std::optional<OwnCodeChoice> chooseOwnCode(const QMap<QString, QString>& peerCodes);

  // The public key this computer's receipts are signed with (base64), announced while it is the central one.
  void setReceiptKey(const QString& key);
  // The receipt key that came with the link: the one announced by the central computer this one holds a code for,
  // the one whose exchange folder it mounted last first. Empty when no such central announces one (yet); none when
  // this computer holds no code at all (its shared folder was chosen by hand, not linked).
  std::optional<QString> linkedCentralKey() const;

  // The TXT record last announced (empty when nothing is).
  const QByteArray& advertised() const { return advertised_; }

  // --- Connecting to the others (mac_link_connect.cpp)
  static QString exchangeShare() { return QStringLiteral("Vantel-Reseau"); }
  // The user's "Relier" on a computer of the list.
  void linkTo(const Peer& peer);
  // Mounts every missing share of the peer; silent: no prompt and no failure text, except a refused stored code.
  void connectTo(const Peer& peer, bool silent);
  // The code prompt's answer.
  void submitCode(const QString& typed, const Peer& peer);
  bool isLinked(const Peer& peer) const;
  // Where the share of that name is mounted from the network, if it is.
  std::optional<QString> mountPoint(const QString& share) const;
  // The name a disk of another computer mounted here is shown by: its announced share name and that computer's,
  // « MONTAGE (Montage 1) », never the folder the system mounted it at. None for any other volume.
  std::optional<QString> networkName(const VolumeIdentity& volume) const;
  void adopt(const QString& mountedAt);
  void adoptPosteDisks();
  void adoptExchangeIfMounted();
  void autoReconnect();
  // A station whose event runs opens its work disk to the others once, with the code of its link, unless it is
  // open already.
  void openStationDisk();
  // A station joining the shoot with that work disk: opened to the others now, with the code of its link, unless
  // it is open already or this computer holds no code of a link; done once that is over, however it ended.
  void openWorkDisk(const QString& uuid, const std::function<void()>& done);

  // --- Opening this computer to the others (mac_link_sharing.cpp)
  // Runs the privileged helper (the system asks for the password); done(true) when it ran to its end. The code
  // goes to the helper on its standard input only. workUUID: the disk to open beside the exchange folder (else
  // the chosen work disk).
  void openToOthers(const std::optional<QString>& workUUID, bool newCode, const std::optional<QString>& code,
                    const std::function<void(bool)>& done = {});
  void share(const QString& path, const QString& name);
  void unshare(const Share& share);
  // myShares that the announcement lists: those on an external volume and the exchange folder.
  QList<Share> appShares() const;
  bool isShared(const QString& path) const;
  QString exchangeFolder() const;

  // --- Computers added by address (mac_link_remote.cpp)
  void addRemote(const QString& typed);
  void removeRemote(const QString& host);
  // Lists the added computers' shares (at most every 120 s unless forced); done once the list is replaced, with
  // the hosts that were asked (those with a code).
  void refreshRemote(bool force, std::function<void(const QSet<QString>&)> done = {});
  static QStringList parseSMBView(const QString& output);
  // A share listed by another computer that is one of its disks: not hidden ("$"), not the account's own home.
  static bool isDiskShareName(const QString& name);
  // The request of opening this computer, as openToOthers would run it now (tests and the screens' summary).
  LinkSystem::AdminRequest openRequest(const std::optional<QString>& workUUID, const QString& code) const;

 signals:
  void bonjourPeersChanged();
  void remotePeersChanged();
  void messageChanged();
  void askingCodeChanged();
  void declinedEventsChanged();
  void mySharesChanged();
  void sharingChanged();  // fileSharingOn, accountReady or busy
  // Anything that peers(), isCentral(), invitation() or proposedOwnCode() read changed.
  void situationChanged();

 private:
  void readServices();
  void advertise();
  struct Probe;
  void storeProbe(const Probe& probe);
  QDateTime now() const;
  const AppSettings& settings() const;
  void changeSettings(const std::function<void(AppSettings&)>& change);
  void storePeerCode(const QString& host, const std::optional<QString>& code);
  void storePairingCode(const QString& code);
  void mountShares(const Peer& peer, const QString& address, const QString& code, bool silent);
  void mountAnswered(const Peer& peer, const QString& share, const QString& code, bool silent,
                     const LinkSystem::MountAnswer& answer);
  void openWithTypedCode(const Peer& peer, const QString& code);
  void listRemote(const std::shared_ptr<struct RemoteListing>& listing);
  // Where the exchange share of that computer added by address is mounted here, if it is.
  std::optional<QString> remoteExchange(const QString& host) const;
  // Lists the added computers now and says what this one gave.
  void searchAdded(const QString& host);
  void beginWork();
  void endWork();

  std::unique_ptr<DnsSd> dnsSd_;
  std::shared_ptr<LinkSystem> system_;
  Hooks hooks_;
  QMap<QString, QDateTime> lastAutoTry_;
  QDateTime lastRemoteList_;
  QString ownHost_;
  Situation situation_;
  Codes codes_;
  QList<Peer> bonjourPeers_;
  QList<Peer> remotePeers_;
  QSet<QString> seenMachines_;
  QList<Share> myShares_;
  std::optional<bool> fileSharingOn_;
  bool accountReady_ = false;
  bool busy_ = false;
  std::optional<QString> message_;
  std::optional<Peer> askingCode_;
  QSet<QString> declinedEvents_;
  QByteArray advertised_;
  QString receiptKey_;
  QString linkedCentralHost_;  // the central whose exchange folder this computer mounted last
  bool refreshing_ = false;
  bool started_ = false;
  std::function<QDateTime()> clock_;
  // The others' shares mounted here, (mount path, share name), as of the last probe and the mounts since.
  QList<QPair<QString, QString>> networkMounts_;
  QStringList pendingAdoptions_;        // mounted shares not yet among the application's volumes
  QMap<QString, QString> mountedFrom_;  // mount path -> the host of the computer whose share it is
  // Codes typed for a computer, by host: this computer opens with one once that computer accepted it.
  QMap<QString, QString> typedCodes_;
  // By host, the code whose refusal was last told: the other shares' answers to it say nothing more.
  QMap<QString, QString> refusedCodes_;
  // The code this computer is being opened with after another accepted it: that computer counts as linked meanwhile.
  QString openingCode_;
  // The work disks this run has tried to open as a station's: one try each, so a dismissed password asks no more.
  QSet<QString> stationDisksTried_;
  int working_ = 0;                  // address look-ups, mounts and openings in progress
  bool reconnectAfterWork_ = false;  // a reconnection was passed over while they ran
};
