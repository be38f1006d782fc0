#pragma once

#include "app/team/team_beacon.h"
#include "app/team/team_controller.h"
#include "app/team/team_home_host.h"
#include "platform/dns_sd_fake.h"

#include <QFileInfo>
#include <QString>

#include <functional>
#include <memory>

// A real team controller for the team screens' tests: its files in a folder of the test, the local network a fake
// one, no home server port of its own, and the directory requests failing as a network without a directory would
// unless the test gives a transport.
namespace team_screens_test {

struct ControllerSetup {
  QString folder;
  QString keychainTag;  // keeps the secrets of two tests apart
  FakeDnsSdNetwork* network = nullptr;
  std::function<void(const QString&)> log = [](const QString&) {};
  bool systemNames = false;              // the user's and the host's names as the system gives them, else none
  TeamClient::Transport transport = {};  // none: every request fails
};

inline TeamController::Setup controllerSetup(const ControllerSetup& s) {
  TeamController::Setup setup;
  setup.appFolder = s.folder;
  setup.keychainPrefix = QStringLiteral("test.") + s.keychainTag + u'.' + QFileInfo(s.folder).fileName();
  setup.log = s.log;
  if (!s.systemNames) {
    setup.userName = [] { return QString(); };
    setup.hostName = [] { return QString(); };
  }
  FakeDnsSdNetwork* network = s.network;
  setup.beacon = std::make_unique<TeamBeacon>(
      [network]() -> std::unique_ptr<DnsSd> { return std::make_unique<FakeDnsSd>(*network); });
  TeamHomeHost::Hooks hooks;
  hooks.appFolder = s.folder;
  hooks.port = 0;
  hooks.localHost = [] { return QStringLiteral("studio"); };
  hooks.tailscale = [] { return std::optional<QString>(); };
  hooks.log = s.log;
  setup.home = std::make_unique<TeamHomeHost>(hooks);
  if (s.transport)
    setup.transport = s.transport;
  else
    setup.transport = [](const TeamClient::Request&, const std::optional<QString>&) {
      return TeamClient::Reply{0, {}, true};
    };
  return setup;
}

}  // namespace team_screens_test
