#pragma once

#include "app/model/library_model.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace vantel::test {

// Runs the event loop until the library's open has ended (opened or not) and what waited for it has run, and
// returns at once then, before later events: false on a time-out. The time is a bound, never a measure.
inline bool waitForLibrary(const LibraryModel& library, int timeoutMs = 60000) {
  if (!library.opening()) return true;
  QEventLoop loop;
  QObject::connect(&library, &LibraryModel::opened, &loop, &QEventLoop::quit);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return !library.opening();
}

}  // namespace vantel::test
