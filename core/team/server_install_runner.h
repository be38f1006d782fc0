#pragma once

#include "core/team/server_install.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

// Runs the installation steps with the system's ssh and scp, on the calling worker thread. The server's host key is
// read first and shown; the steps then accept that key only. The password reaches ssh through an askpass program
// that reads it from a private pipe (never from the environment or the command line), and sudo on the server from
// the tool's input. Each step has a time-out; a cancel or a time-out ends the step's whole process group.
class ServerInstallRunner {
 public:
  // Where ssh, scp, ssh-keyscan and ssh-keygen are taken from.
  explicit ServerInstallRunner(QString toolsFolder = QStringLiteral("/usr/bin"));

  struct HostKeys {
    QString knownHosts;        // the lines ssh-keyscan gave
    QStringList fingerprints;  // "SHA256:… (ED25519)", to be confirmed by the user
  };
  // Nothing when the server does not answer in time or gives no key.
  std::optional<HostKeys> hostKeys(const ServerInstall::Target& target, int timeoutMs = 20000) const;

  struct Outcome {
    bool ok = false;
    bool cancelled = false;
    bool timedOut = false;
    int failedStep = -1;  // the step that failed, from 0
    int exitCode = 0;
    // The tools wrote more than outputLimit bytes (a server that pours out text): the step was stopped and failed.
    bool outputCut = false;
    QString output;  // everything the tools wrote, in order, up to outputLimit bytes
  };
  // Far above an honest installation's log; the sheet shows the whole log, so it must stay readable.
  static constexpr qsizetype outputLimit = qsizetype(4) << 20;
  Outcome run(const QList<ServerInstall::Step>& steps, const HostKeys& confirmed, const QString& password,
              const std::function<void(const QString&)>& onOutput, const std::stop_token& stop,
              int stepTimeoutMs = 15 * 60 * 1000) const;

 private:
  QString tools_;
};
