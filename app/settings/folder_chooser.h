#pragma once

#include <QString>

#include <optional>

// The platform's open and save panels as the settings ask them: modal, answered with a path or nothing when the
// user cancels.
class FolderChooser {
 public:
  virtual ~FolderChooser() = default;

  // A folder (never a file); opens in `startIn` when it is given. `allowCreate` lets the user make a new folder.
  virtual std::optional<QString> chooseFolder(const QString& message, const QString& startIn, bool allowCreate) = 0;
  // Where to save a file, the proposed name filled in.
  virtual std::optional<QString> saveFile(const QString& proposedName) = 0;
};
