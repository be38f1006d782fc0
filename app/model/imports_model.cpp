#include "app/model/imports_model.h"

#include "app/model/assign.h"
#include "app/model/settings_model.h"
#include "app/state/error_log.h"
#include "core/database/app_database.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

// The queue's slots for the setting: at least one, and a count the queue can hold.
int slotCount(qint64 parallelImports) {
  return int(std::clamp<qint64>(parallelImports, 1, std::numeric_limits<int>::max()));
}

QString queueFile() { return AppDatabase::appSupport() + QStringLiteral("/file-des-cartes.json"); }

}  // namespace

ImportsModel::ImportsModel(const SettingsModel& settings, QObject* parent)
    : QObject(parent), settings_(settings), copies_(std::make_unique<CopyCoordinator>(2)) {
  connect(&settings_, &SettingsModel::applying, this, [this](const AppSettings& old) {
    const qint64 parallel = settings_.settings().parallelImports;
    if (parallel != old.parallelImports) queue().setSlotCount(slotCount(parallel));
  });
  // The engine tells its work from its own threads: no context is looked at there, the guard made here is checked
  // back on the main thread.
  QPointer<ImportsModel> self(this);
  copies_->setOnChange([self](const QList<CopyCoordinator::Work>& work) {
    Async::post(nullptr, [self, work] {
      if (self) self->setCopyWork(work);
    });
  });
}

ImportsModel::~ImportsModel() {
  copies_->setOnChange({});
  // The copies still running on the pool use the coordinator until their end; the quit's deadline bounds the wait.
  copies_->close();
  copies_->waitUntilIdle();
}

CardQueue& ImportsModel::queue() {
  if (!queue_) {
    // Made while the application folder's disk is not plugged in, the queue could not read the last run's: it is
    // kept in memory, never written over that file once the disk is back.
    const std::optional<QString> file =
        AppPaths::mayWriteIn(AppDatabase::appSupport()) ? std::optional<QString>(queueFile()) : std::nullopt;
    queue_ =
        std::make_unique<CardQueue>(slotCount(settings_.settings().parallelImports), file, CardQueue::defaultTurnGrace,
                                    [](const QString& text) { ErrorLog::append(text); });
    QPointer<ImportsModel> self(this);
    queue_->setOnChange([self] {
      if (!self) return;
      ++self->queueVersion_;
      emit self->queueVersionChanged();
    });
  }
  return *queue_;
}

void ImportsModel::setJobs(const QList<ImportJob>& jobs) {
  jobs_ = jobs;  // jobs have no equality: every assignment is a change
  emit jobsChanged();
}

void ImportsModel::setCopyWork(const QList<CopyCoordinator::Work>& work) {
  if (assign(copyWork_, work)) emit copyWorkChanged();
}

void ImportsModel::setLastEnqueue(const QStringList& problems, bool nothingToCopy) {
  lastEnqueueProblems_ = problems;
  lastEnqueueNothingToCopy_ = nothingToCopy;
}

ImportsModel::SavedQueue ImportsModel::readSavedQueue() {
  SavedQueue saved;
  QFile f(queueFile());
  if (!f.open(QIODevice::ReadOnly)) return saved;
  // The queue itself sets a bad file aside when it reads it; here only its good entries count.
  saved.entries = CardQueue::decodeKeepingGoodEntries(f.readAll()).entries;
  for (const CardQueue::Entry& entry : std::as_const(saved.entries))
    if (QFileInfo::exists(entry.cardPath)) saved.present.insert(entry.cardPath);
  return saved;
}

void ImportsModel::restoreQueue(const SavedQueue& saved) {
  CardQueue& q = queue();
  for (const CardQueue::Entry& entry : saved.entries) {
    if (saved.present.contains(entry.cardPath)) {
      resumeEntries_.insert(entry.cardPath, entry);
      q.add(entry.id, std::nullopt);  // the saved entry stays as it is
    } else {
      q.finished(entry.id);
    }
  }
}

void ImportsModel::finishResumeEntry(const QString& cardPath, const QString& goneUUID) {
  const auto entry = resumeEntries_.constFind(cardPath);
  if (entry == resumeEntries_.cend()) return;
  if (entry->cardUUID && !entry->cardUUID->isEmpty() && !goneUUID.isEmpty() && *entry->cardUUID != goneUUID) return;
  const QUuid id = entry->id;
  resumeEntries_.erase(entry);
  queue().finished(id);
}
