// CardIntakeController: the archive station's road, archive reminders, and ejecting disks.
#include "app/import/card_intake_controller.h"

#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"

#include "common/french_dates.h"

#include "app/cards/library_guard.h"
#include "app/cards/user_notices.h"
#include "app/state/error_log.h"
#include "common/platform_words.h"
#include "core/database/app_database.h"
#include "core/volumes/open_file_holders.h"
#include "core/volumes/twin_disks.h"
#include "core/ingest/archive_reminder.h"
#include "platform/async.h"
#include "platform/disk_eject.h"
#include "platform/volume_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

UserNotice notice(const QString& title, const QString& body) {
  UserNotice n;
  n.title = title;
  n.body = body;
  return n;
}

}  // namespace

// --- Archive station

void CardIntakeController::stationArchive(const DetectedCard& card) {
  const AppSettings& s = parts_.settings.settings();
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = card.volumePath;
  entry.project = s.stationProject;
  entry.camera = card.inspection.suggestedCamera.value_or(QStringLiteral("CAM"));
  entry.twoDisks = false;
  entry.rushFolder = s.rushFolder;
  // Planned on the pool (the disks are looked at); what the road said decides the rest here.
  // The card read again (put back in while its import waits, or its clone in a second reader): one import of it
  // into the station's project is enough.
  enqueuePlanned(
      card, entry,
      [this, card, entry](bool queued) {
        if (!queued) stationRefused(card, entry);
      },
      false, true);
}

void CardIntakeController::stationRefused(const DetectedCard& card, const CardQueue::Entry& entry) {
  const AppSettings& s = parts_.settings.settings();
  ImportJob job;
  job.id = QUuid::createUuid();
  job.title = card.volumeName + QStringLiteral(" → ") + s.stationProject;
  job.project = s.stationProject;
  if (!card.isFolder) job.cardPath = card.volumePath;
  job.mode = 1;
  job.finishedAt = now();

  // "Nothing new" only counts when the archive disk is there to hold the files: without it the plan had no
  // destination to find them on, and the card must not be called archived.
  const std::optional<Destination> work = parts_.disks.destination(parts_.disks.work());
  // A card inserted again with a folder that still cannot be read: what the station sees is archived, the rest of
  // the card is not, and it must never go in the "Archivée" box.
  const qsizetype unread = card.inspection.unreadFolders.size();
  QString title;
  if (parts_.imports.lastEnqueueNothingToCopy() && work && unread == 0) {
    job.step = ImportJob::Step::done;
    job.message = QStringLiteral(
        "Archivée ✓ Chaque fichier de la carte est déjà sur le disque d'archive et vérifié. Carte à mettre dans la "
        "boîte « Archivée ».");
    const std::optional<ProjectName> project = ProjectName::existingFolder(s.stationProject);
    if (project && parts_.library.db()) {
      const auto db = parts_.library.db();
      const QDateTime at = now();
      const IngestPlan nothing{*project, entry.camera, {}, {}, 0, {}};
      const QString label = card.volumeName + QStringLiteral(" (rien de nouveau)");
      const Destination& where = *work;
      // The library is written off the main thread; a failure is logged and notified once, nothing else waits.
      Async::run([db, nothing, label, at, where] {
        LibraryGuard::dbTry(QStringLiteral("registre de la station"), [&] {
          db->recordIngest(nothing, {}, 1, IngestRecord::Status::complete, label, at, at, where, std::nullopt);
        });
      });
    }
    title = QStringLiteral("Archivée ✓");
  } else {
    job.step = ImportJob::Step::failed;
    QStringList why = parts_.imports.lastEnqueueProblems();
    if (unread >= 1)
      why.append(QString::number(unread) + QStringLiteral(" dossier(s) de la carte illisible(s) : leurs fichiers ne "
                                                          "sont pas sur le disque d'archive."));
    job.message = why.join(QLatin1Char(' ')) + QStringLiteral(" Carte à mettre dans la boîte « Pas archivée ».");
    title = QStringLiteral("Pas archivée");
  }
  QList<ImportJob> jobs = parts_.imports.jobs();
  jobs.prepend(job);
  parts_.imports.setJobs(jobs);
  // As at the end of an import: another import still waiting for the card or reading it would be stopped.
  if (job.step == ImportJob::Step::done && !ImportJob::readByAnother(jobs, card.volumePath, job.id)) eject(job.id);
  UserNotice told = notice(title, *job.message);
  told.sound = QStringLiteral("Glass");
  UserNotices::post(told);
}

