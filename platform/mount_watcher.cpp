#include "platform/mount_watcher.h"

#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kMountInfo = "/proc/self/mountinfo";

QByteArray readTable() {
  QFile file(QString::fromLatin1(kMountInfo));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Reading through the watched descriptor is what clears its POLLPRI state.
QByteArray readAll(int fd) {
  QByteArray data;
  if (::lseek(fd, 0, SEEK_SET) < 0) return data;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    data.append(buffer, n);
  }
  return data;
}

bool samePlace(const VolumeInfo& a, const VolumeInfo& b) {
  return a.mountPoint == b.mountPoint && a.source == b.source;
}

bool containsPlace(const QList<VolumeInfo>& list, const VolumeInfo& v) {
  return std::any_of(list.begin(), list.end(), [&](const VolumeInfo& o) { return samePlace(o, v); });
}

}  // namespace

MountWatcher::MountWatcher(QObject* parent) : VolumeSource(parent) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    start();
    return;
  }
  // The notifier belongs to the main thread's event loop.
  moveToThread(app->thread());
  QMetaObject::invokeMethod(this, &MountWatcher::start, Qt::QueuedConnection);
}

MountWatcher::~MountWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

void MountWatcher::start() {
  fd_ = ::open(kMountInfo, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  known_ = externalMounts(readAll(fd_));
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
  connect(notifier_, &QSocketNotifier::activated, this, &MountWatcher::tableChanged);
}

void MountWatcher::tableChanged() {
  const QList<VolumeInfo> now = externalMounts(readAll(fd_));
  const QList<VolumeInfo> before = std::exchange(known_, now);
  for (const VolumeInfo& v : before)
    if (!containsPlace(now, v)) emit unmounted(v.mountPoint);
  for (const VolumeInfo& v : now)
    if (!containsPlace(before, v)) emit mounted(v.mountPoint);
}

QList<VolumeInfo> MountWatcher::externalMounts(const QByteArray& mountinfo) {
  const QStringList roots = AppPaths::mountRoots();
  QList<VolumeInfo> result;
  for (const VolumeInfo& v : VolumeInfo::parseMountTable(mountinfo)) {
    if (!VolumeInfo::isExternal(v, roots)) continue;
    // A later mount on the same point hides the earlier one.
    result.removeIf([&](const VolumeInfo& o) { return o.mountPoint == v.mountPoint; });
    result.append(v);
  }
  return result;
}

QList<VolumeInfo> MountWatcher::volumes() const {
  QList<VolumeInfo> result = externalMounts(readTable());
  for (VolumeInfo& v : result) VolumeInfo::identify(v);
  return result;
}

std::optional<VolumeInfo> MountWatcher::volumeAt(const QString& path) const {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  std::optional<VolumeInfo> best;
  for (const VolumeInfo& v : VolumeInfo::parseMountTable(readTable())) {
    const bool holds = v.mountPoint == QLatin1String("/") || clean == v.mountPoint ||
                       clean.startsWith(v.mountPoint + QLatin1Char('/'));
    // Later entries stack over earlier ones at the same point.
    if (holds && (!best || v.mountPoint.size() >= best->mountPoint.size())) best = v;
  }
  if (best) VolumeInfo::identify(*best);
  return best;
}
