/*
 * Checks how the folders of a path inside a project decide which sub-project a file belongs to,
 * and what is built on that answer: grouped listings, event scope, target names and merged folder
 * lists. A sub-project can be known in two ways, recorded in the database or recognised by its
 * folder shape, and the grouping tests mix both. Most cases pass literal paths or hand-built rows
 * to free functions and compare whole ordered results, so a reordered element fails as surely as a
 * missing one. One test goes through an in-memory library to check storage and listing order.
 */
#include "core/database/app_database.h"
#include "core/events/sub_projects.h"
#include "core/library/library.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using SubProjects::SearchGroup;

namespace {

// The group for files outside any named sub-project; comparisons are exact, so the accents count.
const QString general = QStringLiteral("Général");

// Builds the smallest row these functions need. The disk text serves as both volume identifier and
// volume name, and a null project leaves the row attached to none.
FileRow row(qint64 id, const QString& disk, const QString& path, const std::optional<QString>& project) {
  FileRow r;
  r.file.id = id;
  r.file.volumeUUID = disk;
  r.file.relativePath = path;
  r.volume.uuid = disk;
  r.volume.name = disk;
  if (project) r.project = ProjectRecord{std::nullopt, *project, *project, false};
  return r;
}

// Keeps the groups' order, so one comparison checks both which groups exist and how they are
// sorted.
QStringList names(const QList<SearchGroup>& groups) {
  QStringList out;
  for (const SearchGroup& g : groups) out << g.subProject;
  return out;
}

AppDatabase::Folder folder(const char* name, int files, qint64 bytes) {
  return {QString::fromUtf8(name), files, bytes};
}

}  // namespace

TEST(SubProjects, FoundByTheirShapeOnly) {
  // A name is found when it is the first folder and a marker folder comes right after it.
  // "1-PROJET/2-RUSHS/x" gives nothing because its first folder is itself a marker, "A/B/2-RUSHS"
  // because the marker is one level too deep, and "Mariage/2-rushs/x" because markers match by
  // exact case. "/VIN//1-PROJET/" shows that empty path parts are skipped.
  const QStringList paths{"MARIAGE/2-RUSHS/A001.mov", "MARIAGE/7-PHOTOS", "1-PROJET/2-RUSHS/x",
                          "2-RUSHS/7-PHOTOS",         "SOIREE",           "/VIN//1-PROJET/",
                          "Mariage/2-rushs/x",        "A/B/2-RUSHS"};
  EXPECT_EQ(SubProjects::found(paths), (QSet<QString>{"MARIAGE", "VIN"}));
  // The overload for sets must agree with the one for lists, whatever order the set is walked in.
  EXPECT_EQ(SubProjects::found(QSet<QString>(paths.cbegin(), paths.cend())), (QSet<QString>{"MARIAGE", "VIN"}));
  EXPECT_EQ(SubProjects::markersList(), (QStringList{"1-PROJET", "2-RUSHS", "7-PHOTOS"}));

  // The shape alone is not enough here: the first folder counts only if it is among the names
  // passed in. The same path with no known names falls back to the general group, as does an empty
  // path.
  EXPECT_EQ(SubProjects::of("MARIAGE/2-RUSHS/x", {"MARIAGE"}), QStringLiteral("MARIAGE"));
  EXPECT_EQ(SubProjects::of("MARIAGE/2-RUSHS/x", {}), general);
  EXPECT_EQ(SubProjects::of("", {"MARIAGE"}), general);
  // An empty selection lets every sub-project through; otherwise the path's sub-project must be in
  // the selection. The last argument holds the known names, not the chosen ones.
  EXPECT_TRUE(SubProjects::wanted("2-RUSHS/x", {}, {"MARIAGE"}));
  EXPECT_FALSE(SubProjects::wanted("MARIAGE/2-RUSHS/x", {"VIN"}, {"MARIAGE", "VIN"}));
  EXPECT_TRUE(SubProjects::wanted("VIN/2-RUSHS/x", {"VIN"}, {"MARIAGE", "VIN"}));

  // The general group and an empty name leave the template as it is, since those files sit
  // directly in the project folder. A named sub-project becomes one more folder in front, with the
  // placeholders untouched.
  EXPECT_EQ(SubProjects::templateIn("2-RUSHS/{date}_{camera}", general), QStringLiteral("2-RUSHS/{date}_{camera}"));
  EXPECT_EQ(SubProjects::templateIn("2-RUSHS/{date}_{camera}", ""), QStringLiteral("2-RUSHS/{date}_{camera}"));
  EXPECT_EQ(SubProjects::templateIn("2-RUSHS/{date}_{camera}", "MARIAGE"),
            QStringLiteral("MARIAGE/2-RUSHS/{date}_{camera}"));
}

