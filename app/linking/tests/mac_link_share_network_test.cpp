// Opening one computer to another for real: two network namespaces, a real smbd on the central started here, the
// real sharing helper (run as root, without pkexec), the sharing account made in a copy of /etc that only the
// computer's own mount namespace sees. The code travels on standard input only: every process's arguments and
// environment are read from /proc during the whole run and must not hold it. This program is also each computer's
// process (VANTEL_SHARE_CHILD).
#include "app/linking/mac_link.h"
#include "app/linking/samba_sharing.h"
#include "app/linking/tests/link_network.h"

#include "common/platform_words.h"
#include "core/linking/team_codes.h"

#include "core/schedule/heartbeat.h"
#include "core/volumes/volume_identity.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using vantel::test::LinkNetwork;

// Drawn for each run, so that no other process of the machine holds them by chance.
const QString kCode = TeamCodes::generate();
const QString kWrongCode = [] {
  QString code;
  do code = TeamCodes::generate();
  while (code == kCode);
  return code;
}();
const QString kDisk = QStringLiteral("SSD Bleu");
const QString kOtherDisk = QStringLiteral("Carte Son");

void say(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

QString readLine() {
  std::string line;
  std::getline(std::cin, line);
  return QString::fromStdString(line);
}

// One computer's folders: its copy of /etc, its Samba configuration and state, its home, its disks.
struct Computer {
  QString root;
  QString etc() const { return root + QStringLiteral("/etc"); }
  QString samba() const { return root + QStringLiteral("/samba"); }
  QString home() const { return root + QStringLiteral("/home"); }
  QString exchange() const { return home() + QStringLiteral("/Vantel-Reseau"); }
  QString disk(const QString& name) const { return root + QStringLiteral("/Volumes/") + name; }
  QString runtime() const { return root + QStringLiteral("/run"); }

  bool make() {
    const QString state = samba() + QStringLiteral("/state");
    const QByteArray conf =
        "[global]\n   server role = standalone server\n   smb ports = 445\n"
        "   map to guest = never\n   load printers = no\n   printing = bsd\n"
        "   printcap name = /dev/null\n   disable spoolss = yes\n"
        "   private dir = " +
        state.toUtf8() + "\n   lock directory = " + state.toUtf8() + "\n   state directory = " + state.toUtf8() +
        "\n   cache directory = " + state.toUtf8() + "\n   pid directory = " + state.toUtf8() +
        "\n   ncalrpc dir = " + state.toUtf8() + "/ncalrpc\n   log file = " + samba().toUtf8() +
        "/log.%m\n   passdb backend = tdbsam:" + state.toUtf8() + "/passdb.tdb\n";
    if (!QDir().mkpath(state) || !QDir().mkpath(exchange()) || !QDir().mkpath(disk(kDisk)) ||
        !QDir().mkpath(disk(kOtherDisk)) || !QDir().mkpath(runtime()) ||
        !vantel::test::writeFile(samba() + QStringLiteral("/smb.conf"), conf))
      return false;
    // The disk belongs to the computer's user, as a mounted external disk does; the account acts as that user on
    // it. The user exists in this computer's /etc only.
    if (vantel::test::runProgram(QStringLiteral("/bin/chown"), {"4242:4242", disk(kDisk)}) != 0) return false;
    QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!vantel::test::copyEtc(etc())) return false;
    QFile passwd(etc() + QStringLiteral("/passwd"));
    QFile group(etc() + QStringLiteral("/group"));
    return passwd.open(QIODevice::Append) && group.open(QIODevice::Append) &&
           passwd.write("camille:x:4242:4242:Camille:/nonexistent:/usr/sbin/nologin\n") > 0 &&
           group.write("camille:x:4242:\n") > 0;
  }

  static QString runSession() {
    QString line = QStringLiteral("/usr/bin/dbus-run-session");
    for (const QString& arg : vantel::test::runSessionArgs()) line += QStringLiteral(" '") + arg + u'\'';
    return line + QStringLiteral(" --");
  }

  // The shell line that starts this computer's process in its namespace: its own /etc and /run, smbd when asked
  // (in a session of its own, so that its end signals nothing of ours).
  QString line(const QString& bus, const QString& child, bool withSmbd, bool sessionBus = false) const {
    QString l = QStringLiteral("mount -t tmpfs none /run && mount --bind '%1' /etc && ").arg(etc());
    if (withSmbd)
      l += QStringLiteral("/usr/sbin/smbd -F -s '%1/smb.conf' </dev/null >'%1/smbd.out' 2>&1 & ").arg(samba());
    l += QStringLiteral(
             "exec /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DBUS_SYSTEM_BUS_ADDRESS=unix:path=%1 "
             "XDG_RUNTIME_DIR='%2' VANTEL_TEST_SAMBA_ROOT='%3' VANTEL_SHARE_CHILD='%4' VANTEL_TEST_HOME_BASE='%7' %5 "
             "'%6' "
             "--gtest_filter='MacLinkShareNetwork.*'")
             .arg(bus, runtime(), samba(), child, sessionBus ? runSession() : QString(),
                  QCoreApplication::applicationFilePath())
             // The computer's home inside this test's, which goes with it even when the computer is killed.
             .arg(vantel::test::tempHome());
    return l;
  }
};

