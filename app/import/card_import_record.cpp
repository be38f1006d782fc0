// CardImport: the card's record in the library and the index of its files.
#include "app/import/card_import.h"

#include "app/cards/library_guard.h"
#include "app/state/error_log.h"
#include "common/shown_name.h"
#include "core/database/app_database.h"
#include "core/ingest/auto_keywords.h"
#include "core/ingest/card_inspector.h"
#include "core/ingest/card_read_error.h"
#include "core/ingest/photo_pairs.h"
#include "core/ingest/station_rule.h"
#include "platform/fs_name.h"

namespace {

// The library path of a disk's files: its project base folder and the project folder name, empty parts left out.
QString prefix(const QString& folder, const QString& project) {
  return folder.isEmpty() ? project : folder + QLatin1Char('/') + project;
}

// The files that must be saved before the card is formatted, with those written on it since it was inspected (a
// camera or a script still at it): no plan holds them, and formatting the card would lose them. The folders that
// can no longer be listed whole are added to `unread`: what they hold now is unknown.
std::optional<QList<FileFingerprint>> filesOnCard(const CardImport& card, QStringList& unread) {
  if (card.isFolder || card.cardPath.isEmpty()) return card.cardFiles;
  CardInspection now;
  try {
    now = CardInspector::list(card.cardPath);
  } catch (const CardReadError& e) {
    // An entry whose properties no longer read: its folder is unread, whatever the rest holds.
    const qsizetype slash = e.relativePath().lastIndexOf(QLatin1Char('/'));
    unread.append(slash < 0 ? QString() : e.relativePath().left(slash));
    return card.cardFiles;
  }
  // The import takes nothing off the card: one that now lists none of its files was pulled out, its mount folder
  // gone or left empty, and what it holds now is unseen.
  const bool held = !card.thisImport.isEmpty() || (card.cardFiles && !card.cardFiles->isEmpty());
  if (held && now.files.isEmpty() && now.unreadFolders.isEmpty()) {
    unread.append(QString());
    return card.cardFiles;
  }
  for (const QString& folder : now.unreadFolders)
    if (!card.unreadFolders.contains(folder)) unread.append(folder);
  QList<FileFingerprint> written;
  const QSet<FileFingerprint> known =
      card.cardFiles ? QSet<FileFingerprint>(card.cardFiles->cbegin(), card.cardFiles->cend()) : card.thisImport;
  for (const FileFingerprint& f : PhotoPairs::mustBeSaved(now.files, card.ignoredTwins))
    if (!known.contains(f) && !card.thisImport.contains(f)) written.append(f);
  if (written.isEmpty()) return card.cardFiles;
  QList<FileFingerprint> all =
      card.cardFiles ? *card.cardFiles : QList<FileFingerprint>(card.thisImport.cbegin(), card.thisImport.cend());
  return all + written;
}

}  // namespace

