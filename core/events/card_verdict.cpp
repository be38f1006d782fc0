/*
 * Turns the counts of one card's copy into a status, a set of flags and a French sentence. decide
 * builds a single CardVerdict in passes: status and flags, then a message picked by priority, then
 * corrections for files left on the card, unread folders and skipped twins. The later passes
 * overwrite what earlier ones set, so their order matters. diskCount supplies the disk number that
 * decide expects, and the functions at the end turn a number of copies or an event state into a
 * short hint.
 */
#include "core/events/card_verdict.h"

#include "platform/physical_disk.h"

#include <QSet>
#include <QStringList>

// The order of the tests is the priority: a failure outranks everything, and a station run without
// failures is complete whatever its disk count. With no failure, one disk and inEvent set, the
// result is backupPending; without inEvent it is single.
IngestRecord::Status CardVerdict::statusFor(int failed, int disks, bool station, bool inEvent) {
  if (failed > 0) return IngestRecord::Status::failed;
  if (disks == 2 || station) return IngestRecord::Status::complete;
  if (inEvent) return IngestRecord::Status::backupPending;
  return IngestRecord::Status::single;
}

int CardVerdict::diskCount(const QList<Destination>& destinations) {
  // Destinations that share a volume UUID or a physical disk are grouped; each group is one disk.
  QList<QSet<QString>> disks;
  for (const Destination& d : destinations) {
    QSet<QString> keys{QStringLiteral("uuid:") + d.volumeUUID};
    // When the physical disk is unknown, the volume UUID alone decides the grouping.
    if (const auto disk = PhysicalDisk::of(d.rootPath)) keys.insert(*disk);
    // One destination can join groups that were separate: with {uuid:1, x} and {uuid:2, y} listed,
    // {uuid:1, y} absorbs both and the count drops to 1. Walking backwards keeps the indexes still
    // to visit valid after takeAt. One pass is enough because the listed groups share no key with
    // each other.
    for (qsizetype i = disks.size() - 1; i >= 0; --i) {
      if (disks[i].intersects(keys)) keys.unite(disks.takeAt(i));
    }
    disks.append(keys);
  }
  return int(disks.size());
}

QString CardVerdict::waitingForBackup() {
  return QStringLiteral("Copié et vérifié sur Travail. Ne formate pas : attends le vert.");
}

QString CardVerdict::backedUpByCentral() {
  return QStringLiteral(
      "Copié et vérifié sur ce disque et sur la Sauvegarde de l'ordinateur central. Tu peux formater la carte.");
}

QString CardVerdict::formatableOnceSaved() {
  return QStringLiteral(
      "La carte ne sera formatable que quand tous ses fichiers seront sauvegardés (ici ou dans un autre projet).");
}

QString CardVerdict::noLongerSaved() { return QStringLiteral("Carte plus entièrement sauvegardée"); }

