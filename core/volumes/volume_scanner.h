#pragma once

#include <QString>

#include <optional>

// Indexes whole disks into the library.
class VolumeScanner {
 public:
  // The project folder a volume-relative file path lies in: the first folder beginning with "P-", else the first
  // folder that is not numbered ("2-RUSHS"); nothing when every folder is numbered or the path has no folder.
  static std::optional<QString> projectFolder(const QString& relativePath);

  // One or more numeric characters, then "-", then anything.
  static bool isNumbered(const QString& name);
};
