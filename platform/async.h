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
// the thread of `context`, and only while `context` still exists. Nothing waits or polls.
namespace Async {

// Runs `fn` on the thread of `context` at its next event-loop turn, unless `context` is gone by then.
template <class Fn>
void post(QObject* context, Fn fn) {
  QPointer<QObject> guard(context);
  QMetaObject::invokeMethod(
      context ? context : QCoreApplication::instance(),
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

// `work()` on the pool, then `done(result)` (or `done()` for void work) on the context's thread.
template <class Work, class Done>
void run(QObject* context, Work work, Done done) {
  QPointer<QObject> guard(context);
  QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
      work();
      QObject* target = guard.data();
      if (!target) return;
      QMetaObject::invokeMethod(
          target, [guard, done = std::move(done)]() mutable { if (guard) done(); }, Qt::QueuedConnection);
    } else {
      auto result = std::make_shared<Result>(work());
      QObject* target = guard.data();
      if (!target) return;
      QMetaObject::invokeMethod(
          target, [guard, done = std::move(done), result]() mutable { if (guard) done(std::move(*result)); },
          Qt::QueuedConnection);
    }
  });
}

}  // namespace Async
