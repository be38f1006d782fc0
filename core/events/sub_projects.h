#pragma once

#include "core/database/app_database.h"
#include "core/database/file_row.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Sub-projects: folders directly inside a project that hold their own copy of the project tree (a marker folder
// "1-PROJET", "2-RUSHS" or "7-PHOTOS" directly inside them). What lies outside any of them belongs to "Général".
// Pure functions over project-relative paths, names and library rows; nothing here reads a disk or the library.
// Name comparisons are exact (case and accents count) unless a function says otherwise.
namespace SubProjects {

// The part of a project outside every sub-project; never stored as a sub-project, always first.
inline const QString general = QStringLiteral("Général");

// "1-PROJET", "2-RUSHS", "7-PHOTOS": the set, and the list in the order folders are looked for on a disk.
const QSet<QString>& markers();
const QStringList& markersList();

// Where the DaVinci Resolve projects of a project's sub-projects go; stored by its word.
enum class ResolveLayout { shared, perSubProject };
const QList<ResolveLayout>& allLayouts();
QString toString(ResolveLayout layout);
std::optional<ResolveLayout> resolveLayoutFromString(const QString& text);

// The sub-project a path names by its shape (first piece, then a marker as second piece), if any.
std::optional<QString> foundIn(const QString& relativePath);

// The sub-projects found among project-relative paths (any sequence of texts: a list, a set, a listing's keys).
template <class Paths>
QSet<QString> found(const Paths& paths) {
  QSet<QString> out;
  for (const QString& p : paths)
    if (auto name = foundIn(p)) out.insert(std::move(*name));
  return out;
}

// The sub-project a path belongs to: its first piece when that is known, else "Général".
QString of(const QString& relativePath, const QSet<QString>& known);
// Whether a station that checked those sub-projects receives the path: "Général" always, else a checked one.
bool wanted(const QString& relativePath, const QSet<QString>& checked, const QSet<QString>& known);
// A folder template placed inside the sub-project ("MARIAGE/2-RUSHS/…"); unchanged for "Général" or no name.
QString templateIn(const QString& folderTemplate, const QString& subProject);
// The name a user typed, cleaned ("/" and ":" become "-", spaces and tabs trimmed), or nothing when refused:
// empty, hidden, "Général" in any case or accents, or numbered like the template's folders ("3-SONS").
std::optional<QString> cleanName(const QString& typed);

// Where a sub-project's Resolve project goes: a folder (empty for the top) and the Resolve project's name.
struct ResolveTarget {
  QString base;
  QString name;
  friend bool operator==(const ResolveTarget&, const ResolveTarget&) = default;
};
ResolveTarget resolveTarget(const QString& project, const QString& subProject, ResolveLayout layout);

// ---- library grouping ----

// Library results of one sub-project, by folder.
struct SearchGroup {
  struct Folder {
    QString name;  // the files' relative path on their disk without the last component; empty at the root
    QList<FileRow> rows;
    friend bool operator==(const Folder&, const Folder&) = default;
  };

  QString subProject;     // or "Général"
  QList<Folder> folders;  // in order of their first row
  friend bool operator==(const SearchGroup&, const SearchGroup&) = default;
};

// Project folder name → the sub-projects the library records for it ("Général" included).
using Known = QHash<QString, QSet<QString>>;

// The file's path below its project folder (after the first piece named like it), or nothing.
std::optional<QString> pathInProject(const FileRow& row);
// File id (−1 for a row without one) → its sub-project, for the rows that have a path in their project. A folder
// counts as a sub-project when the library records it or when a row of the same project lies in a marker folder
// directly inside it.
QHash<qint64, QString> subProjects(const QList<FileRow>& rows, const Known& known);
// Every row grouped by sub-project ("Général" first, then in the file browser's order: "Jour 2" before
// "Jour 10"), then by folder; nothing when no row belongs to a sub-project.
std::optional<QList<SearchGroup>> group(const QList<FileRow>& rows, const Known& known);
// The same, from the sub-projects `subProjects` gave for these rows.
std::optional<QList<SearchGroup>> grouped(const QList<FileRow>& rows, const QHash<qint64, QString>& subs);

// The rows of the event's project on the event's disks, in order.
QList<FileRow> eventScope(const QList<FileRow>& rows, const QString& project, const QSet<QString>& disks);
// What a folder listing shows during an event: at the top of a disk only the project's folder, inside the project
// everything, elsewhere nothing.
QList<AppDatabase::Folder> eventFolders(const QList<AppDatabase::Folder>& folders, const QString& prefix,
                                        const QString& project);
// The event's disks: work, mirror and archive when given, every station disk, and on the central computer the
// sync disks that are mounted.
QSet<QString> eventDisks(const QString& work, const std::optional<QString>& mirror,
                         const std::optional<QString>& archive, const QSet<QString>& stations, bool central,
                         const QSet<QString>& syncDisks, const QSet<QString>& mounted);
// One folder per name over the disks' lists: the first seen, unless a later one has strictly more files (taken
// whole); sorted in the file browser's order.
QList<AppDatabase::Folder> mergeFolders(const QList<QList<AppDatabase::Folder>>& lists);

// The file browser's order of names: case-insensitive, digit runs by value, accents and the Swiss French locale
// taken into account.
bool browserLess(const QString& a, const QString& b);

}  // namespace SubProjects
