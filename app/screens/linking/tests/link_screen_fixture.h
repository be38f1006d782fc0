#pragma once
// A linking over a fake network and a fake system, with the settings pages on real parts: what the
// screens of the linking are shown on.
#include "app/linking/link_system.h"
#include "app/linking/mac_link.h"
#include "app/screens/shell/theme.h"
#include "app/settings/tests/settings_bench.h"
#include "platform/dns_sd_fake.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Answers the linking's system calls from what the test set, and keeps the privileged requests it was given. The
// other computer accepts `accepted` when it is set (every code is refused otherwise) and its shares are then
// mounted; while `hold` is set, the helper's runs answer only once it is cleared (an administrator slow to type
// the password), within a bound.
class ScreenLinkSystem : public LinkSystem {
 public:
  std::optional<QString> runAdmin(const AdminRequest& request) override {
    std::unique_lock lock(mutex);
    requests.append(request);
    released.wait_for(lock, std::chrono::seconds(10), [this] { return !hold; });
    if (adminAnswer) return adminAnswer;
    // What the helper makes is what the probes see next.
    if (request.kind == AdminRequest::Kind::open) {
      smb = true;
      account = true;
    }
    for (const auto& [path, name] : request.shares) points.append({name, path});
    if (request.kind == AdminRequest::Kind::unshare)
      points.removeIf([&](const QPair<QString, QString>& p) { return p.first == request.name; });
    return std::nullopt;
  }
  bool smbOpen() override {
    std::lock_guard lock(mutex);
    return smb;
  }
  bool accountExists() override {
    std::lock_guard lock(mutex);
    return account;
  }
  QList<QPair<QString, QString>> sharePoints() override {
    std::lock_guard lock(mutex);
    return points;
  }
  MountAnswer mount(const QString& address, const QString& share, const QString& code) override {
    std::lock_guard lock(mutex);
    if (!accepted || code != *accepted) return {13, {}};
    const QString at = QStringLiteral("/run/user/1000/gvfs/smb-share:server=%1,share=%2").arg(address, share.toLower());
    mounted.append({at, share});
    return {0, {at}};
  }
  QList<QPair<QString, QString>> networkMounts() override {
    std::lock_guard lock(mutex);
    return mounted;
  }
  std::optional<QStringList> remoteShares(const QString&, const QString&) override { return std::nullopt; }
  std::optional<QString> reachableIPv4(const QString&) override { return std::nullopt; }

  QList<AdminRequest> taken() {
    std::lock_guard lock(mutex);
    return requests;
  }
  void setHold(bool on) {
    {
      std::lock_guard lock(mutex);
      hold = on;
    }
    released.notify_all();
  }

  std::mutex mutex;
  std::condition_variable released;
  bool hold = false;
  bool smb = false;
  bool account = false;
  QList<QPair<QString, QString>> points;  // (name, folder)
  std::optional<QString> adminAnswer;
  std::optional<QString> accepted;
  QList<QPair<QString, QString>> mounted;  // (mount path, share)
  QList<AdminRequest> requests;
};

class LinkScreenTest : public ::testing::Test {
 protected:
  LinkScreenTest() {
    Theme::applyToApplication();
    QSettings().clear();
    link = std::make_unique<MacLink>(std::make_unique<FakeDnsSd>(network), QStringLiteral("montage-2.local"));
    link->setSystem(system);
    MacLink::Hooks hooks;
    hooks.settings = [this]() -> const AppSettings& { return bench.record(); };
    hooks.changeSettings = [this](const std::function<void(AppSettings&)>& change) { bench.changeSettings(change); };
    hooks.setPairingCode = [this](const QString& code) {
      MacLink::Codes c = link->codes();
      c.pairing = code;
      link->setCodes(c);
    };
    hooks.setPeerCode = [this](const QString& peer, const std::optional<QString>& code) {
      MacLink::Codes c = link->codes();
      if (code)
        c.peers.insert(peer, *code);
      else
        c.peers.remove(peer);
      link->setCodes(c);
    };
    hooks.volumes = [this] { return bench.mounted(); };
    hooks.refreshVolumes = [] {};
    hooks.studioRefresh = [] {};
    hooks.homeFolder = [] { return QDir::homePath(); };
    hooks.workDiskUUID = [this] { return work; };
    link->setHooks(hooks);
  }

  void setCodes(const QString& pairing, const QMap<QString, QString>& peers = {}) { link->setCodes({pairing, peers}); }
  static VolumeIdentity volume(const QString& uuid, const QString& name, const QString& root) {
    VolumeIdentity v;
    v.uuid = uuid;
    v.name = name;
    v.isMounted = true;
    v.rootPath = root;
    return v;
  }
  // Lets the probes and the helper's runs come back to the main thread.
  static bool settle(const std::function<bool()>& done, int ms = 3000) { return QTest::qWaitFor(done, ms); }
  static void turn() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  static void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible()) << button->text().toStdString();
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  // Clicks the entry of an open menu by its text.
  static void choose(QMenu* menu, const QString& text) {
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (QAction* a : menu->actions())
      if (a->text() == text) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return;
      }
    ADD_FAILURE() << "no entry " << text.toStdString();
  }
  static QStringList entries(QMenu* menu) {
    QStringList out;
    if (menu)
      for (QAction* a : menu->actions()) out << a->text();
    return out;
  }
  static void shot(QWidget* w, const QString& name) {
    const QString folder = qEnvironmentVariable("VANTEL_SHOTS");
    if (folder.isEmpty()) return;
    QTest::qWait(100);  // the layouts settle
    QDir().mkpath(folder);
    w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
  }

  FakeDnsSdNetwork network;
  std::shared_ptr<ScreenLinkSystem> system = std::make_shared<ScreenLinkSystem>();
  SettingsBench bench;
  FakeFolderChooser chooser;
  std::optional<QString> work;
  std::unique_ptr<MacLink> link;
};
