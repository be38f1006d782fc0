#include "platform/folder_watcher.h"
#include "platform/folder_entries.h"
#include "platform/fs_name.h"

#include <QHash>
#include <QStringList>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                           IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Paths are FsName texts: a folder named in another charset (Latin-1 from an old archive, a share's) keeps its bytes.
int addWatch(int fd, const QString& dir) { return inotify_add_watch(fd, FsName::encode(dir).constData(), kMask); }

// Watches every folder below dir (dir itself included when its watch is not made yet), by descriptor. Symbolic
// links are not followed: a link to a folder elsewhere is not part of the tree.
void watchBelow(int fd, const QString& dir, QHash<int, QString>& folders, bool withDir) {
  if (withDir) {
    const int wd = addWatch(fd, dir);
    if (wd < 0) return;
    folders.insert(wd, dir);
  }
  QStringList below{dir};
  while (!below.isEmpty()) {
    const QString at = below.takeLast();
    const std::optional<QList<FolderEntries::Entry>> entries = FolderEntries::of(at);
    if (!entries) continue;
    for (const FolderEntries::Entry& e : *entries) {
      if (e.link || e.type != FolderEntries::Entry::Type::folder) continue;
      const QString sub = at + u'/' + e.name;
      const int wd = addWatch(fd, sub);
      if (wd >= 0) folders.insert(wd, sub);
      below.append(sub);
    }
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
  // Folders gone from their place, by the rename's cookie, with the watches below them then, until their new place
  // is read: a rename inside the tree moves those watches' paths, a move out of the tree takes them away. The two
  // halves of a rename come together in the queue; one left alone a moment is a move out of the tree.
  struct Leaving {
    QString from;
    QList<int> watches;
    std::chrono::steady_clock::time_point at;
  };
  QHash<uint32_t, Leaving> leaving;
  constexpr auto alone = std::chrono::milliseconds(50);
  const auto under = [](const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + u'/');
  };
  const auto forgetAlone = [&](bool all) {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = leaving.begin(); it != leaving.end();) {
      if (!all && now - it->at < alone) {
        ++it;
        continue;
      }
      for (const int wd : std::as_const(it->watches)) {
        const auto folder = folders.constFind(wd);
        if (folder == folders.constEnd() || !under(*folder, it->from)) continue;  // followed elsewhere since
        inotify_rm_watch(fd_, wd);
        folders.remove(wd);
      }
      it = leaving.erase(it);
    }
  };
  alignas(inotify_event) char buffer[64 * 1024];
  while (!stop.stop_requested()) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, leaving.isEmpty() ? -1 : int(alone.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (ready == 0) {
      forgetAlone(true);
      continue;
    }
    bool any = false;
    for (;;) {
      const ssize_t len = ::read(fd_, buffer, sizeof buffer);
      if (len <= 0) break;
      for (ssize_t at = 0; at < len;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + e->len);
        // A watch that ended (its folder deleted, which was told, or moved away and let go) is no change.
        if (e->mask & IN_IGNORED) {
          folders.remove(e->wd);
          continue;
        }
        // An overflow (lost events) counts as one change like any other: the owner looks at the whole tree.
        any = true;
        if (!(e->mask & IN_ISDIR) || e->len == 0) continue;
        const auto parent = folders.constFind(e->wd);
        if (parent == folders.constEnd()) continue;
        const QString path = *parent + u'/' + FsName::decode(e->name);
        if (e->mask & IN_MOVED_FROM) {
          Leaving gone{path, {}, std::chrono::steady_clock::now()};
          for (auto it = folders.cbegin(); it != folders.cend(); ++it)
            if (it.key() != top && under(it.value(), path)) gone.watches.append(it.key());
          leaving.insert(e->cookie, gone);
        } else if ((e->mask & IN_MOVED_TO) && leaving.contains(e->cookie)) {
          const Leaving gone = leaving.take(e->cookie);
          for (const int wd : gone.watches) {
            const auto folder = folders.find(wd);
            if (folder != folders.end() && under(*folder, gone.from)) *folder = path + folder->mid(gone.from.size());
          }
          watchBelow(fd_, path, folders, true);  // what was made in it meanwhile
        } else if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
          watchBelow(fd_, path, folders, true);
        }
      }
    }
    forgetAlone(false);
    if (any)
      QMetaObject::invokeMethod(
          &receiver_, [this] { changed(); }, Qt::QueuedConnection);
  }
}
