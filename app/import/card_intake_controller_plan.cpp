// CardIntakeController: the plan of a card, what blocks its import, the import base and the card's keywords.
#include "app/import/card_intake_controller.h"
#include "app/import/card_import.h"
#include "common/french_counts.h"

#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/projects_model.h"

#include "core/events/card_verdict.h"
#include "core/copy/file_sample.h"
#include "core/copy/ingest_planner_select.h"
#include "core/copy/verified_copier.h"
#include "core/ingest/auto_keywords.h"
#include "core/ingest/camera_clock.h"
#include "core/ingest/destination_check.h"
#include "core/ingest/folder_setting.h"
#include "core/ingest/ingest_planner.h"
#include "core/ingest/ingest_renamer.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/photo_pairs.h"
#include "core/ingest/space_alert.h"
#include "core/volumes/volume_identity.h"
#include "platform/file_io.h"
#include "platform/folder_entries.h"
#include "platform/volume_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <atomic>

#include <algorithm>

namespace {

const QString rushMarker = QStringLiteral("2-RUSHS");
const QString photoMarker = QStringLiteral("7-PHOTOS/BRUTES");
const QString byDaySuffix = QStringLiteral("/{date}_{camera}");
const QString generalSubProject = QStringLiteral("Général");

// A name that goes into a folder name stays one folder: "/" would make sub-folders of it.
QString oneFolderName(const QString& name) {
  QString clean = name;
  clean.replace(QLatin1Char('/'), QLatin1Char('-'));
  return clean;
}

// A folder template inside a sub-project's folder; the base sub-project has none.
QString inSubProject(const QString& folderTemplate, const QString& sub) {
  if (sub.isEmpty() || sub == generalSubProject) return folderTemplate;
  return sub + QLatin1Char('/') + folderTemplate;
}

QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// The folders directly in `folder` (a link to one too), hidden ones left out, by their names' bytes: a folder named
// in Latin-1 is one to offer as any other.
QStringList folderNames(const QString& folder) {
  QStringList names;
  for (const FolderEntries::Entry& e : FolderEntries::of(folder).value_or(QList<FolderEntries::Entry>()))
    if (e.type == FolderEntries::Entry::Type::folder && !e.name.startsWith(QLatin1Char('.'))) names << e.name;
  return names;
}

}  // namespace

QStringList CardIntakeController::browserOrder(QStringList names) {
  return FolderSetting::browserOrder(std::move(names));
}

std::optional<QString> CardIntakeController::currentProject() const {
  if (parts_.library.event()) return parts_.library.event()->project;
  return parts_.cards.selectedProject();
}

// --- Plan of a card

CacheKey CardIntakeController::planMemoKey(const DetectedCard& card, bool indexDate) const {
  const AppSettings& s = parts_.settings.settings();
  const std::optional<QString>& project = parts_.cards.selectedProject();
  size_t contents = 0;
  // In any order, without sorting: a redraw asks for this key several times, and a selection may hold 50,000 paths.
  if (card.selection) contents = qHashRangeCommutative(card.selection->cbegin(), card.selection->cend(), 1);
  qsizetype knownCount = 0;
  for (const auto& copies : card.known) knownCount += copies.size();
  // The files read from the card so far: each one read may turn a copy into a file already saved, each one
  // forgotten (changed on the card since) a file saved into a copy.
  contents = qHashMulti(contents, knownCount, card.infos.size(), card.hashes ? card.hashes->changes() : 0);

  qint64 newestIndex = 0;
  if (indexDate)
    for (const Memo& m : projectIndexCache_) newestIndex = std::max(newestIndex, m.date.toSecsSinceEpoch());
  int finished = 0;
  for (const ImportJob& j : parts_.imports.jobs())
    if (j.finished()) ++finished;
  const auto work = parts_.disks.work();
  const auto backup = parts_.disks.backup();

  return CacheKey{card.id.toString(),
                  QString::number(contents),
                  flag(rawOnly(card)),
                  QString::number(card.clockOffset, 'g', 17),
                  project.value_or(QString()),
                  parts_.projects.folder(project, false),
                  parts_.projects.folder(project, true),
                  flag(parts_.cards.twoDisks()),
                  work ? work->uuid : QString(),
                  backup ? backup->uuid : QString(),
                  flag(s.renameCopies),
                  s.renamePattern,
                  QString::number(s.renameStart),
                  QString::number(s.renameDigits),
                  parts_.cards.cameraName(),
                  parts_.cards.cardOperator(),
                  QString::number(parts_.library.event() ? parts_.library.event()->id.value_or(0) : 0),
                  QString::number(indexTick_),
                  flag(project && s.rootInstead.contains(*project)),
                  QString::number(newestIndex),
                  QString::number(parts_.imports.jobs().size()),
                  QString::number(finished)};
}

