#pragma once

#include "app/state/app_settings.h"
#include "app/team/team_beacon.h"
#include "app/team/team_controller.h"
#include "app/team/team_home_host.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_migrator.h"
#include "core/database/schema.h"
#include "core/team/team_home_server.h"
#include "core/team/team_store.h"
#include "core/team/tests/local_directory.h"
#include "platform/dns_sd_fake.h"
#include "platform/keychain.h"
#include "platform/memory_secret_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace team_test {

using namespace Qt::StringLiterals;

// The keychain in memory for the whole program: each computer of a test has its own item names.
struct MemoryKeychain : ::testing::Environment {
  void SetUp() override { Keychain::useStore(std::make_shared<MemorySecretStore>()); }
};
inline const bool memoryKeychain = (::testing::AddGlobalTestEnvironment(new MemoryKeychain), true);

inline std::shared_ptr<AppDatabase> library() {
  DatabaseMigrator m;
  Schema::registerCatalogue(m);
  TeamStore::registerIn(m);
  Schema::registerDescriptionTasks(m);
  return AppDatabase::inMemory(m);
}

inline quint16 freePort() { return vantel::test::freeListenPort(); }

// One team directory in this process, reached through one or two addresses; an address can be cut off or made to
// refuse everything with a code.
struct Directory {
  QString folder = vantel::test::makeTempDir(u"annuaire"_s);
  TeamHomeServer server{QDir(folder).filePath(u"annuaire"_s)};
  std::mutex lock;                      // the server takes one request at a time
  QSet<QString> down;                   // hosts that do not answer
  QHash<QString, QByteArray> refusing;  // host → code
  std::atomic<int> requests = 0;
  QList<TeamClient::Request> seen;
  // Told of each request on the worker that sends it, outside the lock, before it is answered and once it is: a
  // test holds one there to order it against another. Set while no computer is asking.
  std::function<void(const TeamClient::Request&, bool answered)> watch;

  // A cycle a test did not wait for may still be asking: it ends before the server goes.
  ~Directory() { QThreadPool::globalInstance()->waitForDone(); }

  TeamClient::Transport transport() {
    return [this](const TeamClient::Request& r, const std::optional<QString>& pin) {
      if (watch) watch(r, false);
      const TeamClient::Reply reply = [&] {
        std::lock_guard guard(lock);
        ++requests;
        seen.append(r);
        if (down.contains(r.url.host())) return TeamClient::Reply{0, {}, false};
        if (refusing.contains(r.url.host()))
          return TeamClient::Reply{429, R"({"erreur":")" + refusing.value(r.url.host()) + "\"}", false};
        return inProcess(server)(r, pin);
      }();
      if (watch) watch(r, true);
      return reply;
    };
  }
  int invites() {
    std::lock_guard guard(lock);
    return int(std::count_if(seen.begin(), seen.end(),
                             [](const TeamClient::Request& r) { return r.url.path().endsWith(u"/invitations"); }));
  }
};

// One computer of the team: its own application folder, keychain items, library, settings and mounted disks.
struct Computer {
  QString name;
  QString folder = vantel::test::makeTempDir(u"poste"_s);
  std::shared_ptr<AppDatabase> db = library();
  AppSettings settings;
  int settingsWrites = 0;
  QList<VolumeIdentity> volumes;
  bool event = false;
  int indexVersion = 0;
  QStringList reports, logged;
  QList<Notifier::Notification> notices;
  QDateTime clock = QDateTime::currentDateTimeUtc();
  FakeDnsSdNetwork* network = nullptr;
  std::unique_ptr<TeamController> team;

  Computer(QString n, Directory* directory, FakeDnsSdNetwork* net = nullptr) : name(std::move(n)), network(net) {
    make(directory);
  }

  void make(Directory* directory) {
    team.reset();
    TeamController::Setup s;
    s.appFolder = folder;
    s.keychainPrefix = u"test.equipe."_s + name;
    s.log = [this](const QString& line) { logged << line; };
    s.now = [this] { return clock; };
    s.userName = [this] { return u"Léa "_s + name; };
    s.hostName = [this] { return u"poste-"_s + name; };
    FakeDnsSdNetwork* net = network;
    s.beacon = std::make_unique<TeamBeacon>([net]() -> std::unique_ptr<DnsSd> {
      if (!net) return nullptr;
      return std::make_unique<FakeDnsSd>(*net);
    });
    TeamHomeHost::Hooks h;
    h.appFolder = folder;
    h.port = freePort();
    h.localHost = [] { return u"localhost"_s; };
    h.tailscale = [] { return std::optional<QString>(); };
    h.log = [this](const QString& line) { logged << line; };
    s.home = std::make_unique<TeamHomeHost>(h);
    if (directory) s.transport = directory->transport();
    team = std::make_unique<TeamController>(std::move(s));
    team->setHost(host());
  }

