#pragma once

#include <QString>

// The names this computer is known by.
namespace HostName {

// The name people gave the computer: systemd-hostnamed's pretty host name over D-Bus, else PRETTY_HOSTNAME of
// /etc/machine-info, else the network host name. Asked once per process (the D-Bus call waits at most a second).
QString pretty();
// The pretty host name alone, empty when nobody gave one: the network host name is no name a person chose.
QString given();
// A stable identity of this installation: /etc/machine-id, else a random one kept for the process.
QString machineId();

}  // namespace HostName
