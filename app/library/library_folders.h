#pragma once

#include "app/library/library_state.h"
#include "core/database/app_database.h"
#include "core/database/volume_record.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Walking the library as a folder tree: one disk at a time, or during an event the event's project across all its
// disks. The position is the state's disk and folder filters; these functions move it, and say what the side pane,
// the breadcrumb and the folder tiles show. The folder listings are library reads: worker threads only.
namespace LibraryFolders {

// Where a click leads.
struct Target {
  enum class Kind { allDisks, disk, event };
  Kind kind = Kind::allDisks;
  QString volume;               // disk: the disk browsed
  std::optional<QString> path;  // disk: none for its root; event: the folder
  friend bool operator==(const Target&, const Target&) = default;

  static Target allDisks() { return {}; }
  static Target disk(const QString& uuid, const std::optional<QString>& path = std::nullopt) {
    return {Kind::disk, uuid, path};
  }
  static Target event(const QString& path) { return {Kind::event, {}, path}; }
};

// The folder's path parts, empty parts dropped.
QStringList parts(const std::optional<QString>& folder);
// Parts 0 to `last` joined by "/", with the trailing "/".
QString prefix(const QStringList& parts, int last);

// Opening a disk folder: the text, date window, kind and camera filters, "mounted only" and the selection are
// reset; the disk alone is browsed at that folder (its root without one). The folders shown are listed by the next
// search.
void openFolder(LibraryState& state, const QString& volume, const std::optional<QString>& path);
// The same over the event's disks; nothing outside an event.
void openEventFolder(LibraryState& state, const std::optional<QSet<QString>>& eventDisks, const QString& path);
// "Tous les disques": the disk and folder filters lifted, nothing else.
void allDisks(LibraryState& state);
// Where a click leads, applied to the state.
void go(LibraryState& state, const Target& target, const std::optional<QSet<QString>>& eventDisks);

// One level down into a listed folder; nothing when no disk is browsed outside an event.
std::optional<Target> enter(const LibraryState& state, bool eventMode, const QString& folderName);
// The parent of the current folder, when the back button is enabled.
std::optional<Target> parent(const LibraryState& state, bool eventMode);

// The listing of one disk's folder; empty without a library or on failure.
QList<AppDatabase::Folder> subfolders(const AppDatabase* db, const QString& volume, const QString& prefix);
// The folders of the event's disks under that prefix, one per name (the disk with the most files, the earlier disk
// in uuid order winning a tie), in the file browser's order.
QList<AppDatabase::Folder> eventSubfolders(const AppDatabase* db, const QSet<QString>& volumes, const QString& prefix);

// The disk's label, else its name.
QString shownName(const VolumeRecord& volume);
// The last path part; at a root the shown name of the first disk of `volumes` (by name) browsed; else "Disque".
QString browsingTitle(const LibraryState& state, const QList<VolumeRecord>& volumes);
// "12 fichiers · 3,4 Go".
QString folderDetail(const AppDatabase::Folder& folder, const std::function<QString(qint64)>& bytes);

// The breadcrumb above the results while a folder is set.
struct Crumb {
  QString text;
  bool bold = false;
  bool chevronBefore = false;
  Target target;
  friend bool operator==(const Crumb&, const Crumb&) = default;
};
struct Breadcrumb {
  std::optional<Target> back;  // nothing: the back button is disabled
  std::optional<Crumb> disk;   // outside an event: the browsed disk's button
  QList<Crumb> parts;
};
Breadcrumb breadcrumb(const LibraryState& state, bool eventMode, const QList<VolumeRecord>& volumes);

// One row of the side pane's tree.
struct TreeRow {
  QString symbol;
  QString title;
  std::optional<QString> trailing;
  int indent = 0;
  bool selected = false;
  bool open = false;
  QString help;
  Target target;
  friend bool operator==(const TreeRow&, const TreeRow&) = default;
};

// What the side pane reads besides the state.
struct PaneContext {
  QList<VolumeRecord> disks;  // the library's disks by name, narrowed by the screen's scope
  QSet<QString> mounted;      // uuids of the disks mounted now
  std::function<QString(const QString& uuid)> offLabel;
  std::function<QString(qint64)> bytes;
  std::optional<QString> eventProject;  // the running event's project: the event tree
};

// The browsed disk: the one disk of the disk filter while a folder is set.
std::optional<QString> browsedDisk(const LibraryState& state);
QList<TreeRow> diskTree(const LibraryState& state, const PaneContext& context);
QList<TreeRow> eventTree(const LibraryState& state, const PaneContext& context);
QList<TreeRow> paneRows(const LibraryState& state, const PaneContext& context);
// The pane's "Ouvrir dans le Finder" button: outside an event, for a browsed disk among the pane's disks.
std::optional<VolumeRecord> finderDisk(const LibraryState& state, const PaneContext& context);

}  // namespace LibraryFolders
