#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

// Tells its owner, on the main thread, that something changed somewhere inside one folder tree. It says nothing of
// what changed: the owner looks for itself. Changes are gathered over `latency`: a burst within that window gives
// one call, the first change of a quiet spell is told once the window has passed. Sub-folders made while it runs
// are watched too, a folder renamed in the tree under its new name; one moved out of the tree is let go. A lost queue
// of changes (the kernel's overflow) is told as one change. Releasing the watcher stops it at once: no call reaches an
// owner after that.
//
// Network mounts raise no change events on Linux: their owners keep a slower periodic look of their own.
class FolderWatcher final {
 public:
  // Watches from now on; nothing when the folder cannot be watched (missing, unreadable, no watches left).
  static std::unique_ptr<FolderWatcher> create(const QString& path, double latency, std::function<void()> onChange);
  ~FolderWatcher();

  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

 private:
  FolderWatcher() = default;
  void changed();                                                            // main thread, from the reader
  void readLoop(const std::stop_token& stop, const QString& root, int top);  // the reader's thread

  std::function<void()> onChange_;
  QObject receiver_;  // lives on the main thread; the reader's posts die with it
  QTimer window_;
  int fd_ = -1;      // the inotify instance
  int wakeFd_ = -1;  // an eventfd that ends the reader's wait
  std::jthread reader_;
};
