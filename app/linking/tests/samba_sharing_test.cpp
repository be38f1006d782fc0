// The Samba side of opening this computer: what reaches the privileged helper, what the helper writes into the
// Samba configuration (run for real as root against a configuration folder of the test's), the probes' parsing.
#include "app/linking/samba_sharing.h"

#include "app/linking/tests/link_network.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Request = LinkSystem::AdminRequest;
using Shares = QList<QPair<QString, QString>>;

const QString kCode = QStringLiteral("K7M2QX9DPA");

QString helperPath() {
  return vantel::test::binDir() + QStringLiteral("/../share/vantel-studio/scripts/vantel-partage");
}

Request shareRequest(const QString& folder, const QString& name) {
  Request r;
  r.kind = Request::Kind::share;
  r.shares = {{folder, name}};
  return r;
}

// A stand-in for pkexec: records its arguments and its standard input, then answers as told.
struct FakePkexec {
  QString dir = vantel::test::makeTempDir(QStringLiteral("pkexec"));
  QString program = dir + QStringLiteral("/pkexec");
  explicit FakePkexec(const QByteArray& answer) {
    vantel::test::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.toUtf8() + "/argv'\ncat > '" +
                                         dir.toUtf8() + "/stdin'\n" + answer + "\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QByteArray argv() const { return vantel::test::readFile(dir + QStringLiteral("/argv")); }
  QByteArray input() const { return vantel::test::readFile(dir + QStringLiteral("/stdin")); }
};

}  // namespace

TEST(SambaSharing, NamesAndFoldersReachTheHelperIntactOrAreRefusedInFrench) {
  const QString folder = QStringLiteral("/media/camille/SSD d'été");
  struct Case {
    QString name;
    bool accepted;
  };
  const QList<Case> cases = {
      {QStringLiteral("SSD l'été"), true},   {QStringLiteral("Disque \"B\""), true},
      {QStringLiteral("a\\b c"), true},      {QStringLiteral("--share"), true},
      {QStringLiteral("Régie | Son"), true}, {QStringLiteral("a]b"), false},
      {QStringLiteral("[global"), false},    {QStringLiteral("a\nb"), false},
      {QStringLiteral("x%U"), false},        {QStringLiteral("a/b"), false},
      {QStringLiteral("GLOBAL"), false},     {QStringLiteral(" bord"), false},
      {QStringLiteral("caché$"), false},     {QString(), false},
  };
  for (const Case& c : cases) {
    QString error;
    const auto args = SambaSharing::helperArguments(shareRequest(folder, c.name), &error);
    ASSERT_EQ(args.has_value(), c.accepted) << c.name.toStdString();
    if (c.accepted) {
      EXPECT_EQ(*args, (QStringList{"share", "--share", folder, c.name}));
    } else {
      EXPECT_TRUE(error.startsWith(QStringLiteral("nom de partage"))) << error.toStdString();
    }
  }
  for (const QString& bad : {QStringLiteral("relatif/SSD"), QStringLiteral("/"), QStringLiteral("/media/100%"),
                             QStringLiteral("/media/a\nb"), QStringLiteral("/media/fin\\")}) {
    QString error;
    EXPECT_FALSE(SambaSharing::helperArguments(shareRequest(bad, QStringLiteral("SSD")), &error)) << bad.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("dossier"))) << error.toStdString();
  }
  Request open;
  open.code = kCode;
  open.exchange = QStringLiteral("/home/camille/Vantel-Reseau");
  open.shares = {{*open.exchange, QStringLiteral("Vantel-Reseau")}, {folder, QStringLiteral("SSD")}};
  EXPECT_EQ(SambaSharing::helperArguments(open, nullptr),
            (QStringList{"open", "--exchange", *open.exchange, "--share", *open.exchange, "Vantel-Reseau", "--share",
                         folder, "SSD"}));
  Request unshare;
  unshare.kind = Request::Kind::unshare;
  unshare.name = QStringLiteral("SSD l'été");
  EXPECT_EQ(SambaSharing::helperArguments(unshare, nullptr), (QStringList{"unshare", "SSD l'été"}));
}

