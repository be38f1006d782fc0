#pragma once

#include "common/vantel_error.h"

#include <QString>

// Unmounting and ejecting external volumes on this platform.
namespace DiskEject {

// Why a volume stayed mounted; the description is a French phrase without final full stop (it is shown after
// "Éjection impossible : ").
class Error : public VantelError {
 public:
  enum class Reason { busy, notMounted, notAllowed, other };
  Error(Reason reason, QString description) : VantelError(std::move(description)), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

// Unmounts the file system mounted at `mountPoint` (umount2; for a mount this process may not undo, the udisks2
// service, else the setuid umount tool), then powers its drive off through udisks2 when that service answers
// (a drive that cannot be powered off is left as it is: the volume is gone all the same). Throws Error when the
// volume stays mounted. Blocks while the disk flushes: never call it on the main thread.
void eject(const QString& mountPoint);

// The French phrase for an unmount failure of errno `code`.
QString describe(int code);

}  // namespace DiskEject
