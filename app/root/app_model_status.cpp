// AppModel: the phone status page (its reports, its server, its public tunnel) and the desktop widget's snapshot.
#include "app/cards/user_notices.h"
#include "app/root/app_model.h"
#include "app/state/settings_writer.h"
#include "app/status_page/status_page_server.h"
#include "app/status_page/status_reporter.h"
#include "app/status_page/tunnel.h"
#include "app/status_page/widget_publisher.h"
#include "common/build_version.h"
#include "platform/keychain.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSettings>

namespace {

// The address phones reach this computer at: its first IPv4 address on a network, else its host name.
QString localHost() {
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack)) continue;
    for (const QNetworkAddressEntry& e : i.addressEntries())
      if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) return e.ip().toString();
  }
  return QSysInfo::machineHostName();
}

}  // namespace

void AppModel::wireStatusPage() {
  StatusReporter::Services reports;
  reports.isSleeping = [this](const QString& uuid) { return diskServices_->sleep().isSleeping(uuid); };
  reports.appVersion = [] {
    return QString::fromLatin1(BuildVersion::shortVersion) + QStringLiteral(" (") +
           QString::fromLatin1(BuildVersion::build) + u')';
  };
  reports.space = [](const QString& root) {
    const DisksModel::Space s = DisksModel::readSpace(root);
    return std::pair<std::optional<qint64>, std::optional<qint64>>{s.free, s.capacity};
  };
  reporter_ = std::make_unique<StatusReporter>(StatusReporter::Parts{settings_, library_, cards_, projects_, imports_,
                                                                     disks_, window_, *archives_, *events_, *share_,
                                                                     *studio_, *describer_},
                                               std::move(reports));

  StatusPageServer::Services page;
  StatusReporter* reporter = reporter_.get();
  page.statusJson = [reporter] { return reporter->json(); };  // on the listener's thread: the kept bytes
  page.hostName = [] { return localHost(); };
  page.loadKey = [] { return Keychain::pageKey(); };
  page.storeKey = [](const QString& key) { Keychain::set(Keychain::pageService(), key); };
  statusPage_ = std::make_unique<StatusPageServer>(StatusPageServer::Parts{settings_, library_}, std::move(page));
  connect(statusPage_.get(), &StatusPageServer::changed, this, [this] {
    reporter_->follow(statusPage_->running());
    // The tunnel follows the page: started once it serves, on the port it is bound to.
    if (tunnel_) tunnel_->apply();
  });

  Tunnel::Services tunnelServices;
  tunnelServices.notify = [](const QString& title, const QString& body) {
    UserNotice notice;
    notice.title = title;
    notice.body = body;
    notice.sound = QStringLiteral("Glass");
    UserNotices::post(notice);
  };
  tunnelServices.servedPort = [server = statusPage_.get()]() -> std::optional<quint16> {
    if (!server->running() || server->boundPort() == 0) return std::nullopt;
    return server->boundPort();
  };
  tunnelServices.funnelLeftOn = [] { return SettingsWriter::value(QStringLiteral("tunnelFunnelOn"), false).toBool(); };
  tunnelServices.setFunnelLeftOn = [](bool on) {
    SettingsWriter::setInBackground(QStringLiteral("tunnelFunnelOn"), on);
  };
  tunnel_ = std::make_unique<Tunnel>(Tunnel::Parts{settings_, library_}, std::move(tunnelServices));

  widget_ = std::make_unique<WidgetPublisher>(WidgetPublisher::Parts{settings_, library_, cards_, projects_, imports_,
                                                                     disks_, *events_, *share_},
                                              WidgetPublisher::Services{});

  // The page and the tunnel follow the event and the role; they start once the library told whether an event runs.
  auto apply = [this] {
    statusPage_->apply();
    tunnel_->apply();
  };
  connect(&library_, &LibraryModel::eventChanged, this, apply);
  connect(&settings_, &SettingsModel::settingsChanged, this, apply);
  connect(
      &library_, &LibraryModel::opened, this,
      [this, apply] {
        tunnel_->cleanUpEarlierRun();
        apply();
        widget_->start(heartbeat_);
      },
      Qt::SingleShotConnection);
}