std::optional<IngestPlan> CardIntakeController::plan(const DetectedCard& card, bool checkDisk) {
  if (checkDisk) return computePlan(card, true);
  const CacheKey key = planMemoKey(card);
  if (const auto it = planMemo_.constFind(key); it != planMemo_.cend()) return *it;
  std::optional<IngestPlan> result = computePlan(card, false);
  if (planMemo_.size() > planMemoLimit) planMemo_.clear();
  planMemo_.insert(key, result);
  return result;
}

std::optional<IngestPlan> CardIntakeController::computePlan(const DetectedCard& card, bool checkDisk) {
  return computePlan(card, checkDisk, parts_.cards.choices());
}

std::optional<IngestPlan> CardIntakeController::computePlan(const DetectedCard& card, bool checkDisk,
                                                            const CardChoices& choices) {
  PlanInputs in = planInputs(card, choices);
  if (in.project && !in.event && !in.archiveStation) in.index = projectIndex(in.project->folderName(), checkDisk);
  QList<int> skippedNumbers;
  std::optional<IngestPlan> result = planFrom(in, checkDisk, &skippedNumbers);
  if (in.rename && renameTaken_ != skippedNumbers) {
    renameTaken_ = skippedNumbers;
    emit renameTakenChanged();
  }
  return result;
}

CardIntakeController::PlanInputs CardIntakeController::planInputs(const DetectedCard& card) const {
  return planInputs(card, parts_.cards.choices());
}

CardIntakeController::PlanInputs CardIntakeController::planInputs(const DetectedCard& card,
                                                                  const CardChoices& choices) const {
  const AppSettings& s = parts_.settings.settings();
  const std::optional<EventRecord>& event = parts_.library.event();
  PlanInputs in;
  in.card = card;
  in.event = event.has_value();
  in.archiveStation = s.archiveStation;

  // 1. Project
  if (choices.project) in.project = ProjectName::existingFolder(*choices.project);

  // 2. Camera, cleaned like every name that reaches a folder name
  in.camera = oneFolderName(choices.camera.trimmed().toUpper());
  if (in.camera.isEmpty()) in.camera = QStringLiteral("CAM");

  // 3. and 4. Destinations and the folders that running imports write into
  in.destinations = parts_.disks.importDestinations(choices);
  for (const ImportJob& j : parts_.imports.jobs()) {
    if (j.finished()) continue;
    in.held.unite(j.folders);
    // The same card's files under the same names are the copier's to wait for, not new names.
    if (j.entry && j.entry->targets && !sameCard(j.cardPath, card.volumePath))
      for (const QString& target : std::as_const(*j.entry->targets))
        in.heldTargets.insert(j.project + QLatin1Char('/') + target);
  }

  // 7. and 8. Folder templates
  if (s.archiveStation)
    in.videoTemplate = IngestPlanner::eventTemplate(IngestPlanner::defaultRushFolder);
  else if (event)
    in.videoTemplate = inSubProject(IngestPlanner::eventTemplate(
                                        parts_.projects.effectiveTemplate(choices.project, false, choices.rushFolder)),
                                    choices.subProject);
  else
    in.videoTemplate = parts_.projects.effectiveTemplate(choices.project, false, choices.rushFolder);
  if (event)
    in.photoTemplate = inSubProject(IngestPlanner::defaultPhotoFolder, choices.subProject);
  else if (s.archiveStation)
    in.photoTemplate = IngestPlanner::defaultPhotoFolder;
  else
    in.photoTemplate = parts_.projects.effectiveTemplate(choices.project, true);

  // 9. and 10. Operator and the card suffix of an editing station
  in.operatorName = oneFolderName(choices.operatorName);
  if (event && s.eventRole == StationRole::monteur) in.suffix = QStringLiteral("-") + parts_.settings.editorName();

  in.rename = s.renameCopies && !s.archiveStation && !s.renamePattern.trimmed().isEmpty();
  in.renamePattern = s.renamePattern;
  in.renameStart = static_cast<int>(s.renameStart);
  in.renameDigits = static_cast<int>(s.renameDigits);
  in.rawOnly = rawOnly(card);
  // Reading a card takes minutes: never on the main thread. A plan made there counts what the review's reading has
  // found so far, and the import checks the rest where the copies lie.
  const QCoreApplication* app = QCoreApplication::instance();
  in.readCard = !app || QThread::currentThread() != app->thread();
  return in;
}

