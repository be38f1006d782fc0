#include "core/team/server_install.h"
#include "core/team/tests/team_home_listener_client.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/loopback_flood.h"
#include "tools/annuaire/tests/daemon.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace listener_client;

using annuaire_test::Daemon;
using annuaire_test::installCode;

TEST(Annuaire, CreatesATeamOverTlsWithTheInstallCodeAndStopsOnSigterm) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("annuaire"));
  const QString code = installCode(folder);
  ASSERT_TRUE(QRegularExpression(QStringLiteral("^VS-[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{4}$")).match(code).hasMatch())
      << code.toStdString();

  Daemon daemon;
  ASSERT_TRUE(daemon.start(folder)) << daemon.out.constData() << daemon.process.readAllStandardError().constData();
  const QByteArray team =
      QJsonDocument(QJsonObject{{"code", code}, {"ordinateur", "ADMIN-0001"}, {"jeton", QString(44, QLatin1Char('a'))}})
          .toJson(QJsonDocument::Compact);
  const Reply made = exchange(daemon.port, daemon.pin, request("POST", "/v1/equipes", team));
  ASSERT_TRUE(made.pinned);
  EXPECT_EQ(made.status, 200) << made.body.constData();
  EXPECT_FALSE(QJsonDocument::fromJson(made.body).object().value(QLatin1String("equipe")).toString().isEmpty());
  // The code is spent.
  EXPECT_NE(exchange(daemon.port, daemon.pin, request("POST", "/v1/equipes", team)).status, 200);
  EXPECT_TRUE(daemon.stop());

  // Started again on the same folder: the same certificate, and the team is still there.
  Daemon again;
  ASSERT_TRUE(again.start(folder));
  EXPECT_EQ(again.pin, daemon.pin);
  const QByteArray bearer = "authorization: Bearer " + QByteArray(44, 'a') + "\r\n";
  EXPECT_EQ(exchange(again.port, again.pin, request("GET", "/v1/ordinateurs", {}, bearer)).status, 200);
  EXPECT_TRUE(again.stop());
}

TEST(Annuaire, RefusesABadPortWithAMessage) {
  QTemporaryDir dir;
  QProcess p;
  p.start(QStringLiteral(ANNUAIRE),
          {QStringLiteral("--dossier"), dir.path(), QStringLiteral("--port"), QStringLiteral("70000")});
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("port invalide")));
}

// Connections that never ask anything, from one address and then from many, while a member pulls from another:
// every one of its pulls is answered.
TEST(Annuaire, AMemberIsAnsweredWhileAFloodHoldsConnections) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("annuaire"));
  const QString code = installCode(folder);
  Daemon daemon;
  ASSERT_TRUE(daemon.start(folder)) << daemon.out.constData();
  const QHostAddress member(QStringLiteral("127.0.0.2"));
  const QByteArray team =
      QJsonDocument(QJsonObject{{"code", code}, {"ordinateur", "ADMIN-0001"}, {"jeton", QString(44, QLatin1Char('a'))}})
          .toJson(QJsonDocument::Compact);
  ASSERT_EQ(exchange(daemon.port, daemon.pin, request("POST", "/v1/equipes", team), 5000, member).status, 200);
  const QByteArray pull =
      request("GET", "/v1/changements?depuis=0", {}, "authorization: Bearer " + QByteArray(44, 'a') + "\r\n");

  const struct {
    const char* name;
    int firstAddress, addresses, held;
  } floods[] = {{"80 connections from one address", 3, 1, 80}, {"160 connections from 20 addresses", 10, 20, 8}};
  for (const auto& f : floods) {
    loopback_flood::Flood flood(daemon.port, loopback_flood::addresses(f.firstAddress, f.addresses), f.held);
    for (int i = 0; i < 300 && flood.opened() < f.addresses * f.held; ++i) QThread::msleep(10);
    ASSERT_GE(flood.opened(), 64) << f.name;
    // Past the grace of the flood's first connections: until then none may be replaced.
    QThread::msleep(2000);
    int answered = 0;
    constexpr int asked = 12;
    for (int i = 0; i < asked; ++i) {
      if (exchange(daemon.port, daemon.pin, pull, 5000, member).status == 200) ++answered;
      QThread::msleep(100);
    }
    EXPECT_EQ(answered, asked) << f.name;
  }
  EXPECT_TRUE(daemon.stop());
}

// A member 100 ms away (its handshake and its request each start 100 ms late) pulls 20 times while idle
// connections from every address of another network reconnect as soon as they are dropped: at least 19 answers.
// The full counts are in bench/far_member.
TEST(Annuaire, AFarMemberIsAnsweredWhileIdleConnectionsReconnect) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("annuaire"));
  const QString code = installCode(folder);
  Daemon daemon;
  ASSERT_TRUE(daemon.start(folder)) << daemon.out.constData();
  const QHostAddress member(QStringLiteral("127.0.0.2"));
  const QByteArray team =
      QJsonDocument(QJsonObject{{"code", code}, {"ordinateur", "ADMIN-0001"}, {"jeton", QString(44, QLatin1Char('a'))}})
          .toJson(QJsonDocument::Compact);
  ASSERT_EQ(exchange(daemon.port, daemon.pin, request("POST", "/v1/equipes", team), 5000, member).status, 200);
  const QByteArray pull =
      request("GET", "/v1/changements?depuis=0", {}, "authorization: Bearer " + QByteArray(44, 'a') + "\r\n");
  for (const int count : {66, 200}) {
    loopback_flood::Reconnecting flood(QHostAddress::LocalHost, daemon.port, count,
                                       [](int i) { return loopback_flood::spread(1, i); });
    QThread::msleep(2000);
    ASSERT_GE(flood.opened(), 64) << count;
    int answered = 0;
    for (int i = 0; i < 20; ++i)
      if (farExchange(daemon.port, daemon.pin, pull, 100, member).status == 200) ++answered;
    EXPECT_GE(answered, 19) << count << " connections, " << flood.opened() << " opened";
  }
  EXPECT_TRUE(daemon.stop());
}

// The sheet shown before the installation names what the installer puts on the server, and nothing it does not.
TEST(Annuaire, TheInstallationSheetSaysWhatTheInstallerInstalls) {
  QFile file(QStringLiteral(INSTALLER));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString script = QString::fromUtf8(file.readAll());
  const QString said = ServerInstall::changes().join(QLatin1Char('\n'));
  for (const char* tool : {"node", "npm"}) {
    EXPECT_FALSE(script.contains(QLatin1String(tool))) << tool;
    EXPECT_FALSE(said.contains(QLatin1String(tool), Qt::CaseInsensitive)) << tool;
  }
  // Each package the installer asks apt for, by what the sheet calls it.
  const struct {
    const char* package;
    const char* name;
  } installed[] = {{"curl", "curl"},           {"openssl", "openssl"}, {"libqt6core6", "Qt 6"},
                   {"libqt6network6", "Qt 6"}, {"libssl3", "OpenSSL"}, {"libsqlite3-0", "SQLite"}};
  for (const auto& [package, name] : installed) {
    EXPECT_TRUE(script.contains(QLatin1String(package))) << package;
    EXPECT_TRUE(said.contains(QLatin1String(name))) << name;
  }
}

}  // namespace
