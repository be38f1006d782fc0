#pragma once

#include <QByteArray>
#include <QString>

// The desktop's session bus (D-Bus), looked at before anything uses it. Qt connects to it with no time limit, on the
// window's thread too (its accessibility bridge, the notifications, the keyring): a bus that takes the connection
// and never answers would hold the start and the quit for as long as it stays so.
namespace SessionBus {

enum class Probe {
  answered,     // it answered the first line of its handshake, or its kind of address is not looked at
  unreachable,  // nothing takes the connection: D-Bus says so at once by itself
  silent,       // the connection was taken and nothing answered in time
};

// The first local ("unix:") address of the list, connected to and greeted within `limitMs`.
Probe probe(const QByteArray& addresses, int limitMs);

// A silent bus is left out for this run (DBUS_SESSION_BUS_ADDRESS set to one D-Bus refuses, so every user finds none at
// once); returns the French line that says so, or nothing to say. Call it before the first use of D-Bus.
QString leaveOutIfSilent(int limitMs = 2000);

// The system's bus (logind, udisks, UPower, hostnamed) the same way, DBUS_SYSTEM_BUS_ADDRESS set to one D-Bus refuses:
// D-Bus waits for its handshake with no limit too, on whichever thread first asks for it.
QString leaveOutSystemIfSilent(int limitMs = 2000);

}  // namespace SessionBus
