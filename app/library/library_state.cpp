/*
 * Carries a library search from the screen's state to the database and back. `request` copies the
 * state and its surroundings into one value, `run` reads the database from that copy, and `apply`
 * writes the outcome into the state, so `run` itself never touches what the screen is showing.
 * `LibraryQueryKey` condenses the inputs whose change calls for a new search. The ordering helpers
 * sort rows by file name and gather them by disk. Reads wrapped in `attempt` yield a fallback when
 * they throw, and `searchFailure` is what then tells a failed search from one without matches.
 */
#include "app/library/library_state.h"

#include "app/library/library_folders.h"
#include "core/database/database_error.h"
#include "core/database/disk_check_files.h"

#include <algorithm>
#include <exception>

// Goes through the rows rather than the selection, which has no order of its own; a selected id
// without a row gives nothing.
QList<FileRow> LibraryState::selectedRows() const {
  QList<FileRow> out;
  if (selection.isEmpty()) return out;
  for (const FileRow& r : rows)
    if (selection.contains(r.identity())) out << r;
  return out;
}

std::optional<int> LibraryState::indexOf(qint64 identity) const {
  for (int i = 0; i < rows.size(); ++i)
    if (rows[i].identity() == identity) return i;
  return std::nullopt;
}

LibraryQueryKey LibraryQueryKey::of(const LibraryState& state, int indexVersion, int mountedVolumes) {
  LibraryQueryKey key;
  key.text = state.text;
  key.filters = state.filters;
  // The parts share one number without colliding: date and sort reach at most 32, below the 1000
  // of the whole library. Last 365 days (3), by name (2), whole library, in a scope numbered 1,
  // gives 30 + 2 + 1000 + 100000 = 101032. A sort value of 10 or more would run into the date
  // digit.
  key.date = state.dateFilter * 10 + state.sort + (state.wholeLibrary ? 1000 : 0) + 100000 * int(state.scope);
  key.version = indexVersion;
  key.volumes = mountedVolumes;
  return key;
}

// A filter the user can set has to be compared here: two keys that differ only in a field left out
// count as equal.
bool operator==(const LibraryQueryKey& a, const LibraryQueryKey& b) {
  const SearchFilters& f = a.filters;
  const SearchFilters& g = b.filters;
  return a.text == b.text && a.date == b.date && a.version == b.version && a.volumes == b.volumes &&
         f.projectIDs == g.projectIDs && f.volumeUUIDs == g.volumeUUIDs && f.kinds == g.kinds &&
         f.cameras == g.cameras && f.mountedOnly == g.mountedOnly && f.folder == g.folder;
}

namespace LibraryOrder {

namespace {
// The part after the last slash: "A/B/C001.mov" gives "C001.mov", and a path without a slash is
// returned whole.
QString nameOf(const FileRow& r) { return r.file.relativePath.section(QLatin1Char('/'), -1); }
}  // namespace

bool nameLess(const FileRow& a, const FileRow& b) { return SubProjects::browserLess(nameOf(a), nameOf(b)); }

void byName(QList<FileRow>& rows) {
  // The names are cut once; the collator compares them.
  QList<std::pair<QString, int>> keyed;
  keyed.reserve(rows.size());
  for (int i = 0; i < rows.size(); ++i) keyed.append({nameOf(rows[i]), i});
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return SubProjects::browserLess(a.first, b.first); });
  QList<FileRow> sorted;
  sorted.reserve(rows.size());
  // Each index occurs once in `keyed`, so no row is moved from twice; `rows` holds emptied values
  // until it is replaced below.
  for (const auto& k : keyed) sorted.append(std::move(rows[k.second]));
  rows = std::move(sorted);
}

qint64 DiskGroup::bytes() const {
  qint64 total = 0;
  for (const FileRow& r : rows) total += r.file.size;
  return total;
}

// Groups are built in the order their disks first appear in the rows, with `at` giving each uuid's
// position in `groups`. A position stays valid when the list grows, where a pointer to a group
// might not.
std::optional<WhereAreThey> whereAreThey(const QList<FileRow>& rows, const SearchFilters& filters) {
  if (rows.isEmpty()) return std::nullopt;
  QList<DiskGroup> groups;
  QHash<QString, int> at;
  for (const FileRow& r : rows) {
    auto it = at.constFind(r.volume.uuid);
    if (it == at.constEnd()) {
      it = at.insert(r.volume.uuid, int(groups.size()));
      groups.append({r.volume.uuid, {}});
    }
    groups[*it].rows.append(r);
  }
  if (filters.volumeUUIDs && groups.size() < 2) return std::nullopt;
  // Sorting makes the positions in `at` stale, so it must not be read after this. Disks with equal
  // row counts keep their order of appearance.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DiskGroup& a, const DiskGroup& b) { return a.rows.size() > b.rows.size(); });
  WhereAreThey out;
  // The group's first row decides the side, so it is tested before the group is moved. Both lists
  // stay largest first because they are filled in sorted order.
  for (DiskGroup& g : groups) (g.mounted() ? out.mounted : out.unplugged).append(std::move(g));
  return out;
}

}  // namespace LibraryOrder

