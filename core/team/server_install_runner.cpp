/*
 * Runs the ssh and scp steps one after the other and collects their output, accepting only host
 * keys the caller already holds. hostKeys comes first: it scans the server and gives the key lines
 * with their fingerprints, and run takes those lines back as confirmed. For each step, run starts
 * the tool, a second thread feeds the password to ssh's askpass program through a named pipe, and
 * the calling thread polls output, cancel and deadline. The first step that fails ends the run.
 */
#include "core/team/server_install_runner.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ends the process and every child it started: it leads its own group.
void endGroup(QProcess& p) {
  const auto pid = pid_t(p.processId());
  // The id is 0 when no process is running, and a kill aimed at group 0 would reach this program's
  // own group.
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  if (!p.waitForFinished(2000)) {
    ::kill(-pid, SIGKILL);
    p.waitForFinished(2000);
  }
}

// setsid makes the child the leader of a new group numbered by its pid, which endGroup relies on.
// It also leaves the terminal behind, so ssh cannot prompt there. Call it before start.
void ownGroup(QProcess& p) {
  p.setChildProcessModifier([] { ::setsid(); });
}

// Hands the password to each reader of the pipe, until stopped.
void feed(const QByteArray& fifo, const QByteArray& password, const std::atomic<bool>& done) {
  int given = 0;
  while (!done.load() && given < 3) {
    // Without O_NONBLOCK the open would wait for a reader and not look at done again, so run would
    // hang in join whenever ssh asks for no password.
    const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      ::usleep(50000);  // no reader yet
      continue;
    }
    const QByteArray line = password + '\n';
    const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
    (void)n;
    ::close(fd);
    // Only a password handed over counts towards the three; waiting for a reader does not.
    ++given;
    ::usleep(200000);  // the same reader does not read twice
  }
}

}  // namespace

ServerInstallRunner::ServerInstallRunner(QString toolsFolder) : tools_(std::move(toolsFolder)) {}

