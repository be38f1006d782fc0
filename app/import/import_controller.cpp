// ImportController: the queue of cards, the import workers, the copy's choices and the job shown on screen.
// Its other parts: import_run.cpp, import_handoffs.cpp, import_thumbnails.cpp.
#include "app/import/import_controller.h"

#include "app/import/card_intake_controller.h"
#include "app/import/progress_notices.h"
#include "app/cards/user_notices.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "core/events/card_verdict.h"
#include "core/ingest/camera_clock.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/photo_pairs.h"
#include "core/ingest/relative_path.h"
#include "core/ingest/shooting_note.h"
#include "platform/heap_tuning.h"
#include "platform/fs_name.h"
#include "common/text_fold.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The keywords a card takes from its project and sub-project names.
QStringList projectKeywords(const QString& project, const std::optional<QString>& sub) {
  QStringList words;
  QString name = project;
  if (name.startsWith(QLatin1String("P-")) || name.startsWith(QLatin1String("P_"))) name = name.mid(2);
  if (!name.trimmed().isEmpty()) words.append(name);
  if (sub && !sub->isEmpty() && *sub != QStringLiteral("Général")) words.append(*sub);
  return words;
}

}  // namespace

ImportController::ImportController(Parts parts, Services services, QObject* parent)
    : QObject(parent), parts_(parts), services_(std::move(services)) {}

ImportController::~ImportController() {
  std::list<std::jthread> runs;
  {
    std::lock_guard guard(runsLock_);
    runs.swap(runs_);
  }
  for (std::jthread& run : runs) run.request_stop();
  runs.clear();  // joins
  // A copy that ended as the application went is not resumed at the next start.
  for (const QUuid& id : std::as_const(settled_)) parts_.imports.queue().finished(id);
}

void ImportController::startWorker(std::function<void(std::stop_token)> work) {
  std::lock_guard guard(runsLock_);
  ++running_;
  runs_.emplace_back([this, work = std::move(work)](std::stop_token stop) mutable {
    work(stop);
    // What the job held (a card's plan, its results) goes now, and the pages it freed go back to the system; not
    // when the application is going, which hands everything back anyway.
    work = nullptr;
    if (!stop.stop_requested()) HeapTuning::releaseFreePages();
    std::lock_guard done(runsLock_);
    --running_;
  });
}

int ImportController::workers() const {
  std::lock_guard guard(runsLock_);
  return running_;
}

// ---- the queue road ----

bool ImportController::enqueue(const DetectedCard& card, const CardQueue::Entry& entry) {
  auto [own, choices] = entryPlan(card, entry);
  return startCopy(own, entry, std::move(choices));
}

std::pair<DetectedCard, CardChoices> ImportController::entryPlan(const DetectedCard& card,
                                                                 const CardQueue::Entry& entry) const {
  DetectedCard own = card;
  if (entry.selection) own.selection = QSet<QString>(entry.selection->cbegin(), entry.selection->cend());
  if (entry.clockOffset) own.clockOffset = *entry.clockOffset;
  if (entry.rawOnly) own.rawOnly = *entry.rawOnly;
  CardChoices choices = entryChoices(parts_.cards.choices(), entry, parts_.library.event().has_value());
  // In event mode a network mirror is copied later by the central computer: one disk here.
  if (parts_.library.event() && choices.twoDisks) {
    if (const auto b = parts_.disks.backup(choices); b && b->uuid.startsWith(QLatin1String("net:")))
      choices.twoDisks = false;
  }
  return {std::move(own), std::move(choices)};
}

CardChoices ImportController::entryChoices(const CardChoices& shown, const CardQueue::Entry& entry, bool inEvent) {
  CardChoices c = shown;
  if (!c.project || *c.project != entry.project) {
    c.project = entry.project;
    // No disk chosen: the project's remembered work disk and the backup disk that holds it stand in.
    if (!inEvent) {
      c.work.reset();
      c.backup.reset();
    }
  }
  c.camera = entry.camera;
  c.operatorName = entry.operatorName;
  c.cardName = entry.cardName;
  c.twoDisks = entry.twoDisks;
  c.note = entry.note;
  c.rushFolder = entry.rushFolder;
  return c;
}