namespace LibrarySearch {

// Zero stands for no window, and a value outside 0 to 3 gives it too.
int windowDays(int dateFilter) {
  static constexpr int days[] = {0, 7, 30, 365};
  return dateFilter >= 0 && dateFilter < 4 ? days[dateFilter] : 0;
}

// Nothing and an empty set differ for callers: nothing lifts the restriction to event disks, while
// an empty set makes `scoped` offer no disk.
std::optional<QSet<QString>> eventDisks(const LibraryState& state, const LibraryEnvironment& env) {
  if (!env.event || state.wholeLibrary) return std::nullopt;
  const AppSettings& s = env.settings;
  QSet<QString> sync;
  if (s.studioBackup) sync.insert(*s.studioBackup);
  for (const QString& d : s.studioDisks) sync.insert(d);
  const QSet<QString> stations(env.stationDisks.begin(), env.stationDisks.end());
  return SubProjects::eventDisks(env.event->workUUID, env.event->mirrorUUID, env.event->archiveUUID, stations,
                                 s.eventRole == StationRole::central, sync, env.mounted);
}

QList<VolumeRecord> scoped(const QList<VolumeRecord>& volumes, const LibraryState& state,
                           const LibraryEnvironment& env) {
  const std::optional<QSet<QString>> disks = eventDisks(state, env);
  QList<VolumeRecord> out;
  for (const VolumeRecord& v : volumes)
    if (!env.hidden.contains(v.uuid) && (!disks || disks->contains(v.uuid))) out << v;
  return out;
}

// The filter follows only while it still equals the old event set. With {A, B} becoming {A, B, C},
// a filter of {A, B} turns into {A, B, C}, but a filter of {A} is left alone and the result is
// false.
bool followEventDisks(LibraryState& state, const std::optional<QSet<QString>>& before,
                      const std::optional<QSet<QString>>& now) {
  if (!before || !now || *before == *now || !state.filters.folder || state.filters.volumeUUIDs != *before) return false;
  state.filters.volumeUUIDs = *now;
  return true;
}

LibrarySearchRequest request(const LibraryState& state, const LibraryEnvironment& env, const QDateTime& now) {
  LibrarySearchRequest r;
  r.text = state.text;
  r.sort = state.sort;
  r.browsing = state.browsing();
  r.filters = state.filters;
  r.filters.sortBySize = state.sort == 1;
  // Typing text while a folder is set ends browsing, and so turns this off although the folder
  // filter stays.
  r.filters.directOnly = r.browsing;
  r.filters.limit = LibraryState::limit;
  // Days are counted as 86400 seconds back from `now`: the 7-day window starts 604800 seconds
  // earlier, not at a midnight.
  if (const int days = windowDays(state.dateFilter); days > 0)
    r.filters.dateRange = std::pair(now.addSecs(-qint64(days) * 86400), now);
  else
    r.filters.dateRange.reset();
  r.filters.excludedVolumes = env.hidden;
  r.scope = state.scope;
  r.holders = env.holders;
  r.settings = env.settings;
  r.eventDisks = eventDisks(state, env);
  if (r.eventDisks && env.event) r.eventProject = env.event->project;
  // A set has no order, so this names a definite disk only when the filter holds one. With several
  // event disks the value does not matter: `run` takes the event listing first.
  if (state.filters.folder && state.filters.volumeUUIDs && !state.filters.volumeUUIDs->isEmpty())
    r.folderDisk = *state.filters.volumeUUIDs->begin();
  return r;
}

namespace {

// One library call; its failure gives the fallback, and with `failure`, the library's words for it (the first
// failure kept): an empty result must not read as files that match nothing.
template <class Fn, class T>
auto attempt(Fn fn, T fallback, std::optional<QString>* failure = nullptr) -> T {
  try {
    return fn();
  } catch (const std::exception& e) {
    if (failure && !*failure) *failure = DatabaseError::describe(e);
    return fallback;
  }
}

}  // namespace

// The order of steps matters: rows are narrowed and sorted first, since the damage check, the
// sub-projects and the groups are all worked out from the final rows. A null `db` returns at once
// with no folders and no failure set.
LibrarySearchResult run(const AppDatabase* db, const LibrarySearchRequest& request) {
  LibrarySearchResult out;
  if (!db) return out;
  SearchFilters filters = request.filters;
  if (request.scope != SearchScope::all)
    filters.scopeVolumes =
        SearchScopes::volumes(request.scope, request.holders,
                              attempt([&] { return db->volumes(); }, QList<VolumeRecord>(), &out.failure),
                              request.settings);
  out.rows = attempt([&] { return db->search(request.text, filters); }, QList<FileRow>(), &out.failure);
  // Once the screen has its rows: words typed next find the order ready rather than reading it themselves.
  db->expectWordedSearches();
  if (request.eventDisks && request.eventProject)
    out.rows = SubProjects::eventScope(out.rows, *request.eventProject, *request.eventDisks);
  // Name order is made here on the rows returned; largest first was already asked of the search
  // through `sortBySize`.
  if (request.sort == 2) LibraryOrder::byName(out.rows);
  QList<qint64> ids;
  ids.reserve(out.rows.size());
  for (const FileRow& r : out.rows)
    if (r.file.id) ids.append(*r.file.id);
  out.damaged = attempt([&] { return DiskCheckFiles::damagedFiles(*db, ids); }, QSet<qint64>(), &out.failure);

  if (request.filters.folder) {
    const QString folder = *request.filters.folder;
    if (request.eventDisks && request.eventProject) {
      // The disks in uuid order: the earlier one wins a tie between listings.
      out.folders = SubProjects::eventFolders(LibraryFolders::eventSubfolders(db, *request.eventDisks, folder), folder,
                                              *request.eventProject);
    } else if (request.folderDisk) {
      // On failure this is an empty list, not an absent one, so `apply` clears the folders shown
      // instead of keeping them.
      out.folders = attempt([&] { return db->subfolders(*request.folderDisk, folder); }, QList<AppDatabase::Folder>(),
                            &out.failure);
    }
  }

  SubProjects::Known known = request.known;
  for (const FileRow& r : out.rows) {
    if (!r.project || known.contains(r.project->folderName)) continue;
    // Inserting the name below makes later rows of the same project skip this read. A failure here
    // gives an empty set and is not reported in `out.failure`.
    const QStringList names = attempt([&] { return db->subProjects(r.project->folderName); }, QStringList());
    known.insert(r.project->folderName, QSet<QString>(names.begin(), names.end()));
  }
  out.subOf = SubProjects::subProjects(out.rows, known);
  // Left absent while browsing, which `LibraryTexts::place` relies on to leave out the
  // sub-project.
  if (!request.browsing) out.groups = SubProjects::grouped(out.rows, out.subOf);
  out.known = std::move(known);
  return out;
}

// Each read has its own fallback, so one failing leaves the others filled. Failed stats stay
// absent rather than zero, which keeps `emptyMessage` from calling the library empty.
LibraryLists lists(const AppDatabase* db) {
  LibraryLists out;
  if (!db) return out;
  out.stats = attempt([&] { return std::optional(db->stats()); }, std::optional<AppDatabase::Stats>());
  out.projects = attempt([&] { return db->projects(); }, QList<ProjectRecord>());
  out.volumes = attempt([&] { return db->volumes(); }, QList<VolumeRecord>());
  out.cameras = attempt([&] { return db->cameras(); }, QStringList());
  return out;
}

void apply(LibraryState& state, LibrarySearchResult result) {
  // The lightbox stays on its clip, wherever the new results put it: files recorded meanwhile move the places.
  std::optional<qint64> shown;
  // The identity must be taken before the rows are replaced, because the old index may then point
  // at another clip. A clip at index 4 with two new rows ahead of it is found again at 6; if it is
  // gone, the lightbox closes.
  if (state.lightbox && *state.lightbox >= 0 && *state.lightbox < state.rows.size())
    shown = state.rows[*state.lightbox].identity();
  state.rows = std::move(result.rows);
  if (shown) state.lightbox = state.indexOf(*shown);
  if (result.folders) state.folders = std::move(*result.folders);
  state.groups = std::move(result.groups);
  state.subOf = std::move(result.subOf);
  state.searchFailure = std::move(result.failure);
  state.damaged = std::move(result.damaged);
  QSet<qint64> present;
  for (const FileRow& r : state.rows) present.insert(r.identity());
  state.selection.intersect(present);
  // Catches an index that already lay past the old rows: it had no identity to follow, so it was
  // not remapped above.
  if (state.lightbox && *state.lightbox >= state.rows.size()) state.lightbox.reset();
}

}  // namespace LibrarySearch