namespace {
std::atomic<int> mainThreadPlans{0};

// A name that a running import is still copying to lies on no disk yet: a card planned meanwhile must not number
// its files into it. It answers as a file of no size any clip has.
IngestRenamer::ExistingSize heldOrOnDisk(IngestRenamer::ExistingSize onDisk, const QSet<QString>& held,
                                         const QString& projectFolder) {
  if (held.isEmpty()) return onDisk;
  return [onDisk = std::move(onDisk), held, projectFolder](const QString& target) -> std::optional<qint64> {
    if (held.contains(projectFolder + QLatin1Char('/') + target)) return qint64(-1);
    return onDisk(target);
  };
}
}  // namespace

int CardIntakeController::plansOnMainThread() { return mainThreadPlans.load(); }

std::optional<IngestPlan> CardIntakeController::planFrom(const PlanInputs& in, bool checkDisk,
                                                         QList<int>* skippedNumbers, QSet<QString>* sameInProject) {
  if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
    ++mainThreadPlans;
  if (!in.project) return std::nullopt;
  const DetectedCard& card = in.card;
  const QString& projectFolder = in.project->folderName();
  const QList<Destination> destinations = in.destinations ? in.destinations->list() : QList<Destination>();

  // 5. Each card its own folder, in event mode and on an archive station
  IngestPlanner::FolderTaken taken;
  if (in.event || in.archiveStation)
    taken = [held = in.held, destinations, projectFolder](const QString& folder) {
      if (held.contains(projectFolder + QLatin1Char('/') + folder)) return true;
      for (const Destination& d : destinations)
        if (QFileInfo::exists(d.rootPath + QLatin1Char('/') + projectFolder + QLatin1Char('/') + folder)) return true;
      return false;
    };

  // 6. Capture dates moved by the camera clock correction
  const QHash<QString, MediaInfo> infos = CameraClock::shifted(card.infos, card.inspection.files, card.clockOffset);

  // 11. Planning
  IngestPlan result = IngestPlanner::plan(card.inspection, infos, *in.project, in.camera, {}, in.videoTemplate,
                                          in.photoTemplate, in.operatorName, taken, in.suffix);

  const std::optional<QString> workProject =
      in.destinations ? std::optional<QString>(in.destinations->work.rootPath + QLatin1Char('/') + projectFolder)
                      : std::nullopt;

  // 12. Renaming
  if (in.rename) {
    QList<int> skipped;
    result = IngestRenamer::apply(
        result, in.renamePattern, infos, in.renameStart, in.renameDigits,
        [&skipped](int number) { skipped.append(number); },
        workProject ? heldOrOnDisk(IngestRenamer::sizesUnder(*workProject), in.heldTargets, projectFolder)
                    : IngestRenamer::ExistingSize());
    if (skippedNumbers) *skippedNumbers = skipped;
  }

  // 13. Photo pairs and the user's selection
  QSet<QString> drop;
  if (in.rawOnly && !in.archiveStation) {
    const QHash<QString, QString> twins = PhotoPairs::twins(card.inspection.files);
    for (auto it = twins.cbegin(); it != twins.cend(); ++it) drop.insert(it.key());
  }
  std::optional<QSet<QString>> keep;
  if (card.selection && drop.isEmpty()) {
    QSet<QString> widened = *card.selection;
    const QHash<QString, QString> twins = PhotoPairs::twins(card.inspection.files);
    for (auto it = twins.cbegin(); it != twins.cend(); ++it)
      if (card.selection->contains(it.value())) widened.insert(it.key());
    keep = widened;
  } else if (card.selection) {
    keep = *card.selection - drop;
  } else if (!drop.isEmpty()) {
    QSet<QString> all;
    for (const CardFile& f : card.inspection.files)
      if (f.kind != MediaKind::sidecar) all.insert(f.relativePath);
    keep = all - drop;
  }
  if (keep) result = IngestPlanner::select(result, *keep);

  // 14. What earlier imports already copied
  // A file counts as saved only once its bytes were read from the card: with the disk check the card is read (once
  // per file and inspection), without it only what was read already counts.
  IngestPlanner::CardHash cardHash;
  if (const std::shared_ptr<CardFileHashes> hashes = card.hashes) {
    if (checkDisk && in.readCard)
      cardHash = [hashes](const CardFile& f) { return hashes->read(f); };
    else
      cardHash = [hashes](const CardFile& f) { return hashes->known(f); };
  }
  result = IngestPlanner::applyKnown(result, card.known.value(projectFolder), destinations, checkDisk, cardHash);

  // 15. Files the project already holds
  if (!in.event && !in.archiveStation && in.index) {
    // The import keeps the copier's sample check; a file is said to be in the project only when both samples were
    // read and are equal (an unreadable file is "alike" to that check, and a name and size say nothing).
    QSet<QString> read;
    const auto same = [&read, sameInProject](const QString& a, const QString& b, qint64 size) {
      if (!sameInProject) return FileSample::same(a, b, size);
      // Each side's samples read once: their prints decide, and an unreadable side is left to the copier's check.
      const QString ours = FileSample::fingerprint(a, size);
      const QString theirs = ours.isEmpty() ? QString() : FileSample::fingerprint(b, size);
      if (ours.isEmpty() || theirs.isEmpty()) return FileSample::same(a, b, size);
      if (ours != theirs) return false;
      read.insert(a);
      return true;
    };
    const bool compared = checkDisk && workProject;
    ProjectMatch::Matched matched = ProjectMatch::apply(result, *in.index, compared ? workProject : std::nullopt, same);
    if (sameInProject && compared)
      for (const PlannedCopy& c : matched.plan.copies)
        if (matched.found.contains(c.source.relativePath) && read.contains(c.source.path))
          sameInProject->insert(c.source.relativePath);
    result = std::move(matched.plan);
  }
  return result;
}

