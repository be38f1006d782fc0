/*
 * Turns disk records, scans, checks and archive roles into the French lines, tones and bar values
 * the disk screens show. The functions keep no state between calls: the caller passes in the
 * clock, the free space and what is mounted, scanning or asleep, and gets back a filled struct or
 * a string. The header's counts and the rows' status both rest on isRead, so they agree on which
 * disks are read. listCopies goes to the folders itself, and copyStamp and copyFolderName take
 * apart the paths it returns.
 */
#include "app/diskmap/disk_map_texts.h"

#include "common/french_counts.h"
#include "common/french_dates.h"

#include "platform/app_paths.h"
#include "core/database/index_backup.h"
#include "core/events/archive_groups.h"
#include "core/ingest/project_name.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace DiskMapTexts {

namespace {

QString n(qint64 value) { return QString::number(value); }

}  // namespace

// Elides before a vowel, judged on the first character alone: "Ana" gives "d'Ana", "Paris" gives
// "de Paris". Every h and y counts as a vowel, and an empty word gives a bare "de ".
QString ofWord(const QString& word) {
  static const QString vowels = QStringLiteral("aeiouyhàâäéèêëîïôöùûüœAEIOUYHÀÂÄÉÈÊËÎÏÔÖÙÛÜŒ");
  if (!word.isEmpty() && vowels.contains(word.front())) return QStringLiteral("d'") + word;
  return QStringLiteral("de ") + word;
}

// The key differs as soon as either number does. The dash keeps the pairs apart: 1 and 12 give
// "1-12", 11 and 2 give "11-2", where plain joining would give "112" twice.
QString reloadKey(int indexVersion, int mountedVolumes) { return n(indexVersion) + u'-' + n(mountedVolumes); }

QList<VolumeIdentity> mountedExternal(const QList<VolumeIdentity>& volumes, const QList<DiskRole>& archiveDisks) {
  QList<VolumeIdentity> out;
  for (const VolumeIdentity& v : volumes) {
    // The path is tested before it is dereferenced: a volume without a root path is skipped here.
    if (!v.rootPath || !AppPaths::underMountRoots(*v.rootPath)) continue;
    // A disk with an archive role is left out whatever that role is; the match is by uuid, so
    // renaming the disk changes nothing.
    if (std::any_of(archiveDisks.begin(), archiveDisks.end(), [&](const DiskRole& r) { return r.uuid == v.uuid; }))
      continue;
    out.append(v);
  }
  return out;
}

// A disk without a recorded scan still counts as read when its uuid is in `listed`. A declared
// disk never does, even if it is listed.
bool isRead(const VolumeRecord& record, const QSet<QString>& listed) {
  return !record.isDeclared() && (record.lastScan.has_value() || listed.contains(record.uuid));
}

Header header(const QList<VolumeRecord>& known, int runningScans, const QSet<QString>& listed) {
  Header h;
  h.total = int(known.size());
  h.read = int(std::count_if(known.begin(), known.end(), [&](const VolumeRecord& r) { return isRead(r, listed); }));
  h.running = runningScans;
  // A disk read before and being read again counts in both `read` and `running`, so the difference
  // can fall below zero: 3 known, 3 read and 1 running give -1, shown as 0.
  h.waiting = std::max(0, h.total - h.read - h.running);
  h.count = n(h.read) + QStringLiteral(" / ") + n(h.total) + QStringLiteral(" disques");
  h.line = QStringLiteral("lus · ");
  if (h.running > 0) h.line += n(h.running) + QStringLiteral(" en cours, ");
  h.line += n(h.waiting) + QStringLiteral(" à brancher");
  return h;
}

