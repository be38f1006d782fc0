/*
 * Copies to a backup disk the files its project folder lacks, then sorts each result by whether it
 * verified on that disk and how its bytes compare with the digest its card gave. run() hands the
 * copying to the shared CopyCoordinator and fills an Outcome. tell() turns that Outcome into one
 * text for the user, either a success notice or a message. Exceptions do not leave run(): they
 * become the Outcome's error, which tell() looks at before any count.
 */
#include "app/backups/project_copy.h"

#include "app/backups/checked_projects.h"
#include "app/backups/error_text.h"
#include "common/sentence.h"
#include "common/shown_name.h"
#include "core/copy/card_hash_check.h"
#include "core/copy/xxh64.h"
#include "core/events/mirror_sync.h"

namespace ProjectCopy {

// Only the diff's list of new files is copied, so a file present on both sides with other contents
// is not touched here. The counts are settled in two passes: the loop sorts the results, then the
// files copied from damaged sources are taken back out of `verified`.
Outcome run(const QString& source, const Destination& backup, const QString& project, CopyCoordinator& copies,
            const QHash<QString, QString>& cardHashes, const std::stop_token& stop, const QSet<QString>& damaged) {
  Outcome out;
  try {
    const QString target = backup.rootPath + QLatin1Char('/') + project;
    MirrorSync::copyFolders(source, target);
    const MirrorSync::Diff diff = MirrorSync::diff(source, target);
    const std::optional<QList<CopyResult>> results = copies.run(
        QStringLiteral("sauvegarde-projet-") + project, CopyCoordinator::Kind::backup,
        QStringLiteral("Sauvegarde de ") + project, {CopyCoordinator::Target{backup.volumeUUID, project}},
        [&] { return MirrorSync::copy(diff.newFiles, source, backup, project, {}, stop); }, stop);
    // No value means the coordinator did not run the job; an empty list means it ran with nothing
    // to copy and ends as a success with a count of 0.
    if (!results) {
      out.declined = true;
      return out;
    }
    QStringList copied;
    for (const CopyResult& r : *results) {
      // A disk absent from the result's map reads as not verified. `copied` holds verified files
      // alone, so the damage check below never looks at a failed copy.
      if (r.verified.value(backup.volumeUUID, false)) copied.append(r.file.relativeTarget);
      if (!r.verified.value(backup.volumeUUID, false))
        ++out.failed;
      else if (CardHashCheck::differs(cardHashes, r.file.relativeTarget, r.sourceHash))
        out.notAsOnTheCard.append(r.file.relativeTarget);
      else {
        ++out.verified;
        // Read back as the work disk's bytes, which are the card's.
        if (const auto card = cardHashes.constFind(r.file.relativeTarget);
            card != cardHashes.cend() && card->compare(xxh64Hex(r.sourceHash), Qt::CaseInsensitive) == 0)
          out.asOnTheCard.append(r.file.relativeTarget);
      }
    }
    // Files already matched with their card are passed along so that they are not read a second
    // time.
    out.damagedCopied =
        CheckedProjects::damagedCopied(copied, damaged, cardHashes, target,
                                       QSet<QString>(out.asOnTheCard.cbegin(), out.asOnTheCard.cend()), stop);
    // Files in notAsOnTheCard were never counted as verified, so they must not be subtracted. With
    // 10 results, 1 unverified and 2 unlike their card, `verified` is 7; if 2 files are damaged
    // and one of them is among those unlike their card, it ends at 6.
    for (const QString& path : std::as_const(out.damagedCopied))
      if (!out.notAsOnTheCard.contains(path)) --out.verified;
  } catch (const std::exception& e) {
    out.error = ErrorText::of(e);
    out.errorLog = QString::fromUtf8(e.what());
  }
  return out;
}

// The first branch that matches wins, so the order ranks the outcomes: a stopped copy, a declined
// one, damaged sources, bytes unlike the card's, then failed verifications. The success notice is
// reached when none of these holds.
Telling tell(const Outcome& outcome, const QString& projectName, const QString& disk) {
  // The names as the screens write them: a line break in one must not split the message.
  const QString project = ShownName::of(projectName);
  const QString diskName = ShownName::of(disk);
  Telling t;
  if (outcome.error) {
    t.message = Sentence::then(QStringLiteral("Copie de sauvegarde de ") + project + QStringLiteral(" arrêtée : ") +
                                   *outcome.error,
                               QStringLiteral("Rien n'a été écrasé ; relance quand le disque est là."));
  } else if (outcome.declined) {
    // Nothing was copied by this request: the copy already waiting tells its own outcome.
    t.message = QStringLiteral("Copie de sauvegarde de ") + project +
                QStringLiteral(" déjà en file d'attente : elle partira à son tour.");
  } else if (!outcome.damagedCopied.isEmpty()) {
    t.message = CheckedProjects::damagedCopiedMessage(projectName, outcome.damagedCopied, disk);
  } else if (!outcome.notAsOnTheCard.isEmpty()) {
    // Takes the raw names, because notAsOnTheCard() passes them through ShownName itself.
    t.message = notAsOnTheCard(projectName, outcome.notAsOnTheCard, disk);
  } else if (outcome.failed > 0) {
    t.message = QStringLiteral("Copie de sauvegarde de ") + project + QStringLiteral(" : ") +
                QString::number(outcome.failed) + QStringLiteral(" fichier(s) pas vérifié(s) sur ") + diskName +
                QStringLiteral(" (") + QString::number(outcome.verified) +
                QStringLiteral(" vérifié(s)). Rien n'a été écrasé ; relance la copie.");
  } else {
    t.noticeTitle = QStringLiteral("Copie de sauvegarde de ") + project;
    t.noticeBody = QString::number(outcome.verified) + QStringLiteral(" fichier(s) copié(s) et vérifié(s) sur ") +
                   diskName + QStringLiteral(".");
  }
  return t;
}

// The count covers all the files, while the names listed are shortened by firstFew.
QString notAsOnTheCard(const QString& project, const QStringList& files, const QString& diskName) {
  QStringList shown;
  for (const QString& file : files) shown.append(ShownName::of(file));
  const QString list = Sentence::firstFew(shown);
  return QStringLiteral("Sauvegarde de ") + ShownName::of(project) + QStringLiteral(" : ") +
         QString::number(files.size()) +
         QStringLiteral(" fichier(s) ne sont plus identiques à la carte sur le disque de travail (") + list +
         QStringLiteral(") : leur copie sur ") + ShownName::of(diskName) +
         QStringLiteral(" n'est pas celle de la carte. Garde la carte si tu l'as encore.");
}

}  // namespace ProjectCopy