TEST(SubProjects, CleanNames) {
  // Slashes and colons turn into hyphens. Refused are blank names, names starting with a dot, the
  // general group's name in any case and with or without accents, and names starting like a
  // marker, digits then a hyphen. "3 SONS" and "A1-B" pass because each has only half of that last
  // pattern.
  const struct {
    const char* typed;
    const char* clean;  // nullptr: refused
  } cases[] = {
      {"  Soirée: cocktail/apéro  ", "Soirée- cocktail-apéro"},
      {"\tJour 2\t", "Jour 2"},
      {"   ", nullptr},
      {".cache", nullptr},
      {"GÉNÉRAL", nullptr},
      {"general", nullptr},
      {"Général", nullptr},
      {"3-SONS", nullptr},
      {"12-x", nullptr},
      {"3 SONS", "3 SONS"},
      {"A1-B", "A1-B"},
      {"Jour\n", "Jour\n"},  // only spaces and tabs are trimmed
  };
  for (const auto& c : cases) {
    const auto cleaned = SubProjects::cleanName(QString::fromUtf8(c.typed));
    if (c.clean) {
      // Comparing the optional with a plain string also fails when the name was refused, so no
      // separate check is needed.
      EXPECT_EQ(cleaned, QString::fromUtf8(c.clean)) << c.typed;
    } else {
      EXPECT_FALSE(cleaned) << c.typed;
    }
  }
  // Longer than a folder name holds: cut at a whole character, never inside the emoji, no blank left at the end.
  const QString e = QStringLiteral("é");
  // Lengths count in UTF-8 bytes, and a Linux file name usually holds 255. In the first case 126
  // "é" take 252 bytes and the space makes 253; the four-byte emoji would reach 257, so it goes,
  // and then the trailing space. In the second the leading spaces must be trimmed before the cut:
  // counted in, they would leave room for only 253 letters instead of 254.
  for (const auto& [typed, clean] : QList<std::pair<QString, QString>>{
           {e.repeated(126) + QStringLiteral(" 😀 fin"), e.repeated(126)},
           {QStringLiteral("  ") + QString(254, u'S') + QStringLiteral("😀"), QString(254, u'S')},
       })
    EXPECT_EQ(SubProjects::cleanName(typed), clean) << typed.size();
}

TEST(SubProjects, ResolveTargetsAndLayouts) {
  using L = SubProjects::ResolveLayout;
  // With one target per sub-project, the sub-project gives the folder and is also appended to the
  // project name, so targets of one project stay distinct.
  EXPECT_EQ(SubProjects::resolveTarget("P-Noces", "MARIAGE", L::perSubProject),
            (SubProjects::ResolveTarget{"MARIAGE", "P-Noces_MARIAGE"}));
  // The shared layout, the general group and an empty name all lead to the same target: no folder
  // and the bare project name.
  for (const auto& [sub, layout] :
       QList<std::pair<QString, L>>{{"MARIAGE", L::shared}, {general, L::perSubProject}, {"", L::perSubProject}})
    EXPECT_EQ(SubProjects::resolveTarget("P-Noces", sub, layout), (SubProjects::ResolveTarget{"", "P-Noces"}));
  // Each layout must survive the trip to text and back. The text is matched by exact case, as the
  // refused "PerSubProject" below shows.
  for (L l : SubProjects::allLayouts()) EXPECT_EQ(SubProjects::resolveLayoutFromString(SubProjects::toString(l)), l);
  EXPECT_EQ(SubProjects::toString(L::perSubProject), QStringLiteral("perSubProject"));
  EXPECT_FALSE(SubProjects::resolveLayoutFromString("PerSubProject"));
}

