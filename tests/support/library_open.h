#pragma once

#include "app/model/library_model.h"
#include "core/database/database_connection.h"
#include "tests/support/test_support.h"

#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace vantel::test {

// One disk and many long-named files: rows enough to fill many pages of the library, so that a page damaged on
// purpose falls among them.
inline void writeManyFiles(DatabaseConnection& c, int count = 3000) {
  c.execute("INSERT INTO volume (uuid, name) VALUES ('d1', 'Rushs')");
  for (int i = 0; i < count; ++i)
    c.prepare(
         "INSERT INTO file (volumeUUID, relativePath, kind, size, modified) VALUES ('d1', ?, 'video', 1, "
         "'2026-01-01 00:00:00.000')")
        .bind(QStringLiteral("A/Un dossier au nom assez long pour remplir les pages/%1.MOV").arg(i))
        .run();
}

// Turns a page of file rows near the end of a checkpointed library to noise; false when the file is too small to
// hold such a page among many.
inline bool damageFileRowsPage(const QString& library) {
  QFile f(library);
  if (!f.open(QIODevice::ReadWrite)) return false;
  const qint64 pages = f.size() / 4096;
  if (pages <= 20) return false;
  f.seek((pages - 3) * 4096 + 8);
  return f.write(QByteArray(4000, '\x5a')) == 4000;
}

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

// Holds the library's opens back on their thread, as a slow disk would, until released or gone; tells on which
// thread the open ran.
class HeldLibraryOpen {
 public:
  HeldLibraryOpen() : gate_(std::make_shared<Gate>()) {
    LibraryModel::setOpenHook([gate = gate_] {  // the gate outlives a test that stops early
      gate->thread.store(QThread::currentThread());
      gate->reached.release();
      gate->go.tryAcquire(1, 60000);
    });
  }
  ~HeldLibraryOpen() {
    release();
    LibraryModel::setOpenHook({});
  }
  HeldLibraryOpen(const HeldLibraryOpen&) = delete;
  HeldLibraryOpen& operator=(const HeldLibraryOpen&) = delete;

  // Spins the event loop until an open is held.
  bool waitUntilHeld() {
    return waitUntil([this] { return gate_->reached.available() > 0; });
  }
  void release() {
    if (!released_) gate_->go.release();
    released_ = true;
  }
  QThread* openThread() const { return gate_->thread.load(); }

 private:
  struct Gate {
    QSemaphore reached, go;
    std::atomic<QThread*> thread{nullptr};
  };
  std::shared_ptr<Gate> gate_;
  bool released_ = false;
};

}  // namespace vantel::test