bool CardIntakeController::rawOnly(const DetectedCard& card) const {
  if (card.rawOnly) return *card.rawOnly;
  return parts_.settings.settings().rawOnlyCameras.value(card.inspection.suggestedCamera.value_or(QString()), false);
}

void CardIntakeController::setRawOnly(bool on) {
  std::optional<DetectedCard> card = parts_.cards.card();
  if (!card) return;
  card->rawOnly = on;
  const std::optional<QString> camera = card->inspection.suggestedCamera;
  parts_.cards.setCard(card);
  if (!camera) return;
  AppSettings s = parts_.settings.settings();
  s.rawOnlyCameras[*camera] = on;
  parts_.settings.setSettings(s);
}

void CardIntakeController::setFolder(const QString& folder, bool photos) {
  AppSettings s = parts_.settings.settings();
  if (const std::optional<QString> project = currentProject())
    s.folderMemory.set(folder, *project, photos);
  else if (photos)
    s.photoFolder = folder;
  else
    s.rushFolder = folder;
  parts_.settings.setSettings(s);
}

QString CardIntakeController::subfolderName() const {
  const QString video = parts_.projects.folder(currentProject(), false);
  const qsizetype at = video.lastIndexOf(rushMarker + QLatin1Char('/'));
  return at < 0 ? QString() : video.mid(at + rushMarker.size() + 1);
}

