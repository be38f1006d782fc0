#pragma once

#include "app/cards/import_job.h"
#include "core/copy/card_queue.h"
#include "core/copy/copy_coordinator.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

class SettingsModel;

// The card queue and the imports: the jobs, the copy engine's work and the entries to take up again. Main thread.
class ImportsModel : public QObject {
  Q_OBJECT

 public:
  // The queue's slots follow the parallel-imports setting.
  explicit ImportsModel(const SettingsModel& settings, QObject* parent = nullptr);
  ~ImportsModel() override;

  // Created on first use with the parallel-imports setting and "file-des-cartes.json".
  CardQueue& queue();
  int queueVersion() const { return queueVersion_; }  // raised by one at every change of the queue
  // Newest first.
  const QList<ImportJob>& jobs() const { return jobs_; }
  void setJobs(const QList<ImportJob>& jobs);

  CopyCoordinator& copies() { return *copies_; }
  const QList<CopyCoordinator::Work>& copyWork() const { return copyWork_; }
  void setCopyWork(const QList<CopyCoordinator::Work>& work);
  const QDateTime& lastCopyActivity() const { return lastCopyActivity_; }
  void setLastCopyActivity(const QDateTime& at) { lastCopyActivity_ = at; }

  // Queue entries restored at start-up whose card path exists, by card path; taken up when that card is inspected.
  QMap<QString, CardQueue::Entry>& resumeEntries() { return resumeEntries_; }
  // Entries of stopped imports that the user may resume, by job id.
  QMap<QUuid, CardQueue::Entry>& failedEntries() { return failedEntries_; }
  // Why the last card could not be queued.
  const QStringList& lastEnqueueProblems() const { return lastEnqueueProblems_; }
  bool lastEnqueueNothingToCopy() const { return lastEnqueueNothingToCopy_; }
  void setLastEnqueue(const QStringList& problems, bool nothingToCopy);

  // What the queue file left from the last run, and which of its card paths still exist: read on the pool, before
  // anything can add to the queue.
  struct SavedQueue {
    QList<CardQueue::Entry> entries;
    QSet<QString> present;
  };
  static SavedQueue readSavedQueue();
  // Start-up: the saved entries whose card path exists wait in the queue for their card, the others are finished.
  void restoreQueue(const SavedQueue& saved);
  // The restored entry of that card, under the path exactly as it was given, is finished in the queue.
  // `goneUUID`: the volume that left that place, empty when unknown. Another card of the same name leaving it says
  // nothing of the card the entry waits for.
  void finishResumeEntry(const QString& cardPath, const QString& goneUUID);

 signals:
  void jobsChanged();
  void queueVersionChanged();
  void copyWorkChanged();

 private:
  const SettingsModel& settings_;
  std::unique_ptr<CardQueue> queue_;
  int queueVersion_ = 0;
  QList<ImportJob> jobs_;
  std::unique_ptr<CopyCoordinator> copies_;
  QList<CopyCoordinator::Work> copyWork_;
  QDateTime lastCopyActivity_ = QDateTime::currentDateTimeUtc();
  QMap<QString, CardQueue::Entry> resumeEntries_;
  QMap<QUuid, CardQueue::Entry> failedEntries_;
  QStringList lastEnqueueProblems_;
  bool lastEnqueueNothingToCopy_ = false;
};
