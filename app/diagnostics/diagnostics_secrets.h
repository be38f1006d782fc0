#pragma once

#include <QString>
#include <QStringList>

// The secrets the application keeps in the keychain, so diagnostics can leave them out.
namespace DiagnosticsSecrets {

// The keychain services of every secret: the remote team's token, key and key ring, this computer's pairing code,
// the other computers' codes and the status page's key.
QStringList services();
// Their values as now known, the other computers' codes one by one as well as whole. May wait on the keychain's
// thread: not on the main thread.
QStringList values();

}  // namespace DiagnosticsSecrets