  TeamController::Host host() {
    TeamController::Host h;
    h.db = [this] { return db; };
    h.settings = [this]() -> const AppSettings& { return settings; };
    h.changeSettings = [this](const std::function<void(AppSettings&)>& change) {
      change(settings);
      ++settingsWrites;
    };
    h.volumes = [this] { return volumes; };
    h.freeSpace = [](const VolumeIdentity&) { return std::optional<qint64>(123456789012); };
    h.setDiskRole = [this](const QString& uuid, std::optional<DiskUse> use) {
      for (auto* list : {&settings.workDisks, &settings.backupDisks, &settings.archiveDisks})
        list->removeIf([&](const DiskRole& r) { return r.uuid == uuid; });
      if (use == DiskUse::travail) settings.workDisks.append({uuid, {}});
      if (use == DiskUse::sauvegarde) settings.backupDisks.append({uuid, {}});
      if (use == DiskUse::archive) settings.archiveDisks.append({uuid, {}});
    };
    h.eventRunning = [this] { return event; };
    h.bumpIndexVersion = [this] { ++indexVersion; };
    h.report = [this](const QString& text) { reports << text; };
    h.notify = [this](const Notifier::Notification& n) { notices << n; };
    h.dbFailed = [this](const QString& label, const std::exception& e) {
      logged << label + u" : "_s + QString::fromUtf8(e.what());
    };
    return h;
  }

  // A file of the application folder, once what the controller was given to write is written.
  QString path(const QString& file) const {
    if (team) team->waitForWrites();
    return QDir(folder).filePath(file);
  }

  // Runs one call that answers through a Done, and gives its error.
  std::exception_ptr wait(const std::function<void(TeamController::Done)>& call) {
    bool ended = false;
    std::exception_ptr error;
    call([&](std::exception_ptr e) {
      error = std::move(e);
      ended = true;
    });
    EXPECT_TRUE(vantel::test::waitUntil([&] { return ended; })) << "no answer";
    return error;
  }
  // One whole cycle of its own (a cycle already running, started by a join, ends first).
  void sync() {
    ASSERT_TRUE(vantel::test::waitUntil([&] { return team->status().kind != TeamController::Status::Kind::syncing; }));
    bool ended = false;
    team->sync([&] { ended = true; });
    ASSERT_TRUE(vantel::test::waitUntil([&] { return ended; }));
  }

  // A disk scanned here with files named A0.MOV, A1.MOV…
  void seed(const QString& uuid, const QString& diskName, int files) {
    db->queue().write([&](DatabaseConnection& c) {
      c.prepare("INSERT INTO volume(uuid, name, lastScan) VALUES (?, ?, '2026-05-01 10:00:00.000')")
          .bind(uuid, diskName)
          .run();
      for (int i = 0; i < files; ++i)
        c.prepare(
             "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES (?, ?, 'video', ?, "
             "'2026-05-01 09:00:00.000')")
            .bind(uuid, u"P-X/2-RUSHS/A%1.MOV"_s.arg(i), qint64(100 + i))
            .run();
    });
  }
  std::optional<qint64> fileID(const QString& uuid, const QString& relativePath) {
    return db->queue().read([&](DatabaseConnection& c) -> std::optional<qint64> {
      Query q = c.prepare("SELECT id FROM file WHERE volumeUUID = ? AND relativePath = ?");
      q.bind(uuid, relativePath);
      if (!q.step()) return std::nullopt;
      return q.int64(0);
    });
  }
};

// A team made on the directory by `admin` with an install code, and `member` joined with a fresh invitation.
inline void makeTeam(Directory& directory, Computer& admin, Computer& member) {
  const QString install = directory.server.newInstallCode();
  ASSERT_FALSE(admin.wait([&](auto done) { admin.team->connect(directoryUrl().toString(), install, done); }));
  ASSERT_TRUE(admin.team->connected());
  admin.sync();
  ASSERT_FALSE(admin.wait([&](auto done) { admin.team->invite(false, done); }));
  ASSERT_TRUE(admin.team->invitation());
  const QString code = admin.team->invitation()->code;
  ASSERT_FALSE(member.wait([&](auto done) { member.team->join(code, directoryUrl().toString(), QString(), done); }));
  ASSERT_TRUE(member.team->connected());
}

}  // namespace team_test
