#pragma once

#include <QString>

// Opening the application at log-in: an XDG autostart entry of the current user.
namespace LoginItem {

// Writes the autostart entry for this executable; false when it cannot be written, with the reason in `error`.
bool registerApp(QString* error = nullptr);

// Removes the autostart entry; true when none is left, else false with the reason in `error`.
bool unregisterApp(QString* error = nullptr);

// Whether the autostart entry is there and not hidden.
bool isEnabled();

}  // namespace LoginItem