void CardIntakeController::checkArchiveReminders() {
  const AppSettings& s = parts_.settings.settings();
  for (const DiskRole& role : s.archiveDisks) {
    if (archiveReminded_.contains(role.uuid)) continue;
    const auto& volumes = parts_.disks.volumes();
    const auto volume =
        std::find_if(volumes.cbegin(), volumes.cend(), [&](const VolumeIdentity& v) { return v.uuid == role.uuid; });
    if (volume == volumes.cend()) continue;
    const auto checked = s.diskChecked.constFind(role.uuid);
    const std::optional<QDateTime> last =
        checked == s.diskChecked.cend() ? std::nullopt : std::optional<QDateTime>(*checked);
    if (!ArchiveReminder::due(last, now())) continue;
    archiveReminded_.insert(role.uuid);
    const QString when = last ? QStringLiteral("depuis le ") + FrenchDates::day(*last) : QStringLiteral("jamais");
    UserNotice n =
        notice(QStringLiteral("Contrôle d'archive · ") + TwinDisks::besidePlugged(volume->name, volume->uuid, volumes),
               QStringLiteral("Pas relu ") + when +
                   QStringLiteral(". Une relecture de tous les fichiers repère ceux qui se sont abîmés "
                                  "(lecture seule)."));
    n.category = QStringLiteral("VERIFIER");
    n.userInfo.insert(QStringLiteral("disk"), role.uuid);
    UserNotices::post(n);
  }
}

// --- Ejecting

namespace {

struct EjectFailure {
  QString text;
  bool notAllowed = false;  // this account may not unmount the disk: trying again or closing programs will not help
  bool gone = false;        // the disk asked for left its folder (pulled out; another one may be mounted there now)
  // The system said the disk is busy, or the failure came without its reason: what holds it is what to tell. A
  // failure it gave another reason for is told as itself.
  bool busy = true;
};

// The volume mounted at that folder now, as the mount table says at the moment of the unmount: cards of one make and
// disks named alike take the same folder one after the other.
std::optional<QString> mountedAt(const VolumeSource& source, const QString& mountPoint) {
  const QString place = QDir::cleanPath(mountPoint);
  for (const VolumeIdentity& v : VolumeIdentity::mounted(source.volumes()))
    if (v.rootPath && QDir::cleanPath(*v.rootPath) == place) return v.uuid;
  return std::nullopt;
}

bool anotherMountedAt(const VolumeSource& source, const QString& mountPoint, const QString& uuid) {
  const std::optional<QString> there = mountedAt(source, mountPoint);
  return there && *there != uuid;
}

// What the user can do when the system refuses this account the unmount.
QString notAllowedAdvice(const QString& what) {
  return PlatformWords::apply(QStringLiteral(". Éjecte ") + what +
                              QStringLiteral(" dans le Finder, ou fais donner à ce compte le droit de démonter les "
                                             "disques (règle polkit de udisks2 « "
                                             "org.freedesktop.udisks2.filesystem-unmount-others »)."));
}

// Runs the ejection off the main thread, of the volume `uuid` only (any volume when it is unknown); `ended` gets the
// failure, nothing on success.
void ejectInBackground(CardIntakeController* controller, const CardIntakeController::Ejector& ejector,
                       const VolumeSource& source, const QString& mountPoint, const QString& uuid,
                       std::function<void(CardIntakeController&, std::optional<EjectFailure>)> ended) {
  Async::run(
      controller,
      [ejector, &source, mountPoint, uuid] {
        std::optional<EjectFailure> failure;
        try {
          if (!uuid.isEmpty() && anotherMountedAt(source, mountPoint, uuid))
            return std::optional<EjectFailure>(EjectFailure{{}, false, true});
          ejector(mountPoint);
        } catch (const DiskEject::Error& e) {
          // Pulled out before its ejection: it is off the computer, nothing to close nor to eject by hand.
          if (e.reason() == DiskEject::Error::Reason::notMounted && !mountedAt(source, mountPoint))
            return std::optional<EjectFailure>(EjectFailure{{}, false, true});
          failure = EjectFailure{e.description(), e.reason() == DiskEject::Error::Reason::notAllowed, false,
                                 e.reason() == DiskEject::Error::Reason::busy};
        } catch (const VantelError& e) {
          failure = EjectFailure{e.description()};
        } catch (const std::exception& e) {
          failure = EjectFailure{QString::fromUtf8(e.what())};
        }
        return failure;
      },
      [controller, ended = std::move(ended)](std::optional<EjectFailure> failure) {
        ended(*controller, std::move(failure));
      });
}

}  // namespace