TEST(SambaSharing, PkexecGetsTheCodeOnStandardInputOnlyAndOnlyADismissedDialogSaysNothing) {
  struct Case {
    QByteArray answer;
    std::optional<QString> result;
  };
  const QList<Case> cases = {
      {"exit 0", std::nullopt},
      {"exit 126", QString()},
      {"exit 127", QStringLiteral("l'autorisation de l'administrateur n'a pas pu être obtenue (aucun agent pour "
                                  "demander son mot de passe, ou compte non autorisé)")},
      {"echo 'compte de partage non créé' >&2; exit 1", QStringLiteral("compte de partage non créé")},
      {"exit 3", QStringLiteral("erreur inconnue")},
      // Pouring out text, it is stopped at once instead of being read for as long as the administrator may take.
      {"head -c 3000000 /dev/zero; exec sleep 60",
       QStringLiteral("l'outil de partage a écrit bien plus qu'une réponse : il a été arrêté")},
  };
  for (const Case& c : cases) {
    FakePkexec pkexec(c.answer);
    QElapsedTimer clock;
    clock.start();
    SambaSharing::Options options;
    options.helper = QStringLiteral("/usr/share/vantel-studio/scripts/vantel-partage");
    options.pkexec = pkexec.program;
    Request open;
    open.code = kCode;
    open.shares = {{QStringLiteral("/media/camille/SSD"), QStringLiteral("SSD")}};
    EXPECT_EQ(SambaSharing(options).runAdmin(open), c.result) << c.answer.toStdString();
    EXPECT_LT(clock.elapsed(), 20000) << c.answer.toStdString();
    EXPECT_EQ(pkexec.argv(), options.helper.toUtf8() + "\nopen\n--share\n/media/camille/SSD\nSSD\n");
    EXPECT_EQ(pkexec.input(), kCode.toUtf8() + "\n");
  }
  // A refused name never reaches pkexec, so the administrator is not asked for nothing.
  FakePkexec pkexec("exit 0");
  SambaSharing::Options options;
  options.pkexec = pkexec.program;
  const auto refused = SambaSharing(options).runAdmin(shareRequest(QStringLiteral("/media/x"), QStringLiteral("a]b")));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->contains(QStringLiteral("« ] »"))) << refused->toStdString();
  EXPECT_FALSE(QFile::exists(pkexec.dir + QStringLiteral("/argv")));
}

TEST(SambaSharing, SharePointsAreReadFromTestparmOutput) {
  const QString output = QStringLiteral(
      "# Global parameters\n[global]\n\tserver min protocol = SMB3\n\tpath = /nope\n\n"
      "[SSD l'été \"x\" a\\b]\n\tpath = /media/c/SSD d'été\n\tread only = No\n\n"
      "[homes]\n\tpath = /home\n\n[sans chemin]\n\tread only = No\n\n"
      "[Vantel-Reseau]\n\tvalid users = vantelstudio\n\tpath = /home/c/Vantel-Reseau\n");
  EXPECT_EQ(SambaSharing::parseSharePoints(output),
            (Shares{{QStringLiteral("SSD l'été \"x\" a\\b"), QStringLiteral("/media/c/SSD d'été")},
                    {QStringLiteral("Vantel-Reseau"), QStringLiteral("/home/c/Vantel-Reseau")}}));
  EXPECT_TRUE(SambaSharing::parseSharePoints(QString()).isEmpty());
}

