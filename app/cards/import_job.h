#pragma once

#include "core/copy/card_queue.h"
#include "core/ingest/copy_progress.h"
#include "core/integrations/resolve_prep_request.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One accepted card import as the screens follow it: its step, its copy progress and, once the copy is over, the
// verdict and the status lines of the hand-offs. Lives in the model's job list for the run only.
struct ImportJob {
  enum class Step { waiting, preparing, copying, verifying, done, failed };

  QUuid id;  // also the card-queue entry's id and the copy coordinator's key
  QString title;
  QString project;
  std::optional<QString> cardPath;  // absent for a folder import
  // The volume UUID of the card at cardPath when its import was queued: the card a resume waits for, not another
  // card of the same name mounted at that path.
  std::optional<QString> cardUUID;
  int mode = 1;  // number of destination disks
  qint64 bytes = 0;
  Step step = Step::waiting;
  std::optional<CopyProgress> progress;
  bool startNotified = false;
  bool halfNotified = false;
  int ignoredTwins = 0;
  std::optional<QString> message;
  QStringList failedFiles;  // copies not verified everywhere, then the card folders that could not be read
  // What the copy has to say about single files or disks (a file refused, a re-read that could not get past the
  // system's cache), each line once.
  QStringList copyNotes;
  QSet<QString> folders;  // project folder name + "/" + a destination folder of the plan
  std::optional<QString> reportPath;
  bool ejected = false;
  std::optional<QString> resolveMessage;
  std::optional<QString> captureOneMessage;
  std::optional<QString> premiereMessage;
  bool captureOneOK = false;
  bool resolveOK = false;
  std::optional<ResolvePrepRequest> resolveRequest;
  std::optional<QString> proxyMessage;
  bool formatable = false;
  std::optional<QDateTime> finishedAt;
  bool singleCopy = false;  // only ever set together with formatable
  // The copy went through every file of its plan: a `failed` job with it set lost some files, not the whole import.
  bool copyEnded = false;
  // ... and not one of its files was written anywhere (every name refused by the disks, say).
  bool nothingCopied = false;
  // The step a failed import was at when it stopped: the steps before it were done, that one was not.
  Step stoppedAt = Step::waiting;
  // A file or a folder of the card could not be read: the card was not read whole.
  bool cardUnread = false;
  // The card's choices the import was started with (project, names, disks, selection…): a retry starts from them.
  std::optional<CardQueue::Entry> entry;
  // The import's record in the library, once written.
  std::optional<qint64> ingestID;
  // An editing station's card in a shoot, waiting for nothing but the central computer's backup of its files.
  bool waitsForCentral = false;
  // The central computer's signed receipt proved every file of the import on its backup.
  bool backedUpByCentral = false;
  // The card, still the one plugged in, was reviewed since and some of its files are not saved now (one rewritten
  // on the card, say): while so, nothing invites to format it. The import's record stays as it was made, true then.
  bool cardUnsavedSince = false;

  // Groupings of the steps, by their order.
  static bool isUnfinished(Step step) { return step < Step::done; }
  static bool isRunning(Step step) { return step > Step::waiting && step < Step::done; }
  static bool isFinished(Step step) { return step >= Step::done; }
  bool unfinished() const { return isUnfinished(step); }
  // Whether an import of the card at `cardPath` other than `job` waits or copies: brought back now, the card would
  // be copied twice at once.
  static bool anotherUnfinished(const QList<ImportJob>& jobs, const QString& cardPath, const QUuid& job);
  // Whether an import other than `job` waits for or reads files of the card at `cardPath`: the whole card sent to
  // another project, or one of its folders chosen as a folder. Ejected now, the card would stop that import.
  static bool readByAnother(const QList<ImportJob>& jobs, const QString& cardPath, const QUuid& job);
  bool running() const { return isRunning(step); }
  bool finished() const { return isFinished(step); }

  // The step after a progress report of the copy. The copier verifies each file right after writing it, so a card
  // goes copying, verifying, copying… file by file; the job shows the writing until the last file is written
  // (`writesDone`), then the verification, and never goes back.
  static Step stepOnProgress(Step current, CopyProgress::Phase::Kind phase, bool writesDone);

  // The receipt came for a job that waited for it: the card may be formatted, and its verdict now says so. Nothing
  // for a job that did not wait.
  void centralBackupProven();

  // The status word of a failed job: "Incomplet" when the copy ran to its end, else "Arrêté".
  QString failedText() const;

  // Whether the card may be formatted now, by this import's copies.
  bool mayFormat() const { return (formatable || singleCopy) && !cardUnsavedSince; }
  // The verdict line of a finished card import ("Formatable · …"), absent otherwise.
  std::optional<QString> formatLabel() const;
  // The message shown for the job: its verdict, unless the card changed since.
  std::optional<QString> shownMessage() const;
  // The verified copies in words, absent otherwise.
  std::optional<QString> formatHint() const;
};