// Rows keep the order of `known`. The two callbacks are asked as little as possible: `sleeping`
// and `holder` only for a disk that is neither declared nor connected.
QList<DiskRow> diskRows(const QList<VolumeRecord>& known, const QSet<QString>& connected, const QSet<QString>& scanning,
                        const std::function<bool(const QString&)>& sleeping,
                        const std::function<std::optional<QString>(const QString&)>& holder,
                        const QSet<QString>& listed) {
  QList<DiskRow> rows;
  for (const VolumeRecord& r : known) {
    DiskRow row;
    row.uuid = r.uuid;
    row.connected = connected.contains(r.uuid);
    row.title = r.displayName();
    if (r.isDeclared()) {
      row.line = QStringLiteral("Pas encore branché");
      row.removable = true;
    } else {
      // Being connected wins over sleeping, so a disk present in `connected` reads "Branché"
      // whatever `sleeping` would say.
      row.line = row.connected      ? QStringLiteral("Branché")
                 : sleeping(r.uuid) ? QStringLiteral("En veille")
                                    : QStringLiteral("Débranché");
      if (r.lastScan) row.line += QStringLiteral(" · scan du ") + FrenchDates::numericDay(*r.lastScan);
      if (!row.connected)
        if (const std::optional<QString> who = holder(r.uuid)) row.line += QStringLiteral(" · chez ") + *who;
    }
    // Scanning is tested first: a disk already read and now being read again shows "En cours", not
    // "Lu".
    if (scanning.contains(r.uuid)) {
      row.status = QStringLiteral("En cours");
      row.statusTone = Tone::accent;
    } else if (!isRead(r, listed)) {
      row.status = QStringLiteral("À faire");
      row.statusTone = Tone::secondary;
    } else {
      row.status = QStringLiteral("Lu");
      row.statusTone = Tone::green;
    }
    rows.append(row);
  }
  return rows;
}

ScanBlock scanBlock(const DiskMap::Scan& s) {
  ScanBlock b;
  // The phase is recognised by its displayed French text, here and in stallLine. Rewording it
  // where the scan sets it must be matched in both places.
  const bool metadata = s.phase == QStringLiteral("Métadonnées");
  b.step1 = QStringLiteral("1. Passage rapide");
  b.step1Detail = s.quickDone ? QStringLiteral("  ✓ terminé")
                              : QStringLiteral("  ") + n(s.filesSeen) + QStringLiteral(" fichiers · ") + s.folder;
  b.step2 = QStringLiteral("2. ") + (metadata ? QStringLiteral("Métadonnées") : QStringLiteral("Vignettes et aperçus"));
  // Without a total there is no count and no bar, so a bar is never given a zero total. The quick
  // pass then decides the wording: still waiting before it ends, under way after.
  if (s.thumbsTotal < 1) {
    b.step2Detail = s.quickDone ? QStringLiteral("  en cours…") : QStringLiteral("  en attente");
  } else {
    b.step2Detail = QStringLiteral("  ") + n(s.thumbsDone) + QStringLiteral(" / ") + n(s.thumbsTotal);
    // The end time is shown in the computer's time zone. The quoted h is a literal letter in the
    // format, so 14:05 gives "14 h 05".
    if (s.finishAt)
      b.step2Detail += QStringLiteral(" · fini vers ") +
                       QLocale::c().toString(s.finishAt->toLocalTime(), QStringLiteral("H 'h' mm"));
    b.bar = std::make_pair(s.thumbsDone, s.thumbsTotal);
  }
  // The stall line is asked for only once the quick pass is over; until then step 1 shows the
  // files seen and the folder.
  b.stallLine = s.quickDone;
  if (metadata)
    b.footnote = QStringLiteral(
        "Lecture de la caméra, la durée, la date et la résolution de chaque fichier, pour la recherche. ");
  // Appended, not assigned, so that the metadata sentence stays in front when there is one.
  b.footnote +=
      QStringLiteral("Pour le retirer, clique sur « Éjecter » : le scan s'arrête et reprendra où il s'est arrêté.");
  return b;
}