// The helper run for real (as root, without pkexec) against a configuration folder of the test's: what it writes
// is what Samba's own parser reads back, names with quotes, backslashes and accents included.
TEST(SambaSharing, TheHelperWritesSharesSambaReadsBackAndRemovesOnlyTheOneNamed) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "the helper runs as root";
  if (!QFile::exists(QStringLiteral("/usr/bin/testparm"))) GTEST_SKIP() << "Samba (testparm) is not installed";
  const QString root = vantel::test::makeTempDir(QStringLiteral("samba"));
  ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/etc")));
  ASSERT_TRUE(vantel::test::writeFile(root + QStringLiteral("/etc/smb.conf"), "[global]\n   workgroup = CREW\n"));
  const QString disk = root + QStringLiteral("/SSD d'été \"2\"");
  const QString other = root + QStringLiteral("/Son");
  ASSERT_TRUE(QDir().mkpath(disk) && QDir().mkpath(other));
  // External disks belong to a user; Samba acts as that user there.
  ASSERT_EQ(vantel::test::runProgram(QStringLiteral("/bin/chown"), {"nobody", disk, other}), 0);
  SambaSharing::Options options;
  options.helper = helperPath();
  options.testRoot = root + QStringLiteral("/etc");
  const SambaSharing sharing(options);

  const QString tricky = QStringLiteral("SSD l'été \"2\" a\\b");
  EXPECT_EQ(sharing.runAdmin(shareRequest(disk, tricky)), std::nullopt);
  EXPECT_EQ(sharing.runAdmin(shareRequest(other, QStringLiteral("Son"))), std::nullopt);
  // Sharing a name again replaces its folder rather than adding a second section.
  EXPECT_EQ(sharing.runAdmin(shareRequest(disk, QStringLiteral("son"))), std::nullopt);
  EXPECT_EQ(sharing.sharePoints(), (Shares{{tricky, disk}, {QStringLiteral("son"), disk}}));
  const QByteArray smbConf = vantel::test::readFile(root + QStringLiteral("/etc/smb.conf"));
  // Its shares and the limits on the others' are each included once.
  EXPECT_EQ(smbConf.count("include = "), 2) << smbConf.toStdString();
  EXPECT_EQ(smbConf.count("/vantel-studio.conf\n"), 1) << smbConf.toStdString();
  const QByteArray dropIn = vantel::test::readFile(root + QStringLiteral("/etc/vantel-studio.conf"));
  for (const char* setting : {"server min protocol = SMB3", "valid users = vantelstudio", "guest ok = no",
                              "smb encrypt = required", "read only = no"})
    EXPECT_TRUE(dropIn.contains(setting)) << setting;
  // As Samba reads it: every write reaches the disk before it is answered, whether the client asks for a flush
  // (mount.cifs) or cannot (GVfs).
  for (const char* parameter : {"strict sync", "sync always"}) {
    QByteArray value;
    EXPECT_EQ(vantel::test::runProgram(QStringLiteral("/usr/bin/testparm"),
                                       {QStringLiteral("-s"), QStringLiteral("--section-name=son"),
                                        QStringLiteral("--parameter-name=") + QLatin1String(parameter),
                                        root + QStringLiteral("/etc/smb.conf")},
                                       &value, 30'000),
              0);
    EXPECT_TRUE(value.split('\n').contains("Yes")) << parameter << ": " << value.toStdString();
  }

  // The helper checks for itself: a name that would open a section of its own is refused, nothing changes.
  QByteArray out;
  EXPECT_EQ(vantel::test::runProgram(QStringLiteral("/usr/bin/env"),
                                     {"VANTEL_TEST_SAMBA_ROOT=" + options.testRoot, options.helper, "share", "--share",
                                      disk, "x]\n[global"},
                                     &out, 30'000),
            1);
  EXPECT_TRUE(out.contains("nom de partage refusé")) << out.toStdString();
  EXPECT_EQ(vantel::test::readFile(root + QStringLiteral("/etc/vantel-studio.conf")), dropIn);

  Request unshare;
  unshare.kind = Request::Kind::unshare;
  unshare.name = tricky;
  EXPECT_EQ(sharing.runAdmin(unshare), std::nullopt);
  EXPECT_EQ(sharing.sharePoints(), (Shares{{QStringLiteral("son"), disk}}));
  EXPECT_EQ(sharing.runAdmin(shareRequest(root + QStringLiteral("/absent"), QStringLiteral("X"))),
            QStringLiteral("dossier introuvable : ") + root + QStringLiteral("/absent"));
}

TEST(SambaSharing, TheServiceProbeConnectsWithinASecond) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  SambaSharing::Options options;
  options.smbPort = ntohs(address.sin_port);
  EXPECT_TRUE(SambaSharing(options).smbOpen());
  ::close(listener);
  EXPECT_FALSE(SambaSharing(options).smbOpen());
}

