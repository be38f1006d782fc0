/*
 * Decides whether a destination folder can take a copy and words the refusal in French. check()
 * goes from where the folder lies to whether it exists, accepts writes and has room, and returns
 * the first problem met. spaceProblem() is the arithmetic alone, on figures handed to it, and
 * describe() turns a problem into a sentence with the caller's byte formatter.
 */
#include "core/ingest/destination_check.h"

#include "common/platform_words.h"
#include "platform/volume_info.h"
#include "platform/volume_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace DestinationCheck {

namespace {

// File systems that synchronise a folder with a cloud service, as the mount table names them.
bool isCloudMount(const QString& fsType) {
  static const QSet<QString> types = {
      QStringLiteral("fuse.rclone"),           QStringLiteral("fuse.gvfsd-fuse"),
      QStringLiteral("fuse.gvfs-fuse-daemon"), QStringLiteral("fuse.google-drive-ocamlfuse"),
      QStringLiteral("fuse.onedriver"),
  };
  return types.contains(fsType);
}

}  // namespace

std::optional<DestinationProblem> check(const Destination& destination, qint64 bytes, qint64 held, bool tryAFile) {
  // Drops a trailing slash, which would leave QFileInfo::fileName() empty below.
  const QString path = QDir::cleanPath(destination.rootPath);
  const std::optional<VolumeInfo> volume = VolumeSource::current()->volumeAt(path);
  // The label, else the mount point's own name, else the folder's name.
  QString name;
  if (volume) name = volume->label.value_or(QFileInfo(volume->mountPoint).fileName());
  // Also reached with a volume whose label is present but empty, or one mounted at "/", which has
  // no file name.
  if (name.isEmpty()) name = QFileInfo(path).fileName();

  // Tested before existence, so a synchronised path is reported as such even when the folder is
  // absent.
  if (path.contains(QLatin1String("/Library/Mobile Documents")) ||
      path.contains(QLatin1String("/Library/CloudStorage")))
    return DestinationProblem::inICloud(path);
  if (volume && isCloudMount(volume->fsType)) return DestinationProblem::inICloud(path);
  const QFileInfo info(path);
  if (!info.exists() || !info.isDir()) return DestinationProblem::missing(path);
  // Comes after the existence test because it may make a file in the folder.
  if (VolumeInfo::refusesWrites(path, tryAFile)) return DestinationProblem::notWritable(name);
  // Free space that cannot be read counts as 0, so any copy of more than 0 bytes is refused.
  return spaceProblem(bytes, available(path).value_or(0), name, held);
}

std::optional<DestinationProblem> spaceProblem(qint64 bytes, qint64 available, const QString& volume, qint64 held) {
  // Rounded up: 1001 bytes need 1051.05, hence 1052.
  const auto needed = static_cast<qint64>(std::ceil(static_cast<double>(bytes) * margin));
  const qint64 room = std::max<qint64>(available - held, 0);
  // An exact fit passes. With 1052 needed and 1500 available, 400 held leaves 1100 and passes; 500
  // held leaves 1000 and is refused.
  if (room < needed) return DestinationProblem::notEnoughSpace(needed, room, volume);
  return std::nullopt;
}

std::optional<qint64> available(const QString& path) { return VolumeSource::current()->space(path).free; }

QString describe(const DestinationProblem& problem, const std::function<QString(qint64)>& bytes) {
  switch (problem.kind) {
    case DestinationProblem::Kind::notEnoughSpace:
      // `available` is already net of the held bytes, so 1052 needed with 1000 left reads as 52
      // missing.
      return QStringLiteral("Pas assez de place sur ") + problem.volume + QStringLiteral(" : il manque ") +
             bytes(problem.needed - problem.available) + QStringLiteral(" (") + bytes(problem.needed) +
             QStringLiteral(" nécessaires, marge de 5 % comprise).");
    case DestinationProblem::Kind::notWritable:
      return QStringLiteral("Impossible d'écrire sur ") + problem.volume + QStringLiteral(".");
    case DestinationProblem::Kind::inICloud:
      return QStringLiteral("Le dossier ") + problem.path +
             PlatformWords::apply(QStringLiteral(" est dans iCloud ou un dossier synchronisé : choisis un SSD."));
    case DestinationProblem::Kind::missing:
      return QStringLiteral("Le dossier ") + problem.path +
             QStringLiteral(" n'existe pas. Vérifie le dossier des projets dans les Réglages.");
  }
  // Reached only by a value outside the four kinds.
  return QString();
}

}  // namespace DestinationCheck
