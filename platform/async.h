#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

// The one way work leaves the main thread and comes back: `work` runs on the global pool, `done` gets its result on
// the main thread, and only while `context` (an object of the main thread) still exists. The way back goes through
// the application object, which outlives every context, and the context is looked at only on the main thread, where
// it is deleted: a pool thread never touches it. Nothing waits or polls.
namespace Async {

namespace detail {

// Qt is not built with ThreadSanitizer, so the locks of its pool queue and event queue, which order a task after
// what its sender did, are invisible to it: under it each hand-over is also told to it here, on a mark of that
// hand-over's own (the task or the event it travels in), so that a task follows what its sender did and nothing
// that unrelated tasks did. The mark is an address the receiver holds before it reads anything the sender wrote.
// Nothing otherwise.
inline void sent([[maybe_unused]] const void* mark) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void*>(mark));
#endif
}
inline void received([[maybe_unused]] const void* mark) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void*>(mark));
#endif
}

// A pool task: its own address, stable inside the std::function that holds it, is its mark.
struct Task {
  std::function<void()> fn;
  void operator()() {
    received(this);
    fn();
  }
};

// `task` on `pool`; it is whole before the hand-over is marked.
inline void startOn(QThreadPool& pool, std::function<void()> task, int priority = 0) {
  std::function<void()> runner = Task{std::move(task)};
  sent(runner.target<Task>());
  pool.start(std::move(runner), priority);
}

inline void start(std::function<void()> task) { startOn(*QThreadPool::globalInstance(), std::move(task)); }

// A call carried to the main thread in an event built whole before it is posted, so that the hand-over mark comes
// after every write of the sender (a queued invokeMethod builds its call object after any mark we could set).
class Parcel : public QEvent {
 public:
  explicit Parcel(std::function<void()> fn) : QEvent(type()), fn_(std::move(fn)) {}
  // A parcel never delivered is freed by its receiver's thread, which dropped it from the queue: that too takes it.
  ~Parcel() override { received(this); }
  Parcel(const Parcel&) = delete;
  Parcel& operator=(const Parcel&) = delete;
  static QEvent::Type type() {
    static const auto registered = QEvent::Type(QEvent::registerEventType());
    return registered;
  }
  void deliver() { fn_(); }

 private:
  std::function<void()> fn_;
};

// The receiver of the parcels, on its own thread: the main thread's below, or an object of another thread that
// derives from it.
class Courier : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != Parcel::type()) return QObject::event(e);
    received(e);
    static_cast<Parcel*>(e)->deliver();
    return true;
  }
};

inline Courier* courier(QCoreApplication* app) {
  static QPointer<Courier> made;
  static std::mutex lock;
  std::lock_guard guard(lock);
  if (!made) {  // first use, or the application that owned the last one is gone
    auto* c = new Courier;
    c->moveToThread(app->thread());
    // Goes with the application. Not as its child: the first call may come from a pool thread, and a child added
    // from there races with the main thread's own changes to the application's children (its end among them).
    QObject::connect(
        app, &QObject::destroyed, c, [c] { delete c; }, Qt::DirectConnection);
    made = c;
  }
  return made;
}

// `fn` run by `receiver`, a courier, on its thread.
template <class Fn>
void postTo(Courier* receiver, Fn fn) {
  auto* parcel = new Parcel(std::function<void()>(std::move(fn)));
  sent(parcel);
  QCoreApplication::postEvent(receiver, parcel);
}

template <class Fn>
void toMain(Fn fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  postTo(courier(app), std::move(fn));
}

}  // namespace detail

// Runs `fn` on the main thread at its next event-loop turn, unless `context` is gone by then. Called on the main
// thread (the guard is made where the context lives); with no context, from any thread.
template <class Fn>
void post(QObject* context, Fn fn) {
  QPointer<QObject> guard(context);
  detail::toMain([guard, had = context != nullptr, fn = std::move(fn)]() mutable {
    if (had && !guard) return;
    fn();
  });
}

// From a worker thread that `owner`, an object of the main thread, outlives (it joins its workers before it goes):
// `fn` on the main thread, or never if the owner is deleted before the call is delivered.
template <class Fn>
void fromWorker(QObject* owner, Fn fn) {
  QPointer<QObject> guard(owner);  // made while the owner surely lives: it outlives its workers
  detail::toMain([guard, fn = std::move(fn)]() mutable {
    if (guard) fn();
  });
}

// Fire and forget on the pool.
template <class Work>
void run(Work work) {
  detail::start([work = std::move(work)]() mutable { work(); });
}

// `work()` on the pool, then `done(result)` (or `done()` for void work) on the main thread. Called on the main
// thread.
template <class Work, class Done>
void run(QObject* context, Work work, Done done) {
  QPointer<QObject> guard(context);
  detail::start([guard, work = std::move(work), done = std::move(done)]() mutable {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
      work();
      detail::toMain([guard, done = std::move(done)]() mutable {
        if (guard) done();
      });
    } else {
      auto result = std::make_shared<Result>(work());
      detail::toMain([guard, done = std::move(done), result]() mutable {
        if (guard) done(std::move(*result));
      });
    }
  });
}

// Work that must run one piece at a time, in the order given, off the main thread (a file appended to in order).
class Serial {
 public:
  Serial() {
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
  }
  template <class Work>
  void run(Work work) {
    detail::startOn(pool_, [work = std::move(work)]() mutable { work(); });
  }
  // Blocks until what was given has run: for the end of the program, never on a screen's path.
  void waitForDone() { pool_.waitForDone(); }

 private:
  QThreadPool pool_;
};

}  // namespace Async