TEST(SubProjects, RecordedOnceAndListedAfterGeneral) {
  const auto db = Library::inMemory();
  // A project with nothing recorded still lists the general group.
  EXPECT_EQ(db->subProjects("P-Noces"), QStringList{general});
  // Written straight to the table to control the dates. The rows go in out of date order, so the
  // list expected below can only come from sorting by creation date. The general group is stored
  // with a middle date to show that it still comes first and is not listed twice.
  db->queue().write([](DatabaseConnection& c) {
    const QDateTime early(QDate(2020, 1, 1), QTime(8, 0), QTimeZone::utc());
    c.prepare("INSERT INTO subProject(project, name, created) VALUES (?, ?, ?)")
        .bind("P-Noces", "VIN", early.addDays(2))
        .run();
    c.prepare("INSERT INTO subProject(project, name, created) VALUES (?, ?, ?)")
        .bind("P-Noces", "MARIAGE", early)
        .run();
    c.prepare("INSERT INTO subProject(project, name, created) VALUES (?, ?, ?)")
        .bind("P-Noces", general, early.addDays(1))
        .run();
  });
  db->addSubProject("P-Noces", "MARIAGE");  // already there: its first date stays
  db->addSubProject("P-Noces", "SOIREE");
  db->addSubProject("P-Autre", "MARIAGE");
  EXPECT_EQ(db->subProjects("P-Noces"), (QStringList{general, "MARIAGE", "VIN", "SOIREE"}));
  EXPECT_EQ(db->subProjects("P-Autre"), (QStringList{general, "MARIAGE"}));
  // Packs the date and the row count into one text such as "2020-01-01…|1": the start proves the
  // first date was kept, the end that no duplicate was added. If no row comes back the text is
  // empty and both checks fail.
  const QString created = db->queue().read([](DatabaseConnection& c) {
    Query q = c.prepare("SELECT created, COUNT(*) FROM subProject WHERE project = 'P-Noces' AND name = 'MARIAGE'");
    return q.step() ? q.text(0) + QLatin1Char('|') + QString::number(q.int64(1)) : QString();
  });
  EXPECT_TRUE(created.startsWith(QLatin1String("2020-01-01"))) << created.toStdString();
  EXPECT_TRUE(created.endsWith(QLatin1String("|1"))) << created.toStdString();
}

TEST(SubProjects, PathInTheProject) {
  // The result is what follows the project's folder, however deep that folder lies on the disk.
  EXPECT_EQ(SubProjects::pathInProject(row(1, "D", "Disk/P-Noces/MARIAGE/2-RUSHS/A.mov", "P-Noces")),
            QStringLiteral("MARIAGE/2-RUSHS/A.mov"));
  // When the project's name occurs twice in the path, the first occurrence is the project folder.
  EXPECT_EQ(SubProjects::pathInProject(row(1, "D", "P-Noces/x/P-Noces/a.mov", "P-Noces")),
            QStringLiteral("x/P-Noces/a.mov"));
  // A path that ends at the project folder gives an empty text, which differs from no value: the
  // latter means the folder is not in the path or the row has no project.
  EXPECT_EQ(SubProjects::pathInProject(row(1, "D", "Disk/P-Noces", "P-Noces")), QString(""));
  EXPECT_FALSE(SubProjects::pathInProject(row(1, "D", "Disk/P-Autre/a.mov", "P-Noces")));
  EXPECT_FALSE(SubProjects::pathInProject(row(1, "D", "P-Noces/a.mov", std::nullopt)));
}

