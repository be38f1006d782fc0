/*
 * Hands notices and sounds to the sinks given to setSinks, or else queues them for the shared
 * Notifier on the application object's thread. With neither a sink nor an application they are
 * dropped.
 */
#include "app/import/user_notices.h"

#include <QCoreApplication>

#include <mutex>

namespace {

std::mutex& sinkLock() {
  static std::mutex lock;
  return lock;
}
UserNotices::NoticeSink& noticeSink() {
  static UserNotices::NoticeSink sink;
  return sink;
}
UserNotices::SoundSink& soundSink() {
  static UserNotices::SoundSink sink;
  return sink;
}

}  // namespace

namespace UserNotices {

void setSinks(NoticeSink notices, SoundSink sounds) {
  std::lock_guard guard(sinkLock());
  noticeSink() = std::move(notices);
  soundSink() = std::move(sounds);
}

void post(const UserNotice& notice) {
  NoticeSink sink;
  {
    // Only the copy is made under the lock: the mutex is not recursive, so a sink calling post or
    // setSinks would otherwise block itself. A sink just replaced may still get a call already
    // under way.
    std::lock_guard guard(sinkLock());
    sink = noticeSink();
  }
  if (sink)
    sink(notice);
  else if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [notice] { Notifier::shared().post(notice); }, Qt::QueuedConnection);
}

void playSound(const QString& name) {
  SoundSink sink;
  {
    std::lock_guard guard(sinkLock());
    sink = soundSink();
  }
  if (sink)
    sink(name);
  else if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [name] { Notifier::shared().playSound(name); }, Qt::QueuedConnection);
}

}  // namespace UserNotices
