#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

// Which mounted file system a folder lies on, from the kernel's mount table (/proc/self/mountinfo). A disk that was
// unmounted or unplugged can leave its mount folder behind on the system disk: only the mount table and the device
// numbers tell the two apart.
namespace MountTable {

struct Mount {
  QByteArray point;      // where it is mounted, the file-system bytes of the path
  dev_t device = 0;      // the file system's device number, as the mount table gives it
  dev_t rootDevice = 0;  // the device number stat() gave for the folder when it was looked up
  friend bool operator==(const Mount&, const Mount&) = default;
};

// The mount that holds the folder now: the one mounted on the folder itself, else on its nearest parent (the last
// one listed for a mount point, which hides those below it). Absent when the folder cannot be read.
std::optional<Mount> holding(const QString& folder);

// Whether the folder still lies on that mount: the mount point is still listed with the same device, and the folder
// has the device number it had when the mount was looked up.
bool holds(const Mount& mount, const QString& folder);

// holds() for a folder asked about again and again (before each file a copy writes, reads back and puts in place):
// the table is kept open and read again only when the kernel flags it as changed, which any mount or unmount does,
// so an unchanged table costs one poll instead of a read and a parse of every line. The folder's device is looked
// up each time, as holds() does. Opened on first use; one Watch may be asked from several threads.
class Watch {
 public:
  Watch() = default;
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  bool holds(const Mount& mount, const QString& folder);

 private:
  bool changed();
  std::mutex mutex_;
  int fd_ = -1;
  bool opened_ = false;
  std::vector<std::pair<QByteArray, dev_t>> points_;  // mount point and device, in the table's order
};

// A mountinfo field as the bytes it stands for: blanks, tabs, newlines and backslashes are written there as \ooo.
QByteArray unescapeField(const QByteArray& field);

// The device of the last file system listed at a mount point in a mountinfo text; absent when none is mounted there.
std::optional<dev_t> deviceAt(const QByteArray& mountinfo, const QByteArray& point);

}  // namespace MountTable
