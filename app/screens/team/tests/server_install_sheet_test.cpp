/*
 * Drives the installation sheet by clicks and typing, first against scripts that play the ssh
 * tools, then against a real sshd. With the scripts, a file of process ids shows whether ssh was
 * started and whether a stopped step left anything running. The real test runs its body in a
 * private host, where its fixture creates a user, a key and a daemon and clears them away
 * afterwards. Both go through the same helpers, which walk the sheet's pages in order and stop at
 * the install page until the test presses the button.
 */
#include "app/screens/team/server_install_sheet.h"

#include "app/screens/shell/theme.h"
#include "app/team/team_controller.h"
#include "platform/keychain.h"
#include "platform/memory_secret_store.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using vantel::test::runProgram;
using vantel::test::waitUntil;

namespace {

// Clicking a hidden or disabled button would do nothing and go unnoticed, so its state is checked
// first. A failed check returns from this helper only, with the failure recorded against the test.
void click(QAbstractButton* b) {
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->isVisible()) << b->text().toStdString();
  ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
  // A switch reacts on its box and its text, which may not reach the middle of a wide row.
  const QPoint at = qobject_cast<QCheckBox*>(b) ? QPoint(8, b->height() / 2) : b->rect().center();
  QTest::mouseClick(b, Qt::LeftButton, {}, at);
}

// The old text is deleted explicitly: typing an empty string over a selection would leave it
// there, and one case below needs an empty host.
void type(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, text);
}

// Answers the removal question with "Retirer".
void confirmRemoval() {
  // Called after the click that raises the question, so it relies on that click returning while
  // the box is still open.
  ASSERT_TRUE(waitUntil(
      [] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
        return false;
      },
      5000));
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
      EXPECT_EQ(box->text(), QStringLiteral("Retirer Vantel Serveur de ce serveur ?"));
      // The button is found by its label, so a change of wording leaves the question unanswered
      // and the removal doesn't start.
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QStringLiteral("Retirer")) QTest::mouseClick(b, Qt::LeftButton);
    }
}

