#pragma once

#include "common/vantel_error.h"

#include <QString>
#include <QStringList>

#include <optional>

// How the night mode acts on disks known by their volume UUID. The application gives the platform's tools, tests a
// fake. Every operation may block on an outside program: they are called off the main thread, and each must end
// within its own time limit.
class DiskController {
 public:
  // Thrown when the controller will not act because it cannot tell which disk is meant (two devices carry the
  // UUID); the description tells the user what to do.
  class Refusal : public VantelError {
   public:
    using VantelError::VantelError;
  };

  virtual ~DiskController() = default;

  // Whether a mounted volume has exactly this UUID (letter case counts).
  virtual bool isMounted(const QString& uuid) = 0;
  // Throw when the volume stays as it was.
  virtual void unmount(const QString& uuid) = 0;
  virtual void mount(const QString& uuid) = 0;
  // Whether the disk is still plugged in, mounted or not.
  virtual bool isAttached(const QString& uuid) = 0;
  // The names of the programs holding a file open under the folder, empty when none does; absent when that
  // cannot be known, which counts as in use.
  virtual std::optional<QStringList> openBy(const QString& folder) = 0;
};
