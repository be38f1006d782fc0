#include "app/cards/stopped_import.h"

#include "common/sentence.h"
#include "common/vantel_error.h"
#include "core/ingest/project_creator.h"

#include <cerrno>

namespace StoppedImport {

namespace {

// A disk still mounted that refused the copy or its folders (no write permission, turned read-only, an I/O error):
// plugging it back would change nothing.
bool refusedByADisk(const std::exception& error) {
  if (const auto* folders = dynamic_cast<const ProjectCreator::Error*>(&error)) {
    const int code = folders->code();
    return code == EACCES || code == EPERM || code == EROFS || code == EIO;
  }
  const auto* copy = dynamic_cast<const CopyError*>(&error);
  return copy && copy->kind() == CopyError::Kind::destinationFailed && copy->refused();
}

// Of those, an I/O error: the disk itself may be failing, and no permission given back would help.
bool failingDisk(const std::exception& error) {
  if (const auto* folders = dynamic_cast<const ProjectCreator::Error*>(&error)) return folders->code() == EIO;
  const auto* copy = dynamic_cast<const CopyError*>(&error);
  return copy && copy->ioError();
}

// A project folder the disk had no room for: the disk is there, what it lacks is room.
bool noRoomForFolders(const std::exception& error) {
  const auto* folders = dynamic_cast<const ProjectCreator::Error*>(&error);
  return folders && (folders->code() == ENOSPC || folders->code() == EDQUOT);
}

const QString failingAdvice = QStringLiteral("Ce disque est peut-être en train de lâcher, essaie un autre disque");

}  // namespace

QString describe(const std::exception& error) {
  if (const auto* own = dynamic_cast<const VantelError*>(&error)) return own->description();
  return QString::fromUtf8(error.what());
}

QString jobMessage(const std::exception& error) {
  const auto* copy = dynamic_cast<const CopyError*>(&error);
  // A disk refused for space before the copy, or filled up during it: a lack of space, not an unplugged disk.
  if (copy && (copy->kind() == CopyError::Kind::notEnoughSpace || copy->kind() == CopyError::Kind::destinationFull))
    return Sentence::then(
        copy->description(),
        QStringLiteral("Branche un autre disque ou libère de la place, puis réinsère la carte. Ne la formate pas."));
  // The card could not be read any more (pulled during the copy, or before its turn came): the card is what to plug
  // back, not a disk.
  const bool cardGone = copy && copy->kind() == CopyError::Kind::sourceUnreadable;
  const bool refused = refusedByADisk(error);
  const QString what = failingDisk(error) ? failingAdvice + QStringLiteral(" et relance")
                       : refused          ? QStringLiteral(
                                                "Rends l'écriture au disque ou à son dossier, ou choisis un autre disque, "
                                                         "puis relance")
                       : noRoomForFolders(error)
                           ? QStringLiteral("Libère de la place sur le disque ou choisis un autre disque, puis relance")
                       : cardGone ? QStringLiteral("Rebranche la carte et relance")
                                  : QStringLiteral("Rebranche le disque et relance");
  return Sentence::then(QStringLiteral("Import arrêté : ") + describe(error),
                        QStringLiteral("Rien n'est marqué sauvegardé pour le fichier en cours. ") + what +
                            QStringLiteral(" : les fichiers déjà vérifiés ne seront pas recopiés."));
}

UserNotice notice(const std::exception& error, const QUuid& job) {
  UserNotice n;
  n.title = QStringLiteral("Import arrêté");
  n.body = Sentence::then(describe(error),
                          (failingDisk(error)        ? failingAdvice
                           : refusedByADisk(error)   ? QStringLiteral("Rends l'écriture au disque ou à son dossier")
                           : noRoomForFolders(error) ? QStringLiteral("Libère de la place sur le disque")
                                                     : QStringLiteral("Rebranche la carte et les disques")) +
                              QStringLiteral(", puis clique « Reprendre l'import » : ce qui est déjà "
                                             "vérifié n'est pas recopié."));
  n.category = QStringLiteral("REPRENDRE");
  n.userInfo.insert(QStringLiteral("job"), job.toString(QUuid::WithoutBraces).toUpper());
  return n;
}

QList<CopyResult> unverifiedResults(const IngestPlan& plan) {
  QList<CopyResult> results;
  results.reserve(plan.copies.size());
  for (const PlannedCopy& copy : plan.copies) results.append(CopyResult(copy, 0, {}));
  return results;
}

}  // namespace StoppedImport