// Reads every process's arguments and environment until stopped, and keeps those that hold one of the texts.
class ProcWatch {
 public:
  explicit ProcWatch(QList<QByteArray> secrets) : secrets_(std::move(secrets)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        scan();
        ::usleep(50'000);
      }
    });
  }
  ~ProcWatch() { finish(); }
  void finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  qint64 scans() const { return scans_; }
  QStringList hits() {
    std::lock_guard lock(mutex_);
    return hits_;
  }

 private:
  void scan() {
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
      if (pid.toInt() <= 0 || pid.toInt() == ::getpid()) continue;
      for (const char* what : {"cmdline", "environ"}) {
        QFile file(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(what)));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray& secret : secrets_)
          if (bytes.contains(secret)) {
            std::lock_guard lock(mutex_);
            hits_ << QStringLiteral("%1 %2: %3")
                         .arg(pid, QLatin1String(what), QString::fromUtf8(bytes).replace(QChar(0), QChar(' ')));
          }
      }
    }
    ++scans_;
  }

  QList<QByteArray> secrets_;
  std::atomic<bool> stop_{false};
  std::atomic<qint64> scans_{0};
  std::mutex mutex_;
  QStringList hits_;
  std::thread thread_;
};

// The opening half on its own: the helper opens the exchange folder and the work disk with the code read here.
int runOpening(const Computer& computer) {
  const QString code = readLine();
  SambaSharing::Options options = SambaSharing::defaults();
  options.helper = vantel::test::binDir() + QStringLiteral("/../share/vantel-studio/scripts/vantel-partage");
  const SambaSharing sharing(options);
  LinkSystem::AdminRequest open;
  open.code = code;
  open.exchange = computer.exchange();
  open.shares = {{computer.exchange(), MacLink::exchangeShare()}, {computer.disk(kDisk), kDisk}};
  if (const auto error = sharing.runAdmin(open)) {
    say(QStringLiteral("erreur: ") + *error);
    return 2;
  }
  say(QStringLiteral("compte: %1").arg(sharing.accountExists()));
  // smbd takes a moment to listen after its start.
  QDeadlineTimer deadline(15'000);
  while (!sharing.smbOpen() && !deadline.hasExpired()) ::usleep(100'000);
  say(QStringLiteral("smb: %1").arg(sharing.smbOpen()));
  for (const auto& [name, path] : sharing.sharePoints()) say(QStringLiteral("partage: %1=%2").arg(name, path));
  return 0;
}

bool waitFor(const std::function<bool()>& condition, int ms) {
  QDeadlineTimer deadline(ms);
  while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  return condition();
}

// One computer of the crew as the application runs it: the real DNS-SD and system side, its settings and codes
// kept here, its shares announced as the application announces them.
struct LinkedComputer {
  AppSettings settings;
  QList<VolumeIdentity> disks;  // empty: the volumes mounted now
  MacLink link;
  MacLink::Situation situation;
  Heartbeat heartbeat;
  QTimer again;

  LinkedComputer(const Computer& computer, const QString& name, const QString& host, bool central)
      : link(DnsSd::system(), host) {
    link.setSystem(LinkSystem::system());
    MacLink::Hooks hooks;
    hooks.settings = [this]() -> const AppSettings& { return settings; };
    hooks.changeSettings = [this](const std::function<void(AppSettings&)>& change) { change(settings); };
    hooks.volumes = [this] { return disks.isEmpty() ? VolumeIdentity::mounted() : disks; };
    hooks.refreshVolumes = [] {};
    hooks.studioRefresh = [] {};
    hooks.homeFolder = [home = computer.home()] { return home; };
    hooks.workDiskUUID = [] { return std::optional<QString>(QStringLiteral("WORK-1")); };
    link.setHooks(hooks);
    settings.studioMode = central;
    situation.editorName = name;
    situation.studioMode = central;
    link.setSituation(situation);
    QObject::connect(&link, &MacLink::mySharesChanged, &link, [this] {
      situation.appShares.clear();
      for (const MacLink::Share& share : link.appShares()) situation.appShares << share.name;
      link.setSituation(situation);
      say(QStringLiteral("annonce: ") + situation.appShares.join(QLatin1Char(',')));
    });
    QObject::connect(&link, &MacLink::messageChanged, &link,
                     [this] { say(QStringLiteral("message: ") + link.message().value_or(QString())); });
    link.start(heartbeat, QDateTime::currentDateTimeUtc());
    QObject::connect(&again, &QTimer::timeout, &link, [this] { link.refresh(); });
    again.start(1000);
  }
};

// The central: opens itself with the code read here, then stays until it is ended.
int runCentral(const Computer& computer) {
  const QString code = readLine();
  LinkedComputer central(computer, QStringLiteral("Régie"), QStringLiteral("regie.local"), true);
  say(QStringLiteral("démarré"));
  central.disks = {{QStringLiteral("WORK-1"), kDisk, true, computer.disk(kDisk)},
                   {QStringLiteral("SON-2"), kOtherDisk, true, computer.disk(kOtherDisk)}};
  std::optional<bool> opened;
  central.link.openToOthers(std::nullopt, false, code, [&](bool ok) { opened = ok; });
  if (!waitFor([&] { return opened.has_value(); }, 60'000)) return 3;
  say(QStringLiteral("ouvert: %1").arg(*opened));
  waitFor([] { return false; }, 120'000);
  return 0;
}

// The station: waits for the central's announcement, types a wrong code, then the right one, and writes through
// the mounted work disk.
int runStation(const Computer& computer) {
  const QString wrong = readLine();
  const QString right = readLine();
  LinkedComputer station(computer, QStringLiteral("Camille"), QStringLiteral("poste-1.local"), false);
  const auto central = [&]() -> std::optional<MacLink::Peer> {
    for (const MacLink::Peer& p : station.link.bonjourPeers())
      if (p.name == QStringLiteral("Régie") && p.shares.contains(kDisk)) return p;
    return std::nullopt;
  };
  if (!waitFor([&] { return central().has_value(); }, 40'000)) return 3;
  say(QStringLiteral("vu: %1|%2|%3|%4")
          .arg(central()->name, central()->role, central()->host, central()->shares.join(QLatin1Char(','))));
  station.link.submitCode(wrong, *central());
  // The user types again once every share has answered (the prompt is back).
  if (!waitFor(
          [&] {
            return !station.link.busy() &&
                   station.link.message().value_or(QString()).startsWith(QStringLiteral("Code refusé"));
          },
          60'000))
    return 4;
  say(QStringLiteral("code gardé: %1").arg(station.link.codes().peers.value(central()->host, QStringLiteral("aucun"))));
  station.link.submitCode(right, *central());
  const auto work = [&]() -> std::optional<VolumeIdentity> {
    for (const VolumeIdentity& v : VolumeIdentity::mounted())
      // GVfs names its shares in lower case.
      if (v.isNetwork() && v.name.compare(kDisk, Qt::CaseInsensitive) == 0 && v.rootPath) return v;
    return std::nullopt;
  };
  if (!waitFor([&] { return work().has_value(); }, 90'000)) {
    // What there is instead, for the report.
    for (const VolumeIdentity& v : VolumeIdentity::mounted())
      say(QStringLiteral("monté: %1|%2|%3").arg(v.uuid, v.name, v.rootPath.value_or(QString())));
    for (const QString& f :
         QDir(computer.runtime() + QStringLiteral("/gvfs")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
      say(QStringLiteral("gvfs: ") + f);
    return 5;
  }
  say(QStringLiteral("volume: %1|%2").arg(work()->uuid, work()->name));
  say(QStringLiteral("code gardé: %1").arg(station.link.codes().peers.value(central()->host, QStringLiteral("aucun"))));
  if (!vantel::test::writeFile(*work()->rootPath + QStringLiteral("/depuis-le-poste.txt"), "plan 12\n")) return 6;
  say(QStringLiteral("écrit"));
  return 0;
}

// Runs smbclient in the other computer's namespace with the code in a 0600 authentication file.
int smbclient(const LinkNetwork& network, const QString& dir, const QString& code, const QStringList& args,
              QByteArray* out) {
  // Named after the code's hash: the name stands in smbclient's arguments.
  const QString auth = dir + QStringLiteral("/auth-%1").arg(qHash(code));
  vantel::test::writeFile(auth, "username = vantelstudio\npassword = " + code.toUtf8() + "\n");
  QFile::setPermissions(auth, QFile::ReadOwner | QFile::WriteOwner);
  return vantel::test::runProgram(vantel::test::kIp,
                                  QStringList{"netns", "exec", network.ns('b'), "/usr/bin/smbclient", "-A", auth, "-m",
                                              "SMB3", "--client-protection=encrypt"} +
                                      args,
                                  out, 30'000);
}

// This machine's own /etc has the account as the helper makes it (other work on the machine may change the file).
bool hostHasTheAccount() {
  return vantel::test::readFile(QStringLiteral("/etc/passwd")).contains(":Vantel Studio (partage):/nonexistent:");
}

QString missingTool() {
  for (const char* tool : {"/usr/sbin/smbd", "/usr/bin/testparm", "/usr/bin/smbpasswd", "/usr/bin/smbclient",
                           "/usr/bin/smbcontrol", "/usr/bin/setfacl", "/usr/sbin/useradd", "/usr/bin/unshare"})
    if (!QFileInfo(QString::fromLatin1(tool)).isExecutable()) return QString::fromLatin1(tool);
  return {};
}

// This program as one of the computers, when the test started it as one.
void runChildIfAsked() {
  const QByteArray child = qgetenv("VANTEL_SHARE_CHILD");
  if (child.isEmpty()) return;
  const QStringList plan = QString::fromUtf8(child).split(QLatin1Char(';'));
  const Computer computer{plan.at(1)};
  const int rc = plan.at(0) == QLatin1String("open")      ? runOpening(computer)
                 : plan.at(0) == QLatin1String("central") ? runCentral(computer)
                 : plan.at(0) == QLatin1String("poste")   ? runStation(computer)
                                                          : 9;
  std::fflush(stdout);
  ::_exit(rc);
}

// Under /tmp, traversable: smbd acts there as the sharing account and as the disk's owner.
std::unique_ptr<QTemporaryDir> sharedTree() {
  auto tree = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vantel-partage-XXXXXX"));
  QFile::setPermissions(tree->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  return tree;
}

}  // namespace

TEST(MacLinkShareNetwork, TheHelperOpensTheWorkDiskToTheOtherComputerForTheCodeOnly) {
  runChildIfAsked();
  if (!vantel::test::isRoot()) GTEST_SKIP() << "network namespaces and the helper need root";
  if (const QString tool = missingTool(); !tool.isEmpty()) GTEST_SKIP() << tool.toStdString() << " is missing";

  const auto tree = sharedTree();
  ASSERT_TRUE(tree->isValid());
  Computer central{tree->path() + QStringLiteral("/a")};
  ASSERT_TRUE(central.make());
  const bool hostHadIt = hostHasTheAccount();
  ProcWatch watch({kCode.toUtf8(), kWrongCode.toUtf8()});
  {
    LinkNetwork network(vantel::test::makeTempDir(QStringLiteral("net")));
    ASSERT_TRUE(network.up(false));
    QProcess* opening = network.inside('a', central.line(QString(), QStringLiteral("open;") + central.root, true));
    ASSERT_TRUE(opening);
    opening->write(kCode.toUtf8() + '\n');
    opening->closeWriteChannel();
    ASSERT_TRUE(opening->waitForFinished(60'000));
    const QString said = QString::fromUtf8(opening->readAllStandardOutput());
    ASSERT_EQ(opening->exitCode(), 0) << said.toStdString() << opening->readAllStandardError().toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("compte: 1\n"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("smb: 1\n"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("partage: Vantel-Reseau=") + central.exchange() + QLatin1Char('\n')));
    EXPECT_TRUE(said.contains(QStringLiteral("partage: SSD Bleu=") + central.disk(kDisk) + QLatin1Char('\n')));
    // The account was made in the central's own /etc, not in this machine's.
    EXPECT_EQ(hostHasTheAccount(), hostHadIt);

    QByteArray out;
    const QString here = vantel::test::makeTempDir(QStringLiteral("client"));
    // The list comes from the server's RPC service, started on the first ask; on a loaded machine that start can
    // outlast smbclient's wait, so the list is asked again.
    int listed = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
      listed = smbclient(network, here, kCode, {"-L", "//" + LinkNetwork::address('a')}, &out);
      if (listed == 0 && !out.contains("NT_STATUS_IO_TIMEOUT")) break;
    }
    ASSERT_EQ(listed, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("SSD Bleu") && out.contains("Vantel-Reseau")) << out.toStdString();
    EXPECT_FALSE(out.contains(kOtherDisk.toUtf8())) << out.toStdString();
    // Files written from the other side land on the disk as its owner's, and in the exchange folder.
    ASSERT_TRUE(vantel::test::writeFile(here + QStringLiteral("/clip.txt"), "rushes\n"));
    EXPECT_EQ(smbclient(network, here, kCode,
                        {"//" + LinkNetwork::address('a') + "/SSD Bleu", "-c", "lcd " + here + "; put clip.txt"}, &out),
              0)
        << out.toStdString();
    EXPECT_EQ(vantel::test::readFile(central.disk(kDisk) + QStringLiteral("/clip.txt")), "rushes\n");
    EXPECT_EQ(QFileInfo(central.disk(kDisk) + QStringLiteral("/clip.txt")).ownerId(), 4242u);
    EXPECT_EQ(smbclient(network, here, kCode,
                        {"//" + LinkNetwork::address('a') + "/Vantel-Reseau", "-c", "lcd " + here + "; put clip.txt"},
                        &out),
              0)
        << out.toStdString();
    EXPECT_TRUE(QFile::exists(central.exchange() + QStringLiteral("/clip.txt")));
    // Another code is refused, and so is a guest.
    EXPECT_NE(smbclient(network, here, kWrongCode, {"-L", "//" + LinkNetwork::address('a')}, &out), 0);
    EXPECT_TRUE(out.contains("NT_STATUS_LOGON_FAILURE")) << out.toStdString();
    EXPECT_NE(vantel::test::runProgram(vantel::test::kIp,
                                       {"netns", "exec", network.ns('b'), "/usr/bin/smbclient", "-N", "-m", "SMB3",
                                        "//" + LinkNetwork::address('a') + "/SSD Bleu", "-c", "ls"},
                                       &out, 30'000),
              0);
  }
  watch.finish();
  EXPECT_GT(watch.scans(), 5);
  EXPECT_EQ(watch.hits(), QStringList());
}

// The whole road between two computers of the crew, each its own process driving the linking as the application
// does: the station sees the central's announcement, a wrong code is refused and kept nowhere, the right one mounts
// the central's work disk, which the station's volumes then list as a network volume it can write to.
TEST(MacLinkShareNetwork, TheStationMountsTheCentralsWorkDiskWithTheCodeAndNotWithAnother) {
  runChildIfAsked();
  if (!vantel::test::isRoot()) GTEST_SKIP() << "network namespaces and the helper need root";
  if (const QString tool = missingTool(); !tool.isEmpty()) GTEST_SKIP() << tool.toStdString() << " is missing";
  for (const char* tool : {"/usr/sbin/avahi-daemon", "/usr/bin/gio", "/usr/bin/dbus-run-session",
                           "/usr/libexec/gvfsd-smb", "/usr/libexec/gvfsd-fuse"})
    if (!QFileInfo(QString::fromLatin1(tool)).isExecutable()) GTEST_SKIP() << tool << " is missing";

  const auto tree = sharedTree();
  ASSERT_TRUE(tree->isValid());
  Computer centralFolders{tree->path() + QStringLiteral("/a")};
  Computer stationFolders{tree->path() + QStringLiteral("/b")};
  ASSERT_TRUE(centralFolders.make() && stationFolders.make());
  // The station finds the announced host as the system's multicast DNS would.
  QFile hosts(stationFolders.etc() + QStringLiteral("/hosts"));
  ASSERT_TRUE(hosts.open(QIODevice::Append));
  hosts.write("\n" + LinkNetwork::address('a').toUtf8() + " regie.local\n");
  hosts.close();
  const bool hostHadIt = hostHasTheAccount();
  ProcWatch watch(
      {kCode.toUtf8(), kWrongCode.toUtf8(), TeamCodes::pretty(kCode).toUtf8(), TeamCodes::pretty(kWrongCode).toUtf8()});
  QString centralSaid;
  QString stationSaid;
  {
    LinkNetwork network(vantel::test::makeTempDir(QStringLiteral("net")));
    ASSERT_TRUE(network.up());
    QProcess* central =
        network.inside('a',
                       centralFolders.line(network.bus('a'), QStringLiteral("central;") + centralFolders.root, true));
    ASSERT_TRUE(central);
    central->write(kCode.toUtf8() + '\n');
    central->closeWriteChannel();
    ASSERT_TRUE(central->waitForBytesWritten(5000) || central->bytesToWrite() == 0);
    QProcess* station =
        network.inside('b', stationFolders.line(network.bus('b'), QStringLiteral("poste;") + stationFolders.root, false,
                                                true));
    ASSERT_TRUE(station);
    station->write(kWrongCode.toUtf8() + '\n' + kCode.toUtf8() + '\n');
    station->closeWriteChannel();
    ASSERT_TRUE(station->waitForBytesWritten(5000) || station->bytesToWrite() == 0);
    const bool ended = station->waitForFinished(200'000);
    stationSaid = QString::fromUtf8(station->readAllStandardOutput());
    central->terminate();
    central->waitForFinished(10'000);
    centralSaid = QString::fromUtf8(central->readAllStandardOutput());
    ASSERT_TRUE(ended) << stationSaid.toStdString() << "\n--- central\n" << centralSaid.toStdString();
    EXPECT_EQ(station->exitCode(), 0) << stationSaid.toStdString() << station->readAllStandardError().toStdString()
                                      << "\n--- central\n"
                                      << centralSaid.toStdString() << central->readAllStandardError().toStdString();
  }
  watch.finish();
  const std::string both = stationSaid.toStdString() + "\n--- central\n" + centralSaid.toStdString();
  EXPECT_TRUE(centralSaid.contains(QStringLiteral("ouvert: 1\n"))) << both;
  EXPECT_TRUE(centralSaid.contains(
      PlatformWords::apply(QStringLiteral("message: Ce Mac est ouvert aux autres. Code de l'équipe : %1.\n"))
          .arg(TeamCodes::pretty(kCode))))
      << both;
  // Only the chosen work disk beside the exchange folder: the other disk plugged in stays private.
  EXPECT_TRUE(centralSaid.contains(QStringLiteral("annonce: Vantel-Reseau,SSD Bleu\n"))) << both;
  EXPECT_FALSE(centralSaid.contains(kOtherDisk)) << both;
  EXPECT_FALSE(
      vantel::test::readFile(centralFolders.samba() + QStringLiteral("/vantel-studio.conf")).contains("Carte"));
  EXPECT_TRUE(stationSaid.contains(QStringLiteral("vu: Régie|central|regie.local|Vantel-Reseau,SSD Bleu\n"))) << both;
  EXPECT_TRUE(stationSaid.contains(PlatformWords::apply(QStringLiteral(
      "message: Code refusé par Régie. Tape le code affiché sur Régie (Réglages › Relier les Mac).\ncode gardé: "
      "aucun\n"))))
      << both;
  EXPECT_TRUE(stationSaid.contains(QStringLiteral("volume: net:10.77.0.1/ssd bleu|ssd bleu\n"), Qt::CaseInsensitive))
      << both;
  EXPECT_TRUE(stationSaid.contains(QStringLiteral("code gardé: ") + kCode + QLatin1Char('\n'))) << both;
  EXPECT_EQ(vantel::test::readFile(centralFolders.disk(kDisk) + QStringLiteral("/depuis-le-poste.txt")), "plan 12\n");
  EXPECT_EQ(hostHasTheAccount(), hostHadIt);
  EXPECT_GT(watch.scans(), 20);
  EXPECT_EQ(watch.hits(), QStringList());
}