StallLine stallLine(const DiskMap::Scan& s, const QDateTime& now) {
  // A scan that has no progress time yet counts as zero seconds without progress. If the clock was
  // set back, the difference is negative and stays below the threshold too.
  const qint64 since = s.lastProgress.isValid() ? s.lastProgress.secsTo(now) : 0;
  StallLine line;
  if (since < stallSeconds) {
    line.text = QStringLiteral("En cours · ") + (s.phase == QStringLiteral("Métadonnées") ? s.folder : s.current);
    return line;
  }
  line.warning = true;
  // Whole minutes, the remainder dropped: 659 seconds read as 10 min.
  line.text = QStringLiteral("Rien n'a avancé depuis ") + n(since / 60) +
              QStringLiteral(" min. Un gros fichier est peut-être long à lire");
  if (!s.current.isEmpty()) line.text += QStringLiteral(" (") + s.current + u')';
  line.text += QStringLiteral(". Si ça dure, débranche et rebranche le disque : le scan reprendra où il s'est arrêté.");
  return line;
}

// Without a report only the progress is filled. With one, the result is orange for an incomplete
// check, green for a sound one and red for the rest; first-time files, damaged paths and missing
// files are then added whatever the result was.
CheckBlock checkBlock(const DiskMap::Check& c) {
  CheckBlock b;
  if (!c.report) {
    b.progress = QStringLiteral("Vérification des fichiers : ") + n(c.done) + QStringLiteral(" / ") + n(c.total);
    // A total still at zero gives no bar, only the text.
    if (c.total >= 1) b.bar = std::make_pair(c.done, c.total);
    return b;
  }
  const DiskVerifier::Report& r = *c.report;
  // Damaged and unreadable files make one count, as they do in the list of paths below.
  const int bad = int(r.damaged.size() + r.unreadable.size());
  // Only the disks known to hold a sound copy are named: never the disk that was just found damaged.
  const QString damaged =
      n(bad) + QStringLiteral(" fichier(s) abîmé(s). ") +
      (r.goodCopies.isEmpty()
           ? QStringLiteral("Aucune autre copie n'est connue de la bibliothèque : cherche-les sur tes autres disques.")
           : QStringLiteral("Récupère-les depuis une autre copie (") + r.goodCopies.join(QStringLiteral(", ")) +
                 QStringLiteral(")."));
  if (!r.complete()) {
    // Only what was looked at is known: the rest is said to be unchecked, never passed.
    QString why;
    switch (r.state) {
      case DiskVerifier::Report::State::diskLost: why = QStringLiteral("le disque a été débranché"); break;
      case DiskVerifier::Report::State::cancelled: why = QStringLiteral("la vérification a été arrêtée"); break;
      case DiskVerifier::Report::State::failed:
        why = r.failure.isEmpty() ? QStringLiteral("la liste des fichiers n'a pas pu être lue")
                                  : QStringLiteral("la liste des fichiers n'a pas pu être lue (") + r.failure + u')';
        break;
      case DiskVerifier::Report::State::complete: break;
    }
    // The count of unchecked files is held at zero or more, so the sentence can't show a negative
    // number.
    b.result = QStringLiteral("Vérification incomplète : ") + why + QStringLiteral(". ") + n(r.lookedAt()) +
               QStringLiteral(" fichiers sur ") + n(r.total) + QStringLiteral(" vus, ") +
               n(std::max(0, r.notChecked())) + QStringLiteral(" pas vérifiés.");
    b.resultTone = Tone::orange;
    // In an incomplete check the damage gets its own line, so that the result still says first
    // that the check did not finish. A finished check puts the same sentence in the result itself.
    if (bad > 0) b.damage = QStringLiteral("Parmi les fichiers vus : ") + damaged;
  } else if (r.ok()) {
    b.result =
        QStringLiteral("Vérification terminée : ") + n(r.checked) + QStringLiteral(" fichiers relus, aucun abîmé.");
    b.resultTone = Tone::green;
  } else {
    b.result = QStringLiteral("Vérification terminée : ") + damaged;
    b.resultTone = Tone::red;
  }
  if (r.firstTime >= 1)
    b.firstTime = n(r.firstTime) + QStringLiteral(
                                       " fichiers vérifiés pour la première fois : leur empreinte est notée, la "
                                       "prochaine vérification pourra les comparer.");
  // Damaged files come before unreadable ones, so they take the limited places first. The cap
  // shortens only this list: the count in the text still covers them all.
  for (const QString& p : r.damaged + r.unreadable) {
    if (b.paths.size() == maxDamagedPaths) break;
    b.paths.append(QStringLiteral("✗ ") + p);
  }
  if (!r.missing.isEmpty()) {
    b.missing = n(int(r.missing.size())) +
                QStringLiteral(" fichier(s) absent(s) du disque : effacé(s) ou déplacé(s) depuis sa dernière lecture.");
    if (!r.missingCopies.isEmpty())
      *b.missing += QStringLiteral(" S'ils n'ont pas été effacés exprès, recopie-les depuis une autre copie (") +
                    r.missingCopies.join(QStringLiteral(", ")) + QStringLiteral(").");
    // Missing files have a list of their own with the same cap, so they take no place from the
    // damaged ones.
    for (const QString& p : r.missing) {
      if (b.missingPaths.size() == maxDamagedPaths) break;
      b.missingPaths.append(QStringLiteral("? ") + p);
    }
  }
  return b;
}