std::optional<IngestPlan> ImportController::computePlan(const DetectedCard& card, const CardChoices& choices) const {
  if (!services_.computePlan) return std::nullopt;
  return services_.computePlan(card, true, choices);
}

void ImportController::keepResumedTargets(IngestPlan& plan, const CardQueue::Entry& entry) {
  // The card's dates may have been read since the attempt (an import started while they were still being read), and
  // one card must not end in two dated folders, nor leave the partial copies of the first attempt where nothing
  // resumes them.
  if (!entry.targets) return;
  for (PlannedCopy& copy : plan.copies)
    if (const auto it = entry.targets->constFind(copy.source.relativePath); it != entry.targets->cend())
      copy.relativeTarget = *it;
}

std::optional<IngestPlan> ImportController::diskCheckedPlan(const DetectedCard& card) {
  const CardChoices& c = parts_.cards.choices();
  const AppSettings& s = parts_.settings.settings();
  qsizetype known = 0;
  for (const auto& copies : card.known) known += copies.size();
  const auto work = parts_.disks.work();
  const auto backup = parts_.disks.backup();
  const CacheKey key{card.id.toString(),
                     c.project.value_or(QString()),
                     parts_.projects.folder(c.project, false),
                     s.folderMemory.folder(c.project, true, s.photoFolder),
                     c.twoDisks ? QStringLiteral("true") : QStringLiteral("false"),
                     work ? work->uuid : QString(),
                     backup ? backup->uuid : QString(),
                     QString::number(known),
                     QString::number(card.hashes ? card.hashes->count() : 0)};
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const auto memo = diskPlanMemo_.constFind(key);
  // One dated ahead (the clock was set back) is old, else the disks would not be looked at until the clock caught up.
  if (memo != diskPlanMemo_.cend() && memo->date <= now && memo->date.msecsTo(now) < 20'000) return memo->plan;
  std::optional<IngestPlan> plan = computePlan(card, c);
  if (diskPlanMemo_.size() >= 7) diskPlanMemo_.clear();
  diskPlanMemo_.insert(key, Memo{now, plan});
  return plan;
}

std::optional<int> ImportController::savedCopies(const DetectedCard& card) {
  if (!card.inspection.unreadFolders.isEmpty()) return std::nullopt;
  DetectedCard whole = card;
  whole.selection.reset();
  return CardIntakeController::savedOn(card, diskCheckedPlan(whole), parts_.disks.importDestinations());
}

std::optional<QDateTime> ImportController::queueFinish() const {
  QList<qint64> remaining;
  for (const ImportJob& j : parts_.imports.jobs()) {
    if (!j.unfinished()) continue;
    if (!j.progress || j.progress->bytesTotal < 1)
      remaining.append(j.bytes * (j.mode + 1));
    else
      remaining.append(qMax<qint64>(0, j.progress->bytesTotal - j.progress->bytesDone));
  }
  return QueueEstimate::finish(remaining, parts_.settings.settings().lastSpeed, QDateTime::currentDateTimeUtc());
}

// ---- the application turn ----

void ImportController::acquireAppTurn(std::function<void()> granted) {
  if (!appBusy_) {
    appBusy_ = true;
    granted();
    return;
  }
  appWaiters_.push_back(std::move(granted));
}

void ImportController::releaseAppTurn() {
  if (appWaiters_.empty()) {
    appBusy_ = false;
    return;
  }
  // The turn passes straight to the oldest waiter: no newcomer can slip in between.
  auto next = std::move(appWaiters_.front());
  appWaiters_.pop_front();
  next();
}

// ---- the start of a card copy ----

namespace {

// The volume UUID of the card read, so that a resume or a retry of its import waits for this card, not another of
// the same name mounted at its place.
std::optional<QString> cardVolumeUUID(const QList<VolumeIdentity>& volumes, const DetectedCard& card) {
  std::optional<QString> uuid;
  if (!card.isFolder)
    for (const VolumeIdentity& v : volumes)
      if (v.rootPath && QDir::cleanPath(*v.rootPath) == QDir::cleanPath(card.volumePath) && !v.uuid.isEmpty())
        uuid = v.uuid;
  return uuid;
}

QString jobTitle(const CardImport& import) {
  return import.cardLabel + QStringLiteral(" · ") + import.plan.camera +
         (import.operatorName.isEmpty() ? QString() : QStringLiteral(" · ") + import.operatorName) +
         QStringLiteral(" → ") + import.plan.project.folderName();
}

}  // namespace

bool ImportController::finishedBefore(const DetectedCard& card, const CardQueue::Entry& entry, const IngestPlan& plan,
                                      const QStringList& problems, const CardChoices& choices) {
  const QList<CardQueue::Entry>& saved = parts_.imports.queue().saved();
  if (std::none_of(saved.cbegin(), saved.cend(), [&](const CardQueue::Entry& e) { return e.id == entry.id; }))
    return false;
  // Only "already on the disks" stands in the way, and nothing of the card is unknown or out of reach.
  const QString alreadyOn = QStringLiteral("Rien à copier : la carte est déjà sur ");
  if (problems.isEmpty() ||
      std::any_of(problems.cbegin(), problems.cend(), [&](const QString& p) { return !p.startsWith(alreadyOn); }))
    return false;
  if (!card.inspection.unreadFolders.isEmpty() || parts_.settings.settings().archiveStation) return false;
  const auto work = parts_.disks.work(choices);
  const std::optional<Destinations> dests = parts_.disks.importDestinations(choices);
  if (!work || !dests) return false;
  const std::optional<VolumeIdentity> backup =
      choices.twoDisks ? parts_.disks.backup(choices) : std::optional<VolumeIdentity>();
  const CardImport import = makeImport(card, plan, entry.id, *dests, *work, backup, choices);

  CardVerdict::Input input;
  input.disks = CardVerdict::diskCount(dests->list());
  input.sameDisk = dests->backup && input.disks < 2;
  input.isFolder = import.isFolder;
  input.inEvent = import.inEvent;
  input.leftAside = int(import.leftAside.size());
  const CardVerdict verdict = CardVerdict::decide(input);

  ImportJob job;
  job.id = entry.id;
  job.title = jobTitle(import);
  job.project = plan.project.folderName();
  if (!card.isFolder) job.cardPath = card.volumePath;
  // An entry of a queue file written before it kept a UUID has none: the card read now is the one it names.
  CardQueue::Entry recorded = entry;
  if (const std::optional<QString> uuid = cardVolumeUUID(parts_.disks.volumes(), card)) recorded.cardUUID = uuid;
  job.cardUUID = recorded.cardUUID;
  job.mode = int(dests->size());
  job.entry = recorded;
  job.step = ImportJob::Step::done;
  job.finishedAt = QDateTime::currentDateTimeUtc();
  for (const QString& aside : import.leftAside)
    job.failedFiles.append(FsName::display(aside) +
                           QStringLiteral(" (sur la carte, ni fichier ni dossier : pas copié)"));
  job.formatable = verdict.formatable;
  job.singleCopy = verdict.singleCopy;
  job.message = verdict.message;
  QList<ImportJob> jobs = parts_.imports.jobs();
  jobs.prepend(job);
  parts_.imports.setJobs(jobs);
  parts_.imports.queue().finished(entry.id);

  UserNotice notice;
  notice.title = QStringLiteral("Import terminé");
  notice.body = QStringLiteral("La copie de ") + import.cardLabel + QStringLiteral(" vers ") + job.project +
                QStringLiteral(" s'était achevée avant l'arrêt de l'application. ") + verdict.message;
  UserNotices::post(notice);
  return true;
}

bool ImportController::startCopy(const DetectedCard& card, const CardQueue::Entry& entry, CardChoices choices) {
  std::optional<IngestPlan> plan = computePlan(card, choices);
  if (plan) keepResumedTargets(*plan, entry);
  const bool nothingToCopy = plan && plan->copies.isEmpty() && !plan->skipped.isEmpty();
  const QStringList problems =
      plan && services_.blockers ? services_.blockers(*plan, card, true, choices) : QStringList();
  parts_.imports.setLastEnqueue(problems, nothingToCopy);
  if (plan && nothingToCopy && finishedBefore(card, entry, *plan, problems, choices)) return true;
  if (!plan || !problems.isEmpty()) return false;
  const auto work = parts_.disks.work(choices);
  const std::optional<Destinations> dests = parts_.disks.importDestinations(choices);
  if (!work || !dests) return false;

  std::optional<VolumeIdentity> backup;
  if (choices.twoDisks) {
    backup = parts_.disks.backup(choices);
    // The blockers name a missing backup disk; never copy to one disk silently.
    if (!backup || !dests->backup) return false;
  }

  // Remembered only for an import that goes ahead: a refused one is not the last project.
  const QString project = plan->project.folderName();
  AppSettings settings = parts_.settings.settings();
  settings.lastProject = project;
  if (settings.archivedProjects.contains(project)) settings.archivedProjects[project].changedSince = true;
  parts_.settings.setSettings(settings);

  CardImport import = makeImport(card, *plan, entry.id, *dests, *work, backup, choices);

  // The operator is remembered for the camera; an empty one forgets it.
  settings = parts_.settings.settings();
  const QString camera = plan->camera;
  if (import.operatorName.isEmpty())
    settings.cameraOperators.remove(camera);
  else
    settings.cameraOperators.insert(camera, import.operatorName);
  parts_.settings.setSettings(settings);

  // The entry keeps the targets, so that a crash or a quit before the end resumes into the same folders.
  CardQueue::Entry recorded = entry;
  // ... and the card's volume.
  recorded.cardUUID = cardVolumeUUID(parts_.disks.volumes(), card);
  if (!recorded.targets) {
    QMap<QString, QString> targets;
    for (const PlannedCopy& copy : plan->copies) targets.insert(copy.source.relativePath, copy.relativeTarget);
    recorded.targets = targets;
  }
  const QList<CardQueue::Entry>& saved = parts_.imports.queue().saved();
  const bool resumed = entry.targets.has_value() ||
                       std::any_of(saved.cbegin(), saved.cend(), [&](const auto& e) { return e.id == entry.id; });
  if (resumed) {
    QSet<QString> names;
    for (const QString& target : std::as_const(*recorded.targets)) names.insert(RelativePath::lastComponent(target));
    for (const PlannedCopy& copy : plan->copies) names.insert(RelativePath::lastComponent(copy.relativeTarget));
    std::lock_guard guard(runsLock_);
    leftPartNames_.insert(entry.id, names);
  }

  ImportJob job;
  job.id = entry.id;
  job.title = jobTitle(import);
  job.project = project;
  if (!card.isFolder) job.cardPath = card.volumePath;
  job.cardUUID = recorded.cardUUID;
  job.mode = int(dests->size());
  job.bytes = plan->totalBytes;
  job.entry = recorded;
  for (const PlannedCopy& copy : plan->copies) job.folders.insert(project + QLatin1Char('/') + copy.folder());
  QList<ImportJob> jobs = parts_.imports.jobs();
  jobs.prepend(job);
  parts_.imports.setJobs(jobs);
  parts_.imports.queue().add(entry.id, recorded);
  if (parts_.library.event() && services_.eventCheckSpace) services_.eventCheckSpace();

  startWorker([this, import](const std::stop_token& stop) { runCardImport(import, stop); });
  return true;
}

CardImport ImportController::makeImport(const DetectedCard& card, const IngestPlan& plan, const QUuid& id,
                                        const Destinations& dests, const VolumeIdentity& work,
                                        const std::optional<VolumeIdentity>& backup, const CardChoices& c) {
  const AppSettings& s = parts_.settings.settings();
  const bool event = parts_.library.event().has_value();
  const bool station = s.archiveStation;
  const EditingApps& apps = parts_.apps;

  CardImport i(id, plan);
  i.dests = dests;
  if (services_.presence) i.present = services_.presence(card, dests);
  for (const Destination& d : dests.list()) {
    QString name = d.volumeUUID;
    for (const VolumeIdentity& v : parts_.disks.volumes())
      if (v.uuid == d.volumeUUID) {
        name = v.name;
        break;
      }
    i.names.insert(d.volumeUUID, name);
  }
  QStringList words =
      projectKeywords(plan.project.folderName(), event ? std::optional<QString>(c.subProject) : std::nullopt);
  words.append(c.note);
  i.note = ShootingNote::keywords(words.join(QLatin1Char(',')));

  i.cardLabel = TextFold::trimmedBlanks(c.cardName);
  if (i.cardLabel.isEmpty() && (event || station)) {
    for (const PlannedCopy& copy : plan.copies)
      if (copy.source.kind != MediaKind::sidecar) {
        i.cardLabel = QFileInfo(copy.folder()).fileName();
        break;
      }
  }
  if (i.cardLabel.isEmpty()) i.cardLabel = card.volumeName;
  i.operatorName = TextFold::trimmedBlanks(c.operatorName);
  // Whether the folder is still there is seen where the project is made, off this thread.
  if (!s.templatePath.isEmpty()) i.templateFolder = s.templatePath;
  i.copyTemplateFiles = s.copyTemplateFiles;
  i.projectTree = ProjectTemplate::of(s.projectFolders);
  i.keepDates = !s.useCopyDate;
  i.station = station;
  i.captureOneStyle = s.captureOneStyle;
  i.timeline = {s.timelineWidth, s.timelineHeight, s.timelineFPS};
  i.writeReport = s.writeReport;
  i.officialReport = s.officialReport;
  i.db = parts_.library.db();
  i.workVolume = work;
  i.workFolder = parts_.disks.folder(dests.work.volumeUUID);
  if (dests.backup) {
    i.backupVolume = backup;
    i.backupFolder = parts_.disks.folder(dests.backup->volumeUUID);
  }
  i.infos = CameraClock::shifted(card.infos, card.inspection.files, card.clockOffset);
  i.read = QSet<QString>(card.infos.keyBegin(), card.infos.keyEnd());
  i.cardPath = card.volumePath;
  i.inEvent = event;
  i.isFolder = card.isFolder;
  i.unreadFolders = card.inspection.unreadFolders;
  i.leftAside = card.inspection.leftAside;
  i.savedBefore = CardImport::savedBeforeOf(plan, card.known.value(plan.project.folderName()), dests);
  if (services_.rawOnly && services_.rawOnly(card) && !station) {
    const auto twins = PhotoPairs::twins(card.inspection.files);
    for (auto it = twins.cbegin(); it != twins.cend(); ++it) i.ignoredTwins.insert(it.key());
  }
  if (card.selection || !i.ignoredTwins.isEmpty()) {
    i.cardFiles = PhotoPairs::mustBeSaved(card.inspection.files, i.ignoredTwins);
    for (const CardFile& f : card.inspection.files)
      if (!i.ignoredTwins.contains(f.relativePath)) i.cardSources.insert(FileFingerprint::of(f), f);
    i.cardHashes = card.hashes;
  }
  for (const PlannedCopy& copy : plan.copies) i.thisImport.insert(FileFingerprint::of(copy.source));
  for (const CardFile& file : plan.skipped) i.thisImport.insert(FileFingerprint::of(file));
  i.resolveOn = !station && s.prepareResolve && apps.resolveInstalled();
  i.captureOneOn = !station && s.openCaptureOne && apps.captureOneInstalled();
  i.premiereOn = !station && s.premiereXML;
  i.rereadCard = s.rereadCard;
  i.lightroomOn = !station && s.openLightroom && apps.lightroomInstalled();
  i.launchProxy = !station && s.launchProxyGenerator;
  i.autoEject = station || s.ejectWhenDone;
  if (event) i.resolveLayout = s.resolveLayout;
  return i;
}

// ---- progress notices ----

void ImportController::progressNotice(const QUuid& id) {
  if (!parts_.settings.settings().notifyProgress) return;
  QList<ImportJob> jobs = parts_.imports.jobs();
  for (ImportJob& j : jobs) {
    if (j.id != id) continue;
    if (const auto notice = ProgressNotices::next(j, QDateTime::currentDateTimeUtc())) {
      parts_.imports.setJobs(jobs);
      UserNotices::post(*notice);
    }
    return;
  }
}

std::optional<QDateTime> ImportController::estimatedFinish(const IngestPlan& plan) const {
  return ProgressNotices::estimatedFinish(plan, parts_.settings.settings().lastSpeed, parts_.cards.twoDisks(),
                                          QDateTime::currentDateTimeUtc());
}

// ---- jobs ----

std::optional<ImportJob> ImportController::job(const QUuid& id) const {
  for (const ImportJob& j : parts_.imports.jobs())
    if (j.id == id) return j;
  return std::nullopt;
}

void ImportController::changeJob(const QUuid& id, const std::function<void(ImportJob&)>& change) {
  QList<ImportJob> jobs = parts_.imports.jobs();
  for (ImportJob& j : jobs)
    if (j.id == id) {
      change(j);
      parts_.imports.setJobs(jobs);
      return;
    }
}
