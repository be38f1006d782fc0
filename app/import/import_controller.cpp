// ImportController: the queue of cards, the import workers, the copy's choices and the job shown on screen.
// Its other parts: import_run.cpp, import_handoffs.cpp, import_thumbnails.cpp.
#include "app/import/import_controller.h"

#include "app/import/card_intake_controller.h"
#include "app/import/progress_notices.h"
#include "app/cards/user_notices.h"
#include "core/events/card_verdict.h"
#include "core/ingest/camera_clock.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/photo_pairs.h"
#include "core/ingest/relative_path.h"
#include "core/ingest/shooting_note.h"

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

// Spaces and tabs only: a card name keeps its line breaks as typed.
QString trimBlanks(const QString& text) {
  qsizetype from = 0, to = text.size();
  while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
  while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
  return text.mid(from, to - from);
}

}  // namespace

ImportController::ImportController(ImportHost& host, QObject* parent) : QObject(parent), host_(host) {}

ImportController::~ImportController() {
  std::list<std::jthread> runs;
  {
    std::lock_guard guard(runsLock_);
    runs.swap(runs_);
  }
  for (std::jthread& run : runs) run.request_stop();
  runs.clear();  // joins
}

void ImportController::startWorker(std::function<void(std::stop_token)> work) {
  std::lock_guard guard(runsLock_);
  ++running_;
  runs_.emplace_back([this, work = std::move(work)](std::stop_token stop) {
    work(stop);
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
  DetectedCard own = card;
  if (entry.selection) own.selection = QSet<QString>(entry.selection->cbegin(), entry.selection->cend());
  if (entry.clockOffset) own.clockOffset = *entry.clockOffset;
  if (entry.rawOnly) own.rawOnly = *entry.rawOnly;
  return withChoices(entry, [&] { return startCopy(own, entry); });
}

ScreenChoices ImportController::choices() const {
  return ScreenChoices{host_.selectedProject(), host_.cameraName(),       host_.cardOperator(),
                       host_.cardName(),        host_.shootingNote(),     host_.twoDisks(),
                       host_.chosenWorkUUID(),  host_.chosenBackupUUID(), host_.rushFolderOverride()};
}

bool ImportController::withChoices(const CardQueue::Entry& entry, const std::function<bool()>& operation) {
  const ScreenChoices saved = choices();
  if (!saved.project || *saved.project != entry.project) host_.setSelectedProject(entry.project);
  host_.setCameraName(entry.camera);
  host_.setCardOperator(entry.operatorName);
  host_.setCardName(entry.cardName);
  host_.setTwoDisks(entry.twoDisks);
  host_.setShootingNote(entry.note);
  host_.setRushFolderOverride(entry.rushFolder);

  const bool result = operation();

  if (host_.selectedProject() != saved.project) host_.setSelectedProject(saved.project);
  host_.setCameraName(saved.camera);
  host_.setCardOperator(saved.operatorName);
  host_.setCardName(saved.cardName);
  host_.setTwoDisks(saved.twoDisks);
  host_.setShootingNote(saved.note);
  host_.setChosenWorkUUID(saved.work);
  host_.setChosenBackupUUID(saved.backup);
  host_.setRushFolderOverride(saved.rushFolder);
  return result;
}

std::optional<IngestPlan> ImportController::diskCheckedPlan(const DetectedCard& card) {
  const ScreenChoices c = choices();
  const AppSettings& s = host_.settings();
  qsizetype known = 0;
  for (const auto& copies : card.known) known += copies.size();
  const auto work = host_.work();
  const auto backup = host_.backup();
  const CacheKey key{card.id.toString(),
                     c.project.value_or(QString()),
                     host_.folder(c.project, false),
                     s.folderMemory.folder(c.project, true, s.photoFolder),
                     c.twoDisks ? QStringLiteral("true") : QStringLiteral("false"),
                     work ? work->uuid : QString(),
                     backup ? backup->uuid : QString(),
                     QString::number(known)};
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const auto memo = diskPlanMemo_.constFind(key);
  if (memo != diskPlanMemo_.cend() && memo->date.msecsTo(now) < 20'000) return memo->plan;
  const auto plan = host_.computePlan(card, true);
  if (diskPlanMemo_.size() >= 7) diskPlanMemo_.clear();
  diskPlanMemo_.insert(key, Memo{now, plan});
  return plan;
}

std::optional<int> ImportController::savedCopies(const DetectedCard& card) {
  if (!card.inspection.unreadFolders.isEmpty()) return std::nullopt;
  DetectedCard whole = card;
  whole.selection.reset();
  return CardIntakeController::savedOn(card, diskCheckedPlan(whole), host_.importDestinations());
}

std::optional<QDateTime> ImportController::queueFinish() const {
  QList<qint64> remaining;
  for (const ImportJob& j : host_.jobs()) {
    if (!j.unfinished()) continue;
    if (!j.progress || j.progress->bytesTotal < 1)
      remaining.append(j.bytes * (j.mode + 1));
    else
      remaining.append(qMax<qint64>(0, j.progress->bytesTotal - j.progress->bytesDone));
  }
  return QueueEstimate::finish(remaining, host_.settings().lastSpeed, QDateTime::currentDateTimeUtc());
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

bool ImportController::startCopy(const DetectedCard& card, const CardQueue::Entry& entry) {
  // In event mode a network mirror is copied later by the central computer: one disk here.
  if (host_.event() && host_.twoDisks()) {
    if (const auto b = host_.backup(); b && b->uuid.startsWith(QLatin1String("net:"))) host_.setTwoDisks(false);
  }
  std::optional<IngestPlan> plan = host_.computePlan(card, true);
  // A resumed import files the card where the attempt it takes up did: the card's dates may have been read since
  // (an import started while they were still being read), and one card must not end in two dated folders, nor
  // leave the partial copies of the first attempt where nothing resumes them.
  if (plan && entry.targets)
    for (PlannedCopy& copy : plan->copies)
      if (const auto it = entry.targets->constFind(copy.source.relativePath); it != entry.targets->cend())
        copy.relativeTarget = *it;
  const bool nothingToCopy = plan && plan->copies.isEmpty() && !plan->skipped.isEmpty();
  const QStringList problems = plan ? host_.blockers(*plan, card, true) : QStringList();
  host_.setLastEnqueue(problems, nothingToCopy);
  if (!plan || !problems.isEmpty()) return false;
  const auto work = host_.work();
  const std::optional<Destinations> dests = host_.importDestinations();
  if (!work || !dests) return false;

  const QString project = plan->project.folderName();
  AppSettings settings = host_.settings();
  settings.lastProject = project;
  if (settings.archivedProjects.contains(project)) settings.archivedProjects[project].changedSince = true;
  host_.setSettings(settings);

  std::optional<VolumeIdentity> backup;
  if (host_.twoDisks()) {
    backup = host_.backup();
    // The blockers name a missing backup disk; never copy to one disk silently.
    if (!backup || !dests->backup) return false;
  }

  CardImport import = makeImport(card, *plan, entry.id, *dests, *work, backup);

  // The operator is remembered for the camera; an empty one forgets it.
  settings = host_.settings();
  const QString camera = plan->camera;
  if (import.operatorName.isEmpty())
    settings.cameraOperators.remove(camera);
  else
    settings.cameraOperators.insert(camera, import.operatorName);
  host_.setSettings(settings);

  // The entry keeps the targets, so that a crash or a quit before the end resumes into the same folders.
  CardQueue::Entry recorded = entry;
  if (!recorded.targets) {
    QMap<QString, QString> targets;
    for (const PlannedCopy& copy : plan->copies) targets.insert(copy.source.relativePath, copy.relativeTarget);
    recorded.targets = targets;
  }
  const QList<CardQueue::Entry>& saved = host_.queue().saved();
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
  job.title = import.cardLabel + QStringLiteral(" · ") + camera +
              (import.operatorName.isEmpty() ? QString() : QStringLiteral(" · ") + import.operatorName) +
              QStringLiteral(" → ") + project;
  job.project = project;
  if (!card.isFolder) job.cardPath = card.volumePath;
  job.mode = int(dests->size());
  job.bytes = plan->totalBytes;
  job.entry = recorded;
  for (const PlannedCopy& copy : plan->copies) job.folders.insert(project + QLatin1Char('/') + copy.folder());
  QList<ImportJob> jobs = host_.jobs();
  jobs.prepend(job);
  host_.setJobs(jobs);
  host_.queue().add(entry.id, recorded);
  if (host_.event()) host_.eventCheckSpace();

  copies_ = &host_.copies();
  apps_ = &host_.editingApps();
  startWorker([this, import](std::stop_token stop) { runCardImport(import, stop); });
  return true;
}

CardImport ImportController::makeImport(const DetectedCard& card, const IngestPlan& plan, const QUuid& id,
                                        const Destinations& dests, const VolumeIdentity& work,
                                        const std::optional<VolumeIdentity>& backup) {
  const AppSettings& s = host_.settings();
  const ScreenChoices c = choices();
  const bool event = host_.event().has_value();
  const bool station = s.archiveStation;
  EditingApps& apps = host_.editingApps();

  CardImport i(id, plan);
  i.dests = dests;
  i.present = presenceOf(dests.list());
  for (const Destination& d : dests.list()) {
    QString name = d.volumeUUID;
    for (const VolumeIdentity& v : host_.volumes())
      if (v.uuid == d.volumeUUID) {
        name = v.name;
        break;
      }
    i.names.insert(d.volumeUUID, name);
  }
  QStringList words =
      projectKeywords(plan.project.folderName(), event ? std::optional<QString>(host_.cardSubProject()) : std::nullopt);
  words.append(c.note);
  i.note = ShootingNote::keywords(words.join(QLatin1Char(',')));

  i.cardLabel = trimBlanks(c.cardName);
  if (i.cardLabel.isEmpty() && (event || station)) {
    for (const PlannedCopy& copy : plan.copies)
      if (copy.source.kind != MediaKind::sidecar) {
        i.cardLabel = QFileInfo(copy.folder()).fileName();
        break;
      }
  }
  if (i.cardLabel.isEmpty()) i.cardLabel = card.volumeName;
  i.operatorName = trimBlanks(c.operatorName);
  // Whether the folder is still there is seen where the project is made, off this thread.
  if (!s.templatePath.isEmpty()) i.templateFolder = s.templatePath;
  i.copyTemplateFiles = s.copyTemplateFiles;
  i.keepDates = !s.useCopyDate;
  i.station = station;
  i.captureOneStyle = s.captureOneStyle;
  i.timeline = {s.timelineWidth, s.timelineHeight, s.timelineFPS};
  i.writeReport = s.writeReport;
  i.officialReport = s.officialReport;
  i.db = host_.db();
  i.workVolume = work;
  i.workFolder = host_.folder(dests.work.volumeUUID);
  if (dests.backup) {
    i.backupVolume = backup;
    i.backupFolder = host_.folder(dests.backup->volumeUUID);
  }
  i.infos = CameraClock::shifted(card.infos, card.inspection.files, card.clockOffset);
  i.cardPath = card.volumePath;
  i.inEvent = event;
  i.isFolder = card.isFolder;
  i.unreadFolders = card.inspection.unreadFolders;
  if (host_.rawOnly(card) && !station) {
    const auto twins = PhotoPairs::twins(card.inspection.files);
    for (auto it = twins.cbegin(); it != twins.cend(); ++it) i.ignoredTwins.insert(it.key());
  }
  if (card.selection || !i.ignoredTwins.isEmpty())
    i.cardFiles = PhotoPairs::mustBeSaved(card.inspection.files, i.ignoredTwins);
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
  if (!host_.settings().notifyProgress) return;
  QList<ImportJob> jobs = host_.jobs();
  for (ImportJob& j : jobs) {
    if (j.id != id) continue;
    if (const auto notice = ProgressNotices::next(j, QDateTime::currentDateTimeUtc())) {
      host_.setJobs(jobs);
      UserNotices::post(*notice);
    }
    return;
  }
}

std::optional<QDateTime> ImportController::estimatedFinish(const IngestPlan& plan) const {
  return ProgressNotices::estimatedFinish(plan, host_.settings().lastSpeed, host_.twoDisks(),
                                          QDateTime::currentDateTimeUtc());
}

// ---- jobs ----

std::optional<ImportJob> ImportController::job(const QUuid& id) const {
  for (const ImportJob& j : host_.jobs())
    if (j.id == id) return j;
  return std::nullopt;
}

void ImportController::changeJob(const QUuid& id, const std::function<void(ImportJob&)>& change) {
  QList<ImportJob> jobs = host_.jobs();
  for (ImportJob& j : jobs)
    if (j.id == id) {
      change(j);
      host_.setJobs(jobs);
      return;
    }
}
