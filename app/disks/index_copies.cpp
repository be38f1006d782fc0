#include "app/disks/index_copies.h"

#include "app/disks/time_limit.h"
#include "common/sentence.h"
#include "core/database/app_database.h"
#include "core/database/database_error.h"
#include "core/database/index_backup.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

struct Outcome {
  bool anyDone = false;
  QStringList failures;  // "<folder> : <why>", in folder order
};

}  // namespace

IndexCopies::IndexCopies(DiskInputs inputs, Clock clock, const QTimeZone& zone, QObject* parent)
    : QObject(parent),
      in_(std::move(inputs).withDefaults()),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      zone_(zone),
      thumbnails_(AppDatabase::appSupport() + QStringLiteral("/Thumbnails")) {}

void IndexCopies::backupIndex() {
  const QStringList folders = in_.settings().indexBackupFolders;
  // The copy being restored could be pruned under the restore.
  if (!in_.db() || folders.isEmpty() || running_ || restoring_) return;
  running_ = true;
  emit runningChanged();
  const QStringList team = teamItems(AppDatabase::appSupport());
  const IndexBackup::Spared spared = [restored = restored_](const QString& copy) {
    const std::lock_guard hold(restored->lock);
    return !restored->copy.isEmpty() && QDir::cleanPath(QFileInfo(copy).absoluteFilePath()) == restored->copy;
  };
  Async::run(
      this,
      [db = in_.db(), folders, thumbnails = thumbnails_, team, spared] {
        Outcome out;
        for (const QString& folder : folders) {
          // A disk not plugged in, or a share that does not answer: passed over. The empty mount folder of a disk
          // not plugged in is on the computer's own disk, which the disk hides once it is back.
          if (!TimeLimit::within(10, [folder] {
                 return QFileInfo::exists(folder) && AppPaths::mayWriteIn(folder);
               }).value_or(false))
            continue;
          try {
            IndexBackup::backup(*db, thumbnails, folder, IndexBackup::keep, team, QDateTime::currentDateTime(), spared);
            out.anyDone = true;
          } catch (const std::exception& e) {
            out.failures.append(folder + QStringLiteral(" : ") + DatabaseError::describe(e));
          }
        }
        return out;
      },
      [this](const Outcome& out) {
        running_ = false;
        emit runningChanged();
        if (out.anyDone) in_.changeSettings([now = clock_()](AppSettings& s) { s.lastIndexBackup = now; });
        for (const QString& failure : out.failures)
          in_.report(Sentence::then(QStringLiteral("Copie de la mémoire de l'app impossible vers ") + failure,
                                    QStringLiteral("Vérifie que ce dossier est branché, ou retire-le dans Réglages.")));
        if (waitingRestore_) startRestore(*std::exchange(waitingRestore_, std::nullopt));
      });
}

QStringList IndexCopies::teamItems(const QString& appSupport) {
  QStringList items;
  for (const char* name :
       {"equipe-a-distance.json", "equipe-a-distance-noms.json", "annuaire-sur-ce-mac.json", "Annuaire de l'équipe"})
    items.append(appSupport + QLatin1Char('/') + QString::fromUtf8(name));
  return items;
}

void IndexCopies::backupIndexIfDue() { backupIndexIfDue(clock_()); }

void IndexCopies::backupIndexIfDue(const QDateTime& now) {
  const AppSettings& s = in_.settings();
  if (!s.lastIndexBackup) {
    if (!s.indexBackupFolders.isEmpty()) backupIndex();
    return;
  }
  // A last copy ahead of the clock (the clock was set back) would hold every copy off until the clock reaches it.
  // A day counted from the last copy slips later each day and skips days for an application opened each morning a
  // little earlier than the day before: a new calendar day makes the copy due too.
  if (*s.lastIndexBackup > now || s.lastIndexBackup->secsTo(now) > dueAfterSeconds ||
      s.lastIndexBackup->toTimeZone(zone_).date() < now.toTimeZone(zone_).date())
    backupIndex();
}

void IndexCopies::restoreIndex(const QString& from) {
  if (restoring_) return;
  restoring_ = true;
  {
    const std::lock_guard hold(restored_->lock);
    restored_->copy = QDir::cleanPath(QFileInfo(from).absoluteFilePath());
  }
  emit runningChanged();
  if (running_) {
    waitingRestore_ = from;
    return;
  }
  startRestore(from);
}

void IndexCopies::restoreEnded() {
  restoring_ = false;
  const std::lock_guard hold(restored_->lock);
  restored_->copy.clear();
}

void IndexCopies::startRestore(const QString& from) {
  Async::run(
      this,
      [from]() -> std::optional<QString> {
        try {
          IndexBackup::stageRestore(from, AppDatabase::appSupport());
          return std::nullopt;
        } catch (const std::exception& e) {
          return DatabaseError::describe(e);
        }
      },
      [this](std::optional<QString> failure) {
        restoreEnded();
        emit runningChanged();
        if (failure) {
          in_.report(Sentence::then(QStringLiteral("Restauration impossible : ") + *failure,
                                    QStringLiteral("Choisis un autre dossier de copie et réessaie.")));
          return;
        }
        emit restoreStaged();
      });
}

std::optional<QString> IndexCopies::applyStagedRestore(const QString& appSupport) {
  // A restore staged in the empty folder of a disk not plugged in was left there by an older build: put in place, it
  // would make a library on this computer in the disk's place, and take the restore away for good. It is left as it
  // is; the library's opening says which disk to plug in.
  if (AppPaths::absentDisk(appSupport)) return std::nullopt;
  try {
    IndexBackup::applyStagedRestore(appSupport);
    return std::nullopt;
  } catch (const std::exception& e) {
    return Sentence::then(QStringLiteral("Restauration impossible : ") + DatabaseError::describe(e),
                          QStringLiteral("La mémoire de l'app en place est utilisée."));
  }
}
