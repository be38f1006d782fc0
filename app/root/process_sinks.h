#pragma once

#include <QString>

#include <functional>

class WindowModel;

// The few sinks that stay process-wide: where a layer under the model sends what it has to tell (the error log, the
// window's alert, the tray). They are set here and nowhere else; ARCHITECTURE.md lists them.
namespace ProcessSinks {

// What the file layer set aside and what the keychain could not do reach erreurs.log; where the keychain put the
// secrets it could not keep is also told to the user through `tellUser`. The model calls it.
void routeLogs(std::function<void(const QString&)> tellUser);

// A notification that no service shows goes to `tray` (title, body): set before the model starts, which may already
// have something to tell; cleared once the model is gone.
void routeToTray(std::function<void(const QString&, const QString&)> tray);
void clearTray();

// A file or folder nothing could open is said in the window's alert: set once the window's part exists, cleared
// before the window goes.
void routeToWindow(WindowModel& window);
void clearWindow();

}  // namespace ProcessSinks
