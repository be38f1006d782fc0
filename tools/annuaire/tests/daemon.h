#pragma once

// The built vantel-annuaire in a process of its own: started on a free port, its pin and port read from what it
// prints, stopped with SIGTERM.
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <csignal>

namespace annuaire_test {

struct Daemon {
  QProcess process;
  QString pin;
  quint16 port = 0;
  QByteArray out;

  bool start(const QString& folder) {
    process.setProgram(QStringLiteral(ANNUAIRE));
    process.setArguments({QStringLiteral("--dossier"), folder, QStringLiteral("--port"), QStringLiteral("0")});
    process.start();
    if (!process.waitForStarted(10000)) return false;
    static const QRegularExpression pinLine(QStringLiteral("Empreinte du certificat : ([0-9a-f]{64})"));
    static const QRegularExpression portLine(QStringLiteral("port (\\d+)\n"));
    for (int i = 0; i < 200 && port == 0 && process.state() == QProcess::Running; ++i) {
      process.waitForReadyRead(100);
      out += process.readAllStandardOutput();
      const QString text = QString::fromUtf8(out);
      if (const auto m = pinLine.match(text); m.hasMatch()) pin = m.captured(1);
      if (const auto m = portLine.match(text); m.hasMatch()) port = quint16(m.captured(1).toUInt());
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
  ~Daemon() {
    if (process.state() == QProcess::Running) stop();
  }
};

// A new install code written into the directory's folder.
inline QString installCode(const QString& folder) {
  QProcess p;
  p.start(QStringLiteral(ANNUAIRE), {QStringLiteral("--dossier"), folder, QStringLiteral("--code")});
  if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace annuaire_test
