/*
 * Parses the kernel's mount table into mount points and device numbers, and matches folders
 * against them. holding() records a folder's mount together with two device numbers, one from the
 * table and one from stat(); both forms of holds() later compare that record with the present
 * state. The free functions read the table at each call, while Watch keeps the parsed points and
 * refreshes them when poll reports a change.
 */
#include "platform/mount_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace MountTable {

QByteArray unescapeField(const QByteArray& field) {
  QByteArray out;
  for (qsizetype i = 0; i < field.size(); ++i) {
    // Three characters must follow the backslash: "My\040Card" becomes "My Card", as octal 040 is
    // 32, a blank. A backslash without a valid octal number behind it is kept as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int value = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        out.append(char(value));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  return out;
}

namespace {

struct Entry {
  QByteArray point;
  dev_t device = 0;
};

QList<Entry> parse(const QByteArray& mountinfo) {
  QList<Entry> entries;
  for (const QByteArray& line : mountinfo.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    // Field 2 is major:minor and field 4 the mount point, so "36 25 8:17 / /media/card rw" gives
    // /media/card with device 8:17. Lines that do not fit, such as the empty one after the last
    // newline, are skipped.
    if (fields.size() < 5) continue;
    const QList<QByteArray> numbers = fields[2].split(':');
    if (numbers.size() != 2) continue;
    bool okMajor = false, okMinor = false;
    const unsigned major = numbers[0].toUInt(&okMajor), minor = numbers[1].toUInt(&okMinor);
    if (!okMajor || !okMinor) continue;
    entries.append({unescapeField(fields[4]), makedev(major, minor)});
  }
  return entries;
}

QByteArray readTable() {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return {};
  return table.readAll();
}

std::optional<dev_t> deviceOf(const QString& folder) {
  struct stat st;
  if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

}  // namespace

std::optional<dev_t> deviceAt(const QByteArray& mountinfo, const QByteArray& point) {
  std::optional<dev_t> device;
  for (const Entry& e : parse(mountinfo))
    if (e.point == point) device = e.device;  // a later mount on the same point hides the earlier one
  return device;
}

std::optional<Mount> holding(const QString& folder) {
  const auto rootDevice = deviceOf(folder);
  if (!rootDevice) return std::nullopt;
  // The table lists real paths, so symbolic links are resolved before comparing.
  const QString real = QFileInfo(folder).canonicalFilePath();
  const QByteArray path = QFile::encodeName(real.isEmpty() ? QDir::cleanPath(folder) : real);
  std::optional<Entry> best;
  for (const Entry& e : parse(readTable())) {
    // The added slash keeps /media/card from claiming /media/card2.
    const bool under = e.point == "/" || path == e.point || path.startsWith(e.point + '/');
    // The longest point wins, and on equal length the later line: for /media/card/DCIM,
    // /media/card (11 bytes) beats / (1 byte).
    if (under && (!best || e.point.size() >= best->point.size())) best = e;
  }
  if (!best) return std::nullopt;
  return Mount{best->point, best->device, *rootDevice};
}

bool holds(const Mount& mount, const QString& folder) {
  const auto listed = deviceAt(readTable(), mount.point);
  // Both checks are needed: the table shows whether the mount is still there, and the stat() below
  // whether the folder itself still lies on the same file system.
  if (!listed || *listed != mount.device) return false;
  const auto device = deviceOf(folder);
  return device && *device == mount.rootDevice;
}

Watch::~Watch() {
  if (fd_ >= 0) ::close(fd_);
}

// Whether the table must be read (again): never read yet, or flagged as changed since the last look. A table that
// cannot be kept open is read each time.
bool Watch::changed() {
  if (!opened_) {
    // Set before the open, so a failed open is not tried again; fd_ then stays -1 and each call
    // asks for a full read.
    opened_ = true;
    fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    return true;
  }
  if (fd_ < 0) return true;
  // The zero timeout makes this a question, not a wait. A poll that fails for a reason other than
  // a signal also counts as a change, which costs a read but never leaves old points in use. The
  // caller holds mutex_.
  pollfd p{fd_, POLLPRI, 0};
  int n;
  while ((n = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  return n != 0 || (p.revents & (POLLPRI | POLLERR | POLLNVAL)) != 0;
}

bool Watch::holds(const Mount& mount, const QString& folder) {
  {
    std::lock_guard lock(mutex_);
    if (changed()) {
      QByteArray table;
      // The previous read left the offset at the end, hence the seek.
      if (fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0) {
        char buffer[16384];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) != 0;) {
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) {
            // Half a table would make mounts look gone, so it is dropped and the table read
            // through a new descriptor below.
            table.clear();
            break;
          }
          table.append(buffer, n);
        }
      }
      if (table.isEmpty()) table = readTable();
      points_.clear();
      for (const Entry& e : parse(table)) points_.emplace_back(e.point, e.device);
    }
    std::optional<dev_t> listed;
    for (const auto& [point, device] : points_)
      if (point == mount.point) listed = device;  // a later mount on the same point hides the earlier one
    if (!listed || *listed != mount.device) return false;
  }
  // Done after the lock is released, so a disk slow to answer stat() does not hold up other
  // threads.
  const auto device = deviceOf(folder);
  return device && *device == mount.rootDevice;
}

}  // namespace MountTable