void CardIntakeController::eject(const QUuid& jobId) {
  const QList<ImportJob>& jobs = parts_.imports.jobs();
  const auto job = std::find_if(jobs.cbegin(), jobs.cend(), [&](const ImportJob& j) { return j.id == jobId; });
  if (job == jobs.cend() || !job->cardPath) return;  // a folder import stays where it is
  ejectInBackground(
      this, ejector_, parts_.disks.volumeSource(), *job->cardPath, job->cardUUID.value_or(QString()),
      [jobId](CardIntakeController& c, std::optional<EjectFailure> failure) {
        // The card was pulled out (another one may have taken its folder, and stays): it is off the computer.
        if (failure && !failure->gone) {
          c.parts_.window.report(
              QStringLiteral("Éjection impossible : ") + failure->text +
              (failure->notAllowed
                   ? notAllowedAdvice(QStringLiteral("la carte"))
                   : PlatformWords::apply(QStringLiteral(
                         ". Ferme ce qui utilise la carte (Finder, Resolve) et éjecte-la dans le Finder."))));
          return;
        }
        QList<ImportJob> jobs = c.parts_.imports.jobs();
        for (ImportJob& j : jobs)
          if (j.id == jobId) {
            j.ejected = true;
            c.parts_.imports.setJobs(jobs);
            return;
          }
      });
}

bool CardIntakeController::ejecting(const QString& uuid) const { return parts_.disks.ejecting().contains(uuid); }

bool CardIntakeController::copyRunningExceptReading() const {
  if (!parts_.imports.copyWork().isEmpty()) return true;
  const QList<ImportJob>& jobs = parts_.imports.jobs();
  if (std::any_of(jobs.cbegin(), jobs.cend(), [](const ImportJob& j) { return j.unfinished(); })) return true;
  const DiskActivity a = services_.diskActivity ? services_.diskActivity() : DiskActivity{};
  return a.projectSync || a.projectCopy || a.archiveJob || a.continuousArchive || a.deferredBackups || a.studioBusy ||
         a.mirrorBusy || a.archiveBusy;
}

QString CardIntakeController::shownName(const VolumeIdentity& volume) const {
  return TwinDisks::besidePlugged(volume.name, volume.uuid, parts_.disks.volumes());
}

std::optional<QString> CardIntakeController::ejectRefusal(const VolumeIdentity& volume) const {
  const QString name = shownName(volume);
  if (const auto& event = parts_.library.event()) {
    if (volume.uuid == event->workUUID || volume.uuid == event->mirrorUUID || volume.uuid == event->archiveUUID)
      return name + QStringLiteral(" sert au tournage en cours : arrête le tournage avant de l'éjecter.");
  }
  if (copyRunningExceptReading())
    return QStringLiteral("Une copie est en cours : attends la fin pour éjecter ") + name + QLatin1Char('.');
  if (services_.diskCheckRunning && services_.diskCheckRunning(volume.uuid))
    return QStringLiteral("La vérification de ") + name +
           QStringLiteral(" est en cours : attends la fin pour l'éjecter.");
  return std::nullopt;
}

void CardIntakeController::ejectDisk(const VolumeIdentity& volume, std::function<void()> done) {
  if (!done) done = [] {};
  if (const auto refusal = ejectRefusal(volume)) {
    parts_.window.report(*refusal);
    done();
    return;
  }
  if (!volume.rootPath || parts_.disks.ejecting().contains(volume.uuid)) {
    done();
    return;
  }
  parts_.disks.setEjecting(parts_.disks.ejecting() + QSet<QString>{volume.uuid});
  emit ejectingChanged();
  if (services_.queuedScans && services_.setQueuedScans) {
    QList<VolumeIdentity> queued = services_.queuedScans();
    if (queued.removeIf([&](const VolumeIdentity& v) { return v.uuid == volume.uuid; }) > 0)
      services_.setQueuedScans(queued);
  }
  if (services_.cancelScan) services_.cancelScan(volume.uuid);
  stopPlayer(*volume.rootPath);
  ejectAttempt(volume, 1, done);
}