std::optional<ServerInstallRunner::HostKeys> ServerInstallRunner::hostKeys(const ServerInstall::Target& target,
                                                                           int timeoutMs) const {
  if (!target.isValid()) return std::nullopt;
  QProcess scan;
  ownGroup(scan);
  scan.start(tools_ + QStringLiteral("/ssh-keyscan"), {QStringLiteral("-T"), QStringLiteral("10"), target.host});
  if (!scan.waitForFinished(timeoutMs)) {
    endGroup(scan);
    return std::nullopt;
  }
  HostKeys keys;
  keys.knownHosts = QString::fromUtf8(scan.readAllStandardOutput());
  if (keys.knownHosts.trimmed().isEmpty()) return std::nullopt;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("cles"));
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
  out.write(keys.knownHosts.toUtf8());
  // Closing flushes the lines, so that ssh-keygen finds them all in the file.
  out.close();
  QProcess print;
  ownGroup(print);
  print.start(tools_ + QStringLiteral("/ssh-keygen"), {QStringLiteral("-l"), QStringLiteral("-f"), file});
  if (!print.waitForFinished(timeoutMs)) {
    endGroup(print);
    return std::nullopt;
  }
  // A line such as "256 SHA256:abc host (ED25519)" gives "SHA256:abc (ED25519)"; lines of another
  // form are skipped.
  static const QRegularExpression line(QStringLiteral("^\\d+ (SHA256:\\S+) .*(\\([A-Z0-9-]+\\))$"));
  for (const QString& l : QString::fromUtf8(print.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    if (const auto m = line.match(l.trimmed()); m.hasMatch()) keys.fingerprints << m.captured(1) + u' ' + m.captured(2);
  if (keys.fingerprints.isEmpty()) return std::nullopt;
  return keys;
}

ServerInstallRunner::Outcome ServerInstallRunner::run(const QList<ServerInstall::Step>& steps,
                                                      const HostKeys& confirmed, const QString& password,
                                                      const std::function<void(const QString&)>& onOutput,
                                                      const std::stop_token& stop, int stepTimeoutMs) const {
  // A failure while the files below are prepared returns this as it stands: ok false and
  // failedStep -1.
  Outcome outcome;
  // 0700: the known key, the askpass program and its pipe. Named without the application's name: ssh splits an
  // option's value at spaces, so "/tmp/Vantel Studio-…/known_hosts" would name two files that do not exist.
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vantel-ssh-XXXXXX"));
  if (dir.path().contains(u' ')) return outcome;
  if (!dir.isValid()) return outcome;
  const QString known = dir.filePath(QStringLiteral("known_hosts"));
  const QString fifo = dir.filePath(QStringLiteral("mot-de-passe"));
  const QString askpass = dir.filePath(QStringLiteral("askpass"));
  {
    QFile k(known);
    if (!k.open(QIODevice::WriteOnly)) return outcome;
    k.write(confirmed.knownHosts.toUtf8());
    QFile a(askpass);
    if (!a.open(QIODevice::WriteOnly)) return outcome;
    // The script finds the pipe beside itself, so the name in it must match fifo above. cat prints
    // until end of file, which comes when feed closes its end.
    a.write("#!/bin/sh\nexec cat \"$(dirname \"$0\")/mot-de-passe\"\n");
    a.close();
    a.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  }
  if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0) return outcome;

  qsizetype written = 0;
  // False once the run's output passed the limit: what is past it is not kept.
  auto say = [&](QByteArray bytes) {
    // With the limit at 4194304 bytes and 4194300 already kept, a piece of 10 bytes is cut to 4
    // and outputCut is set; a piece of exactly 4 fits.
    if (bytes.size() > outputLimit - written) {
      bytes.truncate(outputLimit - written);
      outcome.outputCut = true;
    }
    written += bytes.size();
    const QString text = QString::fromUtf8(bytes);
    outcome.output += text;
    if (onOutput && !text.isEmpty()) onOutput(text);
    return !outcome.outputCut;
  };
  for (int i = 0; i < steps.size(); ++i) {
    const ServerInstall::Step& step = steps[i];
    QProcess p;
    ownGroup(p);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SSH_ASKPASS"), askpass);
    // With force, ssh uses the askpass program even when it has no display.
    env.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    p.setProcessEnvironment(env);
    // Given first, these win over the step's own host-key options: only the confirmed key is accepted.
    QStringList args{QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=") + known, QStringLiteral("-o"),
                     QStringLiteral("StrictHostKeyChecking=yes")};
    args << step.arguments;
    p.start(tools_ + u'/' + step.tool, args);
    if (!p.waitForStarted(10000)) {
      outcome.failedStep = i;
      return outcome;
    }
    std::atomic<bool> done{false};
    // The thread holds a reference to done, which lives on this stack, so each way out from here
    // has to pass through join: the loop below breaks rather than returns.
    std::thread feeder(feed, QFile::encodeName(fifo), password.toUtf8(), std::cref(done));
    if (step.passwordOnInput) p.write(password.toUtf8() + '\n');
    // What was written is still sent first; then the tool sees end of file instead of waiting for
    // more input.
    p.closeWriteChannel();
    const QDeadlineTimer deadline(stepTimeoutMs);
    while (p.state() != QProcess::NotRunning) {
      if (stop.stop_requested()) {
        outcome.cancelled = true;
        break;
      }
      if (deadline.hasExpired()) {
        outcome.timedOut = true;
        break;
      }
      // The 100 ms limit lets a cancel or an expired deadline be noticed even while the tool is
      // silent.
      p.waitForReadyRead(100);
      const QByteArray got = p.readAll();
      if (!got.isEmpty() && !say(got)) break;
    }
    const bool stopped = outcome.cancelled || outcome.timedOut || outcome.outputCut;
    if (stopped) endGroup(p);
    if (!outcome.outputCut) {
      // The process can end with output still buffered after the loop's last read, so the
      // remainder is collected here.
      const QByteArray rest = p.readAll();
      if (!rest.isEmpty()) say(rest);
    }
    done = true;
    feeder.join();
    if (stopped) {
      outcome.failedStep = i;
      return outcome;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      outcome.failedStep = i;
      outcome.exitCode = p.exitCode();
      return outcome;
    }
  }
  outcome.ok = true;
  return outcome;
}
