#pragma once

// Opening the application at log-in: an XDG autostart entry of the current user.
namespace LoginItem {

// Writes the autostart entry for this executable; false when it cannot be written.
bool registerApp();

// Whether the autostart entry is there and not hidden.
bool isEnabled();

}  // namespace LoginItem