void CardIntakeController::setSubfolderName(const QString& name) {
  QString clean = name;
  clean = clean.replace(QLatin1Char('/'), QLatin1Char('-')).trimmed();
  for (const bool photos : {false, true}) {
    const QString& marker = photos ? photoMarker : rushMarker;
    const QString current = parts_.projects.folder(currentProject(), photos);
    // The name replaced is the one subfolderName reads, after the last "2-RUSHS/": a typed name may hold the
    // marker's words, and the folder must not take another level at each change.
    qsizetype at = current.lastIndexOf(marker + QLatin1Char('/'));
    if (at < 0 && (current == marker || current.endsWith(QLatin1Char('/') + marker)))
      at = current.size() - marker.size();
    if (at < 0) continue;
    QString changed = current.left(at + marker.size());
    if (!clean.isEmpty()) changed += QLatin1Char('/') + clean;
    setFolder(changed, photos);
  }
}

void CardIntakeController::setByDay(bool on) {
  for (const bool photos : {false, true}) {
    QString current = parts_.projects.folder(currentProject(), photos);
    if (current.endsWith(byDaySuffix)) current.chop(byDaySuffix.size());
    if (on) current += byDaySuffix;
    setFolder(current, photos);
  }
}

// --- Blockers and space warnings

QString CardIntakeController::describe(const DestinationProblem& problem) {
  return DestinationCheck::describe(problem, &FrenchCounts::bytes);
}

CardIntakeController::BlockerInputs CardIntakeController::blockerInputs() const {
  return blockerInputs(parts_.cards.choices());
}

CardIntakeController::BlockerInputs CardIntakeController::blockerInputs(const CardChoices& choices) const {
  const AppSettings& s = parts_.settings.settings();
  BlockerInputs in;
  in.destinations = parts_.disks.importDestinations(choices);
  in.twoDisks = choices.twoDisks;
  in.archiveStation = s.archiveStation;
  in.workDisksKnown = !s.workDisks.isEmpty();
  return in;
}

QStringList CardIntakeController::blockers(const IngestPlan& plan, const std::optional<DetectedCard>& given,
                                           bool nothingToCopyIsProblem) {
  return blockersFrom(blockerInputs(), plan, given ? given : parts_.cards.card(), nothingToCopyIsProblem);
}

QStringList CardIntakeController::blockers(const IngestPlan& plan, const DetectedCard& card,
                                           bool nothingToCopyIsProblem, const CardChoices& choices) {
  return blockersFrom(blockerInputs(choices), plan, card, nothingToCopyIsProblem);
}

