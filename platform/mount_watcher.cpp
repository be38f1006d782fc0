/*
 * Follows the external volumes by comparing successive lists of them. A change of the mount table,
 * or a timer while a GVfs mount exists, starts refresh(), which builds a new list in the
 * background; apply() then compares it with known_ and emits the signals. volumes() and volumeAt()
 * read the table afresh and do not use known_, so they can be ahead of the signals.
 */
#include "platform/mount_watcher.h"

#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/fuse_device.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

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

constexpr int kGvfsPollMs = 2000;

// The list is taken by value because fillSources() completes its entries in place. The sources
// matter later: samePlace() compares them.
QList<VolumeInfo> tableMounts(QList<VolumeInfo> all, const QByteArray& mountinfo) {
  const QStringList roots = AppPaths::mountRoots();
  // A card that its FUSE driver reads by itself is known by its device, as a kernel mount of it would be.
  FuseDevice::fillSources(all, mountinfo, roots);
  QList<VolumeInfo> result;
  for (const VolumeInfo& v : all) {
    if (!VolumeInfo::isExternal(v, roots)) continue;
    // A later mount on the same point hides the earlier one.
    result.removeIf([&](const VolumeInfo& o) { return o.mountPoint == v.mountPoint; });
    result.append(v);
  }
  return result;
}

QList<VolumeInfo> tableMounts(const QByteArray& mountinfo) {
  return tableMounts(VolumeInfo::parseMountTable(mountinfo), mountinfo);
}

// The mount point alone is not enough: another card mounted at the same folder has to count as a
// different volume.
bool samePlace(const VolumeInfo& a, const VolumeInfo& b) {
  return a.mountPoint == b.mountPoint && a.source == b.source;
}

bool containsPlace(const QList<VolumeInfo>& list, const VolumeInfo& v) {
  return std::any_of(list.begin(), list.end(), [&](const VolumeInfo& o) { return samePlace(o, v); });
}

}  // namespace

MountWatcher::MountWatcher(QObject* parent) : VolumeSource(parent) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is no main thread to move to, so the watcher starts where
  // it is.
  if (!app || QThread::currentThread() == app->thread()) {
    start();
    return;
  }
  // The notifier belongs to the main thread's event loop.
  moveToThread(app->thread());
  // Pairs with the acquire load in start(), which makes the constructor's writes visible there;
  // the value itself is not tested. The queued call comes last because start() may run on the main
  // thread as soon as it is posted.
  built_.store(true, std::memory_order_release);
  QMetaObject::invokeMethod(this, &MountWatcher::start, Qt::QueuedConnection);
}

MountWatcher::~MountWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

void MountWatcher::start() {
  (void)built_.load(std::memory_order_acquire);
  fd_ = ::open(kMountInfo, O_RDONLY | O_CLOEXEC);
  // Without the descriptor neither notifier nor timer is made, so no signal is sent.
  if (fd_ < 0) return;
  const QByteArray table = readAll(fd_);
  // Seeded with the mounts of the table alone, so those present at the start are not announced as
  // new. GVfs shares are left out on purpose: the refresh() below finds them and apply() reports
  // them as mounted.
  known_ = tableMounts(table);
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
  connect(notifier_, &QSocketNotifier::activated, this, &MountWatcher::tableChanged);
  gvfsPoll_ = new QTimer(this);
  gvfsPoll_->setInterval(kGvfsPollMs);
  connect(gvfsPoll_, &QTimer::timeout, this, [this] {
    // An empty table tells refresh() to read it in the background. While a look is still running
    // the tick is skipped, so slow share listings do not pile up.
    if (hasGvfs_ && !refreshing_) refresh({});
  });
  gvfsPoll_->start();
  refresh(table);  // the shares already mounted in GVfs are told once found
}

void MountWatcher::tableChanged() { refresh(readAll(fd_)); }

