#pragma once

#include <QElapsedTimer>
#include <QTest>

// Runs the event loop until the condition holds; false when it still does not after the time given. (QtTest's
// QTRY_ macros only return from the function on a timeout, which a GoogleTest counts as a pass.)
template <class Condition>
bool waitUntil(Condition condition, int timeoutMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QTest::qWait(10);
  }
  return true;
}