QStringList CardIntakeController::blockersFrom(const BlockerInputs& in, const IngestPlan& plan,
                                               const std::optional<DetectedCard>& card, bool nothingToCopyIsProblem) {
  if (!in.destinations) {
    if (in.archiveStation) return {QStringLiteral("Branche le disque d'archive.")};
    if (in.workDisksKnown) return {QStringLiteral("Aucun disque de travail branché.")};
    return {QStringLiteral("Ajoute tes disques de travail dans les Réglages.")};
  }
  if (in.twoDisks && !in.destinations->backup)
    return {
        QStringLiteral("Aucun disque de sauvegarde branché : branche-le, ou clique « Importer sur une seule "
                       "copie » (à droite, sous « Disque de sauvegarde »).")};
  const QList<Destination> destinations = in.destinations->list();

  QStringList problems;
  for (const Destination& d : destinations)
    if (const auto problem = destinationProblem(d, plan)) problems << describe(*problem);
  // A disk's clone plugged in beside it carries its UUID: nothing would tell which of the two received the copy.
  for (const Destination& d : destinations) {
    const QStringList others = VolumeIdentity::otherDisksWithSameUUID(d.volumeUUID, d.rootPath);
    if (!others.isEmpty())
      problems << QStringLiteral("Un autre disque branché (") + others.join(QStringLiteral(", ")) +
                      QStringLiteral(
                          ") porte le même identifiant que celui où copier, un disque cloné sans doute : "
                          "débranche l'un des deux avant d'importer.");
  }
  if (plan.copies.isEmpty() && nothingToCopyIsProblem) {
    // "Already on the disks" only when something of the card was found there and no folder was left unread.
    if (card && !card->inspection.unreadFolders.isEmpty())
      problems << QStringLiteral(
          "Des dossiers de la carte n'ont pas pu être lus : leurs fichiers ne peuvent pas être "
          "copiés, ne formate pas la carte.");
    else if (plan.skipped.isEmpty())
      problems << (card && card->selection && card->selection->isEmpty() ? QStringLiteral("Choisis au moins un rush.")
                                                                         : QStringLiteral("Rien à copier."));
    else
      problems << QStringLiteral("Rien à copier : la carte est déjà sur ") +
                      (CardVerdict::diskCount(destinations) == 2 ? QStringLiteral("les 2 disques")
                                                                 : QStringLiteral("ce disque")) +
                      QLatin1Char('.');
  }
  if (card && card->isFolder) {
    const QString source = QDir::cleanPath(card->volumePath) + QLatin1Char('/');
    const QString& name = plan.project.folderName();
    for (const Destination& d : destinations)
      if (source.startsWith(QDir::cleanPath(d.rootPath + QLatin1Char('/') + name) + QLatin1Char('/')))
        problems << QStringLiteral("Ce dossier est déjà dans ") + name +
                        QStringLiteral(" : choisis un autre projet ou un autre dossier.");
  }
  return problems;
}

std::optional<DestinationProblem> CardIntakeController::destinationProblem(const Destination& destination,
                                                                           const IngestPlan& plan) {
  countDiskLook();
  // The room promised to copies running now is not there for this one: their start refuses a card that would not
  // fit beside them.
  std::optional<DestinationProblem> problem =
      DestinationCheck::check(destination, plan.totalBytes, VerifiedCopier::promisedOn(destination.volumeUUID));
  if (!problem || problem->kind != DestinationProblem::Kind::notEnoughSpace) return problem;
  const QString folder = destination.rootPath + QLatin1Char('/') + plan.project.folderName() + QLatin1Char('/');
  qint64 inPlace = 0;
  for (const PlannedCopy& copy : plan.copies) {
    // Looked at by the names' bytes: a clip named as a card of another system had it (Latin-1, a stray byte).
    const QString target = folder + copy.relativeTarget;
    const std::optional<qint64> size = FileIO::fileSize(target);
    // A file of the clip's size but of other bytes (a reformatted card's clip of the same number) is kept and the
    // clip written beside it under another name: it needs room, as the copier counts it.
    if (copy.source.size > 0 && size == copy.source.size &&
        FileSample::same(copy.source.path, target, copy.source.size))
      inPlace += copy.source.size;
    // A partial copy a stopped import left is carried on or written over by the copier: its room is the clip's.
    // One that a running import is writing is that import's, and this clip goes beside it.
    else if (!size && !VerifiedCopier::reservedByARun(target))
      inPlace += std::clamp<qint64>(FileIO::fileSize(VerifiedCopier::partOf(target)).value_or(0), 0, copy.source.size);
  }
  if (inPlace == 0) return problem;
  const qint64 toWrite = std::max<qint64>(plan.totalBytes - inPlace, 0);
  return DestinationCheck::spaceProblem(toWrite, problem->available, problem->volume);
}

QStringList CardIntakeController::diskWarnings() const {
  return diskWarningsFrom(parts_.disks.importDestinations(), parts_.cards.twoDisks());
}

QStringList CardIntakeController::diskWarningsFrom(const std::optional<Destinations>& destinations, bool twoDisks) {
  if (!twoDisks || !destinations || !destinations->backup) return {};
  if (CardVerdict::diskCount(destinations->list()) >= 2) return {};
  return {
      QStringLiteral("Travail et Sauvegarde sont sur le même disque : s'il lâche, les deux copies sont perdues. "
                     "L'import se fait quand même ; prévois un autre disque de sauvegarde.")};
}