void MountWatcher::refresh(const QByteArray& mountinfo) {
  // Each look takes a number and only the latest may report. If the table changes while look 4
  // runs, look 5 starts, the result of 4 is dropped whenever it arrives, and refreshing_ stays
  // true until 5 is done.
  const quint64 generation = ++generation_;
  refreshing_ = true;
  Async::run(
      this,
      [mountinfo] {
        // Also covers a read of the watched descriptor that gave nothing.
        const QByteArray table = mountinfo.isEmpty() ? readTable() : mountinfo;
        const QList<VolumeInfo> all = VolumeInfo::parseMountTable(table);
        const bool gvfs =
            std::any_of(all.begin(), all.end(), [](const VolumeInfo& v) { return VolumeInfo::isOwnGvfs(v); });
        return std::pair{externalMounts(table), gvfs};
      },
      [this, generation](const std::pair<QList<VolumeInfo>, bool>& found) {
        if (generation != generation_) return;  // a later look is on its way
        refreshing_ = false;
        hasGvfs_ = found.second;
        apply(found.first);
      });
}

void MountWatcher::apply(const QList<VolumeInfo>& now) {
  // Unmounts are told before mounts: when /media/card goes from /dev/sdb1 to /dev/sdc1, listeners
  // get unmounted, then mounted, for the same path. The other order would end with the new card
  // reported as gone.
  const QList<VolumeInfo> before = std::exchange(known_, now);
  for (const VolumeInfo& v : before)
    if (!containsPlace(now, v)) emit unmounted(v.mountPoint);
  for (const VolumeInfo& v : now)
    if (!containsPlace(before, v)) emit mounted(v.mountPoint);
}

QList<VolumeInfo> MountWatcher::externalMounts(const QByteArray& mountinfo) {
  const QList<VolumeInfo> all = VolumeInfo::parseMountTable(mountinfo);
  QList<VolumeInfo> result = tableMounts(all, mountinfo);
  result.append(VolumeInfo::gvfsShares(all));
  return result;
}

QList<VolumeInfo> MountWatcher::volumes() const {
  // The GVfs folder is listed on the calling thread here, unlike in refresh().
  QList<VolumeInfo> result = externalMounts(readTable());
  for (VolumeInfo& v : result) VolumeInfo::identify(v);
  return result;
}

std::optional<VolumeInfo> MountWatcher::volumeAt(const QString& path) const {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  std::optional<VolumeInfo> best;
  const QByteArray table = readTable();
  QList<VolumeInfo> mounts = VolumeInfo::parseMountTable(table);
  FuseDevice::fillSources(mounts, table, AppPaths::mountRoots());
  // Inside the user's GVfs mount the share's own folder is the volume; its name tells it, no listing needed.
  for (qsizetype i = 0, n = mounts.size(); i < n; ++i) {
    // The loop bound n was fixed beforehand, so shares appended here are not visited again; they
    // compete with the other mounts in the loop below.
    if (!VolumeInfo::isOwnGvfs(mounts[i]) || !clean.startsWith(mounts[i].mountPoint + QLatin1Char('/'))) continue;
    // With a mount at /run/user/1000/gvfs, the path /run/user/1000/gvfs/share/2024 gives the
    // folder "share".
    const QString folder = clean.mid(mounts[i].mountPoint.size() + 1).section(QLatin1Char('/'), 0, 0);
    if (std::optional<VolumeInfo> share = VolumeInfo::gvfsShare(mounts[i].mountPoint, folder)) mounts.append(*share);
  }
  for (const VolumeInfo& v : mounts) {
    const bool holds = v.mountPoint == QLatin1String("/") || clean == v.mountPoint ||
                       clean.startsWith(v.mountPoint + QLatin1Char('/'));
    // Later entries stack over earlier ones at the same point.
    if (holds && (!best || v.mountPoint.size() >= best->mountPoint.size())) best = v;
  }
  // Only the winner is identified; the other candidates are spared the work.
  if (best) VolumeInfo::identify(*best);
  return best;
}
