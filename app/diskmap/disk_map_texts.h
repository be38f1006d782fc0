#pragma once

#include "app/diskmap/disk_map_parts.h"
#include "core/database/app_database.h"
#include "core/database/project_record.h"
#include "core/database/volume_record.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the disk map shows, as texts and marks computed from the model's parts, the disk services' values and the
// screen's last reads: no widget, no disk, no library here.
namespace DiskMapTexts {

enum class Tone { text, secondary, accent, green, orange, red };

// The key of the screen's reloads: the library's index version and the number of mounted volumes.
QString reloadKey(int indexVersion, int mountedVolumes);

// The mounted disks that get a connected disk panel: under the mount roots, archive disks left out.
QList<VolumeIdentity> mountedExternal(const QList<VolumeIdentity>& volumes, const QList<DiskRole>& archiveDisks);

struct Header {
  int read = 0;
  int total = 0;
  int running = 0;
  int waiting = 0;
  QString count;  // "<read> / <total> disques"
  QString line;   // "lus · …"
  friend bool operator==(const Header&, const Header&) = default;
};
// A disk counts as read once the library lists its files: read through, or filled by imports (`listed`).
bool isRead(const VolumeRecord& record, const QSet<QString>& listed);
Header header(const QList<VolumeRecord>& known, int runningScans, const QSet<QString>& listed = {});

// One row of the list of known disks.
struct DiskRow {
  QString uuid;
  bool connected = false;
  QString title;
  QString line;
  QString status;
  Tone statusTone = Tone::secondary;
  bool removable = false;  // a placeholder: the remove button
  friend bool operator==(const DiskRow&, const DiskRow&) = default;
};
// `connected`: the uuids of the mounted volumes that have a mount folder; `listed` as for `isRead`.
QList<DiskRow> diskRows(const QList<VolumeRecord>& known, const QSet<QString>& connected, const QSet<QString>& scanning,
                        const std::function<bool(const QString&)>& sleeping,
                        const std::function<std::optional<QString>(const QString&)>& holder,
                        const QSet<QString>& listed = {});

// The scan block of a connected disk.
struct ScanBlock {
  QString step1;
  QString step1Detail;
  QString step2;
  QString step2Detail;
  std::optional<std::pair<int, int>> bar;  // (done, total)
  bool stallLine = false;
  QString footnote;
  friend bool operator==(const ScanBlock&, const ScanBlock&) = default;
};
ScanBlock scanBlock(const DiskMap::Scan& scan);
inline constexpr int stallSeconds = 90;
// The line under a scan past its quick pass, at `now`: warning when nothing moved for 90 seconds.
struct StallLine {
  bool warning = false;
  QString text;
  friend bool operator==(const StallLine&, const StallLine&) = default;
};
StallLine stallLine(const DiskMap::Scan& scan, const QDateTime& now);

// The check block of a connected disk. A check that did not reach every file is never told as passed.
struct CheckBlock {
  std::optional<QString> progress;
  std::optional<std::pair<int, int>> bar;
  std::optional<QString> result;
  Tone resultTone = Tone::secondary;
  std::optional<QString> damage;  // an incomplete check that still found damaged files
  std::optional<QString> firstTime;
  QStringList paths;  // at most 10, damaged first
  // Files the library lists that are no longer on the disk: not damage, but what a user checks a disk to learn.
  std::optional<QString> missing;
  QStringList missingPaths;  // at most 10
  friend bool operator==(const CheckBlock&, const CheckBlock&) = default;
};
CheckBlock checkBlock(const DiskMap::Check& check);
inline constexpr int maxDamagedPaths = 10;

// The button or text that ends the actions row of a connected disk.
struct DiskAction {
  enum class Kind { queued, none, scanButton } kind = Kind::scanButton;
  QString text;
  friend bool operator==(const DiskAction&, const DiskAction&) = default;
};
DiskAction diskAction(const VolumeIdentity& volume, const std::optional<VolumeRecord>& record, int runningScans,
                      bool scanning, bool queued);
QString scanHelp();
bool showsEject(const VolumeIdentity& volume);

// "Nom · 12 Go libres"; the name alone when the free space is unknown.
QString nameWithFree(const QString& name, const std::optional<qint64>& free);
QString lastScanLine(const std::optional<QDateTime>& lastScan);

// Projects to confirm.
inline constexpr int maxProjectRows = 8;
QString proposedName(const ProjectRecord& project);
QString validateAllTitle(int guesses);

// Copies of the application memory.
inline constexpr int maxCopyRows = 4;
// The copies found directly in the folders, newest first; any thread.
QStringList listCopies(const QStringList& folders);
QString copyStamp(const QString& copyPath);
QString copyFolderName(const QString& copyPath);

// Archive cards.
struct ArchiveCard {
  QString uuid;
  bool mounted = false;
  QString name;
  QString status;
  bool wake = false;
  enum class End { none, reading, button } end = End::none;
  QString endText;
  QString prefix;  // the role's folder with "/", or empty
  friend bool operator==(const ArchiveCard&, const ArchiveCard&) = default;
};
ArchiveCard archiveCard(const DiskRole& role, const std::optional<VolumeIdentity>& mounted,
                        const std::optional<VolumeRecord>& record, const std::optional<qint64>& free, bool sleeping,
                        const std::optional<DiskMap::Scan>& scan);
// "Pas encore lu." or "Aucun dossier à la racine du disque." for a card without groups.
QString emptyArchiveLine(const std::optional<VolumeRecord>& record);
QList<AppDatabase::Folder> archiveGroups(const QList<AppDatabase::Folder>& folders);
QString archiveScanHelp();

// "de " before a word, "d'" before a vowel or a mute h: "de sauvegarde", "d'archive".
QString ofWord(const QString& word);

}  // namespace DiskMapTexts