CardVerdict CardVerdict::decide(const Input& in) {
  CardVerdict v;
  // Two copies on one physical disk are one copy.
  const int f = in.failed, d = in.sameDisk ? 1 : in.disks, tw = in.ignoredTwins;
  // Whatever stays on the card alone, saved nowhere: files still to import and entries no import takes.
  const int ni = in.notImported + in.leftAside;
  // Uses the corrected count d, so two copies on one physical disk do not reach complete through
  // the disk test.
  v.status = statusFor(f, d, in.station, in.inEvent);

  if (f == 0 && d == 2) {
    v.formatable = !in.isFolder && ni == 0;
  } else if (f == 0 && d == 1 && !in.sameDisk) {
    // A single copy allows formatting only outside an event and a station. sameDisk also makes d
    // equal to 1 but is kept out, because two destinations were asked for there.
    v.formatable = v.singleCopy = !in.isFolder && !in.inEvent && !in.station && ni == 0;
  }

  // A station card is ejected on archived alone; the disk count plays no part. Elsewhere it takes
  // two disks or the accepted single copy, so a card waiting in an event stays mounted.
  if (in.autoEject && !in.isFolder && ni == 0 && f == 0) v.eject = in.station ? in.archived : (d == 2 || v.singleCopy);

  bool stationSentence = false;
  if (in.station && in.archived) {
    v.message = QStringLiteral(
        "Archivée ✓ Chaque fichier est vérifié sur le disque d'archive. Carte à mettre dans la "
        "boîte « Archivée ».");
    stationSentence = true;
  } else if (in.station) {
    // A card can be unarchived while f is 0; the sentence then says 1 file rather than 0.
    v.message = QStringLiteral("Pas archivée : ") + QString::number(f < 2 ? 1 : f) +
                QStringLiteral(
                    " fichier(s) non vérifié(s) sur le disque d'archive. La carte n'est pas éjectée : "
                    "mets-la dans la boîte « Pas archivée ».");
    stationSentence = true;
  } else if (f != 0) {
    v.message = QString::number(f) +
                QStringLiteral(
                    " fichier(s) illisible(s) ou différent(s) de la carte, non vérifié(s). Ne formate pas la carte.");
  } else if (in.sameDisk) {
    v.message = QStringLiteral(
        "Copié et vérifié sur Travail et Sauvegarde, mais les deux sont sur le même disque : une "
        "seule copie.");
    if (!in.isFolder) v.message += QStringLiteral(" Ne formate pas la carte : copie-la aussi sur un autre disque.");
  } else if (d == 2 && in.isFolder) {
    v.message = QStringLiteral("Tout est vérifié sur les 2 disques.");
  } else if (d == 2) {
    v.message = QStringLiteral("Tout est vérifié sur les 2 disques. Tu peux formater la carte.");
  } else if (in.isFolder) {
    v.message = QStringLiteral("Copié et vérifié sur Travail seulement (une seule copie).");
  } else if (in.inEvent) {
    v.message = waitingForBackup();
    v.waitsForBackup = true;
  } else {
    v.message = QStringLiteral(
        "Copié et vérifié sur Travail (une seule copie, comme choisi). Tu peux formater la "
        "carte. Pense à la Sauvegarde plus tard.");
  }

  // formatable and eject are already false here, since both require ni to be 0; this step corrects
  // the message. With notImported 2 and leftAside 1, the text gets two sentences joined by a
  // space.
  if (f == 0 && ni >= 1 && !in.isFolder) {
    QStringList left;
    if (const int n = in.notImported; n == 1)
      left << QStringLiteral(
          "1 fichier de la carte n'est pas encore sauvegardé (importe-le dans un autre projet ou plus tard).");
    else if (n >= 2)
      left << QString::number(n) +
                  QStringLiteral(
                      " fichiers de la carte ne sont pas encore sauvegardés (importe-les dans un autre projet ou "
                      "plus tard).");
    // No import takes these: telling to import them would be advice no one can follow.
    if (const int n = in.leftAside; n == 1)
      left << QStringLiteral(
          "1 élément de la carte n'est ni un fichier ni un dossier (lien, tube ou périphérique) : aucune copie ne le "
          "prend, il reste sur la carte.");
    else if (n >= 2)
      left << QString::number(n) + QStringLiteral(
                                       " éléments de la carte ne sont ni des fichiers ni des dossiers (liens, tubes ou "
                                       "périphériques) : aucune copie ne les prend, ils restent sur la carte.");
    v.message =
        QStringLiteral("Vantel choisis copiés et vérifiés. Ne formate pas la carte : ") + left.join(QLatin1Char(' '));
    // The central computer's copy would not cover the files left on the card, so its arrival must
    // not release the card.
    v.waitsForBackup = false;
  }

  // Part of the card was never read: nothing says its files are saved.
  if (const int unread = in.unreadFolders; unread >= 1) {
    // Withdraws whatever the earlier passes granted, since their counts cover only the folders
    // that were read. A failure message is kept and extended; the others are replaced. The return
    // also skips the sentence about twins.
    v.formatable = v.singleCopy = v.eject = v.waitsForBackup = false;
    const QString folders = QString::number(unread) + QStringLiteral(" dossier(s) de la carte illisible(s)");
    if (in.station)
      v.message = QStringLiteral("Pas archivée : ") + folders +
                  QStringLiteral(". La carte n'est pas éjectée : mets-la dans la boîte « Pas archivée ».");
    else if (f != 0)
      v.message += QLatin1Char(' ') + folders + QLatin1Char('.');
    else
      v.message = folders + QStringLiteral(" : leurs fichiers ne sont pas copiés. Ne formate pas la carte.");
    return v;
  }

  // Twins are mentioned only when nothing else holds the card back, and not after a station
  // sentence.
  if (f == 0 && ni == 0 && tw >= 1 && !stationSentence) {
    v.message += QStringLiteral(" ") + QString::number(tw) +
                 QStringLiteral(" JPEG/HEIF non copiés (ton choix : RAW seulement), laissés sur la carte.");
    v.ignoredTwinsLeft = true;
  }
  return v;
}

namespace FormatHint {

// No copy gives no hint at all rather than a negative one; 2 gives "Formatable · 2 copies
// vérifiées".
std::optional<QString> text(int verifiedCopies) {
  if (verifiedCopies < 1) return std::nullopt;
  if (verifiedCopies == 1) return QStringLiteral("Formatable · une seule copie");
  return QStringLiteral("Formatable · ") + QString::number(verifiedCopies) + QStringLiteral(" copies vérifiées");
}

}  // namespace FormatHint

// The count is not a permission: workOnly counts 1, yet EventCard::canFormat refuses it.
int verifiedCopies(EventCard::State state) {
  switch (state) {
    case EventCard::State::workOnly: return 1;
    case EventCard::State::mirrored:
    case EventCard::State::backup: return 2;
    case EventCard::State::archived: return 3;
    case EventCard::State::waiting:
    case EventCard::State::running:
    case EventCard::State::error:
    case EventCard::State::partial: return 0;
  }
  return 0;
}
