// How the library browser groups its rows by sub-project and limits them to a running event.
#include "core/events/sub_projects.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace SubProjects {

namespace {

// Numeric mode compares runs of digits as numbers, so "Projet 2" comes before "Projet 10". Names
// that differ only in case compare equal, which is why the sorts below are stable ones.
QCollator browserCollator() {
  QCollator c(QLocale(QLocale::French, QLocale::Switzerland));
  c.setNumericMode(true);
  c.setCaseSensitivity(Qt::CaseInsensitive);
  return c;
}

QString folderOf(const QString& relativePath) {
  const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : relativePath.left(slash);
}

}  // namespace

// Each thread builds its own collator on its first call and keeps it, so a long sort does not pay
// for one per comparison and threads share none.
bool browserLess(const QString& a, const QString& b) {
  thread_local const QCollator collator = browserCollator();
  return collator.compare(a, b) < 0;
}

// Cuts after the first component that equals the project's folder name, case included: with folder
// "P-Gala", "2025/P-Gala/2-RUSHS/A.MOV" gives "2-RUSHS/A.MOV". A path that ends at that folder
// gives an empty string, not nullopt.
std::optional<QString> pathInProject(const FileRow& row) {
  if (!row.project) return std::nullopt;
  const QStringList p = row.file.relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const qsizetype at = p.indexOf(row.project->folderName);
  if (at < 0) return std::nullopt;
  return p.mid(at + 1).join(QLatin1Char('/'));
}

// Works in two passes because a row may come before the one that reveals its folder as a
// sub-project. The first pass gathers names per project, the second looks each row up in the
// finished set. Rows outside a project get no entry.
QHash<qint64, QString> subProjects(const QList<FileRow>& rows, const Known& known) {
  // Read as the row's path in its project would be (see pathInProject), without making it: a search shows
  // thousands of rows and only the path's first two folders count.
  struct InProject {
    qsizetype row;
    QString first;  // the path's first folder in the project; empty when the file lies at the project's root
  };
  QHash<QString, QSet<QString>> candidates;
  QList<InProject> inProject;
  inProject.reserve(rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const FileRow& row = rows[i];
    if (!row.project) continue;
    const QString& project = row.project->folderName;
    QStringView pieces[2];
    int after = -1;  // pieces seen after the project's folder
    for (const QStringView piece : QStringView(row.file.relativePath).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
      if (after < 0) {
        if (piece == project) after = 0;
        continue;
      }
      pieces[after++] = piece;
      // Also keeps `after` within the two slots of `pieces`.
      if (after == 2) break;
    }
    if (after < 0) continue;
    // The set starts from the names already known for the project, so a sub-project is found even
    // when none of these rows shows a marker in it.
    auto it = candidates.find(project);
    if (it == candidates.end()) it = candidates.insert(project, known.value(project));
    // For a file directly under the project's folder this is the file's own name, which ends up as
    // `general` unless the set holds that name.
    const QString first = after > 0 ? pieces[0].toString() : QString();
    if (after == 2 && markers().contains(pieces[1].toString()) && !markers().contains(first)) it->insert(first);
    inProject.append({i, first});
  }
  QHash<qint64, QString> out;
  out.reserve(inProject.size());
  for (const InProject& p : inProject) {
    // The lookup cannot miss: a row enters `inProject` only after its project has been given a
    // set.
    const QSet<QString>& names = *candidates.constFind(rows[p.row].project->folderName);
    const auto name = p.first.isEmpty() ? names.cend() : names.constFind(p.first);
    out.insert(rows[p.row].identity(), name != names.cend() ? *name : general);
  }
  return out;
}

std::optional<QList<SearchGroup>> group(const QList<FileRow>& rows, const Known& known) {
  return grouped(rows, subProjects(rows, known));
}

