/*
 * Checks where and when Async runs what it is given: work on another thread, its result back on
 * the main one, posted calls later, and nothing for a deleted context. The tests wait by turning
 * the event loop, since blocking the main thread would hold up the very deliveries they wait for.
 */
#include "platform/async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Turns the event loop until `ready` holds or five seconds pass.
template <class Pred>
bool spinUntil(Pred ready) {
  QElapsedTimer clock;
  clock.start();
  while (!ready() && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  // Asked once more, as the last turn may have made it true just as the time ran out.
  return ready();
}

}  // namespace

TEST(Async, ResultComesBackOnTheMainThreadFromAPoolThread) {
  QObject context;
  QThread* workThread = nullptr;
  QThread* doneThread = nullptr;
  int got = 0;
  Async::run(
      &context,
      [&] {
        workThread = QThread::currentThread();
        return 41 + 1;
      },
      [&](int value) {
        doneThread = QThread::currentThread();
        got = value;
      });
  // got starts at 0 and is written last, so any other value means both thread pointers are set.
  ASSERT_TRUE(spinUntil([&] { return got != 0; }));
  EXPECT_EQ(got, 42);
  EXPECT_NE(workThread, QThread::currentThread());
  EXPECT_EQ(doneThread, QThread::currentThread());
}

TEST(Async, VoidWorkAndPostRunLater) {
  QObject context;
  // Atomic because the work sets it on another thread.
  std::atomic<bool> worked = false;
  bool done = false;
  Async::run(
      &context, [&] { worked = true; }, [&] { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done; }));
  EXPECT_TRUE(worked);

  bool posted = false;
  Async::post(&context, [&] { posted = true; });
  EXPECT_FALSE(posted);  // never inline: the caller's frame finishes first
  ASSERT_TRUE(spinUntil([&] { return posted; }));
}

TEST(Async, NothingReachesAContextThatIsGone) {
  bool called = false;
  std::atomic<bool> finished = false;
  {
    auto* context = new QObject;
    Async::run(
        context,
        [&] {
          // Keeps the work running while the context is deleted below, so that its result comes
          // back to nothing.
          QThread::msleep(50);
          finished = true;
          return 1;
        },
        [&](int) { called = true; });
    Async::post(context, [&] { called = true; });
    delete context;
  }
  ASSERT_TRUE(spinUntil([&] { return finished.load(); }));
  // finished is set before the work returns, so the pool must also be done before the check means
  // anything.
  QThreadPool::globalInstance()->waitForDone();
  // Gives a delivery queued by mistake twenty turns to show itself.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(called);
}