// The order of the tests matters: a disk already queued or being read must not be offered a scan
// button again. The 3 stands both in the test on running scans and in the queued text, so the two
// must change together.
DiskAction diskAction(const VolumeIdentity&, const std::optional<VolumeRecord>& record, int runningScans, bool scanning,
                      bool queued) {
  if (queued)
    return {DiskAction::Kind::queued,
            QStringLiteral("En file d'attente : 3 disques sont déjà en cours, celui-ci suit")};
  if (scanning) return {DiskAction::Kind::none, {}};
  // With the places taken, the button says the disk will be read next, whether or not it was read
  // before.
  if (runningScans >= 3) return {DiskAction::Kind::scanButton, QStringLiteral("Lire ensuite")};
  if (!record || !record->lastScan) return {DiskAction::Kind::scanButton, QStringLiteral("Lire ce disque")};
  return {DiskAction::Kind::scanButton, QStringLiteral("Chercher les nouveaux fichiers")};
}

QString scanHelp() {
  return QStringLiteral(
      "Parcourt le disque pour ajouter à la recherche les fichiers nouveaux, déplacés ou supprimés, avec leurs "
      "vignettes. Lecture seule, rien n'est modifié.");
}

// Ejection is offered for a mounted local volume under the mount roots; the path is checked before
// it is dereferenced.
bool showsEject(const VolumeIdentity& v) {
  return !v.isNetwork() && v.isMounted && v.rootPath && AppPaths::underMountRoots(*v.rootPath);
}

// An unknown space leaves the name alone, while a full disk still shows its zero, since the test
// is on the optional and not on its value.
QString nameWithFree(const QString& name, const std::optional<qint64>& free) {
  return free ? name + QStringLiteral(" · ") + FrenchCounts::bytes(*free) + QStringLiteral(" libres") : name;
}

QString lastScanLine(const std::optional<QDateTime>& lastScan) {
  if (!lastScan) return {};
  return QStringLiteral("Dernier scan : ") + FrenchDates::dayAndTime(*lastScan);
}

// A folder name that userInput does not accept is proposed as it stands, so there is still
// something to show.
QString proposedName(const ProjectRecord& p) {
  if (const std::optional<ProjectName> name = ProjectName::userInput(p.folderName)) return name->folderName();
  return p.folderName;
}

// The number is what goes beyond the rows limit: with 4 guesses more than maxProjectRows the title
// ends in "(4 autres)".
QString validateAllTitle(int guesses) {
  if (guesses <= maxProjectRows) return QStringLiteral("Tout valider");
  return QStringLiteral("Tout valider (") + n(guesses - maxProjectRows) + QStringLiteral(" autres)");
}

