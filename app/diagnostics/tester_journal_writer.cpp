#include "app/diagnostics/tester_journal_writer.h"

#include <QThreadPool>

namespace TesterJournalWriter {

namespace {
// One thread: the pool runs its tasks in the order they were started.
QThreadPool& queue() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    p->setExpiryTimeout(-1);
    return p;
  }();
  return *pool;
}
}  // namespace

void enqueue(std::function<void()> work) { queue().start(std::move(work)); }

void waitUntilIdle() { queue().waitForDone(); }

void record(const TesterJournal& journal, const TesterJournal::Event& event, const QDateTime& at) {
  enqueue([journal, event, at] { journal.record(event, at); });
}

void note(const AppSettings& settings, const TesterJournal::Event& event, const QDateTime& at) {
  if (settings.testerJournal) record(TesterJournal::standard(), event, at);
}

}  // namespace TesterJournalWriter