// Does nothing unless VANTEL_SHOTS names a folder, so ordinary runs write no pictures.
void shot(QWidget& w, const QString& name) {
  const QString folder = qEnvironmentVariable("VANTEL_SHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  w.grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

// Pages 1 and 2 by clicks, up to the install page.
void fillIn(ServerInstallSheet& sheet, const QString& host, const QString& user, const QString& password) {
  // Ticking the snapshot switch is what enables the first "next" button; the order of these calls
  // follows the pages.
  click(sheet.snapshotToggle());
  click(sheet.nextButton());
  type(sheet.hostField(), host);
  type(sheet.userField(), user);
  type(sheet.passwordField(), password);
  click(sheet.nextButton());
  // Getting to page 3 also shows that host and user were accepted, because page 2 keeps its button
  // disabled otherwise. The password may be empty.
  ASSERT_EQ(sheet.page(), 3);
}

// Tools that stand in for ssh: the key scan answers with a real key, ssh itself starts a child that never ends and
// writes both pids down.
class FakeToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    tools_ = vantel::test::makeTempDir(QStringLiteral("outils"));
    // A real key without a passphrase, so that the fingerprint on the sheet can be compared with
    // the one ssh-keygen computes.
    ASSERT_EQ(runProgram(QStringLiteral("/usr/bin/ssh-keygen"),
                         {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                          QString(), QStringLiteral("-f"), tools_ + QStringLiteral("/cle")}),
              0);
    // A public key file holds type, key and comment; the first two are kept. The fake scan prints
    // its third argument before them, giving the "host type key" line of a real scan as long as
    // the host is passed third.
    const QByteArray pub = vantel::test::readFile(tools_ + QStringLiteral("/cle.pub")).split(' ').mid(0, 2).join(' ');
    script(QStringLiteral("ssh-keyscan"), "#!/bin/sh\necho \"$3 " + pub + "\"\n");
    // The real ssh-keygen is linked in beside the scripts, so the tools folder holds a working
    // one.
    QFile::link(QStringLiteral("/usr/bin/ssh-keygen"), tools_ + QStringLiteral("/ssh-keygen"));
    // The script writes a word for the log, starts a child that sleeps for ten minutes, notes its
    // own pid and then the child's, and waits. Within a test's time, neither ends unless it is
    // killed.
    script(QStringLiteral("ssh"),
           "#!/bin/sh\necho connexion\nsleep 600 &\necho $$ $! > \"" + tools_.toUtf8() + "/pids\"\nwait\n");
    script(QStringLiteral("scp"), "#!/bin/sh\nexit 0\n");
    files_ = {tools_ + QStringLiteral("/vantel-annuaire"), tools_ + QStringLiteral("/installer.sh")};
    for (const QString& f : files_) vantel::test::writeFile(f, "#!/bin/sh\n");
  }
  // The permissions are set after the writing, since a newly written file isn't executable.
  // Calling it again with the same name replaces the tool, as the test of endless output does.
  void script(const QString& name, const QByteArray& body) {
    const QString path = tools_ + u'/' + name;
    vantel::test::writeFile(path, body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ServerInstallSheet::Hooks hooks() {
    ServerInstallSheet::Hooks h;
    h.serverFiles = [this] { return std::optional<QStringList>(files_); };
    // Every link the sheet wants to connect to is noted, so an empty links_ shows that an
    // installation never got that far.
    h.connect = [this](const QString& link, auto answer) {
      links_ << link;
      answer(std::nullopt);
    };
    h.toolsFolder = tools_;
    return h;
  }
  // Signal 0 sends nothing and only tests whether the process exists. A process that has ended but
  // hasn't been reaped still counts as alive, so the tests poll for its end instead of looking
  // once.
  static bool alive(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }
  // By clicks through the pages and the host key, up to the first step running: the pids it wrote down.
  void startInstalling(ServerInstallSheet& sheet, QList<qint64>* started) {
    fillIn(sheet, QStringLiteral("serveur.exemple.fr"), QStringLiteral("root"), QStringLiteral("secret"));
    click(sheet.nextButton());
    ASSERT_TRUE(waitUntil([&] { return sheet.confirmKeyButton()->isVisible(); }, 20000));
    click(sheet.confirmKeyButton());
    // The file can exist for a moment before its line is written, so the wait is for two pids and
    // not for the file.
    ASSERT_TRUE(waitUntil([&] { return pids().size() == 2; }, 20000));
    *started = pids();
  }
  // The first pid is the tool's and the second its child's. Splitting an empty text gives one
  // empty piece, which is skipped so that it doesn't count as pid 0.
  QList<qint64> pids() const {
    QList<qint64> out;
    for (const QByteArray& p : vantel::test::readFile(tools_ + QStringLiteral("/pids")).trimmed().split(' '))
      if (!p.isEmpty()) out << p.toLongLong();
    return out;
  }

  QString tools_;
  QStringList files_;
  QStringList links_;
};

TEST_F(FakeToolsTest, EachPageLetsTheUserOnOnlyWhenReady) {
  ServerInstallSheet sheet(hooks());
  sheet.show();
  EXPECT_EQ(sheet.page(), 1);
  EXPECT_FALSE(sheet.nextButton()->isEnabled());  // until the snapshot is ticked
  EXPECT_FALSE(sheet.backButton()->isVisible());
  click(sheet.snapshotToggle());
  click(sheet.nextButton());
  EXPECT_EQ(sheet.page(), 2);
  EXPECT_EQ(sheet.userField()->text(), QStringLiteral("root"));
  // Refused: an empty host, a host starting with a dash, which ssh would read as an option, a user
  // name with a space, and a domain without a dot. Accepted: an IPv6 address with spaces around
  // it, and a domain in mixed case.
  const struct {
    QString host, user, domain;
    bool valid;
  } cases[] = {
      {QStringLiteral(""), QStringLiteral("root"), QString(), false},
      {QStringLiteral("-oProxyCommand=x"), QStringLiteral("root"), QString(), false},
      {QStringLiteral("serveur.exemple.fr"), QStringLiteral("an na"), QString(), false},
      {QStringLiteral("serveur.exemple.fr"), QStringLiteral("root"), QStringLiteral("pasdepoint"), false},
      {QStringLiteral("  2001:db8::1 "), QStringLiteral("deploy"), QString(), true},
      {QStringLiteral("serveur.exemple.fr"), QStringLiteral("root"), QStringLiteral("Annuaire.Exemple.FR"), true},
  };
  // The last case must be a valid one: its values stay in the fields, let the next click through,
  // and supply the domain looked for in the manual command.
  for (const auto& c : cases) {
    type(sheet.hostField(), c.host);
    type(sheet.userField(), c.user);
    sheet.domainField()->setText(c.domain);  // behind the closed "Options" fold
    EXPECT_EQ(sheet.nextButton()->isEnabled(), c.valid) << c.host.toStdString() << " " << c.user.toStdString();
  }
  click(sheet.nextButton());
  EXPECT_EQ(sheet.page(), 3);
  EXPECT_EQ(sheet.nextButton()->text(), QStringLiteral("Installer"));
  EXPECT_TRUE(sheet.removeButton()->isVisible());
  // The manual command shows the domain as typed.
  const QList<QLabel*> labels = sheet.findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
    return l->text() == QStringLiteral("sudo bash installer.sh --domaine Annuaire.Exemple.FR");
  }));
  click(sheet.backButton());
  EXPECT_EQ(sheet.page(), 2);

  // Without the server files nothing can be installed or removed.
  ServerInstallSheet::Hooks none = hooks();
  // The pages can still be walked through without the files; it is on page 3 that both actions are
  // blocked.
  none.serverFiles = [] { return std::optional<QStringList>(); };
  ServerInstallSheet bare(none);
  bare.show();
  fillIn(bare, QStringLiteral("serveur.exemple.fr"), QStringLiteral("root"), QString());
  EXPECT_FALSE(bare.nextButton()->isEnabled());
  EXPECT_FALSE(bare.removeButton()->isEnabled());
}

