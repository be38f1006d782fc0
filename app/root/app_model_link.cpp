// AppModel: the linking between computers, made with the model, given what it reads of the parts and started with
// the library once the pairing codes are read.
#include "app/root/app_model.h"

#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/linking/link_system.h"
#include "app/linking/mac_link.h"
#include "app/model/team_secrets.h"
#include "core/events/event_status.h"
#include "core/events/receipt_seal.h"
#include "core/linking/announcement.h"
#include "platform/async.h"
#include "platform/host_name.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

void AppModel::wireLink() {
  link_ = std::make_unique<MacLink>(MacLink::makeDnsSd());
  MacLink* link = link_.get();
  link->setSystem(MacLink::makeSystem());

  MacLink::Hooks hooks;
  hooks.settings = [this]() -> const AppSettings& { return settings_.settings(); };
  hooks.changeSettings = [this](const std::function<void(AppSettings&)>& change) { settings_.changeSettings(change); };
  // Written to the keychain; the store's change signals push the codes back.
  hooks.setPairingCode = [this](const QString& code) { team().setPairingCode(code); };
  hooks.setPeerCode = [this](const QString& host, const std::optional<QString>& code) {
    team().setPeerCode(host, code);
  };
  hooks.volumes = [this] { return disks_.volumes(); };
  hooks.refreshVolumes = [this] { disks_.refreshVolumes(); };
  // A station's disk adopted once its share is mounted: the mount itself was seen before it was one of the
  // editors' disks, so the sync a mounted editors' disk gets starts here.
  hooks.studioRefresh = [this] {
    studio_->refresh();
    studio_->syncAll();
  };
  hooks.homeFolder = [] { return QDir::homePath(); };
  // The running event's work disk, else the first chosen work disk that is mounted here.
  hooks.workDiskUUID = [this]() -> std::optional<QString> {
    if (const std::optional<EventRecord>& ev = library_.event(); ev && !ev->workUUID.isEmpty()) return ev->workUUID;
    for (const DiskRole& role : settings_.settings().workDisks)
      for (const VolumeIdentity& v : disks_.volumes())
        if (v.uuid == role.uuid && !v.isNetwork()) return v.uuid;
    return std::nullopt;
  };
  hooks.machineId = [] { return HostName::machineId(); };
  // The share is made after the link: read only once it exists.
  hooks.stationMachines = [this] {
    QSet<QString> tags;
    if (share_)
      for (const StationStatus& station : share_->stations())
        if (station.machine && !station.machine->isEmpty()) tags.insert(Announcement::machineTag(*station.machine));
    return tags;
  };
  hooks.shootAt = [](const QString& exchangeMount) { return EventShare::runningShoot(exchangeMount); };
  link->setHooks(std::move(hooks));

  const auto situation = [this, link] {
    MacLink::Situation s;
    s.editorName = events_->editorName();
    const std::optional<EventRecord>& ev = library_.event();
    s.eventRuns = ev.has_value();
    s.eventRoleCentral = settings_.settings().eventRole == StationRole::central;
    s.eventName = ev ? ev->project : QString();
    s.studioMode = settings_.settings().studioMode;
    for (const MacLink::Share& share : link->appShares()) s.appShares << share.name;
    link->setSituation(s);
  };
  // A central announces its receipts' key: read (or made) once, off the main thread, when it first is one.
  const auto sealing = std::make_shared<bool>(false);
  const auto announceKey = [link, sealing] {
    if (*sealing || !link->isCentral()) return;
    *sealing = true;
    Async::run(
        link,
        [] {
          const std::optional<QByteArray> seed = ReceiptSeal::loadOrCreate(ReceiptSeal::file());
          const std::optional<QByteArray> key = seed ? ReceiptSeal::publicKey(*seed) : std::nullopt;
          return key ? QString::fromLatin1(key->toBase64()) : QString();
        },
        [link](const QString& key) { link->setReceiptKey(key); });
  };
  connect(link, &MacLink::situationChanged, link, announceKey);
  connect(&settings_, &SettingsModel::settingsChanged, link, situation);
  connect(&library_, &LibraryModel::eventChanged, link, situation);
  connect(link, &MacLink::mySharesChanged, link, situation);
  connect(&disks_, &DisksModel::volumesChanged, link, [link, situation] {
    link->volumesChanged();
    situation();
  });
  situation();
  announceKey();

  // The other computers' disk shares are disks to copy to here.
  // The parts outlive the link as the model goes: they reach it only while it lives.
  disks_.setPeerShares([link = QPointer<MacLink>(link)] {
    QStringList shares;
    if (link)
      for (const MacLink::Peer& peer : link->peers()) shares << peer.shares;
    return shares;
  });

  // A linked computer's disk is named after it, and named again once that computer is found.
  disks_.setNetworkNames([link = QPointer<MacLink>(link)](const VolumeIdentity& v) -> std::optional<QString> {
    return link ? link->networkName(v) : std::nullopt;
  });
  connect(link, &MacLink::bonjourPeersChanged, &disks_, [this] { disks_.refreshVolumes(); });

  // Setting up as the central computer takes the editing stations' disks already mounted.
  events_->services().adoptPosteDisks = [link = QPointer<MacLink>(link)] {
    if (link) link->adoptPosteDisks();
  };

  // Started with the library. The codes follow once the keychain's values are read: making their store earlier
  // would wait on the keyring.
  const auto codesWhenReady = std::make_shared<std::function<void()>>();
  *codesWhenReady = [this, link, weak = std::weak_ptr<std::function<void()>>(codesWhenReady)] {
    if (!team_) {
      if (const auto again = weak.lock()) QTimer::singleShot(100, link, [again] { (*again)(); });
      return;
    }
    TeamSecrets& secrets = *team_;
    const auto codes = [link, &secrets] { link->setCodes({secrets.pairingCode(), secrets.peerCodes()}); };
    connect(&secrets, &TeamSecrets::pairingCodeChanged, link, codes);
    connect(&secrets, &TeamSecrets::peerCodesChanged, link, codes);
    codes();
  };
  connect(
      &library_, &LibraryModel::opened, link,
      [this, link, codesWhenReady] {
        (*codesWhenReady)();
        link->start(heartbeat_, QDateTime::currentDateTimeUtc());
      },
      Qt::SingleShotConnection);
}
