#include "app/cards/user_notices.h"
#include "platform/async.h"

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

}  // namespace

namespace UserNotices {

void setSink(NoticeSink notices) {
  std::lock_guard guard(sinkLock());
  noticeSink() = std::move(notices);
}

void post(const UserNotice& notice) {
  NoticeSink sink;
  {
    std::lock_guard guard(sinkLock());
    sink = noticeSink();
  }
  if (sink)
    sink(notice);
  else
    Async::post(nullptr, [notice] { Notifier::shared().post(notice); });
}

}  // namespace UserNotices