// An empty `subs` also gives nullopt, since all_of holds on an empty range.
std::optional<QList<SearchGroup>> grouped(const QList<FileRow>& rows, const QHash<qint64, QString>& subs) {
  if (std::all_of(subs.cbegin(), subs.cend(), [](const QString& s) { return s == general; })) return std::nullopt;

  QStringList names;
  QHash<QString, QList<FileRow>> byName;
  for (const FileRow& r : rows) {
    const QString name = subs.value(r.identity(), general);
    if (!byName.contains(name)) names.append(name);
    byName[name].append(r);
  }
  const QCollator collator = browserCollator();
  std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
    // `general` goes ahead of the other names, and compared with itself yields false, as a strict
    // ordering requires.
    if (a == general || b == general) return a == general && b != general;
    return collator.compare(a, b) < 0;
  });

  QList<SearchGroup> out;
  for (const QString& name : names) {
    SearchGroup g{name, {}};
    QHash<QString, qsizetype> folderAt;
    for (const FileRow& r : byName.value(name)) {
      const QString folder = folderOf(r.file.relativePath);
      auto it = folderAt.constFind(folder);
      if (it == folderAt.cend()) {
        // The size is read before the append, so it is the index the new folder is about to take.
        // Folders thus keep the order of their first row.
        it = folderAt.insert(folder, g.folders.size());
        g.folders.append(SearchGroup::Folder{folder, {}});
      }
      g.folders[*it].rows.append(r);
    }
    out.append(std::move(g));
  }
  return out;
}

QList<FileRow> eventScope(const QList<FileRow>& rows, const QString& project, const QSet<QString>& disks) {
  QList<FileRow> out;
  for (const FileRow& r : rows)
    if (r.project && r.project->folderName == project && disks.contains(r.volume.uuid)) out.append(r);
  return out;
}

// At the top level only the project's own folder is kept. Below it the list passes whole, and
// elsewhere nothing does. The slash in the test keeps "P-Gala2/" from passing for "P-Gala".
QList<AppDatabase::Folder> eventFolders(const QList<AppDatabase::Folder>& folders, const QString& prefix,
                                        const QString& project) {
  if (prefix.isEmpty()) {
    QList<AppDatabase::Folder> out;
    for (const AppDatabase::Folder& f : folders)
      if (f.name == project) out.append(f);
    return out;
  }
  if (prefix.startsWith(project + QLatin1Char('/'))) return folders;
  return {};
}

// Work, mirror, archive and station disks are included whether mounted or not; only the sync
// disks, added on the central computer, must be mounted.
QSet<QString> eventDisks(const QString& work, const std::optional<QString>& mirror,
                         const std::optional<QString>& archive, const QSet<QString>& stations, bool central,
                         const QSet<QString>& syncDisks, const QSet<QString>& mounted) {
  QSet<QString> out{work};
  if (mirror) out.insert(*mirror);
  if (archive) out.insert(*archive);
  out.unite(stations);
  if (central)
    for (const QString& d : syncDisks)
      if (mounted.contains(d)) out.insert(d);
  return out;
}

// Of several folders with the same name the one with the most files wins, and the first wins a
// tie: counts of 3, 5 and 5 keep the second.
QList<AppDatabase::Folder> mergeFolders(const QList<QList<AppDatabase::Folder>>& lists) {
  QList<AppDatabase::Folder> kept;
  QHash<QString, qsizetype> at;
  for (const auto& list : lists)
    for (const AppDatabase::Folder& f : list) {
      const auto it = at.constFind(f.name);
      if (it == at.cend()) {
        at.insert(f.name, kept.size());
        kept.append(f);
      } else if (f.files > kept[*it].files) {
        kept[*it] = f;
      }
    }
  const QCollator collator = browserCollator();
  std::stable_sort(kept.begin(), kept.end(), [&](const AppDatabase::Folder& a, const AppDatabase::Folder& b) {
    return collator.compare(a.name, b.name) < 0;
  });
  return kept;
}

}  // namespace SubProjects
