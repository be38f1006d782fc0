#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What installing or removing the team directory on a Linux server over ssh needs, without running anything: the
// target checked, the ordered ssh and scp steps, the promises shown before installing, the command for doing it by
// hand, and the link the installer prints. The runner runs the steps with the system's ssh and scp.
namespace ServerInstall {

struct Target {
  QString host;
  QString user;
  QString domain;  // lower case; empty when none

  Target(const QString& host, const QString& user, const QString& domain);
  // Only then are host, user and domain safe inside the command line the server's shell runs.
  bool isValid() const;
};

struct Step {
  QString tool;  // "ssh" or "scp", taken from /usr/bin
  QStringList arguments;
  bool passwordOnInput = false;  // the password and a line feed go to the tool's input (sudo on the server)
  friend bool operator==(const Step&, const Step&) = default;
};

inline constexpr const char* remoteDir = "vantel-serveur-installation";

QList<Step> steps(const Target& target, const QStringList& files);
QList<Step> uninstallSteps(const Target& target, const QString& installer);
QString options(const Target& target);
// The first line of the installer's output that is a server-connection link, as it stands.
std::optional<QString> parse(const QString& output);
QString manualCommand(const QString& domain);
const QStringList& changes();

}  // namespace ServerInstall

// This computer's name on the Tailscale network, from `tailscale status --json`.
namespace TailscaleName {

inline constexpr const char* suffix = ".ts.net";
std::optional<QString> dnsName(const QByteArray& statusJson);

}  // namespace TailscaleName