TEST_F(FakeToolsTest, TheKeyIsShownBeforeAnyPasswordLeavesAndARefusedKeyRunsNothing) {
  ServerInstallSheet sheet(hooks());
  sheet.show();
  fillIn(sheet, QStringLiteral("serveur.exemple.fr"), QStringLiteral("deploy"), QStringLiteral("secret"));
  click(sheet.nextButton());
  // The scan is a separate process, so the key appears some time after the click.
  ASSERT_TRUE(waitUntil([&] { return sheet.confirmKeyButton()->isVisible(); }, 20000));
  // ssh-keygen -lf prints the length, the fingerprint, the comment and the type; field 1 is the
  // fingerprint. It is computed from the same key file that the fake scan hands out.
  QByteArray fingerprint;
  ASSERT_EQ(runProgram(QStringLiteral("/usr/bin/ssh-keygen"),
                       {QStringLiteral("-lf"), tools_ + QStringLiteral("/cle.pub")}, &fingerprint),
            0);
  EXPECT_TRUE(sheet.hostKeyText()->text().contains(QString::fromUtf8(fingerprint.split(' ').value(1))))
      << sheet.hostKeyText()->text().toStdString();
  EXPECT_FALSE(QFile::exists(tools_ + QStringLiteral("/pids")));  // ssh not started yet
  EXPECT_FALSE(sheet.closeButton()->isEnabled());
  shot(sheet, QStringLiteral("installation-cle"));

  click(sheet.refuseKeyButton());
  EXPECT_FALSE(sheet.running());
  // Only the fake ssh writes this file, so its absence after the refusal shows that no connection
  // was tried.
  EXPECT_FALSE(QFile::exists(tools_ + QStringLiteral("/pids")));
  EXPECT_EQ(sheet.problem(),
            QStringLiteral("Installation annulée : la clé du serveur n'est pas reconnue. Rien n'a été envoyé."));
  // The refusal also empties the password field, so another attempt needs the password typed
  // again.
  EXPECT_TRUE(sheet.passwordField()->text().isEmpty());
  EXPECT_TRUE(sheet.closeButton()->isEnabled());
}

