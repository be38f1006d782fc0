#pragma once

#include <QString>

#include <optional>

namespace NoRoom {

// A disk that refused a new file for lack of room (ENOSPC) while it still has bytes free has run out of file
// entries (made with few inodes, a card of thousands of photos): the sentence that says so, with the bytes left.
// Nothing when bytes are what it lacks. `folder` is an existing folder of that disk.
std::optional<QString> forNewFiles(const QString& folder);

}  // namespace NoRoom