CardVerdict CardImport::recordAndDecide(const QList<CopyResult>& results, const QDateTime& started,
                                        const QDateTime& ended, const std::stop_token& stop,
                                        std::optional<qint64>* recorded, QStringList* libraryProblems,
                                        QStringList* unreadAfter) const {
  // Looked at again first: a folder that can no longer be read makes the ingest incomplete, as one never read does.
  QStringList unreadNow;
  const std::optional<QList<FileFingerprint>> onCard = filesOnCard(*this, unreadNow);
  if (unreadAfter) *unreadAfter = unreadNow;
  int failed = 0;
  for (const CopyResult& r : results)
    if (!verifiedEverywhere(r)) ++failed;
  // Two folders of one physical disk are one copy, not two.
  const int disks = CardVerdict::diskCount(dests.list());
  // A card folder never read leaves files on no disk: the ingest is not complete, whatever its copies say.
  // Nor does one whose links or special files were left out.
  // Nor does one whose copied files the hash lists cannot name: no check of the lists finds them.
  const int unlistedFiles = int(unlisted(results).size());
  const IngestRecord::Status status =
      unreadFolders.isEmpty() && unreadNow.isEmpty() && leftAside.isEmpty() && unlistedFiles == 0
          ? CardVerdict::statusFor(failed, disks, station, inEvent)
          : IngestRecord::Status::failed;
  // The notice after a failed write may only call the copies safe when they are.
  const auto copies = failed == 0 ? LibraryGuard::Copies::verified : LibraryGuard::Copies::notVerified;

  // The card's files this import leaves on it, and which of them two disks already hold with the card's bytes.
  // Counted before the record: this import's own rows are none of these files.
  std::optional<int> left;
  QHash<FileFingerprint, quint64> digests;
  if (onCard) {
    QSet<FileFingerprint> rest(onCard->cbegin(), onCard->cend());
    rest.subtract(thisImport);
    const CardHashCheck::CardDigest read = [&](const FileFingerprint& f) -> std::optional<quint64> {
      const auto source = cardSources.constFind(f);
      if (!cardHashes || source == cardSources.cend()) return std::nullopt;
      return cardHashes->read(*source, stop);
    };
    if (db)
      left = LibraryGuard::dbTry(
          QStringLiteral("fichiers de la carte encore à sauvegarder"), [&] { return db->notSavedTwice(rest, read); },
          copies, libraryProblems);
    if (cardHashes)
      for (const FileFingerprint& f : *onCard)
        if (const auto source = cardSources.constFind(f); source != cardSources.cend())
          if (const auto digest = cardHashes->known(*source)) digests.insert(f, *digest);
  }

  std::optional<qint64> ingest;
  if (db)
    ingest = LibraryGuard::dbTry(
        QStringLiteral("registre de l'import"),
        [&] {
          return db->recordIngest(plan, results, int(dests.size()), status, cardLabel, started, ended, dests.work,
                                  onCard, digests);
        },
        copies, libraryProblems);
  if (recorded) *recorded = ingest;
  if (!db) {
    // The library is away (its disk unplugged, or it failed to open): the alert at start is long gone by now, and
    // the job would otherwise end as if its record were kept.
    ErrorLog::append(QStringLiteral("registre de l'import ") + cardLabel +
                     QStringLiteral(" : la mémoire de l'app n'est pas ouverte"));
    if (libraryProblems)
      libraryProblems->append(
          QStringLiteral("Mémoire de l'app : cet import n'a pas pu être enregistré (la mémoire de l'app n'est pas "
                         "ouverte). ") +
          (copies == LibraryGuard::Copies::verified
               ? QStringLiteral("Tes copies sont bien faites et vérifiées ; la liste de l'app ne contient pas cet "
                                "import.")
               : QStringLiteral("La liste de l'app ne contient pas cet import.")));
  }
  if (ingest && !operatorName.isEmpty())
    LibraryGuard::dbTry(
        QStringLiteral("opérateur de la carte"), [&] { db->setCardOperator(*ingest, operatorName); }, copies,
        libraryProblems);

  CardVerdict::Input input;
  input.failed = failed;
  input.disks = disks;
  input.sameDisk = dests.backup && disks < 2;
  input.isFolder = isFolder;
  input.inEvent = inEvent;
  input.station = station;
  input.archived = station && StationRule::canEject(plan, results, dests.work.volumeUUID);
  input.ignoredTwins = int(ignoredTwins.size());
  input.autoEject = autoEject;
  input.unreadFolders = int(unreadFolders.size());
  if (onCard) input.notImported = left.value_or(int(onCard->size()));
  // What the copy could not take stays on the card alone: formatting it would lose it.
  input.leftAside = int(leftAside.size());
  CardVerdict verdict = CardVerdict::decide(input);
  if (unlistedFiles > 0 && !isFolder) {
    // The lists are the proof a later check reads: a card whose files they cannot name is not to be formatted.
    const bool told = !verdict.formatable;
    verdict.formatable = verdict.singleCopy = verdict.eject = verdict.waitsForBackup = false;
    const QString why =
        unlistedFiles == 1
            ? QStringLiteral(
                  "1 fichier a un nom que la liste ASC MHL ne peut pas écrire (octet hors UTF-8 ou "
                  "caractère de contrôle) : il est copié, mais absent de la liste.")
            : QString::number(unlistedFiles) +
                  QStringLiteral(
                      " fichiers ont un nom que la liste ASC MHL ne peut pas écrire (octet hors UTF-8 ou "
                      "caractère de contrôle) : ils sont copiés, mais absents de la liste.");
    verdict.message = told ? verdict.message + QLatin1Char(' ') + why
                           : QStringLiteral("Copié et vérifié, mais ") + why.front().toLower() + why.mid(1) +
                                 QStringLiteral(" Ne formate pas la carte.");
  }
  if (!unreadNow.isEmpty() && !isFolder) {
    // The copies stand verified, but a file written on the card since would be in none of them.
    const bool told = !verdict.formatable;
    verdict.formatable = verdict.singleCopy = verdict.eject = verdict.waitsForBackup = false;
    QStringList names;
    for (const QString& folder : unreadNow)
      names.append(ShownName::of(folder.isEmpty() ? cardLabel : FsName::display(folder)));
    const QString why = QStringLiteral("Après la copie, la carte n'a pas pu être relue en entier (") +
                        names.join(QStringLiteral(", ")) +
                        QStringLiteral(") : un fichier écrit dessus depuis ne serait pas sauvegardé.");
    verdict.message =
        told ? verdict.message + QLatin1Char(' ') + why : why + QStringLiteral(" Ne formate pas la carte.");
  }
  return verdict;
}

QHash<QString, QStringList> CardImport::index(const QList<CopyResult>& results, const QHash<QString, MediaInfo>& infos,
                                              const QSet<QString>& read, QStringList* libraryProblems) const {
  QHash<QString, QStringList> keywords;
  bool allVerified = true;
  for (const CopyResult& r : results) {
    allVerified = allVerified && verifiedEverywhere(r);
    QStringList words = note;
    const auto info = infos.constFind(r.file.source.path);
    if (info != infos.cend()) words += AutoKeywords::keywords(*info);
    keywords.insert(r.file.source.path, words);
  }
  if (db) {
    QSet<QString> unread;
    for (auto it = infos.cbegin(); it != infos.cend(); ++it)
      if (!read.contains(it.key())) unread.insert(it.key());
    const QString project = plan.project.folderName();
    const auto copies = allVerified ? LibraryGuard::Copies::verified : LibraryGuard::Copies::notVerified;
    LibraryGuard::dbTry(
        QStringLiteral("index des fichiers copiés"),
        [&] { db->indexImported(workVolume, prefix(workFolder, project), results, infos, keywords, unread); }, copies,
        libraryProblems);
    if (backupVolume)
      LibraryGuard::dbTry(
          QStringLiteral("index de la sauvegarde"),
          [&] { db->indexImported(*backupVolume, prefix(backupFolder, project), results, infos, keywords, unread); },
          copies, libraryProblems);
  }
  return keywords;
}
