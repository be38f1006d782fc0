// CardIntakeController: inspection, the shown card and its queueing, withdrawing and resuming queued cards.
// Its other parts: card_intake_controller_disks.cpp, card_intake_controller_index.cpp,
// card_intake_controller_plan.cpp, card_intake_controller_review.cpp.
#include "app/import/card_intake_controller.h"

#include "app/cards/user_notices.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/state/error_log.h"
#include "common/vantel_error.h"
#include "common/platform_words.h"
#include "core/database/app_database.h"
#include "core/ingest/camera_search.h"
#include "core/ingest/card_inspector.h"
#include "core/ingest/ffprobe_exiftool_probe.h"
#include "platform/heap_tuning.h"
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

// A card another import still waits for or copies, by its name.
QString alreadyImporting(const QString& card) {
  return QStringLiteral("La carte ") + card +
         QStringLiteral(" est déjà en cours d'import : attends la fin de sa copie, plus bas.");
}

// Whether the card awaited at a place is the one mounted there now, by their volume UUIDs: cards of one camera make
// share their volume name, so a card swapped in takes the same mount folder. Where either is unknown, the place alone
// decides.
bool sameOrUnknown(const QString& awaited, const QString& here) {
  return awaited.isEmpty() || here.isEmpty() || awaited == here;
}

// From the inspection's pool thread: runs fn on the main thread while the controller lives. The guard was made on
// the main thread and is looked at only there; the post itself names no context.
template <typename F>
void onMain(const QPointer<CardIntakeController>& self, F fn) {
  Async::post(nullptr, [self, fn = std::move(fn)]() mutable {
    if (self) fn(*self);
  });
}

}  // namespace

CardIntakeController::CardIntakeController(Parts parts, Services services, QObject* parent)
    : CardIntakeController(parts, std::move(services), std::make_shared<FFProbeExifToolProbe>(), parent) {}

CardIntakeController::CardIntakeController(Parts parts, Services services, std::shared_ptr<const MediaProbe> probe,
                                           QObject* parent)
    : QObject(parent),
      parts_(parts),
      services_(std::move(services)),
      probe_(std::move(probe)),
      ejector_(&DiskEject::eject) {
  heldRoomWatch_.setInterval(std::chrono::milliseconds(500));
  connect(&heldRoomWatch_, &QTimer::timeout, this, &CardIntakeController::followHeldRoom);
  connect(&parts_.imports, &ImportsModel::copyWorkChanged, this, [this] {
    if (parts_.imports.copyWork().isEmpty())
      heldRoomWatch_.stop();
    else if (!heldRoomWatch_.isActive())
      heldRoomWatch_.start();
    // A copy that ended has given its room back before it left the list.
    followHeldRoom();
  });
  connect(&parts_.imports, &ImportsModel::jobsChanged, this, &CardIntakeController::takeUpAfterImports);
  // Looked at each second, the turn being the clock's and not the timer's; a review is made once per turn.
  savedWatch_.setInterval(std::chrono::seconds(1));
  connect(&savedWatch_, &QTimer::timeout, this, &CardIntakeController::followSavedTurn);
  savedWatch_.start();
  connect(this, &CardIntakeController::reviewChanged, this, &CardIntakeController::followCardJobs);
  connect(&parts_.cards, &CardsModel::cardChanged, this, &CardIntakeController::followCardJobs);
  connect(&parts_.cards, &CardsModel::cardsWaitingChanged, this, &CardIntakeController::followCardJobs);
}

