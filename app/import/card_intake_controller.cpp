// CardIntakeController: inspection, the shown card and its queueing, withdrawing and resuming queued cards.
// Its other parts: card_intake_controller_disks.cpp, card_intake_controller_index.cpp,
// card_intake_controller_plan.cpp, card_intake_controller_review.cpp.
#include "app/import/card_intake_controller.h"

#include "app/cards/user_notices.h"
#include "app/state/error_log.h"
#include "common/vantel_error.h"
#include "common/platform_words.h"
#include "core/database/app_database.h"
#include "core/ingest/camera_search.h"
#include "core/ingest/card_inspector.h"
#include "core/ingest/ffprobe_exiftool_probe.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/disk_eject.h"
#include "platform/notifier.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace {

QString lastComponent(const QString& path) { return QFileInfo(QDir::cleanPath(path)).fileName(); }

// From the inspection's pool thread: runs fn on the main thread while the controller lives. The guard was made on
// the main thread and is looked at only there; the post itself names no context.
template <typename F>
void onMain(const QPointer<CardIntakeController>& self, F fn) {
  Async::post(nullptr, [self, fn = std::move(fn)]() mutable {
    if (self) fn(*self);
  });
}

// "/Volumes/…" on this platform: under one of the folders where external disks are mounted.
bool onMountedVolume(const QString& path) {
  for (const QString& root : AppPaths::mountRoots())
    if (path.startsWith(QDir::cleanPath(root) + QLatin1Char('/'))) return true;
  return false;
}

}  // namespace

CardIntakeController::CardIntakeController(IntakeHost& host, QObject* parent)
    : CardIntakeController(host, std::make_shared<FFProbeExifToolProbe>(), parent) {}

CardIntakeController::CardIntakeController(IntakeHost& host, std::shared_ptr<const MediaProbe> probe, QObject* parent)
    : QObject(parent), host_(host), probe_(std::move(probe)), ejector_(&DiskEject::eject) {}

CardIntakeController::~CardIntakeController() = default;

void CardIntakeController::startNotifier() {
  QPointer<CardIntakeController> self(this);
  Notifier::shared().start(this, {[self](const QUuid& job) {
                                    if (self) self->resumeImport(job);
                                  },
                                  [self](const QString& disk) {
                                    if (self) self->verifyFromNotice(disk);
                                  },
                                  [] {
                                    for (QWindow* w : QGuiApplication::topLevelWindows())
                                      if (w->isVisible()) {
                                        w->raise();
                                        w->requestActivate();
                                      }
                                  }});
  UserNotices::setSink([](const UserNotice& n) { Notifier::shared().post(n); });
}

// --- Inspection