// "Arrêter", a step's time-out and the whole run's time-out each end the tool and the child it started.
TEST_F(FakeToolsTest, AHungStepIsEndedWithItsChildrenByTheStopOrATimeOut) {
  // In the two time-out cases one limit is 1.5 seconds and the other ten minutes, so only the one
  // under test can fire within the 30-second wait. The messages count in whole minutes and show
  // 1500 ms as 1 min.
  const struct {
    const char* how;
    int stepMs, runMs;
    QString problem;
  } cases[] = {
      {"stop", 600000, 600000,
       QStringLiteral("Arrêté. Le serveur est peut-être à moitié installé : relance l'installation, ou retire-la.")},
      {"step", 1500, 600000,
       QStringLiteral("Une étape n'a pas répondu en 1 min : elle est arrêtée. Regarde le journal ci-dessus.")},
      {"run", 600000, 1500,
       QStringLiteral("L'installation a duré plus de 1 min : elle est arrêtée. Regarde le journal ci-dessus.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Pids left by the previous case would make startInstalling() return before this case's step
    // has begun.
    QFile::remove(tools_ + QStringLiteral("/pids"));
    ServerInstallSheet::Hooks h = hooks();
    h.stepTimeoutMs = c.stepMs;
    h.runTimeoutMs = c.runMs;
    ServerInstallSheet sheet(h);
    sheet.show();
    QList<qint64> started;
    // The wrapper matters: an ASSERT that fails in the helper doesn't stop this test, and
    // started[1] would then be read from an empty list.
    ASSERT_NO_FATAL_FAILURE(startInstalling(sheet, &started));
    EXPECT_TRUE(alive(started[1]));
    EXPECT_TRUE(sheet.running());
    EXPECT_FALSE(sheet.closeButton()->isEnabled());
    EXPECT_FALSE(sheet.backButton()->isEnabled());
    EXPECT_EQ(sheet.nextButton()->text(), QStringLiteral("Installation…"));
    // Only this case acts; the other two simply wait for their limit. The log is awaited first, to
    // show that output arrives while the step is still running.
    if (QString::fromLatin1(c.how) == u"stop") {
      ASSERT_TRUE(waitUntil([&] { return sheet.log().contains(QStringLiteral("connexion")); }, 10000));
      shot(sheet, QStringLiteral("installation-en-cours"));
      click(sheet.stopButton());
    }
    ASSERT_TRUE(waitUntil([&] { return !sheet.running(); }, 30000));
    EXPECT_EQ(sheet.problem(), c.problem);
    EXPECT_FALSE(sheet.done());
    // Both pids are checked because ending only the tool would leave its sleeping child behind for
    // up to ten minutes.
    EXPECT_TRUE(waitUntil([&] { return !alive(started[0]) && !alive(started[1]); }, 10000))
        << "the step's child outlived it";
    EXPECT_TRUE(sheet.log().contains(QStringLiteral("connexion")));
    EXPECT_TRUE(sheet.passwordField()->text().isEmpty());
    // links_ is shared by the three cases, so this also covers the ones before: a stopped run
    // doesn't connect to anything.
    EXPECT_TRUE(links_.isEmpty());
  }
}

// A server that never stops writing during a step: the step is stopped at the log's limit, said on the sheet, and
// the log shown is the start of what it wrote.
TEST_F(FakeToolsTest, AServerThatPoursOutTextIsStoppedAndSaidOnTheSheet) {
  // The pids are written before the flood starts. exec replaces the shell by `yes` under the same
  // pid, so the first number still names the process that does the writing.
  script(QStringLiteral("ssh"),
         "#!/bin/sh\nsleep 600 &\necho $$ $! > \"" + tools_.toUtf8() + "/pids\"\nexec yes journal-du-serveur\n");
  ServerInstallSheet sheet(hooks());
  sheet.show();
  QList<qint64> started;
  ASSERT_NO_FATAL_FAILURE(startInstalling(sheet, &started));
  ASSERT_TRUE(waitUntil([&] { return !sheet.running(); }, 30000));
  EXPECT_EQ(sheet.problem(), QStringLiteral("Le serveur a écrit plus de 4 Mo pendant une étape : elle est arrêtée. "
                                            "Regarde le début du journal ci-dessus."));
  EXPECT_FALSE(sheet.done());
  // Checks that the start of the output is kept, not its end: the log opens with a whole first
  // line.
  EXPECT_TRUE(sheet.log().startsWith(QStringLiteral("journal-du-serveur\n")));
  // The text is plain ASCII, so its length in characters equals its length in bytes and can be
  // compared with the limit.
  EXPECT_LE(sheet.log().size(), ServerInstallRunner::outputLimit);
  EXPECT_TRUE(waitUntil([&] { return !alive(started[0]) && !alive(started[1]); }, 10000))
      << "the step's child outlived it";
  EXPECT_TRUE(sheet.passwordField()->text().isEmpty());
  EXPECT_TRUE(links_.isEmpty());
}

// A real sshd on a loopback address of its own, a test user who may use sudo, and the real installer and directory
// program: installed by the sheet's clicks, answering on its port, then removed by them. It adds accounts and writes
// /etc, /opt and /var/lib: it runs in host copies of its own, with a network where nothing else listens.
class RealServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    // Without root, or without one of the tools below, the test is skipped, because it has to
    // create an account and run a daemon.
    if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root: a test user and an sshd";
    for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/sudo", "/usr/bin/setpriv", "/usr/sbin/useradd",
                             "/usr/bin/curl", "/usr/bin/unshare", "/usr/sbin/ip"})
      if (!QFileInfo::exists(QLatin1String(tool))) GTEST_SKIP() << tool << " missing (openssh-server, sudo)";
    // Outside the private host nothing is prepared: the members stay empty and TearDown() returns
    // early as well.
    if (!vantel::test::insidePrivateHost()) return;  // the test body runs it there
    program_ = vantel::test::binDir() + QStringLiteral("/vantel-annuaire");
    installer_ = vantel::test::sourceDir() + QStringLiteral("/tools/annuaire/installer.sh");
    ASSERT_TRUE(QFileInfo(program_).isExecutable()) << program_.toStdString();
    if (QFileInfo::exists(QStringLiteral("/opt/vantel-serveur")) ||
        QFileInfo::exists(QStringLiteral("/var/lib/vantel-serveur")))
      GTEST_SKIP() << "a directory is already installed on this machine";

    dir_ = QDir::tempPath() + QStringLiteral("/vantel-sshd-") + QString::number(QRandomGenerator::global()->generate());
    QDir().mkpath(dir_);
    address_ = QStringLiteral("127.0.0.%1").arg(100 + QRandomGenerator::global()->bounded(150));
    user_ = QStringLiteral("vtest%1").arg(QRandomGenerator::global()->bounded(100000));
    password_ = QStringLiteral("mot-de-passe-%1").arg(QRandomGenerator::global()->generate());
    ASSERT_EQ(runProgram(QStringLiteral("/usr/sbin/useradd"),
                         {QStringLiteral("-m"), QStringLiteral("-s"), QStringLiteral("/bin/bash"), user_}),
              0);
    // Set as soon as the account exists, so that TearDown() removes it even when a later step here
    // fails.
    userMade_ = true;
    QProcess chpasswd;
    chpasswd.start(QStringLiteral("/usr/sbin/chpasswd"), {});
    // chpasswd reads "user:password" lines from its input, which keeps the password off the
    // command line. It ends only at the end of input, hence the closing of the channel.
    chpasswd.write((user_ + u':' + password_ + u'\n').toUtf8());
    chpasswd.closeWriteChannel();
    ASSERT_TRUE(chpasswd.waitForFinished(10000));
    ASSERT_EQ(chpasswd.exitCode(), 0);
    sudoers_ = QStringLiteral("/etc/sudoers.d/vantel-test-") + user_;
    // The rule has no NOPASSWD, so sudo asks for the password and the installation has to supply
    // it.
    vantel::test::writeFile(sudoers_, (user_ + QStringLiteral(" ALL=(ALL) ALL\n")).toUtf8());
    // Read-only for owner and group (0440), the usual mode for sudo's rule files.
    QFile::setPermissions(sudoers_, QFile::ReadOwner | QFile::ReadGroup);

    ASSERT_EQ(runProgram(QStringLiteral("/usr/bin/ssh-keygen"),
                         {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                          QString(), QStringLiteral("-f"), dir_ + QStringLiteral("/hote")}),
              0);
    // Passwords are the only way in, checked without PAM, and only the test user may log in. Root
    // is refused, so the sheet has to log in as that user and go through sudo. The sftp server is
    // the one built into sshd, so file copies over SFTP need no extra program.
    vantel::test::writeFile(dir_ + QStringLiteral("/sshd_config"),
                            QStringLiteral("ListenAddress %1:22\nHostKey %2/hote\nPidFile %2/sshd.pid\n"
                                           "PasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                                           "PubkeyAuthentication no\nUsePAM no\nPermitRootLogin no\nAllowUsers %3\n"
                                           "AuthorizedKeysFile none\nSubsystem sftp internal-sftp\n")
                                .arg(address_, dir_, user_)
                                .toUtf8());
    // On Debian-like systems sshd won't start without this folder. The flag records that it was
    // made here, so that a folder found in place is left alone.
    if (!QFileInfo::exists(QStringLiteral("/run/sshd"))) {
      QDir().mkpath(QStringLiteral("/run/sshd"));
      madeRunDir_ = true;
    }
    sshd_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // "-D" keeps sshd in the foreground, so that this QProcess is the daemon itself and can end
    // it; "-e" sends its log to the error channel forwarded above.
    sshd_.start(QStringLiteral("/usr/sbin/sshd"), {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                                                   dir_ + QStringLiteral("/sshd_config")});
    ASSERT_TRUE(sshd_.waitForStarted(10000));
    // Having started doesn't mean listening yet, so the port is tried until a connection succeeds,
    // for up to 20 seconds.
    ASSERT_TRUE(waitUntil(
        [this] {
          QTcpSocket s;
          s.connectToHost(address_, 22);
          return s.waitForConnected(200);
        },
        20000));
  }

  void TearDown() override {
    if (!vantel::test::insidePrivateHost()) return;
    // A polite end first, then a forced one after five seconds.
    if (sshd_.state() != QProcess::NotRunning) {
      sshd_.terminate();
      if (!sshd_.waitForFinished(5000)) sshd_.kill();
    }
    // Whatever the installer left, when a run failed half-way.
    if (QFileInfo::exists(QStringLiteral("/run/vantel-serveur.pid"))) {
      const qint64 pid = vantel::test::readFile(QStringLiteral("/run/vantel-serveur.pid")).trimmed().toLongLong();
      // The minus sign sends the signal to the whole process group, children included. An
      // unreadable file gives 0, and signalling group 0 would hit the test's own group, hence the
      // check.
      if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
      QFile::remove(QStringLiteral("/run/vantel-serveur.pid"));
    }
    QFile::remove(QStringLiteral("/etc/vantel-serveur.port"));
    QDir(QStringLiteral("/opt/vantel-serveur")).removeRecursively();
    // The wildcard takes both the live data folder and the dated one that a removal leaves.
    for (const QString& d : QDir(QStringLiteral("/var/lib")).entryList({QStringLiteral("vantel-serveur*")}, QDir::Dirs))
      QDir(QStringLiteral("/var/lib/") + d).removeRecursively();
    if (userMade_) {
      // The installer's own account, still there if the run stopped before the removal. The result
      // is ignored because after a full run it is already gone.
      runProgram(QStringLiteral("/usr/sbin/userdel"), {QStringLiteral("vantel-serveur")});
      runProgram(QStringLiteral("/usr/sbin/userdel"), {QStringLiteral("-r"), QStringLiteral("-f"), user_});
    }
    if (!sudoers_.isEmpty()) QFile::remove(sudoers_);
    if (madeRunDir_) QDir(QStringLiteral("/run/sshd")).removeRecursively();
    // An empty path given to QDir means the current folder, so without the check an early end of
    // SetUp() would delete the working folder.
    if (!dir_.isEmpty()) QDir(dir_).removeRecursively();
  }

  // "-k" accepts a certificate no authority has signed, and "-w" prints only the status code. Any
  // status from 200 up counts, even 404, since the question is whether something answers; a
  // refused connection makes curl itself fail.
  static bool answers(int port) {
    QByteArray out;
    return runProgram(QStringLiteral("/usr/bin/curl"),
                      {QStringLiteral("-sk"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                       QStringLiteral("%{http_code}"), QStringLiteral("https://127.0.0.1:%1/").arg(port)},
                      &out, 20000) == 0 &&
           out.toInt() >= 200;
  }

  QString dir_, address_, user_, password_, sudoers_, program_, installer_;
  bool userMade_ = false;
  bool madeRunDir_ = false;
  QProcess sshd_;
};

