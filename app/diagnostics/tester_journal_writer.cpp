/*
 * Passes journal work through one shared serial queue, so writes, clearing and exports asked in
 * turn also run in turn.
 */
#include "app/diagnostics/tester_journal_writer.h"

#include "platform/async.h"

namespace TesterJournalWriter {

namespace {
// Lines are written in the order they were recorded.
Async::Serial& queue() {
  // Made on first use and never deleted, so work queued late in the run still finds it.
  static auto* serial = new Async::Serial;
  return *serial;
}
}  // namespace

void enqueue(std::function<void()> work) { queue().run(std::move(work)); }

void waitUntilIdle() { queue().waitForDone(); }

void record(const TesterJournal& journal, const TesterJournal::Event& event, const QDateTime& at) {
  // Captured by value: the work runs later, when the caller's objects may be gone.
  enqueue([journal, event, at] { journal.record(event, at); });
}

void note(const AppSettings& settings, const TesterJournal::Event& event, const QDateTime& at) {
  if (settings.testerJournal) record(TesterJournal::standard(), event, at);
}

}  // namespace TesterJournalWriter