void CardIntakeController::inspectCard(const QString& path, bool folder) {
  host_.withNightDisk(QStringLiteral("pour l'import"), [] {});
  QPointer<CardIntakeController> self(this);
  const auto db = host_.db();
  const CardInspector::CameraTable table = host_.settings().cameraTable();
  const auto probe = probe_;
  // Set on the main thread when the card takes the archive station's road; read there at the hand-over.
  auto station = std::make_shared<bool>(false);

  Async::run([self, db, table, probe, path, folder, station] {
    // The library's word on earlier copies; a card without it is still shown.
    QHash<QString, QHash<FileFingerprint, KnownCopy>> known;
    if (db) {
      try {
        known = db->knownCopies();
      } catch (const std::exception&) {
      }
    }
    // A chosen folder that cannot be listed is no empty card: the user is told.
    const QFileInfo root(path);
    if (folder && (!root.isDir() || !root.isReadable())) {
      onMain(self, [path, folder](CardIntakeController& c) { c.notACard(path, folder); });
      return;
    }
    auto volumeName = [&] {
      QString name = lastComponent(path);
      if (!folder) {
        try {
          const QString label = VolumeIdentity::identify(path).name;
          if (!label.isEmpty()) name = label;
        } catch (const std::exception&) {
        }
      }
      return name;
    };
    CardInspection inspection;
    try {
      inspection = CardInspector::list(path);
    } catch (const std::exception& error) {
      // A card that is there but cannot be read is said so: silence would leave it looking empty, or absent.
      std::optional<QString> why;
      if (!folder) {
        const auto* vantel = dynamic_cast<const VantelError*>(&error);
        why = QStringLiteral("La carte ") + volumeName() + QStringLiteral(" n'a pas pu être lue. ") +
              (vantel ? vantel->description() : QString::fromLocal8Bit(error.what())) +
              QStringLiteral(" Rebranche-la et réessaie ; ne la formate pas.");
      }
      onMain(self, [path, folder, why](CardIntakeController& c) { c.notACard(path, folder, why); });
      return;
    }
    if (!folder && !inspection.isCameraCard) {
      onMain(self, [path, folder](CardIntakeController& c) { c.notACard(path, folder); });
      return;
    }

    DetectedCard card;
    card.id = QUuid::createUuid();
    card.volumePath = path;
    card.volumeName = volumeName();
    card.inspection = inspection;
    card.probing = true;
    card.known = known;
    card.isFolder = folder;
    onMain(self, [card, station](CardIntakeController& c) {
      *station = c.host_.settings().archiveStation && !card.isFolder;
      if (*station) {
        c.stationReading_.append(card.volumeName);
        emit c.stationReadingChanged();
      } else if (!c.host_.resumeEntryMap().contains(card.volumePath)) {
        if (!c.host_.card()) {
          c.present(card);
        } else {
          c.host_.setCardsWaiting(c.host_.cardsWaiting() + QList<DetectedCard>{card});
        }
        if (c.host_.settings().openPanelOnCard && !card.isFolder) c.host_.openMenuBarPanel();
      }
    });

    // Probing: every file but the sidecars, each once, several at once; the shown count moves by fives. The camera
    // search reads the same answers: the camera is named as soon as the first file naming one, and every video and
    // photo before it, have answered.
    QStringList files;
    for (const CardFile& f : inspection.files)
      if (f.kind != MediaKind::sidecar) files << f.path;
    CameraSearch search(inspection.files, table);
    int entries = 0;
    const MediaProbe::Results probed =
        probe->probeAll(files, [&](const QString& file, const MediaInfo* info, qsizetype, qsizetype) {
          if (info) ++entries;
          if (search.probed(file, info) && search.camera())
            onMain(self, [path, camera = *search.camera()](CardIntakeController& c) { c.cameraFound(path, camera); });
          if (entries % 5 == 0)
            onMain(self, [path, n = entries](CardIntakeController& c) {
              c.updateDetected(path, [n](DetectedCard& d) { d.probed = n; });
            });
        });
    card.inspection.suggestedCamera = search.camera();
    card.infos = probed.infos;
    card.probing = false;
    onMain(self, [card, station](CardIntakeController& c) { c.probeEnded(card, *station); });
  });
}

void CardIntakeController::notACard(const QString& path, bool folder, const std::optional<QString>& readError) {
  retryChoices_.remove(path);
  // Not a card: only a folder the user chose, or a card that could not be read, is worth a message.
  if (folder)
    host_.report(QStringLiteral("Impossible de lire le dossier ") + lastComponent(path) +
                 PlatformWords::apply(QStringLiteral(
                     ". Vérifie qu'il est branché et que ce Mac a le droit de le lire, puis réessaie.")));
  else if (readError)
    host_.report(*readError);
  auto& entries = host_.resumeEntryMap();
  if (const auto it = entries.find(path); it != entries.end()) {
    const QUuid id = it->id;
    entries.erase(it);
    host_.queue().finished(id);  // a queued card that can no longer be read leaves the queue
  }
}

void CardIntakeController::cameraFound(const QString& path, const QString& camera) {
  updateDetected(path, [&camera](DetectedCard& d) { d.inspection.suggestedCamera = camera; });
  // The shown card was presented before its camera was known: fill in what the user has not typed.
  if (!host_.card() || host_.card()->volumePath != path || !host_.cameraName().isEmpty()) return;
  host_.setCameraName(camera);
  if (host_.cardOperator().isEmpty()) host_.setCardOperator(host_.settings().cameraOperators.value(camera.toUpper()));
}

