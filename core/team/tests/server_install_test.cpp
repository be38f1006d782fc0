/*
 * Checks the values built around a server installation: the cleaned target, the ssh and scp steps
 * made from it, the link found in the installer's output and the name taken from a Tailscale
 * report. Nothing is executed here; steps are compared as program, arguments and password flag. A
 * Target supplies the host, user and domain that end up in those arguments, which is why its
 * validity rules are tested first.
 */
#include "core/team/server_install.h"

#include <gtest/gtest.h>

namespace {

// The options expected at the head of the steps compared in full below. Each use copies the list,
// since `<<` appends to the list it is applied to.
const QStringList opts{"-o", "StrictHostKeyChecking=accept-new", "-o", "ConnectTimeout=15"};

TEST(ServerInstall, TargetsAreCleanedAndOnlySafeOnesPass) {
  // Spaces and tabs around each field are dropped, and the domain is also put in lower case.
  const ServerInstall::Target typed(" \tserveur.example ", "\tadmin ", " Annuaire.Example.ORG ");
  EXPECT_EQ(typed.host, QStringLiteral("serveur.example"));
  EXPECT_EQ(typed.user, QStringLiteral("admin"));
  EXPECT_EQ(typed.domain, QStringLiteral("annuaire.example.org"));
  EXPECT_TRUE(typed.isValid());
  struct Case {
    const char *host, *user, *domain;
    bool valid;
  };
  // A leading dash would make ssh read the host or user as an option, and a space or semicolon
  // could split a shell command. "local" fails as a domain while "annuaire.example.org" above
  // passes. An IPv6 address is accepted as a host.
  for (const Case& c : {Case{"-oProxyCommand=x", "admin", "", false}, Case{"h", "ad min", "", false},
                        Case{"h", "ad.min", "", false}, Case{"h", "", "", false}, Case{"h", "admin", "local", false},
                        Case{"2001:db8::1", "admin", "", true}, Case{"h;rm", "admin", "", false},
                        Case{"h", "-l", "", false}, Case{"h", "admin", "a.b;c", false}, Case{"hé", "admin", "", false}})
    EXPECT_EQ(ServerInstall::Target(c.host, c.user, c.domain).isValid(), c.valid) << c.host << " " << c.user;
}

TEST(ServerInstall, StepsInstallAndRemoveWithSudoUnlessRoot) {
  const ServerInstall::Target admin("srv.example", "admin", "");
  const QList<ServerInstall::Step> s = ServerInstall::steps(admin, {"/a/installer.sh", "/a/vantel-annuaire"});
  ASSERT_EQ(s.size(), 3);
  // The folder is made first because the copy needs it to exist, and mode 700 keeps it to its
  // owner. `mkdir -p` also succeeds when the folder is already there, so the steps can be run
  // again.
  EXPECT_EQ(s[0], (ServerInstall::Step{"ssh",
                                       QStringList(opts) << "admin@srv.example"
                                                         << "mkdir -p vantel-serveur-installation && chmod 700 "
                                                            "vantel-serveur-installation",
                                       false}));
  // One scp carries all the files, and the slash at the end marks the destination as a directory.
  EXPECT_EQ(s[1], (ServerInstall::Step{"scp",
                                       QStringList(opts) << "/a/installer.sh"
                                                         << "/a/vantel-annuaire"
                                                         << "admin@srv.example:vantel-serveur-installation/",
                                       false}));
  // `sudo -S` reads the password from standard input, so it goes together with the true flag. If
  // one changed without the other, sudo would wait for a password that never comes, or the
  // installer would receive one it did not ask for.
  EXPECT_EQ(s[2], (ServerInstall::Step{"ssh",
                                       QStringList(opts) << "admin@srv.example"
                                                         << "sudo -S -p '' bash vantel-serveur-installation/"
                                                            "installer.sh --adresse srv.example",
                                       true}));
  const ServerInstall::Target root("2001:db8::1", "root", "annuaire.example.org");
  const QList<ServerInstall::Step> r = ServerInstall::steps(root, {"/a/installer.sh"});
  // scp separates host from path at a colon, so an IPv6 address has to stand in brackets.
  EXPECT_EQ(r[1].arguments.last(), QStringLiteral("root@[2001:db8::1]:vantel-serveur-installation/"));
  // Root needs no sudo and so no password on the input. Giving a domain also replaces `--adresse`
  // with `--domaine`.
  EXPECT_EQ(r[2].arguments.last(),
            QStringLiteral("bash vantel-serveur-installation/installer.sh --domaine annuaire.example.org"));
  EXPECT_FALSE(r[2].passwordOnInput);
  const QList<ServerInstall::Step> u = ServerInstall::uninstallSteps(admin, "/a/installer.sh");
  // Removal runs the installer script too, again as the third step, with `--desinstaller` in place
  // of an address or domain.
  EXPECT_EQ(u[2].arguments.last(),
            QStringLiteral("sudo -S -p '' bash vantel-serveur-installation/installer.sh --desinstaller"));
  EXPECT_EQ(ServerInstall::manualCommand(""), QStringLiteral("sudo bash installer.sh"));
  EXPECT_EQ(ServerInstall::manualCommand("a.example"), QStringLiteral("sudo bash installer.sh --domaine a.example"));
  EXPECT_EQ(ServerInstall::changes().size(), 5);
}

TEST(ServerInstall, TheLinkIsFoundInTheInstallersOutput) {
  const QString link = QStringLiteral("vantel://serveur?adresse=https://srv.example:8791&code=ABCD-EFGH");
  // The output has CRLF line ends, and the link must come back without the carriage return.
  EXPECT_EQ(ServerInstall::parse(QStringLiteral("Installation…\r\nPort 8791\r\n") + link +
                                 QStringLiteral("\r\nFin\r\n")),
            link);
  // A link whose code is missing counts as no link, even though its address is complete.
  EXPECT_FALSE(ServerInstall::parse(QStringLiteral("vantel://serveur?adresse=https://srv.example:8791&code=\n")));
  EXPECT_FALSE(ServerInstall::parse(QStringLiteral("rien\n")));
}

TEST(TailscaleName, TheNameIsTakenOnlyFromARunningReport) {
  struct Case {
    const char* json;
    std::optional<QString> name;
  };
  // The report must say Running, and the name must end in ".ts.net". Capitals are lowered and
  // final dots dropped, one or two alike. A space, an underscore or an accented letter refuses the
  // name, and so does text that is not a JSON object.
  for (const Case& c : {
           Case{R"({"BackendState":"Running","Self":{"DNSName":"Studio-1.tail1234.ts.net."}})",
                QStringLiteral("studio-1.tail1234.ts.net")},
           Case{R"({"BackendState":"Running","Self":{"DNSName":"a.tail1234.ts.net.."}})",
                QStringLiteral("a.tail1234.ts.net")},
           Case{R"({"BackendState":"Stopped","Self":{"DNSName":"a.tail1234.ts.net."}})", std::nullopt},
           Case{R"({"Self":{"DNSName":"a.tail1234.ts.net."}})", std::nullopt},
           Case{R"({"BackendState":"Running","Self":{"DNSName":"a.example.com."}})", std::nullopt},
           Case{R"({"BackendState":"Running","Self":{"DNSName":"a b.tail1234.ts.net"}})", std::nullopt},
           Case{R"({"BackendState":"Running","Self":{"DNSName":"a_b.tail1234.ts.net"}})", std::nullopt},
           Case{R"({"BackendState":"Running","Self":{"DNSName":"é.tail1234.ts.net"}})", std::nullopt},
           Case{R"([1,2])", std::nullopt},
           Case{"pas du json", std::nullopt},
       })
    EXPECT_EQ(TailscaleName::dnsName(c.json), c.name) << c.json;
  // 247 letters and the 7 characters of ".ts.net" make 254, one more than the 253 a DNS name may
  // have in text form.
  const QString longName = QString(254 - 7, QLatin1Char('a')) + QStringLiteral(".ts.net");
  EXPECT_FALSE(TailscaleName::dnsName(QByteArray(R"({"BackendState":"Running","Self":{"DNSName":")") +
                                      longName.toLatin1() + R"("}})"));
}

}  // namespace