TEST(SubProjects, GroupsInTheFileBrowsersOrder) {
  const SubProjects::Known known{{"P-Noces", {general, "VIN", "Aftermovie"}}};
  // Only marker folders and no recorded sub-project: no grouping.
  EXPECT_FALSE(SubProjects::group({row(1, "D", "P-Noces/2-RUSHS/a.mov", "P-Noces"),
                                   row(2, "D", "P-Noces/1-PROJET/p.drp", "P-Noces")},
                                  {}));

  // Exactly the groups rows fall in: no "Général" group when no row maps to it.
  const auto two = SubProjects::group({row(1, "D", "P-Noces/MARIAGE/2-RUSHS/A.mov", "P-Noces"),
                                       row(2, "D", "P-Noces/VIN/notes.txt", "P-Noces")},
                                      known);
  // Stops the test here on failure, because the next line dereferences the optional.
  ASSERT_TRUE(two);
  // MARIAGE is recognised by its marker folder, VIN only because it is recorded: its file lies
  // under no marker.
  EXPECT_EQ(names(*two), (QStringList{"MARIAGE", "VIN"}));

  // "Jour 2", "jour 3" and "Jour 10" test numeric order and mixed case together. Aftermovie has no
  // marker folder, and row 5 has no project.
  const QList<FileRow> rows{
      row(1, "D", "P-Noces/Jour 10/2-RUSHS/b.mov", "P-Noces"),
      row(2, "D", "P-Noces/Jour 2/2-RUSHS/a.mov", "P-Noces"),
      row(3, "D", "P-Noces/Aftermovie/x.mov", "P-Noces"),
      row(4, "D", "P-Noces/2-RUSHS/c.mov", "P-Noces"),
      row(5, "D", "ailleurs/d.mov", std::nullopt),
      row(6, "D", "P-Noces/Jour 2/2-RUSHS/e.mov", "P-Noces"),
      row(7, "D", "P-Noces/Jour 2/1-PROJET/f.drp", "P-Noces"),
      row(8, "D", "P-Noces/jour 3/2-RUSHS/g.mov", "P-Noces"),
  };
  const QHash<qint64, QString> subs = SubProjects::subProjects(rows, known);
  EXPECT_EQ(subs.value(1), QStringLiteral("Jour 10"));
  EXPECT_EQ(subs.value(4), general);
  // A row without a project has no entry in this map, yet grouping still shows it under the
  // general group, as checked below.
  EXPECT_FALSE(subs.contains(5));

  const auto groups = SubProjects::group(rows, known);
  ASSERT_TRUE(groups);
  EXPECT_EQ(names(*groups), (QStringList{general, "Aftermovie", "Jour 2", "jour 3", "Jour 10"}));
  // Folders keep the order in which their first row appears, not alphabetical order: "ailleurs"
  // comes after "P-Noces/2-RUSHS", and "2-RUSHS" before "1-PROJET". Rows of one folder are
  // gathered even when others stand between them.
  EXPECT_EQ((*groups)[0].folders,
            (QList<SearchGroup::Folder>{{"P-Noces/2-RUSHS", {rows[3]}}, {"ailleurs", {rows[4]}}}));
  EXPECT_EQ((*groups)[2].folders, (QList<SearchGroup::Folder>{{"P-Noces/Jour 2/2-RUSHS", {rows[1], rows[5]}},
                                                              {"P-Noces/Jour 2/1-PROJET", {rows[6]}}}));
  // Digits compare as numbers; plain text order would put "Jour 10" first.
  EXPECT_TRUE(SubProjects::browserLess("Jour 2", "Jour 10"));
  EXPECT_FALSE(SubProjects::browserLess("Jour 10", "Jour 2"));
}

TEST(SubProjects, EachRowsSubProjectFromTheFirstFoldersOfItsPathInTheProject) {
  // Names found by rows of one project count for all its rows, never for another project's.
  const SubProjects::Known known{{"P-Noces", {general, "VIN"}}};
  // "Jour 2" is learned from the first row and so applies to the second, which has no marker, but
  // not to the same folder name in P-Autre. The "Ailleurs" row names a project whose folder is
  // missing from its path, so it gets no sub-project at all.
  const struct {
    const char* path;
    const char* project;
    const char* sub;  // nullptr: the row is in no project
  } cases[] = {
      {"P-Noces/Jour 2/2-RUSHS/a.mov", "P-Noces", "Jour 2"},
      {"Disk//P-Noces//Jour 2//b.mov", "P-Noces", "Jour 2"},  // found by the row above
      {"P-Noces/x/P-Noces/2-RUSHS/c.mov", "P-Noces", "Général"},
      {"P-Noces/2-RUSHS/1-PROJET/d.drp", "P-Noces", "Général"},
      {"P-Noces/VIN/notes.txt", "P-Noces", "VIN"},
      {"P-Noces/e.mov", "P-Noces", "Général"},
      {"Disk/P-Noces", "P-Noces", "Général"},
      {"P-Autre/Jour 2/f.mov", "P-Autre", "Général"},
      {"P-Autre/Soir/7-PHOTOS/g.jpg", "P-Autre", "Soir"},
      {"Ailleurs/Soir/7-PHOTOS/h.jpg", "P-Noces", nullptr},
      {"P-Noces/Soir/i.mov", nullptr, nullptr},
  };
  QList<FileRow> rows;
  // The size is read before the row is added, so ids run from 1 and case i has id i + 1, which the
  // loop below relies on.
  for (const auto& c : cases)
    rows << row(rows.size() + 1, "D", QString::fromUtf8(c.path),
                c.project ? std::optional<QString>(QString::fromUtf8(c.project)) : std::nullopt);
  const QHash<qint64, QString> subs = SubProjects::subProjects(rows, known);
  for (qsizetype i = 0; i < rows.size(); ++i) {
    // A missing entry is tested with contains, because value() would return an empty text for it
    // without complaint.
    if (cases[i].sub)
      EXPECT_EQ(subs.value(i + 1), QString::fromUtf8(cases[i].sub)) << cases[i].path;
    else
      EXPECT_FALSE(subs.contains(i + 1)) << cases[i].path;
  }
}

