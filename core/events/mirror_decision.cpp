#include "core/events/mirror_decision.h"

#include "core/copy/xxh64.h"
#include "core/events/listing_error.h"
#include "core/events/mirror_sync.h"
#include "core/events/path_check.h"
#include "core/events/unsafe_path_error.h"
#include "core/ingest/relative_path.h"
#include "platform/fs_name.h"
#include "platform/file_exchange.h"
#include "platform/file_io.h"
#include "platform/volume_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <dirent.h>

namespace MirrorDecision {

namespace {

const QString setAsideFolder = QStringLiteral("_SUPPRIMES");

QString inside(const QString& folder, const QString& relative) {
  return QDir::cleanPath(folder + QLatin1Char('/') + relative);
}

// A project folder that cannot be opened and read to its end: missing or unplugged disks included.
void requireListable(const QString& folder) {
  DIR* dir = ::opendir(FsName::encode(folder).constData());
  if (!dir) throw ListingError(folder, errno);
  errno = 0;
  while (::readdir(dir) != nullptr) {
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) throw ListingError(folder, error);
}

// A stamp names one folder of the set-aside store.
void requireStamp(const QString& stamp) {
  if (!PathCheck::isSafe(stamp) || stamp.contains(QLatin1Char('/'))) throw UnsafePathError(stamp);
}

// Decisions concern a file inside a project folder, never the disk's root.
void requireProject(const QString& project) {
  if (project.isEmpty()) throw UnsafePathError(project);
  PathCheck::requireSafeFolder(project);
}

CopyError notIdentical(const Destination& to) {
  return CopyError::destinationFailed(VolumeInfo::diskName(to.rootPath), QStringLiteral("copie non identique"));
}

// A hidden name beside the file, free now, for its successor while it is copied and verified; listings never see
// it.
QString replacementName(const QString& relativePath, const QString& projectFolder) {
  const QString folder = RelativePath::directory(relativePath);
  XXH64Hasher hasher;
  hasher.update(relativePath.section(QLatin1Char('/'), -1).toUtf8());
  const QString stem = QStringLiteral(".vantel-") + xxh64Hex(hasher.finalize());
  for (int n = 1;; ++n) {
    const QString name =
        stem + (n == 1 ? QString() : QLatin1Char('-') + QString::number(n)) + QStringLiteral(".remplacement");
    QString candidate = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    // A partial copy left under that name by an interrupted replacement is taken up again by the copier.
    if (!FileIO::exists(inside(projectFolder, candidate))) return candidate;
  }
}

// Moves what stands at `path` (relativePath inside folder, or its successor's hidden name) to the first free
// set-aside place of relativePath; a place taken between the test and the move gives the next number.
QString moveAside(const QString& path, const QString& relativePath, const QString& folder, const QString& stamp) {
  for (;;) {
    QString place = setAsidePlace(relativePath, folder, stamp);
    FileIO::makeFolders(QFileInfo(place).path());
    try {
      FileIO::moveNoReplace(path, place);
      return place;
    } catch (const FileError& e) {
      if (e.code() != EEXIST) throw;
    }
  }
}

}  // namespace

QString stamp(const QDateTime& date) {
  return QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd_HHmmss"));
}

QString setAsidePlace(const QString& relativePath, const QString& folder, const QString& stamp) {
  PathCheck::requireSafe(relativePath);
  requireStamp(stamp);
  const QString base = QDir::cleanPath(folder) + QLatin1Char('/') + setAsideFolder + QLatin1Char('/');
  for (int n = 1;; ++n) {
    QString place =
        base + stamp + (n == 1 ? QString() : QLatin1Char('_') + QString::number(n)) + QLatin1Char('/') + relativePath;
    if (!FileIO::exists(place)) return place;
  }
}

std::optional<QString> setAside(const QString& relativePath, const QString& folder, const QString& stamp) {
  PathCheck::requireSafe(relativePath);
  requireStamp(stamp);
  const QString from = inside(folder, relativePath);
  if (!FileIO::exists(from)) return std::nullopt;
  return moveAside(from, relativePath, folder, stamp);
}

QList<CopyResult> copy(const QString& relativePath, const QString& from, const Destination& to,
                       const QString& projectFolder, const std::stop_token& stop,
                       const VerifiedCopier::Progress& progress, bool folderStands) {
  PathCheck::requireSafe(relativePath);
  requireProject(projectFolder);
  const auto entry = MirrorSync::entry(relativePath, from);
  if (!entry) return {};
  const QList<CopyResult> results =
      MirrorSync::copyPlan(MirrorSync::planOf({*entry}, from), to, projectFolder, progress, stop, folderStands);
  if (results.isEmpty() || !results.first().verified.value(to.volumeUUID, false)) throw notIdentical(to);
  FileIO::setModificationDate(inside(to.rootPath + QLatin1Char('/') + projectFolder,
                                     results.first().file.relativeTarget),
                              entry->modified);
  return results;
}

QList<CopyResult> replace(const QString& relativePath, const QString& from, const Destination& to,
                          const QString& projectFolder, const QString& stamp, const std::stop_token& stop,
                          const VerifiedCopier::Progress& progress, bool folderStands) {
  PathCheck::requireSafe(relativePath);
  requireProject(projectFolder);
  requireStamp(stamp);
  const QString project = QDir::cleanPath(to.rootPath + QLatin1Char('/') + projectFolder);
  const QString place = inside(project, relativePath);
  if (!FileIO::exists(place)) return copy(relativePath, from, to, projectFolder, stop, progress, folderStands);
  const auto entry = MirrorSync::entry(relativePath, from);
  if (!entry) return {};

  // The successor first, whole and verified, under a hidden name beside the file.
  IngestPlan plan = MirrorSync::planOf({*entry}, from);
  plan.copies[0].relativeTarget = replacementName(relativePath, project);
  QList<CopyResult> results = MirrorSync::copyPlan(plan, to, projectFolder, progress, stop, folderStands);
  if (results.isEmpty() || !results.first().verified.value(to.volumeUUID, false)) throw notIdentical(to);
  const QString successor = inside(project, results.first().file.relativeTarget);
  FileIO::setModificationDate(successor, entry->modified);

  // Then the swap, and the former version into the set-aside store.
  if (FileExchange::exchange(successor, place)) {
    // The former version now stands under the hidden name; it stays there if it cannot move on.
    moveAside(successor, relativePath, project, stamp);
  } else {
    const QString aside = moveAside(place, relativePath, project, stamp);
    try {
      FileIO::moveNoReplace(successor, place);
    } catch (const FileError&) {
      try {
        FileIO::moveNoReplace(aside, place);
      } catch (const FileError&) {
      }
      throw;
    }
  }
  FileIO::syncFolder(QFileInfo(place).path());
  results.first().file.relativeTarget = relativePath;
  return results;
}

void accept(const QString& relativePath, const Destination& work, const Destination& mirror, const QString& project,
            const QString& stamp, const std::stop_token& stop) {
  PathCheck::requireSafe(relativePath);
  requireProject(project);
  requireStamp(stamp);
  const QString w = QDir::cleanPath(work.rootPath + QLatin1Char('/') + project);
  const QString m = QDir::cleanPath(mirror.rootPath + QLatin1Char('/') + project);
  requireListable(w);
  if (MirrorSync::entry(relativePath, w)) {
    replace(relativePath, w, mirror, project, stamp, stop);
    return;
  }
  // Gone from the work disk (or no longer a file there): the mirror's version is set aside.
  setAside(relativePath, m, stamp);
}

void refuse(const QString& relativePath, const Destination& work, const Destination& mirror, const QString& project,
            const QString& stamp, const std::stop_token& stop) {
  PathCheck::requireSafe(relativePath);
  requireProject(project);
  requireStamp(stamp);
  const QString m = QDir::cleanPath(mirror.rootPath + QLatin1Char('/') + project);
  requireListable(m);
  if (!FileIO::exists(inside(m, relativePath))) return;
  replace(relativePath, m, work, project, stamp, stop);
}

}  // namespace MirrorDecision