void CardIntakeController::followCardJobs() {
  const std::optional<DetectedCard>& shown = parts_.cards.card();
  // Only a review of the card as it is now, for its current choices, says what the disks hold of it.
  std::optional<bool> current;  // its key is asked only when a job may need it
  const auto reviewed = [&] {
    if (!current)
      current = shown && review_.card == shown->id && review_.plan && !review_.key.isEmpty() &&
                review_.key == reviewKey(*shown);
    return *current;
  };
  const auto onScreen = [&](const QString& path) {
    if (shown && !shown->isFolder && shown->volumePath == path) return true;
    const QList<DetectedCard>& waiting = parts_.cards.cardsWaiting();
    return std::any_of(waiting.cbegin(), waiting.cend(),
                       [&](const DetectedCard& c) { return !c.isFolder && c.volumePath == path; });
  };
  QList<ImportJob> jobs = parts_.imports.jobs();
  bool changed = false;
  for (ImportJob& j : jobs) {
    bool unsaved = j.cardUnsavedSince;
    if (j.step != ImportJob::Step::done || !j.cardPath || !(j.formatable || j.singleCopy)) unsaved = false;
    // Unplugged, or another card of the same name in its place: this import's verdict is all there is to say.
    else if (!onScreen(*j.cardPath) || !sameOrUnknown(j.cardUUID.value_or(QString()), uuidAt(*j.cardPath)))
      unsaved = false;
    // A review for another project says nothing of this import's copies: the last word stands.
    else if (shown && shown->volumePath == *j.cardPath &&
             parts_.cards.selectedProject().value_or(QString()) == j.project && reviewed())
      unsaved = !review_.savedCopies.has_value();
    if (unsaved == j.cardUnsavedSince) continue;
    j.cardUnsavedSince = unsaved;
    changed = true;
  }
  if (changed) parts_.imports.setJobs(jobs);
}

void CardIntakeController::followSavedTurn() {
  const qint64 turn = now().toSecsSinceEpoch() / savedFresh.count();
  if (turn == savedTurn_) return;
  savedTurn_ = turn;
  if (const std::optional<DetectedCard>& card = parts_.cards.card()) review(*card);
}

void CardIntakeController::followHeldRoom() {
  const quint64 changes = VerifiedCopier::promiseChanges();
  if (changes == promisesSeen_) return;
  promisesSeen_ = changes;
  // The key holds the room promised on the card's disks: the review is made again only when that room changed.
  if (const std::optional<DetectedCard>& card = parts_.cards.card()) review(*card);
}

CardIntakeController::~CardIntakeController() { stop_.request_stop(); }

