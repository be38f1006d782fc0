// CardIntakeController: the index of each project folder on the work disk, and the look-ups built on it.
#include "app/import/card_intake_controller.h"

#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"

#include "platform/async.h"
#include "platform/folder_entries.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

bool CardIntakeController::hasPhotoFolders(const QString& projectDir) {
  // By the names' bytes: a day folder named in Latin-1 is one as any other.
  const QList<FolderEntries::Entry> entries =
      FolderEntries::of(projectDir + QStringLiteral("/7-PHOTOS/BRUTES")).value_or(QList<FolderEntries::Entry>());
  return std::any_of(entries.begin(), entries.end(), [](const FolderEntries::Entry& e) {
    return e.type == FolderEntries::Entry::Type::folder && !e.name.startsWith(QLatin1Char('.')) &&
           e.name != QLatin1String("CaptureOne");
  });
}

std::optional<QString> CardIntakeController::projectFolderOnWork(const QString& project) const {
  const auto work = parts_.disks.destination(parts_.disks.work());
  if (!work) return std::nullopt;
  return work->rootPath + QLatin1Char('/') + project;
}

std::optional<ProjectMatch::Index> CardIntakeController::projectIndex(const QString& project, bool wait) {
  const std::optional<QString> folder = projectFolderOnWork(project);
  if (!folder) return std::nullopt;
  if (wait) {
    if (!QFileInfo(*folder).isDir()) return std::nullopt;
    const auto cached = projectIndexCache_.constFind(*folder);
    if (cached != projectIndexCache_.cend() && indexStillFresh(cached->date, now())) return cached->index;
    const ProjectMatch::Index index = ProjectMatch::index(*folder);
    keepIndex(*folder, index);
    return index;
  }
  return cachedIndex(*folder);
}

void CardIntakeController::keepIndex(const QString& folder, ProjectMatch::Index index, bool told) {
  std::optional<ProjectMatch::Index> old;
  if (const auto it = projectIndexCache_.find(folder); it != projectIndexCache_.end()) old = std::move(it->index);
  projectIndexCache_.insert(folder, {now(), std::move(index), told, ++indexGenerations_});
  // The index replaced is large: it is let go on the pool, not here.
  if (old) Async::run([old = std::move(old)] {});
}

namespace {

struct Reread {
  ProjectMatch::Index index;
  bool same = false;  // the files of the kept index compared with, on the pool
};

}  // namespace

std::optional<ProjectMatch::Index> CardIntakeController::cachedIndex(const QString& folder) {
  const auto cached = projectIndexCache_.constFind(folder);
  const bool fresh = cached != projectIndexCache_.cend() && indexStillFresh(cached->date, now());
  if (!fresh && !indexing_.contains(folder)) {
    indexing_.insert(folder);
    // The index already told goes along, shared, and is compared on the pool: a project of 50,000 files takes
    // milliseconds to compare, once a minute while a card is shown.
    std::optional<ProjectMatch::Index> told;
    quint64 generation = 0;
    if (cached != projectIndexCache_.cend() && cached->told) {
      told = cached->index;
      generation = cached->generation;
    }
    Async::run(
        this,
        [folder, told = std::move(told)]() mutable -> std::optional<Reread> {
          QThread::currentThread()->setPriority(QThread::LowPriority);
          if (!QFileInfo(folder).isDir()) return std::nullopt;
          Reread read{ProjectMatch::index(folder)};
          read.same = told && *told == read.index;
          told.reset();  // here, should the cache have let it go meanwhile
          return read;
        },
        [this, folder, generation](std::optional<Reread> read) {
          indexing_.remove(folder);
          if (!read) return;  // no project folder, nothing to tell
          // Read again once a minute while a card is shown: the same files are no news, and every screen that
          // follows the tick would make again what it drew from them (a card of 50,000 files: tens of MB).
          const auto kept = projectIndexCache_.find(folder);
          if (read->same && kept != projectIndexCache_.end() && kept->generation == generation) {
            kept->date = now();
            Async::run([index = std::move(read->index)] {});
            return;
          }
          keepIndex(folder, std::move(read->index), true);
          ++indexTick_;
          emit indexTickChanged();
        });
  }
  if (cached != projectIndexCache_.cend()) return cached->index;
  return std::nullopt;
}

bool CardIntakeController::projectHasPhotoFolders(const QString& project) {
  const std::optional<QString> folder = projectFolderOnWork(project);
  if (!folder) return false;
  const auto memo = photoFoldersMemo_.constFind(*folder);
  const QString key = QStringLiteral("p") + *folder;
  const bool fresh =
      memo != photoFoldersMemo_.cend() && memo->date <= now() && memo->date.secsTo(now()) <= photoFoldersFresh.count();
  if (!fresh && !indexing_.contains(key)) {
    indexing_.insert(key);
    const QString& path = *folder;
    Async::run(
        this,
        [path]() -> std::optional<bool> {
          QThread::currentThread()->setPriority(QThread::LowPriority);
          if (!QFileInfo(path).isDir()) return std::nullopt;
          return hasPhotoFolders(path);
        },
        [this, path, key](std::optional<bool> has) {
          indexing_.remove(key);
          if (!has) return;
          const auto kept = photoFoldersMemo_.constFind(path);
          const bool same = kept != photoFoldersMemo_.cend() && kept->has == *has;
          photoFoldersMemo_.insert(path, {now(), *has});
          if (same) return;
          ++indexTick_;
          emit indexTickChanged();
        });
  }
  return memo != photoFoldersMemo_.cend() && memo->has;
}

CardIntakeController::FoundInputs CardIntakeController::foundInputs(const DetectedCard& card) {
  FoundInputs in{card, parts_.cards.selectedProject(), std::nullopt};
  if (parts_.library.event() || !in.project) return in;
  in.index = projectIndex(*in.project, false);
  return in;
}

QHash<QString, QString> CardIntakeController::foundFrom(const FoundInputs& in) {
  if (!in.project || !in.index) return {};
  // A card whose project cannot be named is planned nowhere.
  if (!ProjectName::existingFolder(*in.project) && !ProjectName::userInput(*in.project)) return {};
  // Without a project folder to compare with, name and size alone decide; the card's files are taken in the order a
  // plan holds them, and no plan is made (after an import the tiles of a card of 50,000 files are sorted again).
  return ProjectMatch::found(in.card.inspection.files, *in.index);
}

QStringList CardIntakeController::projectFolders(const std::optional<DetectedCard>& card) {
  const std::optional<QString>& project = parts_.cards.selectedProject();
  if (!project) return {};
  const std::optional<ProjectMatch::Index> index = projectIndex(*project, false);
  if (!index) return {};
  const QStringList cameraFolders =
      ProjectMatch::cameraFolders(*index, card ? card->inspection.files : QList<CardFile>());
  QSet<QString> others;
  for (const QString& path : *index) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash < 0 ? QString() : path.left(slash);
    if (!parent.isEmpty() && !cameraFolders.contains(parent)) others.insert(parent);
  }
  return cameraFolders + browserOrder(QStringList(others.begin(), others.end()));
}
