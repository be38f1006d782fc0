/*
 * Builds the French sentences shown for an archive job, the continuous archive and the shoot
 * return, each from its arguments alone and without any state. Callers decide which outcome
 * applies and pass the names and counts; the functions only assemble the words. Shared pieces come
 * from helpers: Sentence shortens lists and joins an error to its advice, ShownName prepares names
 * for display, and CloneWords words the request to unplug a disk.
 */
#include "app/archives/archive_texts.h"

#include "common/platform_words.h"
#include "common/sentence.h"
#include "common/shown_name.h"
#include "core/volumes/clone_words.h"

namespace ArchiveTexts {

QString workDiskAbsent(const QString& project) {
  return QStringLiteral("Le disque de travail de ") + project +
         QStringLiteral(" n'est pas branché : branche-le, puis relance l'archivage.");
}

QString archiveDiskAbsent() {
  return QStringLiteral("Disque d'archive débranché : rebranche-le, puis relance l'archivage.");
}

QString archiveIsWorkDisk(const QString& project) {
  return QStringLiteral("Le disque d'archive doit être un autre disque que le disque de travail de ") + project +
         QStringLiteral(" : choisis-en un autre.");
}

QString becameArchiveDisk(const QString& disk, bool wasWork, bool wasBackup) {
  QString text = disk + QStringLiteral(" devient un disque d'archive");
  // The case of both roles has to come first, or the test on wasWork alone would catch it and
  // leave the backup role unsaid. With neither role lost, the sentence goes straight from "devient
  // un disque d'archive" to the note about the settings.
  if (wasWork && wasBackup)
    text += QStringLiteral(" : il n'est plus disque de travail ni disque de sauvegarde");
  else if (wasWork)
    text += QStringLiteral(" : il n'est plus disque de travail");
  else if (wasBackup)
    text += QStringLiteral(" : il n'est plus disque de sauvegarde");
  return text + QStringLiteral(" (modifiable dans les Réglages).");
}

QString alreadyWaiting() { return QStringLiteral("Cet archivage attend déjà son tour : il se fera tout seul."); }

QString complete(qint64 checked, const QString& disk, int year, const QString& project) {
  // The whole sentence passes through PlatformWords::apply because it names the Finder, a word of
  // one platform. It is also the one text here that tells the user the project may be deleted from
  // the work disk, so it belongs only to an archive whose check found everything identical.
  return PlatformWords::apply(
      QStringLiteral("Archive complète et vérifiée : ") + QString::number(checked) +
      QStringLiteral(" fichiers identiques dans ") + disk + QLatin1Char('/') + QString::number(year) +
      QLatin1Char('/') + project +
      QStringLiteral(". Tu peux supprimer le projet du disque de travail toi-même dans le Finder si tu veux "
                     "libérer la place."));
}

QString importedMeanwhile(qint64 checked, const QString& disk, int year, const QString& project) {
  // The count of verified files is still given, but the opening and the ending ask for a new run,
  // so that this result is not taken for a complete one. The project is named twice: as the end of
  // the path, then as the place the card was imported into.
  return QStringLiteral("Archive à relancer : ") + QString::number(checked) +
         QStringLiteral(" fichiers vérifiés dans ") + disk + QLatin1Char('/') + QString::number(year) +
         QLatin1Char('/') + project + QStringLiteral(", mais une carte a été importée dans ") + project +
         QStringLiteral(" pendant l'archivage. Ne supprime rien et relance l'archivage.");
}

QString incomplete(qsizetype missing, qsizetype different) {
  // Both counts are written even when one is zero: 3 and 0 give "3 fichier(s) manquant(s), 0
  // différent(s)".
  return QStringLiteral("Archive incomplète : ") + QString::number(missing) +
         QStringLiteral(" fichier(s) manquant(s), ") + QString::number(different) +
         QStringLiteral(" différent(s). Ne supprime rien et relance l'archivage.");
}

QString emptyFolder(const QString& folder) {
  return QStringLiteral("Archive incomplète : le dossier ") + folder +
         QStringLiteral(
             " ne contient aucun fichier à archiver. Ne supprime rien : vérifie que c'est le dossier du "
             "projet sur le bon disque de travail, puis relance l'archivage.");
}

QString notAsOnTheCard(const QString& project, const QStringList& files) {
  // Only the list in brackets is shortened; the number in the sentence is that of all the files,
  // so 12 files are announced as 12 even though fewer are named.
  const QString list = Sentence::firstFew(files);
  return QStringLiteral("Archive incomplète : ") + QString::number(files.size()) + QStringLiteral(" fichier(s) de ") +
         project + QStringLiteral(" ne sont plus identiques à la carte sur le disque de travail (") + list +
         QStringLiteral(
             ") : l'archive n'est pas marquée vérifiée. Ne supprime rien : reprends-les depuis la "
             "sauvegarde ou la carte, puis relance l'archivage.");
}

QString clonePluggedIn(const QString& project, const QStringList& others) {
  // The second argument is a clause in the subjunctive ("soit lue et vérifiée") that unplugOne
  // builds into its own sentence, so a new wording must keep that form.
  return project + QStringLiteral(" n'est pas archivé : ") +
         CloneWords::unplugOne(others, QStringLiteral("l'archive soit lue et vérifiée sur le bon disque"));
}

QString heldBack(const QString& project, const QStringList& files, const QString& disk, bool continuous) {
  // Each path is turned into its shown name before firstFew shortens the list, so the names that
  // remain are already fit for display.
  QStringList shown;
  for (const QString& file : files) shown.append(ShownName::of(file));
  // The brackets around the choice are needed: + binds tighter than ?:, so without them all that
  // follows would belong to the second branch, and the continuous text would end after its
  // opening.
  return (continuous ? QStringLiteral("Archivage en continu de ") + project + QStringLiteral(" : ")
                     : QStringLiteral("Archive incomplète : ")) +
         QString::number(files.size()) + QStringLiteral(" fichier(s) de ") + project +
         QStringLiteral(" abîmé(s) ou plus identiques à la carte sur le disque de travail (") +
         Sentence::firstFew(shown) + QStringLiteral(") n'ont pas remplacé leur copie sur ") + ShownName::of(disk) +
         QStringLiteral(
             ", qui est gardée. Ne supprime rien : remets sur le disque de travail une copie saine (la carte "
             "ou une autre copie)") +
         (continuous ? QStringLiteral(", le prochain passage la copiera")
                     : QStringLiteral(" puis relance l'archivage")) +
         QStringLiteral(" ; un fichier changé exprès, enregistre-le sous un autre nom.");
}

QString damagedCopied(const QString& project, const QStringList& files, const QString& disk, bool continuous) {
  QStringList shown;
  for (const QString& file : files) shown.append(ShownName::of(file));
  // Same opening as heldBack, but here the bad bytes did reach the archive disk, hence the warning
  // that this copy does not count. The two last branches carry their own full stop because nothing
  // follows them.
  return (continuous ? QStringLiteral("Archivage en continu de ") + project + QStringLiteral(" : ")
                     : QStringLiteral("Archive incomplète : ")) +
         QString::number(files.size()) + QStringLiteral(" fichier(s) de ") + project +
         QStringLiteral(" abîmé(s) sur le disque de travail (") + Sentence::firstFew(shown) +
         QStringLiteral(") ont été copiés tels quels sur ") + ShownName::of(disk) +
         QStringLiteral(
             " : cette copie ne compte pas comme archivée. Ne supprime rien : remets sur le disque de travail une "
             "copie saine (la carte ou une autre copie)") +
         (continuous ? QStringLiteral(", le prochain passage la copiera.")
                     : QStringLiteral(" puis relance l'archivage."));
}

QString stopped(const QString& error) {
  // The error's wording is the caller's, so the joining of the two sentences is left to
  // Sentence::then instead of a plain +.
  return Sentence::then(QStringLiteral("Archivage arrêté : ") + error,
                        QStringLiteral("Rien n'a été supprimé ; « Relancer l'archivage » reprend là où ça s'est "
                                       "arrêté."));
}

QString continuousError(const QString& project, const QString& error) {
  // The error closes the text as it is, so it has to read as a finished sentence with its own
  // punctuation.
  return QStringLiteral("Archivage continu de ") + project + QStringLiteral(" : ") + error;
}

QString continuousSummary(qint64 notCopied, const QString& stopped) {
  // The space is added only together with `stopped`, so the default empty argument leaves none at
  // the end.
  return QStringLiteral("Archivage en continu : ") + QString::number(notCopied) +
         QStringLiteral(" fichier(s) pas copié(s). Rien n'a été écrasé ; ça repart dans 10 minutes.") +
         (stopped.isEmpty() ? QString() : QLatin1Char(' ') + stopped);
}

QString offerBody(const QString& disk, qsizetype projects) {
  return disk + QStringLiteral(" contient ") + QString::number(projects) +
         QStringLiteral(" projet(s) P-. Ouvre Vantel › Importer pour les ramener à la maison.");
}

QString returnDone(qint64 copied, qsizetype conflicts) {
  // The copied count is told even at zero. The second sentence appears only with conflicts: 12 and
  // 2 give "12 fichier(s) copié(s) et vérifié(s). 2 fichier(s) plus récent(s) à la maison…".
  QString text = QString::number(copied) + QStringLiteral(" fichier(s) copié(s) et vérifié(s).");
  if (conflicts > 0)
    text += QLatin1Char(' ') + QString::number(conflicts) +
            QStringLiteral(" fichier(s) plus récent(s) à la maison, laissé(s) tel(s) quel(s).");
  return text;
}

QString returnStopped(const QString& error) {
  return Sentence::then(QStringLiteral("Arrêté : ") + error,
                        QStringLiteral("Rien n'a été supprimé ; relance pour reprendre."));
}

QString returnBackupFailed(const QStringList& failed, const QMap<QString, QString>& why, const QString& diskName) {
  QStringList shown;
  // mid gives what there is when the list holds fewer than two paths, so one failure or none needs
  // no special case.
  for (const QString& path : failed.mid(0, 2)) {
    // A path without an entry in `why` is shown by its name alone; looking it up with constFind
    // avoids printing an empty reason after the colon.
    const auto it = why.constFind(path);
    shown.append(it == why.cend() ? ShownName::of(path) : ShownName::of(path) + QStringLiteral(" : ") + *it);
  }
  // The count covers every failed file, while the dots tell that more than two exist. Three
  // failures with a reason for the first alone read "3 fichier(s)… (A : reason ; B ; …)".
  return QString::number(failed.size()) + QStringLiteral(" fichier(s) de la maison pas copié(s) sur ") +
         ShownName::of(diskName) + QStringLiteral(" (") + shown.join(QStringLiteral(" ; ")) +
         (failed.size() > 2 ? QStringLiteral(" ; …") : QString()) +
         QStringLiteral("). Rien n'a été supprimé ; relance le retour une fois la cause réglée.");
}

QString returnClonePluggedIn(const QStringList& others) {
  return QStringLiteral("Rien n'est copié : ") +
         CloneWords::unplugOne(others, QStringLiteral("la copie soit faite et vérifiée sur le bon disque"));
}

QString returnAlreadyWaiting() {
  return QStringLiteral(
      "Pas copié : un retour de ce projet attend déjà son tour. Rien n'a été vérifié ; "
      "relance quand il sera fini.");
}

QString finishedBody(const QString& disk) {
  return QStringLiteral("Fini pour ") + disk +
         QStringLiteral(". Regarde le verdict de chaque projet avant de vider le SSD.");
}

QString chooseHome() { return QStringLiteral("Choisis le disque de la maison de chaque projet."); }

}  // namespace ArchiveTexts
