#include "platform/folder_watcher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                           IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

int addWatch(int fd, const QString& dir) { return inotify_add_watch(fd, QFile::encodeName(dir).constData(), kMask); }

// Watches every folder below dir (dir itself included when its watch is not made yet), by descriptor. Symbolic
// links are not followed: a link to a folder elsewhere is not part of the tree.
void watchBelow(int fd, const QString& dir, QHash<int, QString>& folders, bool withDir) {
  if (withDir) {
    const int wd = addWatch(fd, dir);
    if (wd < 0) return;
    folders.insert(wd, dir);
  }
  QDirIterator it(dir, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString sub = it.next();
    const int wd = addWatch(fd, sub);
    if (wd >= 0) folders.insert(wd, sub);
  }
}

}  // namespace

std::unique_ptr<FolderWatcher> FolderWatcher::create(const QString& path, double latency,
                                                     std::function<void()> onChange) {
  std::unique_ptr<FolderWatcher> w(new FolderWatcher);
  w->onChange_ = std::move(onChange);
  w->fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  w->wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (w->fd_ < 0 || w->wakeFd_ < 0) return nullptr;
  // The top folder is watched here, so that a folder that cannot be watched gives no watcher.
  const int top = addWatch(w->fd_, path);
  if (top < 0) return nullptr;
  w->window_.setSingleShot(true);
  w->window_.setInterval(int(std::lround(std::max(0.0, latency) * 1000)));
  QObject::connect(&w->window_, &QTimer::timeout, &w->receiver_, [raw = w.get()] {
    if (raw->onChange_) raw->onChange_();
  });
  // The folders below are added by the reader, off the main thread: a project folder can hold thousands.
  w->reader_ =
      std::jthread([raw = w.get(), path, top](const std::stop_token& stop) { raw->readLoop(stop, path, top); });
  return w;
}

FolderWatcher::~FolderWatcher() {
  if (reader_.joinable()) {
    reader_.request_stop();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    reader_.join();
  }
  window_.stop();
  if (fd_ >= 0) ::close(fd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void FolderWatcher::changed() {
  // The window starts with the first change and is not pushed back by later ones: a steady stream of changes
  // still gives a call every `latency`.
  if (!window_.isActive()) window_.start();
}

void FolderWatcher::readLoop(const std::stop_token& stop, const QString& root, int top) {
  QHash<int, QString> folders{{top, root}};
  watchBelow(fd_, root, folders, false);
  alignas(inotify_event) char buffer[64 * 1024];
  while (!stop.stop_requested()) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    bool any = false;
    for (;;) {
      const ssize_t len = ::read(fd_, buffer, sizeof buffer);
      if (len <= 0) break;
      for (ssize_t at = 0; at < len;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + e->len);
        // An overflow (lost events) counts as one change like any other: the owner looks at the whole tree.
        any = true;
        if (e->mask & IN_IGNORED) {
          folders.remove(e->wd);
        } else if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && e->len > 0) {
          const auto parent = folders.constFind(e->wd);
          if (parent != folders.constEnd()) watchBelow(fd_, *parent + u'/' + QFile::decodeName(e->name), folders, true);
        }
      }
    }
    if (any)
      QMetaObject::invokeMethod(
          &receiver_, [this] { changed(); }, Qt::QueuedConnection);
  }
}