void CardIntakeController::ejectAttempt(const VolumeIdentity& volume, int attempt, const std::function<void()>& done) {
  ejectInBackground(this, ejector_, parts_.disks.volumeSource(), *volume.rootPath, volume.uuid,
                    [volume, attempt, done](CardIntakeController& c, std::optional<EjectFailure> failure) {
                      if (!failure || failure->gone) {
                        c.ejectEnded(volume, done);
                      } else if (failure->notAllowed) {
                        c.parts_.window.report(c.shownName(volume) + QStringLiteral(" n'a pas pu être éjecté : ") +
                                               failure->text + notAllowedAdvice(QStringLiteral("le disque")));
                        ErrorLog::append(QStringLiteral("Éjection de ") + c.shownName(volume) +
                                         QStringLiteral(" impossible : ") + failure->text);
                        c.ejectEnded(volume, done);
                      } else if (attempt < ejectAttempts) {
                        QTimer::singleShot(c.ejectRetry_, &c,
                                           [&c, volume, attempt, done] { c.ejectAttempt(volume, attempt + 1, done); });
                      } else if (!failure->busy) {
                        // Not held by a program: naming holders would send the user after the wrong thing.
                        c.parts_.window.report(c.shownName(volume) + QStringLiteral(" n'a pas pu être éjecté : ") +
                                               failure->text +
                                               QStringLiteral(". Réessaie, ou éjecte-le dans le gestionnaire de "
                                                              "fichiers."));
                        ErrorLog::append(QStringLiteral("Éjection de ") + c.shownName(volume) +
                                         QStringLiteral(" impossible : ") + failure->text);
                        c.ejectEnded(volume, done);
                      } else {
                        const QString lastError = failure->text;
                        c.appsUsing(*volume.rootPath,
                                    [&c, volume, lastError, done](const std::optional<QStringList>& apps) {
                                      c.parts_.window.report(ejectFailure(c.shownName(volume), apps));
                                      ErrorLog::append(QStringLiteral("Éjection de ") + c.shownName(volume) +
                                                       QStringLiteral(" impossible : ") + lastError);
                                      c.ejectEnded(volume, done);
                                    });
                      }
                    });
}

void CardIntakeController::ejectEnded(const VolumeIdentity& volume, const std::function<void()>& done) {
  if (services_.refreshVolumes) services_.refreshVolumes();
  QSet<QString> ejecting = parts_.disks.ejecting();
  ejecting.remove(volume.uuid);
  parts_.disks.setEjecting(ejecting);
  emit ejectingChanged();
  done();
}

void CardIntakeController::stopPlayer(const QString& volumePath) {
  const std::optional<QString> file = services_.sharedPlayerFile ? services_.sharedPlayerFile() : std::nullopt;
  if (file && file->startsWith(QDir::cleanPath(volumePath) + QLatin1Char('/')) && services_.stopSharedPlayer)
    services_.stopSharedPlayer();
}

void CardIntakeController::appsUsing(const QString& volumePath,
                                     std::function<void(std::optional<QStringList>)> answer) {
  Async::run(
      this,
      [volumePath] {
        QThread::currentThread()->setPriority(QThread::LowPriority);
        return OpenFileHolders::of(volumePath);
      },
      [answer = std::move(answer)](std::optional<QStringList> names) { answer(std::move(names)); });
}

QString CardIntakeController::ejectFailure(const QString& volumeName, const std::optional<QStringList>& processes) {
  // lsof missing, failing or stuck (a network mount elsewhere that stopped answering): nobody can be named, and
  // nothing says the application is the one holding the disk.
  if (!processes)
    return volumeName + QStringLiteral(
                            " n'a pas pu être éjecté : Vantel n'a pas pu savoir quel programme l'utilise. "
                            "Ferme les programmes qui peuvent s'en servir (lecteur vidéo, logiciel de "
                            "montage, gestionnaire de fichiers), puis réessaie.");
  // Held by the system itself (a file system mounted inside it, a disk image opened from it), or let go a moment ago.
  if (processes->isEmpty())
    return volumeName + QStringLiteral(
                            " n'a pas pu être éjecté : le système le dit encore occupé, mais aucun "
                            "programme n'y a de fichier ouvert. Réessaie dans quelques secondes, ou "
                            "éjecte-le dans le gestionnaire de fichiers.");
  // The application's own names, as the open-file listing shows them, its helpers included.
  const QStringList own{QStringLiteral("Vantel"), OpenFileHolders::ownWork,
                        QFileInfo(QCoreApplication::applicationFilePath()).fileName()};
  QStringList others = *processes;
  others.removeIf([&](const QString& name) { return own.contains(name); });
  if (others.isEmpty())
    return volumeName +
           QStringLiteral(
               " n'a pas pu être éjecté : Vantel termine encore une vignette. Réessaie dans quelques secondes.");
  return volumeName + QStringLiteral(" n'a pas pu être éjecté : un fichier est ouvert dans ") +
         others.join(QStringLiteral(", ")) + QStringLiteral(". Ferme-le, puis réessaie.");
}
