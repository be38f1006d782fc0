#pragma once

#include <QString>

#include <functional>

class Notifier;
class WindowModel;

// The few sinks that stay process-wide: where a layer under the model sends what it has to tell (the error log, the
// window's alert, the tray). They are set here and nowhere else; ARCHITECTURE.md lists them.
namespace ProcessSinks {

// What the file layer set aside and what the keychain could not do reach erreurs.log; where the keychain put the
// secrets it could not keep is also told to the user through `tellUser`. The model calls it.
void routeLogs(std::function<void(const QString&)> tellUser);

// The notices of the layers under the model go to the model's notifier: set as the model starts, cleared as it goes.
void routeNotices(Notifier& notifier);
void clearNotices(const Notifier& notifier);

// A file or folder nothing could open is said in the window's alert: set once the window's part exists, cleared
// before the window goes.
void routeToWindow(WindowModel& window);
void clearWindow();

}  // namespace ProcessSinks
