// Card intake: the index of each project folder on the work disk, and the look-ups built on it.
#include "app/import/card_intake_controller.h"

#include "core/ingest/camera_clock.h"
#include "core/ingest/ingest_planner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace {

// Runs build off the main thread at low priority, then store on the main thread while the controller lives.
template <typename T>
void inBackground(CardIntakeController* controller, std::function<T()> build,
                  std::function<void(CardIntakeController&, T)> store) {
  QPointer<CardIntakeController> self(controller);
  QThreadPool::globalInstance()->start([self, build = std::move(build), store = std::move(store)] {
    QThread::currentThread()->setPriority(QThread::LowPriority);
    T value = build();
    QMetaObject::invokeMethod(
        qApp,
        [self, store, value = std::move(value)] {
          if (self) store(*self, value);
        },
        Qt::QueuedConnection);
  });
}

// The photo day folders of a project, Capture One's own folder left out.
bool hasPhotoFolders(const QString& projectDir) {
  const QStringList names = QDir(projectDir + QStringLiteral("/7-PHOTOS/BRUTES"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  return std::any_of(names.begin(), names.end(), [](const QString& n) { return n != QLatin1String("CaptureOne"); });
}

}  // namespace

std::optional<QString> CardIntakeController::projectFolderOnWork(const QString& project) const {
  const auto work = host_.destination(host_.work());
  if (!work) return std::nullopt;
  const QString folder = work->rootPath + QLatin1Char('/') + project;
  if (!QFileInfo(folder).isDir()) return std::nullopt;
  return folder;
}

std::optional<ProjectMatch::Index> CardIntakeController::projectIndex(const QString& project, bool wait) {
  const std::optional<QString> folder = projectFolderOnWork(project);
  if (!folder) return std::nullopt;
  const auto cached = projectIndexCache_.constFind(*folder);
  if (cached != projectIndexCache_.cend() && cached->date.secsTo(now()) < indexFresh.count()) return cached->index;
  if (wait) {
    const ProjectMatch::Index index = ProjectMatch::index(*folder);
    projectIndexCache_.insert(*folder, {now(), index});
    return index;
  }
  if (!indexing_.contains(*folder)) {
    indexing_.insert(*folder);
    const QString path = *folder;
    inBackground<ProjectMatch::Index>(
        this, [path] { return ProjectMatch::index(path); },
        [path](CardIntakeController& c, ProjectMatch::Index index) {
          c.projectIndexCache_.insert(path, {c.now(), std::move(index)});
          c.indexing_.remove(path);
          ++c.indexTick_;
          emit c.indexTickChanged();
        });
  }
  if (cached != projectIndexCache_.cend()) return cached->index;
  return std::nullopt;
}

bool CardIntakeController::projectHasPhotoFolders(const QString& project) {
  const std::optional<QString> folder = projectFolderOnWork(project);
  if (!folder) return false;
  const auto memo = photoFoldersMemo_.constFind(*folder);
  if (memo == photoFoldersMemo_.cend()) {
    const bool has = hasPhotoFolders(*folder);
    photoFoldersMemo_.insert(*folder, {now(), has});
    return has;
  }
  const QString key = QStringLiteral("p") + *folder;
  if (memo->date.secsTo(now()) > photoFoldersFresh.count() && !indexing_.contains(key)) {
    indexing_.insert(key);
    const QString path = *folder;
    inBackground<bool>(
        this, [path] { return hasPhotoFolders(path); },
        [path, key](CardIntakeController& c, bool has) {
          c.photoFoldersMemo_.insert(path, {c.now(), has});
          c.indexing_.remove(key);
          ++c.indexTick_;
          emit c.indexTickChanged();
        });
  }
  return memo->has;
}

QHash<QString, QString> CardIntakeController::foundInProject(const DetectedCard& card) {
  const std::optional<QString>& project = host_.selectedProject();
  if (host_.event() || !project) return {};
  const std::optional<ProjectMatch::Index> index = projectIndex(*project, false);
  if (!index) return {};

  size_t sum = 0;
  for (const QString& path : *index) sum += qHash(path);
  const QString key = QStringList{card.id.toString(), *project, QString::number(index->size()), QString::number(sum)}
                          .join(QLatin1Char('|'));
  if (foundMemo_ && foundMemo_->first == key) return foundMemo_->second;

  std::optional<ProjectName> name = ProjectName::existingFolder(*project);
  if (!name) name = ProjectName::userInput(*project);
  if (!name) return {};
  const QHash<QString, MediaInfo> infos = CameraClock::shifted(card.infos, card.inspection.files, card.clockOffset);
  const IngestPlan plan = IngestPlanner::plan(card.inspection, infos, *name, QStringLiteral("CAM"), {},
                                              IngestPlanner::defaultRushFolder, IngestPlanner::defaultPhotoFolder,
                                              QString(), {}, QString());
  // Without a project folder to compare with, name and size alone decide.
  const QHash<QString, QString> found = ProjectMatch::apply(plan, *index, std::nullopt, {}).found;
  foundMemo_ = std::make_pair(key, found);
  return found;
}

QStringList CardIntakeController::projectFolders(const std::optional<DetectedCard>& card) {
  const std::optional<QString>& project = host_.selectedProject();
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