QStringList listCopies(const QStringList& folders) {
  QStringList copies;
  for (const QString& folder : folders) {
    // Files and folders both count as copies, hidden ones included. A folder that does not exist
    // gives an empty list and no error.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& e : entries)
      if (e.fileName().startsWith(IndexBackup::prefix())) copies.append(e.absoluteFilePath());
  }
  // Compares the file names alone, in descending order, so copies from several folders mix in one
  // list sorted by what follows the prefix. Being stable, the sort keeps the order of `folders`
  // for copies with the same name.
  std::stable_sort(copies.begin(), copies.end(), [](const QString& a, const QString& b) {
    return QFileInfo(a).fileName() > QFileInfo(b).fileName();
  });
  return copies;
}

// Expects a name that starts with the prefix, as listCopies gives; without the prefix the whole
// file name comes back.
QString copyStamp(const QString& copyPath) { return QFileInfo(copyPath).fileName().remove(IndexBackup::prefix()); }

// Names the folder that holds the copy, not the copy: "/a/Sauvegardes/copie" gives "Sauvegardes".
QString copyFolderName(const QString& copyPath) { return QFileInfo(QFileInfo(copyPath).absolutePath()).fileName(); }

ArchiveCard archiveCard(const DiskRole& role, const std::optional<VolumeIdentity>& mounted,
                        const std::optional<VolumeRecord>& record, const std::optional<qint64>& free, bool sleeping,
                        const std::optional<DiskMap::Scan>& scan) {
  ArchiveCard c;
  c.uuid = role.uuid;
  c.mounted = mounted.has_value();
  // An empty folder stands for the root of the disk and gives an empty prefix; otherwise the slash
  // is added here, so "Films" becomes "Films/".
  c.prefix = role.folder.isEmpty() ? QString() : role.folder + u'/';
  // The mounted volume's name comes first, then the library's record. A disk known only by its
  // role shows the first 8 characters of its uuid.
  if (mounted)
    c.name = mounted->name;
  else if (record)
    c.name = record->displayName();
  else
    c.name = QStringLiteral("Disque ") + role.uuid.left(8) + QStringLiteral("…");
  if (!mounted) {
    c.status = sleeping ? QStringLiteral("En veille") : QStringLiteral("Débranché");
  } else {
    c.status = QStringLiteral("Branché");
    if (mounted->rootPath && free)
      c.status += QStringLiteral(" · ") + FrenchCounts::bytes(*free) + QStringLiteral(" libres");
  }
  // Follows `sleeping` alone, even for a mounted disk, whose status line does not mention sleep.
  c.wake = sleeping;
  // A running scan takes the place of the button. A disk neither scanned nor mounted leaves `end`
  // at its default.
  if (scan) {
    c.end = ArchiveCard::End::reading;
    c.endText = QStringLiteral("Lecture… ") + n(scan->filesSeen) + QStringLiteral(" fichiers");
  } else if (mounted) {
    c.end = ArchiveCard::End::button;
    c.endText =
        !record || !record->lastScan ? QStringLiteral("Lire") : QStringLiteral("Chercher les nouveaux fichiers");
  }
  return c;
}

// Tells a disk never scanned from one whose scan found no folder at its root, since both come with
// an empty list.
QString emptyArchiveLine(const std::optional<VolumeRecord>& record) {
  return !record || !record->lastScan ? QStringLiteral("Pas encore lu.")
                                      : QStringLiteral("Aucun dossier à la racine du disque.");
}

// The order is decided by ArchiveGroups; the lambda only tells it which text of a folder to go by.
QList<AppDatabase::Folder> archiveGroups(const QList<AppDatabase::Folder>& folders) {
  return ArchiveGroups::ordered(folders, [](const AppDatabase::Folder& f) { return f.name; });
}

QString archiveScanHelp() {
  return QStringLiteral(
      "Parcourt le disque pour ajouter à la recherche les fichiers nouveaux, déplacés ou supprimés. Lecture seule.");
}

}  // namespace DiskMapTexts