TEST_F(RealServerTest, InstalledAnsweringAndRemovedThroughTheSheet) {
  // The first pass only starts this test again in the private host, with ten minutes to finish,
  // and takes its exit code as the result. The rest runs in that second pass.
  if (!vantel::test::insidePrivateHost()) {
    ASSERT_EQ(vantel::test::runInPrivateHost(600000), 0);
    return;
  }
  // Secrets go to memory instead of the system's store. It is put in place before the controller
  // is created, so that the controller starts without a saved team.
  Keychain::useStore(std::make_shared<MemorySecretStore>());
  TeamController team;
  ASSERT_FALSE(team.connected());
  QWidget window;
  window.show();
  ServerInstallSheet::Hooks files;  // this build's directory program, and the installer from the sources
  files.serverFiles = [this] { return std::optional<QStringList>(QStringList{program_, installer_}); };
  // The pointer becomes null when the sheet is destroyed, which is how the last check sees that
  // closing deletes it.
  QPointer<ServerInstallSheet> opened = ServerInstallSheet::openForTeam(team, &window, files);
  ASSERT_TRUE(opened && opened->isVisible());
  ServerInstallSheet& sheet = *opened;
  fillIn(sheet, address_, user_, password_);
  click(sheet.nextButton());
  ASSERT_TRUE(waitUntil([&] { return sheet.confirmKeyButton()->isVisible(); }, 30000))
      << sheet.problem().value_or(QString()).toStdString();
  QByteArray fingerprint;
  ASSERT_EQ(runProgram(QStringLiteral("/usr/bin/ssh-keygen"),
                       {QStringLiteral("-lf"), dir_ + QStringLiteral("/hote.pub")}, &fingerprint),
            0);
  EXPECT_TRUE(sheet.hostKeyText()->text().contains(QString::fromUtf8(fingerprint.split(' ').value(1))));
  // Nothing reached the server before the key was confirmed.
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/home/") + user_ + QStringLiteral("/vantel-serveur-installation")));
  click(sheet.confirmKeyButton());
  ASSERT_TRUE(waitUntil([&] { return !sheet.running(); }, 240000));
  shot(sheet, QStringLiteral("installation-finie"));
  ASSERT_FALSE(sheet.problem()) << sheet.problem()->toStdString() << "\n" << sheet.log().toStdString();
  // The link is read from the log as the installer printed it; the checks below compare it with
  // what the sheet and the team did with it.
  const std::optional<QString> link = ServerInstall::parse(sheet.log());
  ASSERT_TRUE(link) << sheet.log().toStdString();
  const QStringList links{*link};
  const QRegularExpressionMatch port =
      QRegularExpression(
          QStringLiteral("^vantel://serveur\\?adresse=https://%1:(\\d+)&code=\\S+&empreinte=[0-9a-f]{64}$")
              .arg(QRegularExpression::escape(address_)))
          .match(links[0]);
  ASSERT_TRUE(port.hasMatch()) << links[0].toStdString();
  EXPECT_EQ(sheet.done(),
            QStringLiteral("Vantel Serveur est installé et cet ordinateur est connecté. Port utilisé : ") +
                port.captured(1) +
                QStringLiteral(". Ouvre-le (TCP) dans le pare-feu de ton hébergeur si ce n'est pas déjà "
                               "fait."));
  EXPECT_TRUE(sheet.passwordField()->text().isEmpty());
  EXPECT_TRUE(answers(port.captured(1).toInt()));
  // This computer is the new team's first computer, on the directory the installer printed.
  ASSERT_TRUE(team.connected());
  EXPECT_EQ(team.config()->server.host(), address_);
  EXPECT_EQ(team.config()->server.port(), port.captured(1).toInt());
  EXPECT_TRUE(team.isAdmin());
  EXPECT_TRUE(team.config()->pin);
  EXPECT_FALSE(sheet.log().contains(password_));

  // The removal asks for the password again, then leaves the data in a dated folder.
  type(sheet.passwordField(), password_);
  click(sheet.removeButton());
  confirmRemoval();
  ASSERT_TRUE(waitUntil([&] { return !sheet.running(); }, 120000));
  ASSERT_FALSE(sheet.problem()) << sheet.problem()->toStdString() << "\n" << sheet.log().toStdString();
  EXPECT_EQ(sheet.done(),
            QStringLiteral("Vantel Serveur est retiré de ce serveur. Ses données sont gardées (voir le journal)."));
  // The directory may take a moment to stop, so it is probed until nothing answers.
  EXPECT_TRUE(waitUntil([&] { return !answers(port.captured(1).toInt()); }, 10000));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/opt/vantel-serveur")));
  // `id` fails for an unknown user, so a non-zero result means the service account is gone.
  EXPECT_NE(runProgram(QStringLiteral("/usr/bin/id"), {QStringLiteral("vantel-serveur")}), 0);
  EXPECT_EQ(QDir(QStringLiteral("/var/lib")).entryList({QStringLiteral("vantel-serveur-retire-*")}, QDir::Dirs).size(),
            1);
  EXPECT_TRUE(team.connected());  // removing the directory leaves this computer's team as it was
  // `sheet` refers to the object this click closes and must not be used after it; only the guarded
  // pointer may be.
  click(sheet.closeButton());
  EXPECT_TRUE(waitUntil([&] { return opened.isNull(); }, 5000));
}

}  // namespace
