// The event's journal: the lines in memory and their file.
#include "app/event/event_controller.h"

#include "app/model/library_model.h"
#include "app/state/error_log.h"
#include "common/vantel_error.h"
#include "core/database/app_database.h"
#include "platform/async.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QUuid>

// The jobs of the journal, run one after the other on the pool. The event whose file was last found, and that
// file, are read and written only by those jobs.
struct EventController::JournalState {
  QMutex lock;
  QList<std::function<void()>> jobs;
  bool running = false;

  std::optional<EventRecord> event;
  std::optional<QString> file;

  // The file of that event, found once: the first lines of an event settle which file it has.
  const std::optional<QString>& fileFor(const EventRecord& ev, bool fresh) {
    if (!event || *event != ev) {
      event = ev;
      file = EventJournal::fileOf(AppDatabase::appSupport() + QStringLiteral("/Evenements"), ev, fresh);
    }
    return file;
  }
};

namespace {

QString describe(const std::exception& error) {
  if (const auto* e = dynamic_cast<const VantelError*>(&error)) return e->description();
  return QString::fromUtf8(error.what());
}

}  // namespace

void EventController::onJournal(std::function<void()> job) {
  if (!journal_) journal_ = std::make_shared<JournalState>();
  {
    QMutexLocker locked(&journal_->lock);
    journal_->jobs.append(std::move(job));
    if (journal_->running) return;  // the running drain takes it
    journal_->running = true;
  }
  // The jobs hold the state, not the controller: lines given before it goes are still written.
  Async::run([state = journal_] {
    for (;;) {
      std::function<void()> next;
      {
        QMutexLocker locked(&state->lock);
        if (state->jobs.isEmpty()) {
          state->running = false;
          return;
        }
        next = state->jobs.takeFirst();
      }
      next();
    }
  });
}

void EventController::note(const QString& text, int level) {
  const std::optional<EventRecord>& ev = event();
  if (!ev) return;
  LogEntry entry{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), text, level};
  // The file holds whole seconds: the line in memory is the one read back after a restart.
  entry.date = entry.date.addMSecs(-entry.date.time().msec());
  log_.append(entry);
  emit logChanged();
  if (!journal_) journal_ = std::make_shared<JournalState>();
  onJournal([state = journal_, ev = *ev, entry] {
    const std::optional<QString>& file = state->fileFor(ev, false);
    if (!file) return;
    try {
      EventJournal::append(*file, entry);
    } catch (const std::exception& e) {
      ErrorLog::append(QStringLiteral("Journal du tournage non enregistré : ") + describe(e));
    }
  });
}

void EventController::loadLog() {
  const std::optional<EventRecord>& ev = event();
  const quint64 ticket = ++logLoadTicket_;
  if (!ev) {
    logEvent_.reset();
    journalFile_.reset();
    log_.clear();
    emit logChanged();
    return;
  }
  if (logEvent_ != ev->id) {
    // Another event's lines go at once; this one's follow from its file.
    logEvent_ = ev->id;
    journalFile_.reset();
    log_.clear();
    emit logChanged();
  }
  logLoadBase_ = log_.size();
  const bool fresh = std::exchange(freshJournal_, false);
  QPointer<EventController> self(this);
  if (!journal_) journal_ = std::make_shared<JournalState>();
  onJournal([self, state = journal_, ev = *ev, fresh, ticket] {
    const std::optional<QString> file = state->fileFor(ev, fresh);
    EventJournal::Loaded loaded;
    if (file) loaded = EventJournal::load(*file);
    if (loaded.setAside)
      ErrorLog::append(QStringLiteral("Journal du tournage illisible, mis de côté : ") + *loaded.setAside);
    Async::post(nullptr, [self, ticket, file, entries = std::move(loaded.entries)] {
      if (!self || ticket != self->logLoadTicket_) return;
      self->journalFile_ = file;
      QList<LogEntry> lines = entries;
      lines += self->log_.mid(self->logLoadBase_);  // noted while the file was read: after its lines
      self->log_ = lines;
      emit self->logChanged();
    });
  });
}

std::optional<QString> EventController::logFile() const { return journalFile_; }