void CardIntakeController::probeEnded(const DetectedCard& card, bool station) {
  const QString path = card.volumePath;
  // The station has read the card, whichever road it takes now.
  if (station && stationReading_.removeAll(card.volumeName) > 0) emit stationReadingChanged();
  auto& entries = host_.resumeEntryMap();
  if (const auto it = entries.find(path); it != entries.end()) {
    const CardQueue::Entry entry = *it;
    entries.erase(it);
    takeUp(card, entry);
  } else if (station) {
    stationArchive(card);
  } else {
    updateDetected(path, [&card](DetectedCard& d) {
      d.infos = card.infos;
      d.probing = false;
    });
  }
}

// --- Presentation and queueing

void CardIntakeController::present(const DetectedCard& inspected) {
  DetectedCard card = inspected;
  std::optional<CardQueue::Entry> retry;
  if (const auto it = retryChoices_.find(card.volumePath); it != retryChoices_.end()) {
    retry = *it;
    retryChoices_.erase(it);
    if (retry->selection) card.selection = QSet<QString>(retry->selection->begin(), retry->selection->end());
    if (retry->clockOffset) card.clockOffset = *retry->clockOffset;
    if (retry->rawOnly) card.rawOnly = retry->rawOnly;
  }
  host_.setCard(card);
  if (retry) {
    if (!retry->project.isEmpty()) host_.setSelectedProject(retry->project);
    host_.setCameraName(retry->camera);
    host_.setCardName(retry->cardName);
    host_.setCardOperator(retry->operatorName);
    host_.setTwoDisks(retry->twoDisks);
    host_.setShootingNote(retry->note);
    return;
  }
  const QString camera = card.inspection.suggestedCamera.value_or(QString());
  host_.setCameraName(camera);
  host_.setCardName(QString());
  host_.setCardOperator(host_.settings().cameraOperators.value(camera.toUpper()));
  if (!host_.selectedProject() && host_.event()) host_.setSelectedProject(host_.event()->project);
}

void CardIntakeController::skipCard() {
  const std::optional<DetectedCard> shown = host_.card();
  if (!shown || host_.cardsWaiting().isEmpty()) return;
  host_.setCardsWaiting(host_.cardsWaiting() + QList<DetectedCard>{*shown});
  showNextCard();
}

void CardIntakeController::showNextCard() {
  QList<DetectedCard> waiting = host_.cardsWaiting();
  if (waiting.isEmpty()) {
    host_.setCard(std::nullopt);
    return;
  }
  const DetectedCard next = waiting.takeFirst();
  host_.setCardsWaiting(waiting);
  present(next);
}

void CardIntakeController::updateDetected(const QString& volumePath, const std::function<void(DetectedCard&)>& change) {
  if (host_.card() && host_.card()->volumePath == volumePath) {
    DetectedCard shown = *host_.card();
    change(shown);
    host_.setCard(shown);
  }
  QList<DetectedCard> waiting = host_.cardsWaiting();
  for (DetectedCard& c : waiting)
    if (c.volumePath == volumePath) {
      change(c);
      host_.setCardsWaiting(waiting);
      return;
    }
}

void CardIntakeController::startImport() {
  if (!host_.card()) return;
  const DetectedCard card = *host_.card();
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = card.volumePath;
  entry.project = host_.selectedProject().value_or(QString());
  entry.camera = host_.cameraName();
  entry.operatorName = host_.cardOperator();
  entry.cardName = host_.cardName();
  entry.twoDisks = host_.twoDisks();
  entry.rushFolder = host_.folder(host_.selectedProject(), false);
  entry.note = host_.shootingNote();
  if (card.selection) {
    QStringList selection(card.selection->begin(), card.selection->end());
    std::sort(selection.begin(), selection.end());
    entry.selection = selection;
  }
  if (card.clockOffset != 0) entry.clockOffset = card.clockOffset;
  entry.rawOnly = rawOnly(card);
  if (host_.enqueue(card, entry)) showNextCard();
}

bool CardIntakeController::takeUp(const DetectedCard& card, const CardQueue::Entry& entry) {
  // An entry the queue file kept from the last run, not a stop the user resumed by hand.
  const QList<CardQueue::Entry>& saved = host_.queue().saved();
  const bool restored =
      std::any_of(saved.cbegin(), saved.cend(), [&](const CardQueue::Entry& e) { return e.id == entry.id; });
  if (!host_.enqueue(card, entry)) {
    resumeLater(card, entry);
    return false;
  }
  if (restored) {
    UserNotice notice;
    notice.title = QStringLiteral("Import repris");
    notice.body = QStringLiteral("La copie de ") + card.volumeName + QStringLiteral(" vers ") + entry.project +
                  QStringLiteral(", interrompue au dernier lancement, reprend là où elle s'était arrêtée.");
    UserNotices::post(notice);
  }
  return true;
}

