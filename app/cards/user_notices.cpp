#include "app/cards/user_notices.h"
#include "common/shown_name.h"
#include "platform/async.h"

#include <QCoreApplication>
#include <QPointer>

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
// Read and written on the main thread only: a notice hops there before it looks. Guarded: a notifier that goes
// without being forgotten (a model made again, a test ended early) drops the notices rather than take them gone.
QPointer<Notifier> delivery;

}  // namespace

namespace UserNotices {

void setSink(NoticeSink notices) {
  std::lock_guard guard(sinkLock());
  noticeSink() = std::move(notices);
}

void post(const UserNotice& posted) {
  // A notice names cards, disks, files and teammates: on the desktop their breaks and direction controls show
  // written out, as on the screens.
  UserNotice notice = posted;
  notice.title = ShownName::of(posted.title);
  notice.body = ShownName::of(posted.body);
  NoticeSink sink;
  {
    std::lock_guard guard(sinkLock());
    sink = noticeSink();
  }
  if (sink)
    sink(notice);
  else
    Async::post(nullptr, [notice] {
      if (delivery) delivery->post(notice);
    });
}

void deliverTo(Notifier& notifier) { delivery = &notifier; }

void stopDeliveringTo(const Notifier& notifier) {
  if (delivery == &notifier) delivery = nullptr;
}

}  // namespace UserNotices
