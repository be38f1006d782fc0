#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

// The one way work leaves the main thread and comes back: `work` runs on the global pool, `done` gets its result on
// the main thread, and only while `context` (an object of the main thread) still exists. The way back goes through
// the application object, which outlives every context, and the context is looked at only on the main thread, where
// it is deleted: a pool thread never touches it. Nothing waits or polls.
namespace Async {

// Runs `fn` on the main thread at its next event-loop turn, unless `context` is gone by then. Called on the main
// thread (the guard is made where the context lives).
template <class Fn>
void post(QObject* context, Fn fn) {
  QPointer<QObject> guard(context);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [guard, had = context != nullptr, fn = std::move(fn)]() mutable {
        if (had && !guard) return;
        fn();
      },
      Qt::QueuedConnection);
}

// Fire and forget on the pool.
template <class Work>
void run(Work work) {
  QThreadPool::globalInstance()->start(std::move(work));
}

// `work()` on the pool, then `done(result)` (or `done()` for void work) on the main thread. Called on the main
// thread.
template <class Work, class Done>
void run(QObject* context, Work work, Done done) {
  QPointer<QObject> guard(context);
  QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
    using Result = std::invoke_result_t<Work&>;
    QObject* app = QCoreApplication::instance();
    if constexpr (std::is_void_v<Result>) {
      work();
      if (!app) return;
      QMetaObject::invokeMethod(
          app, [guard, done = std::move(done)]() mutable { if (guard) done(); }, Qt::QueuedConnection);
    } else {
      auto result = std::make_shared<Result>(work());
      if (!app) return;
      QMetaObject::invokeMethod(
          app, [guard, done = std::move(done), result]() mutable { if (guard) done(std::move(*result)); },
          Qt::QueuedConnection);
    }
  });
}

}  // namespace Async