void CardIntakeController::startNotifier(Notifier& notifier) {
  QPointer<CardIntakeController> self(this);
  notifier.start(this, {[self](const QUuid& job) {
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
}

// --- Inspection

void CardIntakeController::inspectCard(const QString& path, bool folder) {
  if (services_.withNightDisk) services_.withNightDisk(QStringLiteral("pour l'import"), [] {});
  QPointer<CardIntakeController> self(this);
  const auto db = parts_.library.db();
  const CardInspector::CameraTable table = parts_.settings.settings().cameraTable();
  const auto probe = probe_;
  // Set on the main thread when the card takes the archive station's road; read there at the hand-over.
  auto station = std::make_shared<bool>(false);
  // The card's label as read at its mount: reading its device again could wait on a card that no longer answers.
  const QString label = folder ? QString() : nameAt(path);

  Async::run([self, db, table, probe, path, folder, station, label, stop = stop_.get_token()] {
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
    auto volumeName = [&] { return label.isEmpty() ? lastComponent(path) : label; };
    // The walk and the probing of a card of many files, and the card panel that redraws its figures over every file
    // at each count shown, allocate and free on many threads all along.
    const HeapTuning::PeriodicRelease release;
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
      c.retryReading_.remove(card.volumePath);
      *station = c.parts_.settings.settings().archiveStation && !card.isFolder;
      if (*station) {
        c.stationReading_.append(card.volumeName);
        emit c.stationReadingChanged();
      } else if (c.resumesHere(card.volumePath)) {
        // Taken up once read, never shown: until then the screen says so, the card plugged in.
        c.resumeReading_.insert(card.volumePath, card.volumeName);
        emit c.resumeReadingChanged();
      } else if (!c.heldHere(card.volumePath)) {
        if (!c.parts_.cards.card()) {
          c.present(card);
        } else {
          c.parts_.cards.setCardsWaiting(c.parts_.cards.cardsWaiting() + QList<DetectedCard>{card});
        }
        if (c.parts_.settings.settings().openPanelOnCard && !card.isFolder && c.services_.openMenuBarPanel)
          c.services_.openMenuBarPanel();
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
    const MediaProbe::Results probed = probe->probeAll(
        files,
        [&](const QString& file, const MediaInfo* info, qsizetype, qsizetype) {
          if (info) ++entries;
          if (search.probed(file, info) && search.camera())
            onMain(self, [path, camera = *search.camera()](CardIntakeController& c) { c.cameraFound(path, camera); });
          if (entries % 5 == 0)
            onMain(self, [path, n = entries](CardIntakeController& c) {
              c.updateDetected(path, [n](DetectedCard& d) { d.probed = n; });
            });
        },
        stop);
    if (stop.stop_requested()) return;  // the application is going: nobody waits for this card any more
    card.inspection.suggestedCamera = search.camera();
    card.infos = probed.infos;
    card.probing = false;
    // A file read only in part (a read of the card that stopped answering) is said; one that no tool reads is not,
    // its facts are simply missing.
    std::optional<QString> partly;
    for (auto it = probed.failures.cbegin(); it != probed.failures.cend() && !partly; ++it)
      if (probed.infos.contains(it.key()) && !it.value().isEmpty()) partly = it.value();
    onMain(self, [card, station, partly](CardIntakeController& c) {
      c.probeEnded(card, *station);
      if (partly) c.parts_.window.report(QStringLiteral("Carte ") + card.volumeName + QStringLiteral(" : ") + *partly);
    });
  });
}

void CardIntakeController::notACard(const QString& path, bool folder, const std::optional<QString>& readError) {
  retryChoices_.remove(path);
  const bool retried = retryReading_.remove(path);
  // Not a card: only a folder the user chose, a card that could not be read, or a card the user asked to read
  // again, is worth a message.
  if (folder)
    parts_.window.report(QStringLiteral("Impossible de lire le dossier ") + lastComponent(path) +
                         PlatformWords::apply(QStringLiteral(
                             ". Vérifie qu'il est branché et que ce Mac a le droit de le lire, puis réessaie.")));
  else if (readError)
    parts_.window.report(*readError);
  else if (retried)
    // Pulled after its import stopped, the card leaves its empty mount folder behind: the press must not go unanswered.
    parts_.window.report(QStringLiteral("La carte ") + lastComponent(path) +
                         QStringLiteral(" n'est plus branchée : rebranche-la, puis réessaie. Ne la formate pas."));
  auto& entries = parts_.imports.resumeEntries();
  // Another volume at the card's place says nothing of the card itself, which is still awaited.
  if (const auto it = entries.find(path); it != entries.end() && resumesHere(path)) {
    const QUuid id = it->id;
    entries.erase(it);
    parts_.imports.queue().finished(id);  // a queued card that can no longer be read leaves the queue
  }
}

void CardIntakeController::cameraFound(const QString& path, const QString& camera) {
  updateDetected(path, [&camera](DetectedCard& d) { d.inspection.suggestedCamera = camera; });
  // The shown card was presented before its camera was known: fill in what the user has not typed.
  if (!parts_.cards.card() || parts_.cards.card()->volumePath != path || !parts_.cards.cameraName().isEmpty()) return;
  parts_.cards.setCameraName(camera);
  if (parts_.cards.cardOperator().isEmpty())
    parts_.cards.setCardOperator(parts_.settings.settings().cameraOperators.value(camera.toUpper()));
}

void CardIntakeController::probeEnded(const DetectedCard& card, bool station) {
  const QString path = card.volumePath;
  // The station has read the card, whichever road it takes now.
  if (station && stationReading_.removeAll(card.volumeName) > 0) emit stationReadingChanged();
  auto& entries = parts_.imports.resumeEntries();
  if (const auto it = entries.find(path); it != entries.end() && resumesHere(path)) {
    const CardQueue::Entry entry = *it;
    entries.erase(it);
    resumedCards_.remove(path);
    takeUpAfterReading(card, entry);
  } else if (station) {
    stationArchive(card);
  } else {
    endResumeReading(path);
    updateDetected(path, [&card](DetectedCard& d) {
      d.infos = card.infos;
      d.probing = false;
    });
  }
  // The probing of a large card allocated and freed much on many threads: its free pages go back.
  Async::run([] { HeapTuning::releaseFreePages(); });
}

// --- Presentation and queueing

void CardIntakeController::present(const DetectedCard& inspected) {
  DetectedCard card = inspected;
  std::optional<CardQueue::Entry> retry;
  if (const auto it = retryChoices_.find(card.volumePath); it != retryChoices_.end()) {
    // They are the stopped card's: another card of the same name mounted at its place since is a card of its own.
    if (sameOrUnknown(it->cardUUID.value_or(QString()), uuidAt(card.volumePath))) retry = *it;
    retryChoices_.erase(it);
  }
  if (retry) {
    if (retry->selection) card.selection = QSet<QString>(retry->selection->begin(), retry->selection->end());
    if (retry->clockOffset) card.clockOffset = *retry->clockOffset;
    if (retry->rawOnly) card.rawOnly = retry->rawOnly;
  }
  parts_.cards.setCard(card);
  if (retry) {
    if (!retry->project.isEmpty()) parts_.cards.setSelectedProject(retry->project);
    parts_.cards.setCameraName(retry->camera);
    parts_.cards.setCardName(retry->cardName);
    parts_.cards.setCardOperator(retry->operatorName);
    parts_.cards.setTwoDisks(retry->twoDisks);
    parts_.cards.setShootingNote(retry->note);
    return;
  }
  const QString camera = card.inspection.suggestedCamera.value_or(QString());
  parts_.cards.setCameraName(camera);
  parts_.cards.setCardName(QString());
  parts_.cards.setCardOperator(parts_.settings.settings().cameraOperators.value(camera.toUpper()));
  if (!parts_.cards.selectedProject() && parts_.library.event())
    parts_.cards.setSelectedProject(parts_.library.event()->project);
}

void CardIntakeController::skipCard() {
  const std::optional<DetectedCard> shown = parts_.cards.card();
  if (!shown || parts_.cards.cardsWaiting().isEmpty()) return;
  parts_.cards.setCardsWaiting(parts_.cards.cardsWaiting() + QList<DetectedCard>{*shown});
  showNextCard();
}

void CardIntakeController::showNextCard() {
  QList<DetectedCard> waiting = parts_.cards.cardsWaiting();
  if (waiting.isEmpty()) {
    parts_.cards.setCard(std::nullopt);
    // The review of the card that went holds its plans, the whole card's twice: they go now, not at the next card's
    // review, which would keep them through the whole copy of a card of many files. A review still running finds
    // no card shown and lets its own go.
    if (!reviewBusy_) Async::run([old = std::exchange(review_, Review())] {});
    // A review still running stops at its next plan: the import plans its own.
    if (reviewWanted_) *reviewWanted_ = false;
    return;
  }
  const DetectedCard next = waiting.takeFirst();
  parts_.cards.setCardsWaiting(waiting);
  present(next);
}

void CardIntakeController::updateDetected(const QString& volumePath, const std::function<void(DetectedCard&)>& change) {
  if (parts_.cards.card() && parts_.cards.card()->volumePath == volumePath) {
    DetectedCard shown = *parts_.cards.card();
    change(shown);
    parts_.cards.setCard(shown);
  }
  QList<DetectedCard> waiting = parts_.cards.cardsWaiting();
  for (DetectedCard& c : waiting)
    if (c.volumePath == volumePath) {
      change(c);
      parts_.cards.setCardsWaiting(waiting);
      return;
    }
}

void CardIntakeController::startImport() {
  // One press at a time: the card is queued once its plan is ready.
  if (!parts_.cards.card() || preparing_) return;
  const DetectedCard card = *parts_.cards.card();
  // The same card on a second reader, or its clone, while it is copied into that project: both copies would write
  // the same files at once.
  const std::optional<QString> chosen = parts_.cards.selectedProject();
  const std::optional<ProjectName> project = chosen ? ProjectName::existingFolder(*chosen) : std::nullopt;
  if (project && copiedIntoProject(card, project->folderName())) return;
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = card.volumePath;
  entry.project = parts_.cards.selectedProject().value_or(QString());
  entry.camera = parts_.cards.cameraName();
  entry.operatorName = parts_.cards.cardOperator();
  entry.cardName = parts_.cards.cardName();
  entry.twoDisks = parts_.cards.twoDisks();
  entry.rushFolder = parts_.projects.folder(parts_.cards.selectedProject(), false);
  entry.note = parts_.cards.shootingNote();
  if (card.selection) {
    QStringList selection(card.selection->begin(), card.selection->end());
    std::sort(selection.begin(), selection.end());
    entry.selection = selection;
  }
  if (card.clockOffset != 0) entry.clockOffset = card.clockOffset;
  entry.rawOnly = rawOnly(card);
  // The import plans for itself what a review still running would: that review stops at its next plan rather than
  // making a third whole-card plan beside it. One the import leaves on screen is made again.
  if (reviewWanted_) *reviewWanted_ = false;
  prepareImport(card, entry);
}

void CardIntakeController::takeUp(const DetectedCard& card, const CardQueue::Entry& entry,
                                  std::function<void(bool)> then) {
  // An entry the queue file kept from the last run, not a stop the user resumed by hand.
  const QList<CardQueue::Entry>& saved = parts_.imports.queue().saved();
  const bool restored =
      std::any_of(saved.cbegin(), saved.cend(), [&](const CardQueue::Entry& e) { return e.id == entry.id; });
  enqueuePlanned(card, entry, [this, card, entry, restored, then = std::move(then)](bool queued) {
    endResumeReading(card.volumePath);
    if (!queued) {
      resumeLater(card, entry);
      if (then) then(false);
      return;
    }
    // A copy found finished has said so itself.
    const QList<ImportJob>& jobs = parts_.imports.jobs();
    const bool finished =
        std::any_of(jobs.cbegin(), jobs.cend(), [&](const ImportJob& j) { return j.id == entry.id && j.finished(); });
    if (restored && !finished) {
      UserNotice notice;
      notice.title = QStringLiteral("Import repris");
      notice.body = QStringLiteral("La copie de ") + card.volumeName + QStringLiteral(" vers ") + entry.project +
                    QStringLiteral(", interrompue au dernier lancement, reprend là où elle s'était arrêtée.");
      UserNotices::post(notice);
    }
    if (then) then(true);
  });
}

void CardIntakeController::takeUpAfterReading(const DetectedCard& card, const CardQueue::Entry& entry) {
  QList<CardFile> toRead = card.hashes ? filesToCompare(card, entry.project) : QList<CardFile>();
  if (toRead.isEmpty()) {
    takeUp(card, entry);
    return;
  }
  readFromCard(card, std::move(toRead), [this, card, entry] { takeUp(card, entry); });
}

void CardIntakeController::resumeLater(const DetectedCard& card, const CardQueue::Entry& entry) {
  const QStringList problems = parts_.imports.lastEnqueueProblems();
  const QString joined = problems.join(QLatin1Char(' '));
  ErrorLog::append(QStringLiteral("Reprise de ") + card.volumeName + QStringLiteral(" → ") + entry.project +
                   QStringLiteral(" impossible pour l'instant : ") + joined);
  // The blockers that ask for a disk to be plugged in say so.
  const bool waitsForDisk = std::any_of(problems.begin(), problems.end(), [](const QString& p) {
    return p.contains(QStringLiteral("branché")) || p.contains(QStringLiteral("Branche"));
  });
  if (waitsForDisk) {
    heldForImport_.remove(entry.cardPath);
    resumeBlocked_.insert(entry.cardPath, {card, entry, uuidAt(entry.cardPath)});
    emit resumeBlockedChanged();
    parts_.window.report(QStringLiteral("La copie de ") + card.volumeName +
                         QStringLiteral(" reprendra dès que le disque manquant sera branché (") + joined +
                         QStringLiteral(")."));
    return;
  }
  parts_.imports.queue().finished(entry.id);
  parts_.window.report(QStringLiteral("La copie de ") + card.volumeName +
                       QStringLiteral(" n'a pas pu reprendre toute seule : ") + joined +
                       QStringLiteral(" Vérifie les réglages de la carte et relance-la."));
  if (!parts_.cards.card())
    present(card);
  else
    parts_.cards.setCardsWaiting(parts_.cards.cardsWaiting() + QList<DetectedCard>{card});
}

void CardIntakeController::retryBlockedResumes() {
  const QMap<QString, Blocked> blocked = std::exchange(resumeBlocked_, {});
  if (blocked.isEmpty()) return;
  heldForImport_.clear();
  for (const Blocked& b : blocked) retryingBlocked_.insert(b.entry.cardPath, b.cardUUID);
  emit resumeBlockedChanged();
  retryBlocked(blocked.values());
}

void CardIntakeController::retryBlocked(QList<Blocked> left) {
  if (left.isEmpty()) return;
  const Blocked b = left.takeFirst();
  // Whether the card is still there is asked of the disk on the pool.
  Async::run(
      this, [path = b.entry.cardPath] { return QFileInfo::exists(path); },
      [this, b, left = std::move(left)](bool there) mutable {
        if (!there) {
          retryingBlocked_.remove(b.entry.cardPath);
          retryBlocked(std::move(left));
          return;
        }
        // Cards of one make share their name: another one plugged in meanwhile holds none of the files read. The
        // import waits for its own card, which is read again when it comes back.
        const QString here = uuidAt(b.entry.cardPath);
        if (!b.cardUUID.isEmpty() && !here.isEmpty() && here != b.cardUUID) {
          retryingBlocked_.remove(b.entry.cardPath);
          resumedCards_.insert(b.entry.cardPath, b.cardUUID);
          parts_.imports.resumeEntries().insert(b.entry.cardPath, b.entry);
          parts_.window.report(QStringLiteral("Rebranche la carte « ") + lastComponent(b.entry.cardPath) +
                               QStringLiteral(" » : l'import reprendra tout seul."));
          retryBlocked(std::move(left));
          return;
        }
        // Its card plugged back before the disk and imported by hand into that project: both would write the same
        // files at once. It waits for that import to end, held as it was, and is taken up when it does.
        const std::optional<ProjectName> project = ProjectName::existingFolder(b.entry.project);
        if (project && copiedIntoProject(b.card, project->folderName())) {
          retryingBlocked_.remove(b.entry.cardPath);
          resumeBlocked_.insert(b.entry.cardPath, b);
          heldForImport_.insert(b.entry.cardPath);
          emit resumeBlockedChanged();
          retryBlocked(std::move(left));
          return;
        }
        takeUp(b.card, b.entry, [this, b, left = std::move(left)](bool queued) mutable {
          // A refusal has held it again or shown its card: either way it is no longer being tried.
          retryingBlocked_.remove(b.entry.cardPath);
          if (queued) takenUpFromHold_.insert(b.entry.cardPath, {b.entry.id, b.cardUUID});
          if (queued && parts_.window.lastError()) parts_.window.setLastError(std::nullopt);
          retryBlocked(std::move(left));
        });
      });
}

// --- Withdrawing and resuming

void CardIntakeController::removeFromQueue(const QUuid& job) {
  if (!parts_.imports.queue().remove(job)) return;
  QList<ImportJob> jobs = parts_.imports.jobs();
  const auto it = std::find_if(jobs.cbegin(), jobs.cend(), [&](const ImportJob& j) { return j.id == job; });
  const std::optional<QString> cardPath = it != jobs.cend() ? it->cardPath : std::nullopt;
  jobs.removeIf([&](const ImportJob& j) { return j.id == job; });
  parts_.imports.setJobs(jobs);
  // A card still plugged in comes back on screen; whether it is there is asked of the disk on the pool.
  if (cardPath)
    Async::run(
        this, [path = *cardPath] { return QFileInfo::exists(path); },
        [this, path = *cardPath](bool there) {
          if (there) inspectCard(path, false);
        });
}

void CardIntakeController::retryCard(const QUuid& job) {
  const QList<ImportJob>& jobs = parts_.imports.jobs();
  const auto it = std::find_if(jobs.cbegin(), jobs.cend(), [&](const ImportJob& j) { return j.id == job; });
  if (it == jobs.cend() || !it->cardPath) return;
  if (copiedElsewhere(*it->cardPath, job)) return;
  // A second press before the card is read would read it again and queue it behind itself.
  if (retryReading_.contains(*it->cardPath)) return;
  retryReading_.insert(*it->cardPath);
  if (it->entry) retryChoices_.insert(*it->cardPath, *it->entry);
  inspectCard(*it->cardPath, false);
}

bool CardIntakeController::copiedIntoProject(const DetectedCard& card, const QString& project) {
  if (!importsIntoProject(card, project)) return false;
  parts_.window.report(alreadyImporting(card.volumeName));
  return true;
}

bool CardIntakeController::importsIntoProject(const DetectedCard& card, const QString& project) const {
  const QList<ImportJob>& jobs = parts_.imports.jobs();
  return !card.isFolder && std::any_of(jobs.cbegin(), jobs.cend(), [&](const ImportJob& j) {
    return j.unfinished() && j.project == project && sameCard(j.cardPath, card.volumePath);
  });
}

bool CardIntakeController::heldHere(const QString& cardPath) const {
  const QString here = uuidAt(cardPath);
  if (const auto b = resumeBlocked_.constFind(cardPath); b != resumeBlocked_.cend())
    return sameOrUnknown(b->cardUUID, here);
  if (const auto r = retryingBlocked_.constFind(cardPath); r != retryingBlocked_.cend()) return sameOrUnknown(*r, here);
  const auto t = takenUpFromHold_.constFind(cardPath);
  if (t == takenUpFromHold_.cend() || !sameOrUnknown(t->second, here)) return false;
  const QList<ImportJob>& jobs = parts_.imports.jobs();
  return std::any_of(jobs.cbegin(), jobs.cend(),
                     [&](const ImportJob& j) { return j.id == t->first && j.unfinished(); });
}

void CardIntakeController::endResumeReading(const QString& cardPath) {
  if (resumeReading_.remove(cardPath) > 0) emit resumeReadingChanged();
}

void CardIntakeController::takeUpAfterImports() {
  if (heldForImport_.isEmpty()) return;
  QList<Blocked> due;
  for (auto it = heldForImport_.begin(); it != heldForImport_.end();) {
    const auto held = resumeBlocked_.find(*it);
    if (held == resumeBlocked_.end()) {
      it = heldForImport_.erase(it);
      continue;
    }
    const std::optional<ProjectName> project = ProjectName::existingFolder(held->entry.project);
    if (project && importsIntoProject(held->card, project->folderName())) {
      ++it;
      continue;
    }
    due << *held;
    retryingBlocked_.insert(held.key(), held->cardUUID);
    resumeBlocked_.erase(held);
    it = heldForImport_.erase(it);
  }
  if (due.isEmpty()) return;
  emit resumeBlockedChanged();
  retryBlocked(std::move(due));
}

bool CardIntakeController::sameCard(const std::optional<QString>& jobCard, const QString& cardPath) const {
  if (!jobCard) return false;
  if (*jobCard == cardPath) return true;
  const QString uuid = uuidAt(*jobCard);
  return !uuid.isEmpty() && uuid == uuidAt(cardPath);
}

std::optional<VolumeIdentity> CardIntakeController::mountedAt(const QString& root) const {
  for (const VolumeIdentity& v : parts_.disks.volumes())
    if (v.rootPath && QDir::cleanPath(*v.rootPath) == QDir::cleanPath(root)) return v;
  return std::nullopt;
}

QString CardIntakeController::uuidAt(const QString& root) const {
  const std::optional<VolumeIdentity> v = mountedAt(root);
  return v ? v->uuid : QString();
}

QString CardIntakeController::nameAt(const QString& root) const {
  const std::optional<VolumeIdentity> v = mountedAt(root);
  return v ? v->name : QString();
}

bool CardIntakeController::resumesHere(const QString& cardPath) const {
  const auto entry = parts_.imports.resumeEntries().constFind(cardPath);
  if (entry == parts_.imports.resumeEntries().cend()) return false;
  // An entry of the queue file written before it kept a UUID has none: its place alone decides.
  const QString awaited = resumedCards_.value(cardPath, entry->cardUUID.value_or(QString()));
  const QString here = uuidAt(cardPath);
  return sameOrUnknown(awaited, here);
}

bool CardIntakeController::copiedElsewhere(const QString& cardPath, const QUuid& job) {
  if (!ImportJob::anotherUnfinished(parts_.imports.jobs(), cardPath, job)) return false;
  parts_.window.report(alreadyImporting(lastComponent(cardPath)));
  return true;
}

void CardIntakeController::resumeImport(const QUuid& job) {
  auto& failed = parts_.imports.failedEntries();
  const auto it = failed.find(job);
  if (it == failed.end()) return;
  // Kept: once that copy is over, the stopped one can still be taken up.
  if (copiedElsewhere(it->cardPath, job)) return;
  CardQueue::Entry entry = *it;
  failed.erase(it);
  const QList<ImportJob>& jobs = parts_.imports.jobs();
  const auto stopped = std::find_if(jobs.cbegin(), jobs.cend(), [&](const ImportJob& j) { return j.id == job; });
  if (stopped != jobs.cend() && stopped->cardUUID)
    resumedCards_.insert(entry.cardPath, *stopped->cardUUID);
  else
    resumedCards_.remove(entry.cardPath);
  entry.id = QUuid::createUuid();  // the resumed import is a new job
  parts_.imports.resumeEntries().insert(entry.cardPath, entry);
  // Whether the card is there is asked of the disk on the pool.
  Async::run(
      this, [path = entry.cardPath] { return QFileInfo::exists(path); },
      [this, path = entry.cardPath](bool there) {
        if (there) {
          inspectCard(path, !AppPaths::underMountRoots(path));
          return;
        }
        UserNotice notice;
        notice.title = QStringLiteral("Import en attente");
        notice.body = QStringLiteral("Rebranche la carte « ") + lastComponent(path) +
                      QStringLiteral(" » : l'import reprendra tout seul.");
        UserNotices::post(notice);
      });
}

bool CardIntakeController::enqueue(const DetectedCard& card, const CardQueue::Entry& entry) {
  return services_.enqueue && services_.enqueue(card, entry);
}

void CardIntakeController::verifyFromNotice(const QString& diskUUID) {
  for (const VolumeIdentity& v : parts_.disks.volumes())
    if (v.uuid == diskUUID) {
      if (services_.verifyDisk) services_.verifyDisk(v);
      return;
    }
}
