/*
 * Moves the library's folder browsing around and describes it for the side pane, the breadcrumb
 * and the title. The position lives in two filters of LibraryState: the disks' uuids and a folder
 * path ending in a slash. An unset folder means no browsing, while an empty one means a disk's
 * root. enter(), parent() and the row builders only produce Target values; go() applies one to the
 * state. In event mode the path's first component is the project and targets name no disk.
 */
#include "app/library/library_folders.h"

#include "app/library/library_texts.h"
#include "core/events/sub_projects.h"
#include "core/volumes/twin_disks.h"

#include <algorithm>

namespace LibraryFolders {

namespace {

QString folderHelp(const AppDatabase::Folder& f, const std::function<QString(qint64)>& bytes) {
  return folderDetail(f, bytes);
}

// The disk shown for the browsed uuids: the first of the library's disks (by name) among them.
std::optional<VolumeRecord> firstBrowsed(const LibraryState& state, const QList<VolumeRecord>& volumes) {
  if (!state.filters.volumeUUIDs) return std::nullopt;
  for (const VolumeRecord& v : volumes)
    if (state.filters.volumeUUIDs->contains(v.uuid)) return v;
  return std::nullopt;
}

// Clears the search, the kind, camera and mounted filters and the selection, so that the folder
// opened is shown in full. The callers set the disks and the folder afterwards.
void resetForOpening(LibraryState& state) {
  state.text.clear();
  state.dateFilter = 0;
  state.filters.kinds.reset();
  state.filters.cameras.reset();
  state.filters.mountedOnly = false;
  state.selection.clear();
  // The listing shown belongs to the folder left: it must not lead anywhere from the new one.
  state.folders.clear();
}

}  // namespace

QStringList parts(const std::optional<QString>& folder) {
  // Unset and empty folders both give an empty list, so callers that must tell them apart look at
  // the filter itself.
  if (!folder) return {};
  return folder->split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Joins the components from 0 to last, both included, and ends with a slash: for A, B, C and last
// 1 the result is "A/B/". A negative last would give a lone slash, so callers keep it at 0 or
// more.
QString prefix(const QStringList& parts, int last) {
  return QStringList(parts.mid(0, last + 1)).join(QLatin1Char('/')) + QLatin1Char('/');
}

void openFolder(LibraryState& state, const QString& volume, const std::optional<QString>& path) {
  resetForOpening(state);
  state.filters.volumeUUIDs = QSet<QString>{volume};
  // No path becomes an empty string, not an unset filter: browsedDisk() takes an unset folder to
  // mean that no disk is being browsed.
  state.filters.folder = path.value_or(QString());
}

void openEventFolder(LibraryState& state, const std::optional<QSet<QString>>& eventDisks, const QString& path) {
  // Without event disks the state is left untouched, the search and selection included.
  if (!eventDisks) return;
  resetForOpening(state);
  state.filters.volumeUUIDs = *eventDisks;
  state.filters.folder = path;
}

// Leaves browsing by unsetting both filters. Unlike opening a folder, it keeps the search text,
// the other filters and the selection.
void allDisks(LibraryState& state) {
  state.filters.folder.reset();
  state.filters.volumeUUIDs.reset();
}

void go(LibraryState& state, const Target& target, const std::optional<QSet<QString>>& eventDisks) {
  switch (target.kind) {
    case Target::Kind::allDisks: allDisks(state); break;
    case Target::Kind::disk:
      // parent() and breadcrumb() build a target with an empty uuid when no disk is browsed; such
      // a target is ignored here.
      if (!target.volume.isEmpty()) openFolder(state, target.volume, target.path);
      break;
    case Target::Kind::event: openEventFolder(state, eventDisks, target.path.value_or(QString())); break;
  }
}

std::optional<QString> browsedDisk(const LibraryState& state) {
  // Tests whether the folder is set, not whether it has text, because an empty folder is a disk's
  // root.
  if (!state.filters.folder || !state.filters.volumeUUIDs || state.filters.volumeUUIDs->isEmpty()) return std::nullopt;
  // Several only when an event ended while its folders were browsed: any one serves, the same each time.
  return *std::min_element(state.filters.volumeUUIDs->cbegin(), state.filters.volumeUUIDs->cend());
}

std::optional<Target> enter(const LibraryState& state, bool eventMode, const QString& folderName) {
  // The current folder already ends with a slash, or is empty at the root: "A/" and "B" give
  // "A/B/", and "" and "A" give "A/".
  const QString path = state.filters.folder.value_or(QString()) + folderName + QLatin1Char('/');
  if (eventMode) return Target::event(path);
  if (!state.filters.volumeUUIDs || state.filters.volumeUUIDs->isEmpty()) return std::nullopt;
  // Takes the smallest uuid, as browsedDisk() does, so that both name the same disk when the
  // filter holds several.
  return Target::disk(*std::min_element(state.filters.volumeUUIDs->cbegin(), state.filters.volumeUUIDs->cend()), path);
}

std::optional<Target> parent(const LibraryState& state, bool eventMode) {
  const QStringList p = parts(state.filters.folder);
  // There is nothing above a disk's root, and in event mode one may not climb out of the project,
  // which is the first component.
  if (p.isEmpty() || (eventMode && p.size() <= 1)) return std::nullopt;
  // The last component is at size - 1, so its parent ends at size - 2: from "A/B/C/" the index is
  // 1 and the result "A/B/". The size is at least 2 here.
  if (eventMode) return Target::event(prefix(p, int(p.size()) - 2));
  const QString disk = browsedDisk(state).value_or(QString());
  // One component left means the parent is the disk's root, which is a target without a path;
  // prefix() would be called with -1.
  if (p.size() == 1) return Target::disk(disk);
  return Target::disk(disk, prefix(p, int(p.size()) - 2));
}

// A missing database or a failed read gives an empty list, which callers cannot tell from a folder
// without subfolders.
QList<AppDatabase::Folder> subfolders(const AppDatabase* db, const QString& volume, const QString& prefix) {
  if (!db) return {};
  try {
    return db->subfolders(volume, prefix);
  } catch (...) {
    return {};
  }
}

QList<AppDatabase::Folder> eventSubfolders(const AppDatabase* db, const QSet<QString>& volumes, const QString& prefix) {
  // A QSet has no fixed order, so the uuids are sorted to hand mergeFolders() its lists in the
  // same order each time.
  QStringList ordered(volumes.cbegin(), volumes.cend());
  std::sort(ordered.begin(), ordered.end());
  QList<QList<AppDatabase::Folder>> lists;
  for (const QString& v : ordered) lists << subfolders(db, v, prefix);
  return SubProjects::mergeFolders(lists);
}

QString shownName(const VolumeRecord& volume) { return volume.displayName(); }

QString browsingTitle(const LibraryState& state, const QList<VolumeRecord>& volumes) {
  const QStringList p = parts(state.filters.folder);
  // At a disk's root there is no component to name, so the title falls back on the disk, then on a
  // generic word.
  if (!p.isEmpty()) return p.last();
  if (const auto v = firstBrowsed(state, volumes))
    return TwinDisks::among(shownName(*v), v->uuid, LibraryTexts::twins(volumes, true));
  return QStringLiteral("Disque");
}

QString folderDetail(const AppDatabase::Folder& folder, const std::function<QString(qint64)>& bytes) {
  return QString::number(folder.files) + QStringLiteral(" fichiers · ") + bytes(folder.bytes);
}

Breadcrumb breadcrumb(const LibraryState& state, bool eventMode, const QList<VolumeRecord>& volumes) {
  Breadcrumb b;
  b.back = parent(state, eventMode);
  const QStringList p = parts(state.filters.folder);
  const QString disk = browsedDisk(state).value_or(QString());
  if (!eventMode) {
    // The generic name stays when the browsed disk is not in the list.
    QString name = QStringLiteral("Disque");
    for (const VolumeRecord& v : volumes)
      if (v.uuid == disk) {
        name = TwinDisks::among(shownName(v), v.uuid, LibraryTexts::twins(volumes, true));
        break;
      }
    b.disk = Crumb{name, false, false, Target::disk(disk)};
  }
  for (int i = 0; i < int(p.size()); ++i) {
    const Target target = eventMode ? Target::event(prefix(p, i)) : Target::disk(disk, prefix(p, i));
    // The first flag marks the last component, the folder now open. The second is off just for the
    // project, the first component in event mode.
    b.parts << Crumb{p[i], i == int(p.size()) - 1, !(eventMode && i == 0), target};
  }
  return b;
}

QList<TreeRow> diskTree(const LibraryState& state, const PaneContext& context) {
  const std::optional<QString> browsed = browsedDisk(state);
  const QStringList p = parts(state.filters.folder);
  const QHash<QString, QString> twins = LibraryTexts::twins(context.disks, true);
  // Builds the line of one disk, with the same form whether it stands in the full list or heads
  // the open branch. A mounted disk has no trailing label.
  const auto diskRow = [&](const VolumeRecord& v, bool selected, bool open) {
    const bool mounted = context.mounted.contains(v.uuid);
    TreeRow row{mounted ? QStringLiteral("externaldrive.fill") : QStringLiteral("externaldrive"),
                TwinDisks::among(shownName(v), v.uuid, twins),
                std::nullopt,
                0,
                selected,
                open,
                {},
                Target::disk(v.uuid)};
    if (!mounted) row.trailing = context.offLabel(v.uuid);
    return row;
  };

  QList<TreeRow> rows{TreeRow{QStringLiteral("externaldrive.connected.to.line.below"),
                              QStringLiteral("Tous les disques"),
                              std::nullopt,
                              0,
                              !browsed,
                              false,
                              {},
                              Target::allDisks()}};
  const auto found = browsed ? std::find_if(context.disks.begin(), context.disks.end(),
                                            [&](const VolumeRecord& v) { return v.uuid == *browsed; })
                             : context.disks.end();
  // With no disk browsed, or one the list does not hold, all disks are shown closed, at the first
  // level.
  if (found == context.disks.end()) {
    for (const VolumeRecord& v : context.disks) rows << diskRow(v, false, false);
    return rows;
  }
  // The disk is the selected line only at its root; deeper down, the last component takes the
  // selection.
  rows << diskRow(*found, p.isEmpty(), true);
  // The disk is at level 0, so component i goes to i + 1 and the subfolders one level below the
  // last. For "A/B/", A is at 1, B at 2 and the subfolders at 3.
  for (int i = 0; i < int(p.size()); ++i)
    rows << TreeRow{QStringLiteral("folder.fill"), p[i], std::nullopt, i + 1,
                    i == int(p.size()) - 1,        true, {},           Target::disk(*browsed, prefix(p, i))};
  const QString here = state.filters.folder.value_or(QString());
  // state.folders must be the listing of the current folder, since each target is made by adding
  // the name to that path.
  for (const AppDatabase::Folder& f : state.folders)
    rows << TreeRow{QStringLiteral("folder"),
                    f.name,
                    context.bytes(f.bytes),
                    int(p.size()) + 1,
                    false,
                    false,
                    folderHelp(f, context.bytes),
                    Target::disk(*browsed, here + f.name + QLatin1Char('/'))};
  return rows;
}

QList<TreeRow> eventTree(const LibraryState& state, const PaneContext& context) {
  const QString project = context.eventProject.value_or(QString());
  const QStringList p = parts(state.filters.folder);
  QList<TreeRow> rows{TreeRow{QStringLiteral("film.stack"),
                              project,
                              std::nullopt,
                              0,
                              p.size() == 1,
                              !p.isEmpty(),
                              {},
                              Target::event(project + QLatin1Char('/'))}};
  // When the folder lies outside the event's project, or none is open, the project line stands
  // alone.
  if (p.isEmpty() || p.first() != project) return rows;
  // Component 0 is the project, already added at level 0, so the loop starts at 1 and levels equal
  // indexes. For "P/A/", A is at 1 and the subfolders at 2.
  for (int i = 1; i < int(p.size()); ++i)
    rows << TreeRow{QStringLiteral("folder.fill"), p[i], std::nullopt, i,
                    i == int(p.size()) - 1,        true, {},           Target::event(prefix(p, i))};
  const QString here = state.filters.folder.value_or(QString());
  for (const AppDatabase::Folder& f : state.folders)
    rows << TreeRow{QStringLiteral("folder"),
                    f.name,
                    context.bytes(f.bytes),
                    int(p.size()),
                    false,
                    false,
                    folderHelp(f, context.bytes),
                    Target::event(here + f.name + QLatin1Char('/'))};
  return rows;
}

QList<TreeRow> paneRows(const LibraryState& state, const PaneContext& context) {
  return context.eventProject ? eventTree(state, context) : diskTree(state, context);
}

std::optional<VolumeRecord> finderDisk(const LibraryState& state, const PaneContext& context) {
  // An event's folders may be merged from several disks, so no single disk is given in that mode.
  if (context.eventProject) return std::nullopt;
  const auto browsed = browsedDisk(state);
  if (!browsed) return std::nullopt;
  for (const VolumeRecord& v : context.disks)
    if (v.uuid == *browsed) return v;
  return std::nullopt;
}

}  // namespace LibraryFolders
