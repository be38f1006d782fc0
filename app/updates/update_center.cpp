/*
 * Takes an update from the check to the quit, with phase_ as the state that decides what may
 * happen next. Both checks go through fetch(), which downloads the announcement and has it
 * verified; an accepted one goes to found(), which keeps it in offer_ and shows it unless an
 * install is under way. install() works from that offer: it downloads the package, prepares it on
 * a worker, starts the swap script and then asks to quit. Workers get copies of what they need,
 * and their results come back to callbacks that move phase_ on.
 */
#include "app/updates/update_center.h"

#include "app/updates/update_transfer.h"
#include "core/updates/staged_install.h"
#include "core/updates/update_fail.h"
#include "platform/async.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdlib>

const QString UpdateCenter::copyRunningText =
    QStringLiteral("Une copie est en cours : attends sa fin, puis réessaie. Rien n'a été modifié.");
const QString UpdateCenter::notReadyTitle = QStringLiteral("Cette version ne se met pas à jour toute seule");
const QString UpdateCenter::notReadyText = QStringLiteral(
    "Pour passer à une version plus récente, installe-la comme tu as installé celle-ci. Rien n'a été cherché sur "
    "Internet.");

namespace {

// Goes before a technical error only; a failText is a full sentence and is shown without it.
const QString downloadPrefix = QStringLiteral("Téléchargement impossible : ");

// What the preparation brings back from the worker. Both strings empty means that the swap script
// was started.
struct Prepared {
  QString failText;
  QString error;
};

}  // namespace

UpdateCenter::UpdateCenter(Host host, UpdateConfig config, QObject* parent) : QObject(parent), host_(std::move(host)) {
  setConfig(std::move(config));
}

// Defined here because the header only forward-declares UpdateTransfer, and unique_ptr needs the
// complete type to delete it.
UpdateCenter::~UpdateCenter() = default;

void UpdateCenter::setConfig(UpdateConfig config) {
  config_ = std::move(config);
  // The host, authorities and time limit are fixed when a transfer is built, so a new
  // configuration needs a new one. The callbacks of requests still in flight go with the old
  // transfer.
  transfer_ = std::make_unique<UpdateTransfer>(config_.updateHost, config_.extraAuthorities, config_.stallSeconds);
  emit changed();
}

bool UpdateCenter::updatesItself() const {
  return !config_.announcementKey.isEmpty() && !config_.updateHost.isEmpty() && config_.announcementUrl.isValid();
}

void UpdateCenter::setShow(bool show) {
  if (show_ == show) return;
  show_ = show;
  emit changed();
}

void UpdateCenter::setPhase(const Phase& phase) {
  // The comparison covers the fraction and the message too, so progress within a download still
  // emits, while an identical phase does not.
  if (phase_ == phase) return;
  phase_ = phase;
  emit changed();
}

void UpdateCenter::start() {
  const StagedInstall::Layout layout = config_.layout;
  // Read before the work is handed over, so that a package this run begins to download meanwhile
  // is not taken for a leftover.
  const QDateTime started = QDateTime::currentDateTimeUtc();
  Async::run(
      this,
      [layout, started] {
        // A package an earlier run was downloading when it crashed or lost power; this run's own are newer.
        const QDir temp(layout.tempDir);
        for (const QFileInfo& f :
             temp.entryInfoList({QStringLiteral("Vantel-maj-*.tar")}, QDir::Files | QDir::Hidden | QDir::CaseSensitive))
          if (f.lastModified() < started) QFile::remove(f.filePath());
        return StagedInstall::cleanLeftovers(layout);
      },
      [this](std::optional<QString> told) {
        if (told && host_.report) host_.report(*told);
      });
}

