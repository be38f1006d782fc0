// The others' shares from here: the mount's answers read, the mounted shares found, and, as root in a network
// namespace of its own, a real smbd listed through libsmbclient and mounted through GVfs with the right and a
// wrong code, the code never in a process's arguments or environment.
#include "app/linking/network_mounts.h"

#include "platform/child_process.h"
#include "platform/volume_info.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>

#include <csignal>

#include <unistd.h>

TEST(NetworkMounts, TheMountAddressAndItsAnswers) {
  // The share name is encoded as a single path segment. Its slash becomes %2F, or it would split
  // the path, its "#" becomes %23, or it would start a fragment, and "É" becomes its two UTF-8
  // bytes, %C3%89.
  EXPECT_EQ(NetworkMounts::mountUrl("vantelstudio", "10.0.0.7", "SSD Rouge"),
            QStringLiteral("smb://vantelstudio@10.0.0.7/SSD%20Rouge"));
  EXPECT_EQ(NetworkMounts::mountUrl("vantelstudio", "regie.local", "Été/2#"),
            QStringLiteral("smb://vantelstudio@regie.local/%C3%89t%C3%A9%2F2%23"));

  struct Case {
    int exit;
    const char* output;
    int status;
  };
  // The exit code alone does not decide. Exit 2 with "already mounted" counts as success, and a
  // password asked for a second time means that the first was refused, the same 13 as an explicit
  // "Permission denied". Failures with no status of their own, including exit -1 without output,
  // give 5.
  const Case cases[] = {
      {0, "Authentication Required\nDomain [WORKGROUP]: Password: \n", 0},
      {2, "gio: smb://vantelstudio@h/ssd%20rouge/: Location is already mounted\n", 0},
      {2,
       "Authentication Required\nEnter password for share “a” on “h”:\nDomain [WORKGROUP]: Password: \n"
       "Authentication Required\nEnter password for share “a” on “h”:\nDomain [WORKGROUP]: ",
       13},
      {2, "gio: smb://h/a/: Failed to mount Windows share: Permission denied\n", 13},
      {2, "gio: smb://h/a/: Failed to mount Windows share: No such file or directory\n", 5},
      {2, "gio: smb://h/a/: Password dialog cancelled\n", 89},
      {-1, "", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(NetworkMounts::mountStatus(c.exit, QByteArray(c.output)), c.status) << c.output;

  // Loopback addresses are left out, anything in 127.x included, and the rest keep their
  // first-seen order without repeats.
  EXPECT_EQ(NetworkMounts::distinctIPv4({"127.0.0.1", "10.0.0.7", "192.168.1.4", "10.0.0.7", "127.0.1.1"}),
            (QStringList{"10.0.0.7", "192.168.1.4"}));
  // The .invalid domain is reserved and never resolves, so a failed lookup must give an empty
  // list.
  EXPECT_TRUE(NetworkMounts::ipv4s(QStringLiteral("nulle-part.invalid")).isEmpty());
}

// `gio mount` answered by a stand-in: the code reaches it on its standard input, and the mount ends as soon as it
// answered, whatever it says, or at the time-out when it says nothing.
TEST(NetworkMounts, TheMountEndsWithGiosAnswerAndAtOnceWhenItPoursOutText) {
  const double timeout = 4;
  const struct {
    const char* what;
    const char* script;
    int status;
    bool waitsForTheTimeOut;
  } cases[] = {
      {"a refused code", "echo 'gio: smb://h/a/: Failed to mount Windows share: Permission denied' >&2; exit 2", 13,
       false},
      {"text without end", "head -c 3000000 /dev/zero; exec sleep 60", 5, false},
      {"silence", "exec sleep 60", 60, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString dir = vantel::test::makeTempDir(QStringLiteral("gio"));
    NetworkMounts::Options options;
    options.gio = dir + QStringLiteral("/gio");
    options.mountTimeout = timeout;
    options.appearTimeout = 0;
    // The script first copies its whole input to a file, and cat returns only at end of input. The
    // mount therefore has to close the pipe after writing, or none of the cases would get as far
    // as its own commands.
    vantel::test::writeFile(options.gio, "#!/bin/sh\ncat > '" + dir.toUtf8() + "/stdin'\n" + c.script + "\n");
    QFile::setPermissions(options.gio, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QElapsedTimer clock;
    clock.start();
    const LinkSystem::MountAnswer answer =
        NetworkMounts(options).mount(QStringLiteral("10.0.0.7"), QStringLiteral("SSD"), QStringLiteral("K7M2QX9DPA"));
    const qint64 took = clock.elapsed();
    EXPECT_EQ(answer.status, c.status);
    EXPECT_TRUE(answer.mountPaths.isEmpty());
    // The first line answers the domain prompt, the second the password prompt. The user name is
    // not asked for, being part of the address.
    EXPECT_EQ(vantel::test::readFile(dir + QStringLiteral("/stdin")), QByteArray("WORKGROUP\nK7M2QX9DPA\n"));
    if (c.waitsForTheTimeOut)
      EXPECT_GE(took, qint64(timeout * 1000));
    else
      EXPECT_LT(took, qint64(timeout * 1000) / 2);
  }
}

TEST(NetworkMounts, TheMountedSharesAreGVfsFoldersAndCifsMounts) {
  // The share's name is what follows the host in the source: "//regie.local/SSD Rouge" gives "SSD
  // Rouge".
  VolumeInfo cifs{"/mnt/regie", "//regie.local/SSD Rouge", "cifs", {}, {}, {}, {}};
  VolumeInfo disk{"/media/camille/SSD", "/dev/sdb1", "exfat", {}, {}, {}, {}};
  VolumeInfo gvfs{"/run/user/1000/gvfs/smb-share:server=10.0.0.7,share=vantel-reseau,user=vantelstudio",
                  "//10.0.0.7/vantel-reseau",
                  "network",
                  {},
                  QStringLiteral("vantel-reseau"),
                  QStringLiteral("10.0.0.7"),
                  QStringLiteral("/vantel-reseau")};
  // The local disk is left out, and the GVfs share comes before the CIFS mount.
  const QList<QPair<QString, QString>> expected{{gvfs.mountPoint, "vantel-reseau"}, {"/mnt/regie", "SSD Rouge"}};
  EXPECT_EQ(NetworkMounts::sharesAmong({disk, cifs}, {gvfs}), expected);
}

// GVfs's folder shows a share a moment after `gio mount` returned: the mount waits for it, and only for its own.
TEST(NetworkMounts, AMountedShareIsAwaitedInGVfsFolderUntilItShows) {
  // Builds an entry from a folder name such as GVfs gives, so the test also passes through the
  // parsing of server and share. The result is dereferenced unchecked: a folder name that does not
  // parse must not be given here.
  auto share = [](const char* server, const char* name) {
    const QString folder = QStringLiteral("smb-share:server=%1,share=%2,user=vantelstudio").arg(server, name);
    return *VolumeInfo::gvfsShare(QStringLiteral("/run/user/1000/gvfs"), folder);
  };
  const VolumeInfo montage = share("10.77.0.2", "montage");
  int asked = 0;
  const auto late = [&] {
    ++asked;
    // The first three answers hold the right share on another server and another share on the
    // right server. Neither may end the wait; the fourth answer brings the real one.
    return asked < 4 ? QList<VolumeInfo>{share("10.77.0.3", "montage"), share("10.77.0.2", "autre")}
                     : QList<VolumeInfo>{share("10.77.0.2", "autre"), montage};
  };
  // The name is asked for in capitals but shown in small letters, so the comparison ignores case.
  EXPECT_EQ(NetworkMounts::awaitShare(late, "10.77.0.2", "MONTAGE", 20), QStringList{montage.mountPoint});
  EXPECT_EQ(asked, 4);

  QElapsedTimer t;
  t.start();
  const auto never = [&] { return QList<VolumeInfo>{share("10.77.0.3", "montage")}; };
  // The only share listed has the right name on the wrong server, so the wait must run its full
  // 0.3 seconds and return nothing.
  EXPECT_TRUE(NetworkMounts::awaitShare(never, "10.77.0.2", "montage", 0.3).isEmpty());
  EXPECT_GE(t.elapsed(), 300);
  EXPECT_LT(t.elapsed(), 2000);
}

namespace {

// Set in the environment of the program when it starts itself again; its presence selects the
// branch that does the real work.
const QByteArray kChild = "VANTEL_NETWORK_MOUNTS_CHILD";
const QString kCode = QStringLiteral("ABCDEFGHJK");

// Returns what the program printed, errors included, up to its exit or the time-out. The exit
// status is not reported, so a caller that cares has to look at the text.
QByteArray run(const QString& program, const QStringList& args, const QByteArray& input = {}, double timeout = 20) {
  ChildProcess::Options o;
  o.errorOutput = ChildProcess::ErrorOutput::merged;
  o.writableInput = !input.isEmpty();
  ChildProcess p(program, args, o);
  if (!input.isEmpty()) {
    p.write(input);
    // The program sees the end of its input only once this side is closed.
    p.closeInput();
  }
  QByteArray out;
  p.readUntilExit(out, ChildProcess::deadlineAfter(timeout));
  return out;
}

// Every process's arguments and environment, to look for the code in.
QStringList processesHolding(const QByteArray& secret) {
  QStringList found;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    // /proc also holds folders that are not processes, such as "sys", and the listing includes "."
    // and "..".
    if (!pid.front().isDigit()) continue;
    for (const char* part : {"cmdline", "environ"}) {
      QFile f(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(part)));
      // A process may end between the listing and this line. Its file then fails to open and is
      // passed over.
      if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret)) found << pid + "/" + part;
    }
  }
  return found;
}

// Brings up, in this order, the Samba configuration and user, smbd, a session bus, gvfsd and its
// FUSE folder, then lists and mounts through them. It changes the environment of the whole process
// and must run only in the child started by the test below. It returns void because the ASSERT
// macros and FAIL() need that.
void realShares() {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path();
  for (const char* sub : {"priv", "share", "xdg/gvfs"}) QDir().mkpath(root + "/" + sub);
  // The XDG runtime folder has to be reachable by its owner alone.
  QFile::setPermissions(root + "/xdg", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The share's user reaches its folder.
  const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
  // A QTemporaryDir is created for its owner only, so user "nobody" could not pass through it to
  // the share.
  QFile::setPermissions(root, open);
  QFile::setPermissions(root + "/share", open | QFile::WriteOther);
  QFile conf(root + "/smb.conf");
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  // Only %1 is replaced by the folder; %m has no digit, so it stays for Samba to fill in. All
  // state is kept under the temporary folder, away from any Samba set up on the machine.
  conf.write(QStringLiteral("[global]\n  server role = standalone server\n  interfaces = lo\n"
                            "  bind interfaces only = yes\n  map to guest = never\n  server min protocol = SMB3\n"
                            "  private dir = %1/priv\n  lock directory = %1/priv\n  state directory = %1/priv\n"
                            "  cache directory = %1/priv\n  pid directory = %1/priv\n  log file = %1/log.%m\n"
                            "  passdb backend = tdbsam:%1/priv/passdb.tdb\n  ncalrpc dir = %1/priv/ncalrpc\n"
                            "[Vantel-Reseau]\n  path = %1/share\n  read only = no\n  valid users = nobody\n"
                            "[SSD Rouge]\n  path = %1/share\n  valid users = nobody\n")
                 .arg(root)
                 .toUtf8());
  // Closing writes out the buffered text, which smbpasswd and smbd read next.
  conf.close();
  // In a new network namespace the loopback interface exists but is down, and smbd is bound to it.
  run(QStringLiteral("/usr/sbin/ip"), {"link", "set", "lo", "up"});
  // With -s the password is read from standard input, twice for confirmation, so the code stays
  // out of the arguments here too.
  run(QStringLiteral("/usr/bin/smbpasswd"), {"-c", conf.fileName(), "-s", "-a", "nobody"},
      (kCode + "\n" + kCode + "\n").toUtf8());
  // smbd's RPC helpers leave its process group: they go with the test by their configuration's name.
  const std::unique_ptr<void, std::function<void(void*)>> helpersGuard(reinterpret_cast<void*>(1), [&](void*) {
    for (const QString& pid : processesHolding(conf.fileName().toUtf8()))
      if (pid.endsWith("/cmdline")) ::kill(pid.section('/', 0, 0).toInt(), SIGTERM);
  });
  ChildProcess smbd(QStringLiteral("/usr/sbin/smbd"), {"-F", "--no-process-group", "-s", conf.fileName()},
                    ChildProcess::Options{});

  // Must be set before the bus and gvfsd start, as they inherit it and GVfs places its folder
  // under it.
  qputenv("XDG_RUNTIME_DIR", (root + "/xdg").toUtf8());
  // The forked bus writes its address and pid after its parent may have ended: both lines are waited for.
  QByteArray busOut;
  {
    ChildProcess daemon(QStringLiteral("/usr/bin/dbus-daemon"),
                        vantel::test::sessionBusArgs() << "--fork"
                                                       << "--print-address=1"
                                                       << "--print-pid=1",
                        ChildProcess::Options{});
    const auto deadline = ChildProcess::deadlineAfter(20);
    daemon.readUntil(busOut, "\n", 0, deadline);
    // The search starts just after the first newline, so it waits for the end of the second line,
    // the pid, rather than finding the first again.
    daemon.readUntil(busOut, "\n", busOut.indexOf('\n') + 1, deadline);
    daemon.waitForExit(deadline);
  }
  const QList<QByteArray> bus = busOut.split('\n');
  ASSERT_GE(bus.size(), 2);
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus.at(0).trimmed());
  const pid_t busPid = bus.at(1).trimmed().toInt();
  // The bus forked away from us: ended whatever the test's outcome.
  const std::unique_ptr<void, std::function<void(void*)>> busGuard(reinterpret_cast<void*>(1), [busPid](void*) {
    // A pid that could not be read is 0, and kill() with 0 would signal this process's whole
    // group, the test included.
    if (busPid > 0) ::kill(busPid, SIGTERM);
  });
  ChildProcess::Options merged;
  merged.errorOutput = ChildProcess::ErrorOutput::merged;
  ChildProcess gvfsd(QStringLiteral("/usr/libexec/gvfsd"), {"--replace"}, merged);
  // The process being alive proves little: the shares can be seen only once the FUSE mount is in
  // the mount table, so that is what is polled.
  const auto fuseUp = [&] {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QList<VolumeInfo> all = VolumeInfo::parseMountTable(table.readAll());
    return std::any_of(all.cbegin(), all.cend(), [](const VolumeInfo& m) { return VolumeInfo::isOwnGvfs(m); });
  };
  // Up to 50 tries 100 ms apart, about five seconds. The check that follows asks once more, to
  // tell success from tries used up.
  for (int i = 0; i < 50 && !fuseUp(); ++i) QThread::msleep(100);
  if (!fuseUp()) {
    QByteArray said;
    gvfsd.readUntilExit(said, ChildProcess::deadlineAfter(1));
    FAIL() << "gvfsd-fuse did not start: " << said.toStdString() << run("/usr/bin/ps", {"-ef"}).toStdString();
  }

  NetworkMounts::Options options;
  // Must match "valid users" in the configuration and the account added with smbpasswd.
  options.user = QStringLiteral("nobody");
  const NetworkMounts mounts(options);
  std::optional<QStringList> listed;
  // No value means that smbd has not answered yet, so it is asked again; an empty list would be an
  // answer and end the loop.
  for (int i = 0; i < 50 && !listed; ++i) {
    listed = mounts.remoteShares(QStringLiteral("127.0.0.1"), kCode);
    if (!listed) QThread::msleep(200);
  }
  ASSERT_TRUE(listed) << "smbd did not answer";
  // The order in which the server lists its shares is not part of what is tested.
  listed->sort();
  EXPECT_EQ(*listed, (QStringList{"SSD Rouge", "Vantel-Reseau"})) << "IPC$ left out";
  // A wrong code gives no value either, rather than an empty list that would read as a computer
  // without shares.
  EXPECT_EQ(mounts.remoteShares(QStringLiteral("127.0.0.1"), QStringLiteral("MAUVAISCOD")), std::nullopt);

  // The wrong code is tried before the right one, because a share already mounted is reported as
  // success.
  const LinkSystem::MountAnswer refused = mounts.mount("127.0.0.1", "SSD Rouge", "MAUVAISCOD");
  EXPECT_EQ(refused.status, 13);
  EXPECT_TRUE(refused.mountPaths.isEmpty());
  const LinkSystem::MountAnswer missing = mounts.mount("127.0.0.1", "Absent", kCode);
  EXPECT_NE(missing.status, 0);
  // A share that does not exist must not look like a refused code.
  EXPECT_NE(missing.status, 13);

  const LinkSystem::MountAnswer mounted = mounts.mount("127.0.0.1", "SSD Rouge", kCode);
  EXPECT_EQ(mounted.status, 0);
  ASSERT_EQ(mounted.mountPaths.size(), 1);
  EXPECT_TRUE(QFileInfo(mounted.mountPaths.first()).isDir());
  // GVfs puts the share's name in small letters in its folder, so "SSD Rouge" comes back as "ssd
  // rouge".
  EXPECT_TRUE(mounts.networkMounts().contains(qMakePair(mounted.mountPaths.first(), QStringLiteral("ssd rouge"))));
  EXPECT_EQ(mounts.mount("127.0.0.1", "SSD Rouge", kCode).mountPaths, mounted.mountPaths) << "mounted already";
  // Looked for while smbd, gvfsd and the mount are still up, when a code passed to a lasting
  // process would still show.
  EXPECT_EQ(processesHolding(kCode.toUtf8()), QStringList());

  // Unmounted before the temporary folder is removed, since the GVfs folder lies inside it and the
  // removal would otherwise run into the mount.
  run(QStringLiteral("/usr/bin/fusermount"), {"-u", root + "/xdg/gvfs"});
}

}  // namespace

TEST(NetworkMounts, ARealShareIsListedAndMountedWithTheCodeOnly) {
  // The child runs this same test and must branch off here, before the part that would start yet
  // another child.
  if (qEnvironmentVariableIsSet(kChild)) {
    realShares();
    return;
  }
  if (::geteuid() != 0 || !QFile::exists("/usr/sbin/smbd") || !QFile::exists("/usr/libexec/gvfsd"))
    GTEST_SKIP() << "needs root, smbd and GVfs";
  // This program again, alone in a network namespace, so that its smbd owns port 445 there.
  qputenv(kChild, "1");
  const QByteArray out = run(QStringLiteral("/usr/bin/unshare"),
                             {"-n", QFileInfo("/proc/self/exe").symLinkTarget(),
                              "--gtest_filter=NetworkMounts.ARealShareIsListedAndMountedWithTheCodeOnly"},
                             {}, 150);
  // Cleared so that a repeated run in this process starts a child again instead of taking the
  // child's branch.
  qunsetenv(kChild);
  // The summary line is checked because run() gives no exit status. A failure, a time-out or a
  // filter that matches nothing leaves it out, and a skipped test is not counted as passed.
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}
