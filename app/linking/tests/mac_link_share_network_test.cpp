// Opening one computer to another for real: two network namespaces, a real smbd on the central started here, the
// real sharing helper (run as root, without pkexec), the sharing account made in a copy of /etc that only the
// computer's own mount namespace sees. The code travels on standard input only: every process's arguments and
// environment are read from /proc during the whole run and must not hold it. This program is also each computer's
// process (VANTEL_SHARE_CHILD).
#include "app/linking/mac_link.h"
#include "app/linking/samba_sharing.h"
#include "app/linking/tests/link_network.h"

#include "core/copy/heartbeat.h"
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
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using vantel::test::LinkNetwork;

const QString kCode = QStringLiteral("K7M2QX9DPA");
const QString kWrongCode = QStringLiteral("P4HV8TRN3C");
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
    if (vantel::test::runProgram(QStringLiteral("/bin/cp"), {"-a", "/etc", etc()}) != 0) return false;
    QFile passwd(etc() + QStringLiteral("/passwd"));
    QFile group(etc() + QStringLiteral("/group"));
    return passwd.open(QIODevice::Append) && group.open(QIODevice::Append) &&
           passwd.write("camille:x:4242:4242:Camille:/nonexistent:/usr/sbin/nologin\n") > 0 &&
           group.write("camille:x:4242:\n") > 0;
  }

  // The shell line that starts this computer's process in its namespace: its own /etc and /run, smbd when asked
  // (in a session of its own, so that its end signals nothing of ours).
  QString line(const QString& bus, const QString& child, bool withSmbd) const {
    QString l = QStringLiteral("mount -t tmpfs none /run && mount --bind '%1' /etc && ").arg(etc());
    if (withSmbd)
      l += QStringLiteral("/usr/sbin/smbd -F -s '%1/smb.conf' </dev/null >'%1/smbd.out' 2>&1 & ").arg(samba());
    l += QStringLiteral(
             "exec /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DBUS_SYSTEM_BUS_ADDRESS=unix:path=%1 "
             "XDG_RUNTIME_DIR='%2' VANTEL_MOUNT_ROOTS='%3/Volumes' VANTEL_TEST_SAMBA_ROOT='%4' "
             "VANTEL_SHARE_CHILD='%5' '%6' --gtest_filter='MacLinkShareNetwork.*'")
             .arg(bus, runtime(), root, samba(), child, QCoreApplication::applicationFilePath());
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
        ::usleep(20'000);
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

QString missingTool() {
  for (const char* tool : {"/usr/sbin/smbd", "/usr/bin/testparm", "/usr/bin/smbpasswd", "/usr/bin/smbclient",
                           "/usr/bin/smbcontrol", "/usr/bin/setfacl", "/usr/sbin/useradd", "/usr/bin/unshare"})
    if (!QFileInfo(QString::fromLatin1(tool)).isExecutable()) return QString::fromLatin1(tool);
  return {};
}

}  // namespace

TEST(MacLinkShareNetwork, TheHelperOpensTheWorkDiskToTheOtherComputerForTheCodeOnly) {
  if (const QByteArray child = qgetenv("VANTEL_SHARE_CHILD"); !child.isEmpty()) {
    const QStringList plan = QString::fromUtf8(child).split(QLatin1Char(';'));
    const int rc = plan.at(0) == QLatin1String("open") ? runOpening(Computer{plan.at(1)}) : 9;
    std::fflush(stdout);
    ::_exit(rc);
  }
  if (!vantel::test::isRoot()) GTEST_SKIP() << "network namespaces and the helper need root";
  if (const QString tool = missingTool(); !tool.isEmpty()) GTEST_SKIP() << tool.toStdString() << " is missing";

  // Under /tmp, traversable: smbd acts there as the sharing account and as the disk's owner.
  QTemporaryDir tree(QDir::tempPath() + QStringLiteral("/vantel-partage-XXXXXX"));
  ASSERT_TRUE(tree.isValid());
  QFile::setPermissions(tree.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  Computer central{tree.path() + QStringLiteral("/a")};
  ASSERT_TRUE(central.make());
  const QByteArray hostPasswd = vantel::test::readFile(QStringLiteral("/etc/passwd"));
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
    EXPECT_EQ(vantel::test::readFile(QStringLiteral("/etc/passwd")), hostPasswd);

    QByteArray out;
    const QString here = vantel::test::makeTempDir(QStringLiteral("client"));
    ASSERT_EQ(smbclient(network, here, kCode, {"-L", "//" + LinkNetwork::address('a')}, &out), 0) << out.toStdString();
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
