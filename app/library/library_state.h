#pragma once

#include "app/disks/search_scope.h"
#include "app/state/app_settings.h"
#include "core/database/app_database.h"
#include "core/database/file_row.h"
#include "core/database/search_filters.h"
#include "core/events/event_record.h"
#include "core/events/sub_projects.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the library screen shows and the user chose: one value, owned by the library part of the model and read by
// the screen's views. The filters the user chose are kept apart from those each search computes on a copy.
struct LibraryState {
  static constexpr int limit = 5000;

  QString text;
  SearchFilters filters;  // only volumeUUIDs, projectIDs, kinds, cameras, mountedOnly and folder are ever set here
  QList<FileRow> rows;    // the last search's results, in display order
  QSet<qint64> selection;
  bool grid = true;
  int dateFilter = 0;  // 0 all dates, 1 last 7 days, 2 last 30 days, 3 last 365 days
  SearchScope scope = SearchScope::all;
  bool showOfflineDisks = false;
  std::optional<AppDatabase::Stats> stats;
  int sort = 0;  // 0 newest first, 1 largest first, 2 by name
  QList<AppDatabase::Folder> folders;
  std::optional<QString> askFolderDisk;
  std::optional<int> lightbox;  // index into rows
  std::optional<QList<SubProjects::SearchGroup>> groups;
  QHash<qint64, QString> subOf;
  std::optional<QString> searchFailure;  // why the last search could not read the library
  QSet<qint64> damaged;                  // the rows whose copy a disk check found bad: no copy any more
  bool wholeLibrary = false;
  bool showFolders = true;
  bool foldersAutoHidden = false;

  // A folder is browsed: one is set and no text is typed.
  bool browsing() const { return filters.folder.has_value() && text.isEmpty(); }
  // The rows whose ids are selected, in display order.
  QList<FileRow> selectedRows() const;
  // The position of the first row with that identity (−1 for none), or nothing.
  std::optional<int> indexOf(qint64 identity) const;
};

// The key whose changes start the delayed search. Equality leaves out the filters each search fills in itself.
struct LibraryQueryKey {
  QString text;
  SearchFilters filters;
  int date = 0;  // dateFilter × 10 + sort, + 1000 for the whole library, + 100000 × the scope's number
  int version = 0;
  int volumes = 0;

  static LibraryQueryKey of(const LibraryState& state, int indexVersion, int mountedVolumes);
  friend bool operator==(const LibraryQueryKey& a, const LibraryQueryKey& b);
};

namespace LibraryOrder {

// File name order: case-insensitive, digit runs by value, accents by the locale; stable, so equal names keep their
// date order.
void byName(QList<FileRow>& rows);
bool nameLess(const FileRow& a, const FileRow& b);

// The disks that hold the results: the groups by volume uuid, largest first, split into mounted and unplugged.
struct DiskGroup {
  QString uuid;
  QList<FileRow> rows;
  bool mounted() const { return !rows.isEmpty() && rows.first().isMounted; }
  qint64 bytes() const;
};
struct WhereAreThey {
  QList<DiskGroup> mounted;
  QList<DiskGroup> unplugged;
};
// Nothing to show without rows, or when a disk filter is set and the rows lie on fewer than 2 disks.
std::optional<WhereAreThey> whereAreThey(const QList<FileRow>& rows, const SearchFilters& filters);

}  // namespace LibraryOrder

// What a search reads of the rest of the application besides the screen's state.
struct LibraryEnvironment {
  std::optional<EventRecord> event;
  AppSettings settings;
  QSet<QString> mounted;     // uuids of the disks mounted now
  QSet<QString> hidden;      // the team's disks kept out of the lists
  QSet<QString> holders;     // the disks other computers of the team hold
  QStringList stationDisks;  // the work disks of the event's stations, in the share's order
};

// The effective filters and steps of one search, taken from the state on the main thread.
struct LibrarySearchRequest {
  QString text;
  SearchFilters filters;  // the copy with the computed fields filled in
  int sort = 0;
  bool browsing = false;
  // Event scope: the event's project folder name and disks; nothing outside an event or for the whole library.
  std::optional<QString> eventProject;
  std::optional<QSet<QString>> eventDisks;
  // Scope: the team's disks held elsewhere and the settings the scope reads.
  SearchScope scope = SearchScope::all;
  QSet<QString> holders;
  AppSettings settings;
  std::optional<QString> folderDisk;  // a folder is set on this disk: list its sub-folders
  SubProjects::Known known;           // the sub-projects already read for this index version
};

// What one search gives back; applied only when no newer search started.
struct LibrarySearchResult {
  QList<FileRow> rows;
  std::optional<QList<AppDatabase::Folder>> folders;  // nothing: keep the listing shown
  std::optional<QList<SubProjects::SearchGroup>> groups;
  QHash<qint64, QString> subOf;
  SubProjects::Known known;        // the request's, with the projects read for this search
  QSet<qint64> damaged;            // those of the rows whose copy a disk check found bad
  std::optional<QString> failure;  // the library's words for the first read that failed
};

// What changes only with the library's index: its totals and what the filter bar's menus offer. Read apart from
// the searches, since counting a large library takes longer than searching it.
struct LibraryLists {
  std::optional<AppDatabase::Stats> stats;
  QList<ProjectRecord> projects;
  QList<VolumeRecord> volumes;
  QStringList cameras;
};

namespace LibrarySearch {

// The disks of the active event; nothing without one or for the whole library.
std::optional<QSet<QString>> eventDisks(const LibraryState& state, const LibraryEnvironment& env);
// The disks the screen may offer: not hidden, and within the event's disks while the event scope holds.
QList<VolumeRecord> scoped(const QList<VolumeRecord>& volumes, const LibraryState& state,
                           const LibraryEnvironment& env);
// While a folder of the event is browsed the disk filter holds the event's disks: when they change (a station's
// disk comes or goes, a disk to copy to is mounted), the filter follows. `before` is the set the last search had.
// Returns whether the filter changed.
bool followEventDisks(LibraryState& state, const std::optional<QSet<QString>>& before,
                      const std::optional<QSet<QString>>& now);
// The request for the state as it is now; `now` ends the date window.
LibrarySearchRequest request(const LibraryState& state, const LibraryEnvironment& env, const QDateTime& now);
// Runs the library screen's queries of one search, and has the order of worded searches read for the next ones.
// Worker thread; an absent library gives empty results, a failing one empty results and its failure.
LibrarySearchResult run(const AppDatabase* db, const LibrarySearchRequest& request);
// The library's totals and lists. Worker thread; each failing query gives an empty or absent value.
LibraryLists lists(const AppDatabase* db);
// The state after a search: results replaced, selection pruned to the rows still there.
void apply(LibraryState& state, LibrarySearchResult result);
// The date window's length in days for `dateFilter`.
int windowDays(int dateFilter);

}  // namespace LibrarySearch
