#include "core/team/tests/team_home_listener_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace listener_client;

struct Daemon {
  QProcess process;
  QString pin;
  quint16 port = 0;
  QByteArray out;

  // Starts it on a free port and reads the pin and the port it prints.
  bool start(const QString& folder) {
    process.setProgram(QStringLiteral(ANNUAIRE));
    process.setArguments({QStringLiteral("--dossier"), folder, QStringLiteral("--port"), QStringLiteral("0")});
    process.start();
    if (!process.waitForStarted(10000)) return false;
    static const QRegularExpression pinLine(QStringLiteral("Empreinte du certificat : ([0-9a-f]{64})"));
    static const QRegularExpression portLine(QStringLiteral("port (\\d+)"));
    for (int i = 0; i < 200 && port == 0 && process.state() == QProcess::Running; ++i) {
      process.waitForReadyRead(100);
      out += process.readAllStandardOutput();
      const QString text = QString::fromUtf8(out);
      if (const auto m = pinLine.match(text); m.hasMatch()) pin = m.captured(1);
      if (const auto m = portLine.match(text); m.hasMatch() && text.endsWith(QLatin1Char('\n')))
        port = quint16(m.captured(1).toUInt());
    }
    return port != 0 && !pin.isEmpty();
  }
  // SIGTERM; whether it then ended by itself with status 0.
  bool stop() {
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) {
      process.kill();
      process.waitForFinished();
      return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }
};

QString installCode(const QString& folder) {
  QProcess p;
  p.start(QStringLiteral(ANNUAIRE), {QStringLiteral("--dossier"), folder, QStringLiteral("--code")});
  if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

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

}  // namespace