void UpdateCenter::found(const UpdateAnnouncement& offer) {
  // A check that ends while an install runs leaves that install's offer and phase alone; one waiting for the quit
  // shows where it stands again.
  if (phase_.kind == Phase::Kind::waitingForQuit) return setShow(true);
  if (phase_.busy()) return;
  // Reached from idle, available or failed: a new offer replaces the earlier one and clears a
  // failure message.
  offer_ = offer;
  phase_ = Phase::of(Phase::Kind::available);
  show_ = true;
  emit changed();
}

void UpdateCenter::autoCheck() {
  const AppSettings& s = host_.settings();
  if (!s.updateCheckAtLaunch || !updatesItself()) return;
  // With a check 23 hours ago the gap is 82800 seconds, under 86400, and nothing is asked; a stamp
  // three days ahead gives 259200 and the check goes on.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // A check stamped more than a day ahead was dated by a clock far off: it does not hold the checks off until then.
  if (s.lastUpdateCheck && std::abs(s.lastUpdateCheck->secsTo(now)) < 86400) return;
  // Stamped before the answer is known, so a failed check also counts for the day.
  host_.changeSettings([now](AppSettings& settings) { settings.lastUpdateCheck = now; });
  fetch([this](std::variant<UpdateAnnouncement, Missed> result) {
    if (const auto* offer = std::get_if<UpdateAnnouncement>(&result)) found(*offer);
  });
}

void UpdateCenter::manualCheck() {
  if (!updatesItself()) {
    emit alertWanted(notReadyTitle, notReadyText);
    return;
  }
  // Unlike the check at launch, this one neither reads nor writes the daily stamp, and it tells
  // the user why nothing was found.
  fetch([this](std::variant<UpdateAnnouncement, Missed> result) {
    if (const auto* offer = std::get_if<UpdateAnnouncement>(&result)) {
      found(*offer);
      return;
    }
    const Missed missed = std::get<Missed>(result);
    switch (missed.error) {
      case FetchError::notNewer:
        emit alertWanted(QStringLiteral("Vantel Studio est à jour"),
                         QStringLiteral("Aucune version plus récente n'est annoncée."));
        break;
      case FetchError::offline:
        // The site answered, so the connection is not the cause: the user is told to wait, not to check it.
        emit alertWanted(QStringLiteral("Site des mises à jour injoignable"),
                         missed.status != 0
                             ? QStringLiteral("Le site a répondu par une erreur (code HTTP %1). Réessaie plus tard. "
                                              "Rien n'a été modifié.")
                                   .arg(missed.status)
                             : QStringLiteral("Vérifie la connexion à Internet, puis réessaie. Rien n'a été modifié."));
        break;
      case FetchError::refused:
        emit alertWanted(QStringLiteral("Annonce refusée"),
                         QStringLiteral("L'annonce lue sur le site n'est pas signée par Vantel Studio ou ne vient "
                                        "pas du bon site : rien n'est proposé."));
        break;
    }
  });
}

void UpdateCenter::fetch(std::function<void(std::variant<UpdateAnnouncement, Missed>)> done) {
  if (config_.announcementKey.isEmpty() || config_.updateHost.isEmpty() || !config_.announcementUrl.isValid()) {
    // Here done runs before fetch() returns, not later as with a real request.
    done(Missed{FetchError::refused});
    return;
  }
  const QByteArray key = config_.publicKey();
  const QString host = config_.updateHost;
  const qint64 build = config_.currentBuild;
  // The announcement may take at most 65536 bytes; a longer one comes back with a failText and no
  // status, and so ends as refused.
  transfer_->fetch(config_.announcementUrl, 1 << 16,
                   [done = std::move(done), key, host, build](const UpdateTransfer::Result& r) {
                     // The order matters: a 404 carries both a status and a failText, so testing
                     // ok() first would report it as refused instead of offline.
                     if (!r.error.isEmpty()) return done(Missed{FetchError::offline});
                     // An answer other than the file is the site's failure, not an announcement to judge.
                     if (r.status != 0) return done(Missed{FetchError::offline, r.status});
                     if (!r.ok()) return done(Missed{FetchError::refused});
                     try {
                       done(UpdateAnnouncement::verify(r.body, key, host, build));
                     } catch (const UpdateAnnouncement::Refused& refused) {
                       done(Missed{refused.problem == UpdateAnnouncement::Problem::notNewer ? FetchError::notNewer
                                                                                            : FetchError::refused});
                     }
                   });
}