QStringList CardIntakeController::spaceWarnings(const IngestPlan& plan) {
  QList<VolumeIdentity> disks;
  if (const auto work = parts_.disks.work()) disks << *work;
  if (parts_.cards.twoDisks())
    if (const auto backup = parts_.disks.backup()) disks << *backup;
  QStringList warnings;
  for (const VolumeIdentity& disk : disks) {
    if (!disk.rootPath) continue;
    const std::optional<qint64> free =
        disk.isNetwork() ? (services_.networkFreeSpace ? services_.networkFreeSpace(disk) : std::nullopt)
                         : VolumeInfo::space(*disk.rootPath).free;
    if (!free) continue;
    if (const auto warning =
            SpaceAlert::warning(*free, plan.totalBytes, static_cast<int>(parts_.settings.settings().spaceAlertGB),
                                disk.name, &FrenchCounts::bytes))
      warnings << *warning;
  }
  return warnings;
}

// --- Import base and keywords

QStringList CardIntakeController::projectSubfolders(const QString& project, const QStringList& path) const {
  const auto work = parts_.disks.destination(parts_.disks.work());
  if (!work) return {};
  QString folder = work->rootPath + QLatin1Char('/') + project;
  for (const QString& name : path) folder += QLatin1Char('/') + name;
  static const QStringList neverOffered{QStringLiteral("_SUPPRIMES"), QStringLiteral("CaptureOne"),
                                        QStringLiteral("8-PROXY")};
  QStringList names;
  for (const QString& name : folderNames(folder))
    if (!neverOffered.contains(name)) names << name;
  return browserOrder(names);
}

QStringList CardIntakeController::projectBaseChoices(const QString& project) const {
  static const QStringList standard{QStringLiteral("1-PROJET"),  QStringLiteral("2-RUSHS"),
                                    QStringLiteral("3-SONS"),    QStringLiteral("4-GRAPHISMES"),
                                    QStringLiteral("5-EXPORTS"), QStringLiteral("6-DOCUMENTS"),
                                    QStringLiteral("7-PHOTOS"),  QStringLiteral("8-PROXY"),
                                    QStringLiteral("_SUPPRIMES")};
  QStringList choices = projectSubfolders(project, {});
  choices.removeIf([](const QString& name) { return standard.contains(name); });
  return choices;
}

void CardIntakeController::setImportBase(const QString& base) {
  if (base.isEmpty()) {
    setFolder(IngestPlanner::defaultRushFolder, false);
    setFolder(IngestPlanner::defaultPhotoFolder, true);
    return;
  }
  setFolder(base + byDaySuffix, false);
  setFolder(base + byDaySuffix, true);
}

int CardIntakeController::projectMediaCount(const QString& project, const QStringList& path) const {
  const auto work = parts_.disks.destination(parts_.disks.work());
  if (!work) return 0;
  QString folder = work->rootPath + QLatin1Char('/') + project;
  for (const QString& name : path) folder += QLatin1Char('/') + name;
  return FolderSetting::mediaCount(folder);
}

QStringList CardIntakeController::existingRushFolders(const QString& folder) const {
  const std::optional<QString> project = currentProject();
  if (!project) return {};
  const auto work = parts_.disks.destination(parts_.disks.work());
  if (!work) return {};
  return browserOrder(folderNames(work->rootPath + QLatin1Char('/') + *project + QLatin1Char('/') + folder));
}

QList<QPair<QString, int>> CardIntakeController::autoKeywords(const DetectedCard& card) const {
  QHash<QString, int> counts;
  for (const MediaInfo& info : card.infos)
    for (const QString& keyword : AutoKeywords::keywords(info))
      if (!keyword.contains(QLatin1Char(','))) ++counts[keyword];  // the GPS position is no keyword to rank
  QList<QPair<QString, int>> ranked;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) ranked.append({it.key(), it.value()});
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (ranked.size() > 8) ranked.resize(8);
  return ranked;
}
