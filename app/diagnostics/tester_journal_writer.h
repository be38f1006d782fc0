#pragma once

#include "app/state/app_settings.h"
#include "platform/async.h"
#include "core/diagnostics/tester_journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

// The application's way to the tester journal: events are recorded only while the setting is on, dated when they
// happen, and written in their order on one background thread of their own, so the window never waits on the
// file. Clearing and exporting go through the same thread, after every write asked before them.
namespace TesterJournalWriter {

// Records the event when `testerJournal` is on. Main thread.
void note(const AppSettings& settings, const TesterJournal::Event& event,
          const QDateTime& at = QDateTime::currentDateTimeUtc());
// The same, whatever the setting (the section's opinion checks it itself). Main thread.
void record(const TesterJournal& journal, const TesterJournal::Event& event,
            const QDateTime& at = QDateTime::currentDateTimeUtc());
// Runs the work on the journal's thread, after what was asked before.
void enqueue(std::function<void()> work);
// `work()` on the journal's thread after what was asked before, then `done(result)` on the main thread while
// `context` lives. Called on the main thread.
template <class Work, class Done>
void run(QObject* context, Work work, Done done) {
  QPointer<QObject> guard(context);
  enqueue([guard, work = std::move(work), done = std::move(done)]() mutable {
    auto result = std::make_shared<decltype(work())>(work());
    Async::post(nullptr, [guard, done, result]() mutable {
      if (guard) done(std::move(*result));
    });
  });
}
// Returns once everything asked so far is done. For tests and the end of the run.
void waitUntilIdle();

// The start-up record, a shown error, a change of screen: what the model writes.
inline void launched(const AppSettings& s) { note(s, TesterJournal::Event::launched()); }
inline void errorNoted(const AppSettings& s) { note(s, TesterJournal::Event::errorNoted()); }
inline void screen(const AppSettings& s, const QString& name) { note(s, TesterJournal::Event::screen(name)); }
inline void importFinished(const AppSettings& s, qint64 files, qint64 bytes, qint64 seconds, bool ok) {
  note(s, TesterJournal::Event::importFinished(files, bytes, seconds, ok));
}

}  // namespace TesterJournalWriter