namespace {

// Runs a shell line as root in a mount namespace of its own where /etc is a copy (the sharing account is made
// there, never in this machine's), `input` on its standard input.
QByteArray inPrivateEtc(const QString& etc, const QString& line, const QByteArray& input, int* exitCode) {
  QProcess shell;
  shell.setProcessChannelMode(QProcess::MergedChannels);
  shell.start(QStringLiteral("/usr/bin/unshare"),
              {"-m", "/bin/sh", "-c", QStringLiteral("mount --bind '%1' /etc && %2").arg(etc, line)});
  shell.write(input);
  shell.closeWriteChannel();
  if (!shell.waitForFinished(60'000)) shell.kill();
  *exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
  return shell.readAll();
}

}  // namespace

// The opening for real in a private /etc: the account has no shell and no home, takes the code as its Samba
// password, the exchange folder is opened to it for what is made inside later too; a second opening changes
// nothing but the code. An /etc where the account cannot be made gives the French error and writes no share.
TEST(SambaSharing, OpeningMakesAHiddenAccountOnceAndOpensTheExchangeFolderToIt) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "the helper runs as root";
  for (const char* tool : {"/usr/bin/testparm", "/usr/bin/pdbedit", "/usr/bin/getfacl", "/usr/bin/setfacl",
                           "/usr/sbin/useradd", "/usr/bin/unshare"})
    if (!QFile::exists(QString::fromLatin1(tool))) GTEST_SKIP() << tool << " is missing";
  const QString root = vantel::test::makeTempDir(QStringLiteral("open"));
  const QString etc = root + QStringLiteral("/etc");
  const QString samba = root + QStringLiteral("/samba");
  const QString exchange = root + QStringLiteral("/home/Vantel-Reseau");
  ASSERT_TRUE(vantel::test::copyEtc(etc));
  ASSERT_TRUE(QDir().mkpath(samba + QStringLiteral("/state")) && QDir().mkpath(exchange));
  const QByteArray state = (samba + QStringLiteral("/state")).toUtf8();
  ASSERT_TRUE(vantel::test::writeFile(samba + QStringLiteral("/smb.conf"),
                                      "[global]\n   private dir = " + state + "\n   state directory = " + state +
                                          "\n   lock directory = " + state + "\n   cache directory = " + state +
                                          "\n   passdb backend = tdbsam:" + state + "/passdb.tdb\n"));
  const QString open =
      QStringLiteral("VANTEL_TEST_SAMBA_ROOT='%1' '%2' open --exchange '%3' --share '%3' Vantel-Reseau")
          .arg(samba, helperPath(), exchange);
  const QString look =
      QStringLiteral("; echo rc=$?; getent passwd vantelstudio; pdbedit -s '%1/smb.conf' -L; getfacl -p '%2'")
          .arg(samba, exchange);
  int rc = -1;
  QByteArray out = inPrivateEtc(etc, open + look, kCode.toUtf8() + '\n', &rc);
  ASSERT_EQ(rc, 0) << out.toStdString();
  EXPECT_TRUE(out.contains("rc=0\n")) << out.toStdString();
  const QRegularExpression account(QStringLiteral("^vantelstudio:x:(\\d+):\\d+:[^:]*:/nonexistent:/usr/sbin/nologin$"),
                                   QRegularExpression::MultilineOption);
  const QRegularExpressionMatch made = account.match(QString::fromUtf8(out));
  ASSERT_TRUE(made.hasMatch()) << out.toStdString();
  EXPECT_LT(made.captured(1).toInt(), 1000) << "a system account";
  EXPECT_TRUE(out.contains("\nvantelstudio:")) << "a Samba password: " << out.toStdString();
  EXPECT_TRUE(out.contains("\nuser:vantelstudio:rwx\n") && out.contains("\ndefault:user:vantelstudio:rwx\n"))
      << out.toStdString();
  EXPECT_FALSE(QFile::exists(QStringLiteral("/nonexistent")));

  // Again, with what the crew already wrote in the exchange folder: that is opened to the account as well.
  ASSERT_TRUE(vantel::test::writeFile(exchange + QStringLiteral("/index/plan.json"), "{}"));
  out = inPrivateEtc(etc, open + look + QStringLiteral("; getfacl -p '%1/index/plan.json'").arg(exchange),
                     QByteArray("P4HV8TRN3C\n"), &rc);
  EXPECT_TRUE(out.contains("rc=0\n")) << out.toStdString();
  const qsizetype file = out.indexOf("plan.json\n");
  EXPECT_TRUE(file >= 0 && out.mid(file).contains("\nuser:vantelstudio:rw")) << out.toStdString();
  EXPECT_EQ(QString::fromUtf8(out).count(
                QRegularExpression(QStringLiteral("^vantelstudio:x:"), QRegularExpression::MultilineOption)),
            1);
  EXPECT_EQ(vantel::test::readFile(samba + QStringLiteral("/smb.conf")).count("include = "), 2);
  EXPECT_EQ(vantel::test::readFile(samba + QStringLiteral("/vantel-studio.conf")).count("[Vantel-Reseau]"), 1);
  // The code read on standard input is never an argument of the helper.
  EXPECT_FALSE(out.contains("P4HV8TRN3C")) << out.toStdString();

  // An /etc that cannot take the account: the opening stops with the French error, before any share.
  const QString stuck = root + QStringLiteral("/etc-ro");
  ASSERT_TRUE(vantel::test::copyEtc(stuck));
  const QString fresh = root + QStringLiteral("/samba2");
  ASSERT_TRUE(QDir().mkpath(fresh));
  ASSERT_TRUE(vantel::test::writeFile(fresh + QStringLiteral("/smb.conf"), "[global]\n"));
  out = inPrivateEtc(stuck,
                     QStringLiteral("mount -o remount,bind,ro /etc && VANTEL_TEST_SAMBA_ROOT='%1' '%2' open --share "
                                    "'%3' Vantel-Reseau; echo rc=$?")
                         .arg(fresh, helperPath(), exchange),
                     kCode.toUtf8() + '\n', &rc);
  EXPECT_TRUE(out.contains("compte de partage non créé\nrc=1\n")) << out.toStdString();
  EXPECT_FALSE(QFile::exists(fresh + QStringLiteral("/vantel-studio.conf")));
}

namespace {

// The helper as pkexec runs it for the user camille (uid 4242), in mount and pid namespaces of the test's own:
// /etc (with Samba's stock shares and private state), /home, /media and /run are the test's; there is no systemd,
// and /etc/init.d/smbd is a stand-in that leaves a daemon behind as smbd does. `steps` runs after that set-up;
// `run ARGS…` runs the helper and prints "rc=N".
QByteArray asCamille(const QString& root, const QString& steps, int* exitCode) {
  const QString etc = root + QStringLiteral("/etc");
  const QString home = root + QStringLiteral("/home");
  const QString state = root + QStringLiteral("/state");
  if (!vantel::test::copyEtc(etc) || !QDir().mkpath(state) ||
      !QDir().mkpath(home + QStringLiteral("/bob/Vantel-Reseau")) ||
      !QDir().mkpath(home + QStringLiteral("/camille/Vantel-Reseau")) ||
      !QDir().mkpath(etc + QStringLiteral("/samba")) || !QDir().mkpath(etc + QStringLiteral("/init.d")))
    return "set-up failed";
  QFile passwd(etc + QStringLiteral("/passwd"));
  QFile group(etc + QStringLiteral("/group"));
  if (!passwd.open(QIODevice::Append) || !group.open(QIODevice::Append) ||
      passwd.write("camille:x:4242:4242:Camille:/home/camille:/bin/sh\nbob:x:4343:4343:Bob:/home/bob:/bin/sh\n") <= 0 ||
      group.write("camille:x:4242:\nbob:x:4343:\n") <= 0)
    return "set-up failed";
  passwd.close();
  group.close();
  const QByteArray s = state.toUtf8();
  // The shares every Debian smb.conf has, and state kept in the test's folder.
  if (!vantel::test::writeFile(etc + QStringLiteral("/samba/smb.conf"),
                               "[global]\n   private dir = " + s + "\n   state directory = " + s +
                                   "\n   lock directory = " + s + "\n   cache directory = " + s +
                                   "\n   pid directory = " + s + "\n   passdb backend = tdbsam:" + s +
                                   "/passdb.tdb\n\n[homes]\n   comment = Home Directories\n   browseable = no\n"
                                   "   read only = yes\n\n[printers]\n   path = /var/tmp\n   printable = yes\n\n"
                                   "[print$]\n   path = /var/lib/samba/printers\n   read only = yes\n") ||
      !vantel::test::writeFile(etc + QStringLiteral("/init.d/smbd"),
                               "#!/bin/sh\nsleep 300 </dev/null >/dev/null 2>&1 &\necho $! >'" + s + "/daemon.pid'\n"))
    return "set-up failed";
  QFile::setPermissions(etc + QStringLiteral("/init.d/smbd"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString setUp =
      QStringLiteral(
          "set -u; mount -t tmpfs none /run && mount --bind '%1' /etc && mount --bind '%2' /home && "
          "chown 4242:4242 /home/camille /home/camille/Vantel-Reseau && chown -R 4343:4343 /home/bob && "
          "mount -t tmpfs -o mode=755 none /media && mkdir -p /media/camille/SSD /media/camille/Sans-ACL "
          "/media/bob/Disque && mount -t tmpfs -o mode=755 none /media/camille/SSD && "
          "mount -t ramfs -o mode=755 none /media/camille/Sans-ACL && mount -t tmpfs -o mode=755 none "
          "/media/bob/Disque "
          "&& ln -s /root /media/camille/lien && ln -s /etc /home/camille/lien || exit 9; "
          "run() { PKEXEC_UID=4242 '%3' \"$@\"; echo \"rc=$?\"; }; ")
          .arg(etc, home, helperPath());
  QProcess shell;
  shell.setProcessChannelMode(QProcess::MergedChannels);
  shell.start(QStringLiteral("/usr/bin/unshare"),
              {"-m", "-p", "-f", "--mount-proc", "/bin/sh", "-c", setUp + steps + QStringLiteral("true")});
  shell.closeWriteChannel();
  if (!shell.waitForFinished(120'000)) shell.kill();
  *exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
  return shell.readAll();
}

bool hasTools() {
  for (const char* tool : {"/usr/bin/testparm", "/usr/bin/setfacl", "/usr/bin/setpriv", "/usr/sbin/useradd",
                           "/usr/bin/unshare", "/usr/bin/findmnt", "/usr/bin/timeout"})
    if (!QFile::exists(QString::fromLatin1(tool))) return false;
  return true;
}

}  // namespace

// Run as root for a user, the helper shares that user's exchange folder and disks mounted for it, and nothing
// else: links are resolved before the checks, and a refused folder changes no configuration.
TEST(SambaSharing, TheHelperSharesOnlyTheCallersExchangeFolderAndRemovableDisks) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "the helper runs as root";
  if (!hasTools()) GTEST_SKIP() << "a tool of the helper or of the namespaces is missing";
  const QString root = vantel::test::makeTempDir(QStringLiteral("refus"));
  const QStringList refused = {
      QStringLiteral("share --share /etc E"),
      QStringLiteral("share --share /root R"),
      QStringLiteral("share --share /media/camille/lien L"),
      QStringLiteral("share --share /home/camille/lien L"),
      QStringLiteral("share --share /media/bob/Disque B"),
      QStringLiteral("share --share /home/bob B"),
      QStringLiteral("share --share /media/camille M"),
      QStringLiteral("share --share /home/camille/Vantel-Reseau X"),
      QStringLiteral("open --exchange /etc"),
      QStringLiteral("open --exchange /home/bob/Vantel-Reseau"),
      QStringLiteral("open --exchange /home/camille/lien"),
  };
  QString steps = QStringLiteral(
      "echo K7M2QX9DPA | run open --exchange /home/camille/Vantel-Reseau --share /home/camille/Vantel-Reseau "
      "Vantel-Reseau --share /media/camille/SSD SSD; cp /etc/samba/vantel-studio.conf /run/before; ");
  for (const QString& call : refused)
    steps += QStringLiteral(
                 "echo '== %1'; echo K7M2QX9DPA | run %1; cmp -s /etc/samba/vantel-studio.conf /run/before "
                 "&& echo same; getfacl -p /etc 2>/dev/null | grep -c vantelstudio; ")
                 .arg(call);
  int rc = -1;
  const QByteArray out = asCamille(root, steps, &rc);
  ASSERT_EQ(rc, 0) << out.toStdString();
  const QString text = QString::fromUtf8(out);
  ASSERT_TRUE(text.startsWith(QStringLiteral("rc=0\n"))) << out.toStdString();
  for (const QString& call : refused) {
    const qsizetype at = text.indexOf(QStringLiteral("== ") + call + QLatin1Char('\n'));
    ASSERT_GE(at, 0) << call.toStdString();
    const QString said = text.mid(at).section(QStringLiteral("\n=="), 0, 0);
    EXPECT_TRUE(said.contains(QStringLiteral("dossier refusé")) && said.contains(QStringLiteral("\nrc=1\nsame\n0")))
        << call.toStdString() << ": " << said.toStdString();
  }
}

// The account reaches the shares the helper wrote, each root-owned disk root opened to it with an ACL (or refused
// in French when its filesystem takes none), and none of the stock shares of smb.conf.
TEST(SambaSharing, TheAccountWritesTheSharedDisksAndReachesNoOtherShare) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "the helper runs as root";
  if (!hasTools()) GTEST_SKIP() << "a tool of the helper or of the namespaces is missing";
  const QString root = vantel::test::makeTempDir(QStringLiteral("acces"));
  const QString steps = QStringLiteral(
      "echo K7M2QX9DPA | run open --exchange /home/camille/Vantel-Reseau --share /home/camille/Vantel-Reseau "
      "Vantel-Reseau --share /media/camille/SSD SSD; "
      "as() { setpriv --reuid=vantelstudio --regid=$(id -g vantelstudio) --clear-groups -- \"$@\"; }; "
      "as mkdir /media/camille/SSD/P-Tournage && as touch /media/camille/SSD/P-Tournage/clip.mov && echo ecrit; "
      "for s in homes printers 'print$' SSD Vantel-Reseau; do printf '%s: ' \"$s\"; "
      "testparm -s --section-name=\"$s\" --parameter-name='invalid users' 2>/dev/null; echo; done; "
      "echo '== sans ACL'; run share --share /media/camille/Sans-ACL Sans-ACL; "
      "grep -c Sans-ACL /etc/samba/vantel-studio.conf; ");
  int rc = -1;
  const QByteArray out = asCamille(root, steps, &rc);
  ASSERT_EQ(rc, 0) << out.toStdString();
  const QString text = QString::fromUtf8(out);
  ASSERT_TRUE(text.startsWith(QStringLiteral("rc=0\n"))) << out.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\necrit\n"))) << out.toStdString();
  for (const char* stock : {"homes", "printers", "print$"})
    EXPECT_TRUE(text.contains(QStringLiteral("\n%1: vantelstudio\n").arg(QLatin1String(stock))))
        << stock << out.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\nSSD: \n")) && text.contains(QStringLiteral("\nVantel-Reseau: \n")))
      << out.toStdString();
  const QString noAcl = text.mid(text.indexOf(QStringLiteral("== sans ACL")));
  EXPECT_TRUE(noAcl.contains(QStringLiteral("« Sans-ACL » n'a pas pu être ouvert au compte de partage")) &&
              noAcl.contains(QStringLiteral("\nrc=1\n0\n")))
      << noAcl.toStdString();
}

// The account reaches a root-owned disk only through every folder above it. Where one of them refuses it inside
// the user's removable-media folder (udisks makes /media/<user> that user's alone), it is given the search right
// and nothing more; where that cannot be done without widening other rights, or the folder is elsewhere, the
// opening says which folder stops it, not that the disk refuses ACLs, and that folder is left as it was.
TEST(SambaSharing, TheAccountIsLetThroughTheFoldersAboveADiskOrTheFolderThatStopsItIsNamed) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "the helper runs as root";
  if (!hasTools() || !QFile::exists(QStringLiteral("/usr/bin/getfacl")) ||
      !QFile::exists(QStringLiteral("/usr/bin/diff")))
    GTEST_SKIP() << "a tool of the helper or of the namespaces is missing";
  struct Case {
    const char* name;
    const char* parent;
    const char* disk;
    const char* said;
    const char* aclChange;
  };
  const QString stops = QStringLiteral(
      "» n'a pas pu être ouvert au compte de partage : le dossier %1 au-dessus du "
      "disque ne le laisse pas passer\nrc=1\n");
  // Above each disk: a folder of the user's closed to others; one whose ACL mask withholds the search right; one
  // on a filesystem without ACLs; one outside the user's removable-media folder; last, /media/camille closed to
  // all but its user, as udisks makes it.
  const Case cases[] = {
      {"Sous", "/media/camille/Sous", "/media/camille/Sous/DISK", "rc=0\necrit\n",
       "> user:vantelstudio:--x\n> mask::--x\n"},
      {"Masque", "/media/camille/Masque", "/media/camille/Masque/DISK", nullptr, ""},
      {"Ram", "/media/camille/Ram", "/media/camille/Ram/DISK", nullptr, ""},
      {"Prive", "/mnt/prive", "/mnt/prive/DISK", nullptr, ""},
      {"Udisks", "/media/camille", "/media/camille/SSD", "rc=0\necrit\n", "> user:vantelstudio:--x\n"},
  };
  QString steps = QStringLiteral(
      "as() { setpriv --reuid=vantelstudio --regid=$(id -g vantelstudio) --clear-groups -- \"$@\"; }; "
      "mkdir -m 0700 /media/camille/Sous /media/camille/Masque /media/camille/Ram && "
      "chown camille /media/camille/Sous && setfacl -m u:camille:r-x,m::r-- /media/camille/Masque && mount -t ramfs -o "
      "mode=700 none /media/camille/Ram && "
      "mount -t tmpfs -o mode=755 none /mnt && mkdir -m 0700 /mnt/prive && "
      "for d in Sous Masque Ram; do mkdir /media/camille/$d/DISK && "
      "mount -t tmpfs -o mode=755 none /media/camille/$d/DISK || exit 8; done && "
      "mkdir /mnt/prive/DISK && mount -t tmpfs -o mode=755 none /mnt/prive/DISK || exit 8; ");
  for (const Case& c : cases) {
    if (QLatin1String(c.name) == QLatin1String("Udisks"))
      steps += QStringLiteral("chmod 0700 /media/camille && setfacl -m u:camille:r-x /media/camille || exit 8; ");
    steps += QStringLiteral(
                 "echo '== %1'; getfacl -p -c %2 >/run/acl 2>&1; echo K7M2QX9DPA | run open --share %3 %1; "
                 "as touch %3/f 2>/dev/null && echo ecrit; getfacl -p -c %2 2>&1 | diff /run/acl - | grep '^[<>]'; ")
                 .arg(QLatin1String(c.name), QLatin1String(c.parent), QLatin1String(c.disk));
  }
  int rc = -1;
  const QByteArray out = asCamille(vantel::test::makeTempDir(QStringLiteral("passage")), steps, &rc);
  ASSERT_EQ(rc, 0) << out.toStdString();
  const QString text = QString::fromUtf8(out);
  for (const Case& c : cases) {
    const qsizetype at = text.indexOf(QStringLiteral("== %1\n").arg(QLatin1String(c.name)));
    ASSERT_GE(at, 0) << c.name << ": " << out.toStdString();
    const QString said = text.mid(at).section(QStringLiteral("\n=="), 0, 0).section(u'\n', 1).trimmed() + u'\n';
    const QString expected =
        (c.said ? QString::fromUtf8(c.said)
                : QStringLiteral("« %1 ").arg(QLatin1String(c.name)) + stops.arg(QLatin1String(c.parent))) +
        QString::fromUtf8(c.aclChange);
    EXPECT_EQ(said.toStdString(), expected.toStdString()) << c.name;
  }
}

// A disk whose root belongs to root is the user's as much as the account's: what either makes there stays writable
// by the other, Samba creating its folders with the inherited rights, and the folders made before the user had any
// (by an older opening) are opened to it again.
TEST(SambaSharing, ASharedDiskStaysWritableForTheUserWhoAskedAndTheAccount) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "the helper runs as root";
  if (!hasTools() || !QFile::exists(QStringLiteral("/usr/bin/getfacl")))
    GTEST_SKIP() << "a tool of the helper or of the namespaces is missing";
  const QString root = vantel::test::makeTempDir(QStringLiteral("deux"));
  const QString steps = QStringLiteral(
      "as() { setpriv --reuid=vantelstudio --regid=$(id -g vantelstudio) --clear-groups -- \"$@\"; }; "
      "cam() { setpriv --reuid=4242 --regid=4242 --clear-groups -- \"$@\"; }; "
      "try() { if \"$@\" 2>/dev/null; then echo oui; else echo non; fi; }; "
      "D=/media/camille/SSD; "
      "echo K7M2QX9DPA | run open --share $D SSD; "
      "echo \"== racine $(try cam touch $D/a) $(try as touch $D/b)\"; "
      "as mkdir -m 0777 $D/P-Central; cam mkdir $D/P-Poste; "
      "echo \"== dossiers $(try cam touch $D/P-Central/c) $(try as touch $D/P-Poste/d)\"; "
      "echo \"== samba $(testparm -s --section-name=SSD --parameter-name='inherit acls' 2>/dev/null)\"; "
      "setfacl -R -b $D && setfacl -m u:vantelstudio:rwx,d:u:vantelstudio:rwx $D && as mkdir -m 0755 $D/Avant; "
      "echo \"== avant $(try cam touch $D/Avant/e)\"; "
      "echo K7M2QX9DPA | run share --share $D SSD; "
      "echo \"== apres $(try cam touch $D/Avant/e) $(try as touch $D/Avant/f)\"; ");
  int rc = -1;
  const QByteArray out = asCamille(root, steps, &rc);
  ASSERT_EQ(rc, 0) << out.toStdString();
  const QString text = QString::fromUtf8(out);
  const std::pair<const char*, const char*> lines[] = {
      {"racine", "oui oui"}, {"dossiers", "oui oui"}, {"samba", "Yes"}, {"avant", "non"}, {"apres", "oui oui"},
  };
  for (const auto& [what, said] : lines)
    EXPECT_TRUE(text.contains(QStringLiteral("== %1 %2\n").arg(QLatin1String(what), QLatin1String(said))))
        << what << ": " << out.toStdString();
  EXPECT_EQ(text.count(QStringLiteral("rc=0\n")), 2) << out.toStdString();
}

// Without systemd the helper starts smbd through its start script: the daemon left running keeps no hold on the
// helper's lock, and the next call goes through at once.
TEST(SambaSharing, ADaemonStartedWithoutSystemdKeepsNoLockOfTheHelper) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "the helper runs as root";
  if (!hasTools()) GTEST_SKIP() << "a tool of the helper or of the namespaces is missing";
  const QString root = vantel::test::makeTempDir(QStringLiteral("verrou"));
  const QString state = root + QStringLiteral("/state");
  const QString steps =
      QStringLiteral(
          "echo K7M2QX9DPA | run open --exchange /home/camille/Vantel-Reseau --share /home/camille/Vantel-Reseau "
          "Vantel-Reseau; pid=$(cat '%1/daemon.pid') && kill -0 \"$pid\" && echo demon; "
          "echo \"verrous=$(ls -l /proc/$pid/fd | grep -c vantel-studio.lock)\"; "
          "PKEXEC_UID=4242 timeout 20 '%2' share --share /media/camille/SSD SSD; echo \"ensuite=$?\"; ")
          .arg(state, helperPath());
  int rc = -1;
  const QByteArray out = asCamille(root, steps, &rc);
  ASSERT_EQ(rc, 0) << out.toStdString();
  EXPECT_TRUE(out.startsWith("rc=0\ndemon\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("\nverrous=0\n")) << out.toStdString();
  EXPECT_TRUE(out.contains("\nensuite=0\n")) << out.toStdString();
}

// Without systemd, a Samba that is not running and no start script to run it: nothing would serve the shares, so
// opening or sharing fails with that cause rather than saying the computer is open; stopping a share still ends.
TEST(SambaSharing, ASambaThatCannotBeStartedFailsTheOpeningButNotTheEndOfAShare) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "the helper runs as root";
  if (!hasTools()) GTEST_SKIP() << "a tool of the helper or of the namespaces is missing";
  const QString steps = QStringLiteral(
      "rm /etc/init.d/smbd || exit 8; "
      "echo K7M2QX9DPA | run open --exchange /home/camille/Vantel-Reseau --share /home/camille/Vantel-Reseau "
      "Vantel-Reseau; run share --share /media/camille/SSD SSD; run unshare Vantel-Reseau; ");
  int rc = -1;
  const QByteArray out = asCamille(vantel::test::makeTempDir(QStringLiteral("sans-smbd")), steps, &rc);
  ASSERT_EQ(rc, 0) << out.toStdString();
  const QByteArray cause = "le service de partage Samba n'est pas lancé et aucun moyen de le lancer n'a été trouvé\n";
  EXPECT_EQ(out.toStdString(), (cause + "rc=1\n" + cause + "rc=1\nrc=0\n").toStdString());
}
