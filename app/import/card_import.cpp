// CardImport: the card's project folder, its verification on each disk and the folders prepared before the copy.
// Its other parts: card_import_handoffs.cpp, card_import_record.cpp, card_import_reports.cpp.
#include "app/import/card_import.h"

#include "core/copy/verified_copier.h"
#include "core/ingest/ingest_planner.h"
#include "core/ingest/project_creator.h"
#include "core/ingest/relative_path.h"
#include "platform/file_io.h"
#include "platform/mount_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <set>

namespace {

constexpr double staleParts = 604'800;  // seconds: a week

}  // namespace

QString CardImport::projectFolder(const Destination& destination) const {
  return QDir(destination.rootPath).filePath(plan.project.folderName());
}

bool CardImport::verifiedEverywhere(const CopyResult& result) const {
  for (const Destination& d : dests.list())
    if (!result.verified.value(d.volumeUUID, false)) return false;
  return true;
}

bool CardImport::verifiedSomewhere(const CopyResult& result) {
  return std::any_of(result.verified.cbegin(), result.verified.cend(), [](bool ok) { return ok; });
}

bool CardImport::verifiedOnWork(const CopyResult& result) const {
  return result.verified.value(dests.work.volumeUUID, false);
}

void CardImport::prepareFolders() const {
  // A disk that went away leaves its mount point behind: never build a project on the disk under it.
  for (const Destination& d : dests.list())
    if (!QFileInfo(d.rootPath).isDir())
      throw CopyError::destinationFailed(VerifiedCopier::volumeName(d), FileError::describe(ENOENT));

  const QString work = workProject();
  const bool lacksFootage = QFileInfo(work).isDir() && !QFileInfo(QDir(work).filePath("2-RUSHS")).isDir();

  std::set<QString> bases;  // ascending by code points, as QString compares
  for (const PlannedCopy& copy : plan.copies)
    if (const auto base = IngestPlanner::base(copy.relativeTarget)) bases.insert(*base);

  auto create = [&](const QString& base) {
    for (const Destination& d : dests.list())
      ProjectCreator::create(plan.project, d.rootPath, templateFolder, copyTemplateFiles, base, projectTree);
  };
  for (const QString& base : bases) {
    // An existing project without its footage folder gets no template folders at its root.
    if (base.isEmpty() && lacksFootage) continue;
    create(base);
  }
  if (bases.empty() && !lacksFootage) create(QString());

  for (const Destination& d : dests.list()) VerifiedCopier::cleanStaleParts(projectFolder(d), staleParts);
}

QStringList CardImport::photoFolders(const QList<CopyResult>& results) const {
  std::set<QString> folders;
  const QDir work(workProject());
  for (const CopyResult& r : results) {
    if (r.file.source.kind != MediaKind::photo || !verifiedOnWork(r) ||
        IngestPlanner::isCardFile(r.file.relativeTarget))
      continue;
    folders.insert(QDir::cleanPath(work.filePath(RelativePath::directory(r.file.relativeTarget))));
  }
  return QStringList(folders.begin(), folders.end());
}

namespace {
std::atomic<int> mainThreadDiskLooks{0};
}

int diskLooksOnMainThread() { return mainThreadDiskLooks.load(); }

void countDiskLook() {
  if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
    ++mainThreadDiskLooks;
}

VerifiedCopier::Presence presenceOf(const QList<Destination>& destinations) {
  countDiskLook();
  QHash<QString, MountTable::Mount> mounts;
  for (const Destination& d : destinations)
    if (const auto m = MountTable::holding(d.rootPath)) mounts.insert(d.rootPath, *m);
  // Asked before each file's writes, re-read and move on each disk: the table is read again only when it changed.
  return [mounts, table = std::make_shared<MountTable::Watch>()](const Destination& d) {
    const auto it = mounts.constFind(d.rootPath);
    return it == mounts.cend() || table->holds(*it, d.rootPath);
  };
}
