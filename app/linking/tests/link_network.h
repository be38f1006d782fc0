#pragma once

// Two computers, each in a network namespace of its own joined by a veth pair (10.77.0.1 and 10.77.0.2), each with
// its own avahi-daemon on a D-Bus of its own (its runtime folder on a private tmpfs). Root only. Everything started
// here is ended here, and so is anything still running inside the two namespaces.
#include "tests/support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

#include <unistd.h>

namespace vantel::test {

inline const QString kIp = QStringLiteral("/usr/sbin/ip");

// A copy of this machine's /etc without any sharing account, whatever this machine has.
inline bool copyEtc(const QString& to) {
  if (runProgram(QStringLiteral("/bin/cp"), {"-a", "/etc", to}) != 0) return false;
  for (const char* file : {"passwd", "shadow", "group", "gshadow"}) {
    const QString path = to + QLatin1Char('/') + QLatin1String(file);
    if (!QFile::exists(path)) continue;
    QByteArray kept;
    for (const QByteArray& line : readFile(path).split('\n'))
      if (!line.isEmpty() && !line.startsWith("vantelstudio:")) kept += line + '\n';
    if (!writeFile(path, kept)) return false;
  }
  return true;
}

class LinkNetwork {
 public:
  explicit LinkNetwork(QString dir) : dir_(std::move(dir)), tag_(QStringLiteral("vtl%1").arg(::getpid() % 100000)) {}
  ~LinkNetwork() {
    for (QProcess* p : processes_) {
      p->terminate();
      if (!p->waitForFinished(3000)) {
        p->kill();
        p->waitForFinished(3000);
      }
      delete p;
    }
    // Daemons a computer left behind (smbd, a session bus) live only in our namespaces.
    for (const QString& ns : namespaces_) {
      for (int signal : {SIGTERM, SIGKILL}) {
        QByteArray pids;
        runProgram(kIp, {"netns", "pids", ns}, &pids, 10'000);
        for (const QByteArray& pid : pids.split('\n'))
          if (const int n = pid.trimmed().toInt(); n > 1) ::kill(n, signal);
        if (signal == SIGTERM && !pids.trimmed().isEmpty()) ::usleep(500'000);
      }
      runProgram(kIp, {"netns", "del", ns}, nullptr, 10'000);
    }
  }
  LinkNetwork(const LinkNetwork&) = delete;
  LinkNetwork& operator=(const LinkNetwork&) = delete;

  QString ns(char side) const { return tag_ + QLatin1Char(side); }
  QString bus(char side) const { return dir_ + QStringLiteral("/%1/bus").arg(side); }
  static QString address(char side) { return side == 'a' ? QStringLiteral("10.77.0.1") : QStringLiteral("10.77.0.2"); }
  const QString& dir() const { return dir_; }

  bool up(bool withAvahi = true) {
    for (char side : {'a', 'b'}) {
      if (runProgram(kIp, {"netns", "add", ns(side)}, nullptr, 10'000) != 0) return false;
      namespaces_ << ns(side);
    }
    const QList<QStringList> steps = {
        {"link", "add", ns('a'), "type", "veth", "peer", "name", ns('b')},
        {"link", "set", ns('a'), "netns", ns('a')},
        {"link", "set", ns('b'), "netns", ns('b')},
        {"-n", ns('a'), "addr", "add", address('a') + "/24", "dev", ns('a')},
        {"-n", ns('b'), "addr", "add", address('b') + "/24", "dev", ns('b')},
        {"-n", ns('a'), "link", "set", ns('a'), "up"},
        {"-n", ns('b'), "link", "set", ns('b'), "up"},
        {"-n", ns('a'), "link", "set", "lo", "up"},
        {"-n", ns('b'), "link", "set", "lo", "up"},
    };
    for (const QStringList& step : steps)
      if (runProgram(kIp, step, nullptr, 10'000) != 0) return false;
    if (withAvahi)
      for (char side : {'a', 'b'})
        if (!daemons(side)) return false;
    return true;
  }

  // The channels are set before the start: set after it, they would no longer change anything.
  QProcess* start(const QString& program, const QStringList& args,
                  QProcess::ProcessChannelMode channels = QProcess::SeparateChannels) {
    auto* p = new QProcess;
    p->setProcessChannelMode(channels);
    p->start(program, args);
    processes_ << p;
    return p->waitForStarted(5000) ? p : nullptr;
  }

  // A shell line run inside the side's namespace, in a mount namespace of its own.
  QProcess* inside(char side, const QString& line) {
    return start(kIp, {"netns", "exec", ns(side), "/usr/bin/unshare", "-m", "/bin/sh", "-c", line});
  }

 private:
  bool daemons(char side) {
    const QString here = dir_ + QLatin1Char('/') + QLatin1Char(side);
    const QByteArray busConfig =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>system</type><listen>unix:"
        "path=" +
        bus(side).toUtf8() +
        "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
        "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
    const QByteArray avahiConfig = "[server]\nhost-name=" + ns(side).toUtf8() +
                                   "\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=" + ns(side).toUtf8() +
                                   "\nenable-dbus=yes\n[publish]\npublish-hinfo=no\npublish-workstation=no\n";
    if (!writeFile(here + QStringLiteral("/bus.conf"), busConfig) ||
        !writeFile(here + QStringLiteral("/avahi.conf"), avahiConfig))
      return false;
    if (!start(QStringLiteral("/usr/bin/dbus-daemon"), {"--nofork", "--config-file=" + here + "/bus.conf"}))
      return false;
    if (!waitUntil([&] { return QFile::exists(bus(side)); }, 5000)) return false;
    const QString line = QStringLiteral(
                             "mount -t tmpfs none /run && mkdir -p /run/avahi-daemon && "
                             "DBUS_SYSTEM_BUS_ADDRESS=unix:path=%1 exec /usr/sbin/avahi-daemon -f %2 --no-drop-root "
                             "--no-chroot --no-rlimits")
                             .arg(bus(side), here + QStringLiteral("/avahi.conf"));
    QProcess* avahi = inside(side, line);
    if (!avahi) return false;
    // Ready once it owns its name on the bus.
    return waitUntil(
        [&] {
          QByteArray out;
          runProgram(QStringLiteral("/usr/bin/env"),
                     {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + bus(side), "/usr/bin/avahi-browse", "-at"}, &out, 3000);
          return avahi->state() == QProcess::Running && !out.contains("Failed");
        },
        10'000);
  }

  QString dir_;
  QString tag_;
  QStringList namespaces_;
  QList<QProcess*> processes_;
};

}  // namespace vantel::test