void UpdateCenter::install() {
  if (!offer_) return;
  // Its swap script already waits for the end of the run: a second download would start a second one.
  if (phase_.kind == Phase::Kind::waitingForQuit) return askToQuit();
  const UpdateAnnouncement offer = *offer_;
  // Strict parsing rejects a malformed address instead of repairing it.
  const QUrl url(offer.url, QUrl::StrictMode);
  if (!url.isValid() || offer.url.isEmpty()) return;
  if (!offer.isPackage()) {
    if (host_.openUrl) {
      host_.openUrl(url);
    } else {
      emit openWanted(url);
    }
    setShow(false);
    return;
  }
  // Tested before anything is downloaded, which keeps the message's promise that nothing was
  // modified. The offer stays, so the install can be asked for again.
  if (host_.copyRunning && host_.copyRunning()) {
    setPhase(Phase::failed(copyRunningText));
    return;
  }
  setPhase(Phase::downloading(0));
  const StagedInstall::Layout layout = config_.layout;
  const qint64 build = config_.currentBuild;
  const qint64 pid = host_.processId ? host_.processId() : QCoreApplication::applicationPid();
  transfer_->download(
      url, layout.tempDir, config_.maxPackageBytes,
      [this](double f) {
        // A progress report that arrives once the download has ended must not pull the phase back
        // from checking or failed.
        if (phase_.kind == Phase::Kind::downloading) setPhase(Phase::downloading(f));
      },
      [this, offer, layout, build, pid](const UpdateTransfer::Result& r) {
        if (!r.failText.isEmpty()) return setPhase(Phase::failed(r.failText));
        if (!r.error.isEmpty()) return setPhase(Phase::failed(downloadPrefix + r.error));
        setPhase(Phase::of(Phase::Kind::checking));
        // The hash is checked first, inside the preparation: nothing of the file is unpacked or run before it
        // matches the signed announcement.
        Async::run(
            this,
            [file = r.file, offer, layout, build, pid] {
              Prepared p;
              try {
                const QString script = StagedInstall::prepare(file, offer.sha256, build, layout);
                // Detached, so the script outlives this process, whose end it waits for through
                // the pid.
                if (!QProcess::startDetached(QStringLiteral("/bin/sh"), {script, QString::number(pid)}))
                  p.error = QStringLiteral("le script d'installation n'a pas pu être lancé");
              } catch (const UpdateFail& f) {
                p.failText = f.description();
              } catch (const VantelError& e) {
                p.error = e.description();
              } catch (const std::exception& e) {
                p.error = QString::fromUtf8(e.what());
              }
              // Runs after success and after a caught failure alike, so the package does not stay
              // in the temporary folder.
              QFile::remove(file);
              return p;
            },
            [this](const Prepared& p) {
              if (!p.failText.isEmpty()) return setPhase(Phase::failed(p.failText));
              if (!p.error.isEmpty()) return setPhase(Phase::failed(downloadPrefix + p.error));
              // Set before asking to quit: quitRefused() acts only on installing, and a refusal
              // may come back during the call.
              setPhase(Phase::of(Phase::Kind::installing));
              askToQuit();
            });
      });
}

void UpdateCenter::askToQuit() {
  if (host_.quit) {
    host_.quit();
  } else {
    emit quitWanted();
  }
}

void UpdateCenter::quitRefused() {
  // A later refusal, after install() has asked again, finds waitingForQuit and changes nothing.
  if (phase_.kind == Phase::Kind::installing) setPhase(Phase::of(Phase::Kind::waitingForQuit));
}