void CardIntakeController::resumeLater(const DetectedCard& card, const CardQueue::Entry& entry) {
  const QStringList problems = host_.lastEnqueueProblems();
  const QString joined = problems.join(QLatin1Char(' '));
  ErrorLog::append(QStringLiteral("Reprise de ") + card.volumeName + QStringLiteral(" → ") + entry.project +
                   QStringLiteral(" impossible pour l'instant : ") + joined);
  // The blockers that ask for a disk to be plugged in say so.
  const bool waitsForDisk = std::any_of(problems.begin(), problems.end(), [](const QString& p) {
    return p.contains(QStringLiteral("branché")) || p.contains(QStringLiteral("Branche"));
  });
  if (waitsForDisk) {
    resumeBlocked_.insert(entry.cardPath, {card, entry});
    host_.report(QStringLiteral("La copie de ") + card.volumeName +
                 QStringLiteral(" reprendra dès que le disque manquant sera branché (") + joined +
                 QStringLiteral(")."));
    return;
  }
  host_.queue().finished(entry.id);
  host_.report(QStringLiteral("La copie de ") + card.volumeName +
               QStringLiteral(" n'a pas pu reprendre toute seule : ") + joined +
               QStringLiteral(" Vérifie les réglages de la carte et relance-la."));
  if (!host_.card())
    present(card);
  else
    host_.setCardsWaiting(host_.cardsWaiting() + QList<DetectedCard>{card});
}

void CardIntakeController::retryBlockedResumes() {
  const QMap<QString, Blocked> blocked = std::exchange(resumeBlocked_, {});
  for (const Blocked& b : blocked) {
    if (!QFileInfo::exists(b.entry.cardPath)) continue;
    if (takeUp(b.card, b.entry) && host_.lastError()) host_.setLastError(std::nullopt);
  }
}

// --- Withdrawing and resuming

void CardIntakeController::removeFromQueue(const QUuid& job) {
  if (!host_.queue().remove(job)) return;
  QList<ImportJob> jobs = host_.jobs();
  const auto it = std::find_if(jobs.cbegin(), jobs.cend(), [&](const ImportJob& j) { return j.id == job; });
  if (it != jobs.cend() && it->cardPath && QFileInfo::exists(*it->cardPath)) inspectCard(*it->cardPath, false);
  jobs.removeIf([&](const ImportJob& j) { return j.id == job; });
  host_.setJobs(jobs);
}

void CardIntakeController::retryCard(const QUuid& job) {
  const QList<ImportJob>& jobs = host_.jobs();
  const auto it = std::find_if(jobs.cbegin(), jobs.cend(), [&](const ImportJob& j) { return j.id == job; });
  if (it == jobs.cend() || !it->cardPath) return;
  if (it->entry) retryChoices_.insert(*it->cardPath, *it->entry);
  inspectCard(*it->cardPath, false);
}

void CardIntakeController::resumeImport(const QUuid& job) {
  auto& failed = host_.failedEntries();
  const auto it = failed.find(job);
  if (it == failed.end()) return;
  CardQueue::Entry entry = *it;
  failed.erase(it);
  entry.id = QUuid::createUuid();  // the resumed import is a new job
  host_.resumeEntryMap().insert(entry.cardPath, entry);
  if (QFileInfo::exists(entry.cardPath)) {
    inspectCard(entry.cardPath, !onMountedVolume(entry.cardPath));
    return;
  }
  UserNotice notice;
  notice.title = QStringLiteral("Import en attente");
  notice.body = QStringLiteral("Rebranche la carte « ") + lastComponent(entry.cardPath) +
                QStringLiteral(" » : l'import reprendra tout seul.");
  UserNotices::post(notice);
}

void CardIntakeController::verifyFromNotice(const QString& diskUUID) {
  for (const VolumeIdentity& v : host_.volumes())
    if (v.uuid == diskUUID) {
      host_.verifyDisk(v);
      return;
    }
}