TEST(SubProjects, EventScopeFoldersAndDisks) {
  const QList<FileRow> rows{row(1, "W", "P-Noces/a.mov", "P-Noces"), row(2, "X", "P-Noces/b.mov", "P-Noces"),
                            row(3, "W", "P-Autre/c.mov", "P-Autre"), row(4, "W", "d.mov", std::nullopt),
                            row(5, "M", "P-Noces/e.mov", "P-Noces")};
  // A row needs both the right project and a listed disk; the input order is kept. An empty set of
  // disks selects nothing, not everything.
  EXPECT_EQ(SubProjects::eventScope(rows, "P-Noces", {"W", "M"}), (QList<FileRow>{rows[0], rows[4]}));
  EXPECT_TRUE(SubProjects::eventScope(rows, "P-Noces", {}).isEmpty());

  // At the top level only the project's own folder stays, inside the project the list passes
  // unchanged, and elsewhere nothing is left. "P-Noces2" checks that whole folder names are
  // compared, not their beginnings.
  const QList<AppDatabase::Folder> top{folder("P-Autre", 1, 1), folder("P-Noces", 2, 2), folder("P-Noces2", 3, 3)};
  EXPECT_EQ(SubProjects::eventFolders(top, "", "P-Noces"), QList<AppDatabase::Folder>{top[1]});
  EXPECT_EQ(SubProjects::eventFolders(top, "P-Noces/2-RUSHS/", "P-Noces"), top);
  EXPECT_TRUE(SubProjects::eventFolders(top, "P-Autre/", "P-Noces").isEmpty());
  EXPECT_TRUE(SubProjects::eventFolders(top, "P-Noces2/", "P-Noces").isEmpty());

  // The last two sets count only when the flag before them is true, and then only through what
  // they share: {Y, Z} and {Y, W} add just Y. Absent optional disks add nothing.
  EXPECT_EQ(SubProjects::eventDisks("W", "M", std::nullopt, {"S1", "S2"}, false, {"Y"}, {"Y"}),
            (QSet<QString>{"W", "M", "S1", "S2"}));
  EXPECT_EQ(SubProjects::eventDisks("W", std::nullopt, "A", {}, true, {"Y", "Z"}, {"Y", "W"}),
            (QSet<QString>{"W", "A", "Y"}));
}

TEST(SubProjects, MergedFoldersKeepTheFullestWhole) {
  // The record with more files wins whole, even with fewer bytes: A becomes 5 files and 7 bytes,
  // never 5 and 30. On equal counts, as for B, the first list's record stays despite the larger
  // byte total in the second.
  const auto merged = SubProjects::mergeFolders({{folder("B", 1, 10), folder("A", 3, 30), folder("dossier 10", 1, 1)},
                                                 {folder("A", 5, 7), folder("B", 1, 99), folder("dossier 9", 1, 1)}});
  EXPECT_EQ(merged, (QList<AppDatabase::Folder>{folder("A", 5, 7), folder("B", 1, 10), folder("dossier 9", 1, 1),
                                                folder("dossier 10", 1, 1)}));
}
