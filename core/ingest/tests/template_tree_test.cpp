/*
 * Checks the folder template's editing rules and the comparison of two copies of a project. The
 * template tests build a TemplateTree from a list of paths, apply edits and look at the resulting
 * order of its paths; an edit returns a Problem when refused and nullopt when done. The comparison
 * test writes small files into two temporary folders and asks in both directions which files the
 * other side lacks. Expected lists are compared whole, so order and spelling count as much as
 * content.
 */
#include "core/ingest/project_compare.h"
#include "core/ingest/template_tree.h"

#include "core/ingest/tests/string_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using Problem = TemplateTree::Problem;

QStringList list(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* i : items) out << QString::fromUtf8(i);
  return out;
}

// Parents are left for the tree to add: these 8 entries become 12 paths, with 3-SONS at index 3
// and its children at 4 to 6. The checks by index below depend on this order.
const QStringList kStandard = list({"1-PROJET/TIMELINES", "2-RUSHS", "3-SONS/MUSIQUE", "3-SONS/SOUND DESIGN",
                                    "3-SONS/VOIX OFF", "4-GRAPHISMES/FX", "5-EXPORTS", "7-PHOTOS/RENDUES"});

TEST(TemplateTree, BuildsEveryAncestorOnceIgnoringCase) {
  // The parent of a/y matches the A already there, so no second parent appears, yet a/y keeps its
  // own spelling.
  EXPECT_EQ(TemplateTree(list({"A/x", "a/y"})).paths, list({"A", "A/x", "a/y"}));
  // Empty entries and empty segments are dropped: "/b//c/" counts as b/c.
  EXPECT_EQ(TemplateTree(list({"3-SONS/MUSIQUE", "", "/b//c/"})).paths, list({"3-SONS", "3-SONS/MUSIQUE", "b", "b/c"}));
}

TEST(TemplateTree, EditsAndTheirProblems) {
  struct Case {
    const char* what;
    // Takes the tree by reference so that the loop can see whether a refused edit changed it.
    std::function<std::optional<Problem>(TemplateTree&)> edit;
    std::optional<Problem> problem;
    QStringList after;  // empty: unchanged
  };
  const QString hundred(100, QLatin1Char('x'));
  const QString tooWide(100, QChar(u'\u6587'));  // 100 characters, 300 bytes: more than a disk takes in a name
  const QList<Case> cases = {
      {"add existing",
       [](TemplateTree& t) { return t.add(QStringLiteral("FX"), QStringLiteral("4-GRAPHISMES")); },
       Problem::alreadyThere,
       {}},
      {"add existing, other case",
       [](TemplateTree& t) { return t.add(QStringLiteral("fx"), QStringLiteral("4-GRAPHISMES")); },
       Problem::alreadyThere,
       {}},
      {"add under nothing",
       [](TemplateTree& t) { return t.add(QStringLiteral("X"), QStringLiteral("9-NON")); },
       Problem::missing,
       {}},
      {"add with colon",
       [](TemplateTree& t) { return t.add(QStringLiteral("a:b"), std::nullopt); },
       Problem::badName,
       {}},
      {"add dotted", [](TemplateTree& t) { return t.add(QStringLiteral(".x"), std::nullopt); }, Problem::badName, {}},
      {"add 101",
       [&](TemplateTree& t) { return t.add(hundred + QLatin1Char('x'), std::nullopt); },
       Problem::badName,
       {}},
      {"add wider than a disk name",
       [&](TemplateTree& t) { return t.add(tooWide, QStringLiteral("3-SONS")); },
       Problem::badName,
       {}},
      {"rename wider than a disk name",
       [&](TemplateTree& t) { return t.rename(QStringLiteral("3-SONS/MUSIQUE"), tooWide); },
       Problem::badName,
       {}},
      {"move into itself",
       [](TemplateTree& t) { return t.move(QStringLiteral("3-SONS"), QStringLiteral("3-SONS/MUSIQUE")); },
       Problem::insideItself,
       {}},
      {"move under itself",
       [](TemplateTree& t) { return t.move(QStringLiteral("3-SONS"), QStringLiteral("3-SONS")); },
       Problem::insideItself,
       {}},
  };
  // Every case gets a fresh tree, and a refused edit must leave it equal to its copy, with no
  // half-done change.
  for (const Case& c : cases) {
    TemplateTree tree(kStandard);
    const TemplateTree before = tree;
    EXPECT_EQ(c.edit(tree), c.problem) << c.what;
    EXPECT_EQ(tree, before) << c.what;
  }
  TemplateTree tree(kStandard);
  // The accepted side of both limits: 100 characters pass where 101 failed, and 85 characters of 3
  // bytes pass although 100 of them failed.
  EXPECT_EQ(tree.add(hundred, std::nullopt), std::nullopt);
  EXPECT_EQ(tree.paths.last(), hundred);
  const QString widest(85, QChar(u'\u6587'));  // 255 bytes
  EXPECT_EQ(tree.add(widest, std::nullopt), std::nullopt);
  EXPECT_EQ(tree.paths.last(), widest);
}

TEST(TemplateTree, RenameMoveAndSwapKeepBranchesTogether) {
  TemplateTree tree(kStandard);
  // The spaces around the new name are trimmed, and the three children follow their renamed
  // parent.
  ASSERT_EQ(tree.rename(QStringLiteral("3-SONS"), QStringLiteral(" AUDIO ")), std::nullopt);
  EXPECT_EQ(tree.paths.mid(3, 4), list({"AUDIO", "AUDIO/MUSIQUE", "AUDIO/SOUND DESIGN", "AUDIO/VOIX OFF"}));
  // A change of case alone must pass: the folder's own old name does not count as a duplicate.
  EXPECT_EQ(tree.rename(QStringLiteral("AUDIO/MUSIQUE"), QStringLiteral("Musique")), std::nullopt);
  EXPECT_EQ(tree.paths[4], QStringLiteral("AUDIO/Musique"));

  // With nullopt as the new parent the folder goes to the top level, after everything else.
  ASSERT_EQ(tree.move(QStringLiteral("7-PHOTOS/RENDUES"), std::nullopt), std::nullopt);
  EXPECT_EQ(tree.paths.last(), QStringLiteral("RENDUES"));

  TemplateTree standard(kStandard);
  const TemplateTree before = standard;
  standard.moveUp(QStringLiteral("1-PROJET/TIMELINES"));  // first child: nothing
  standard.moveDown(QStringLiteral("3-SONS/VOIX OFF"));   // last child: nothing
  standard.remove(QStringLiteral("9-NON"));
  EXPECT_EQ(standard, before);
  // Siblings swap as whole branches: 2-RUSHS passes over 1-PROJET and its child together, not just
  // over the one path before it.
  standard.moveUp(QStringLiteral("2-RUSHS"));
  EXPECT_EQ(standard.paths.mid(0, 3), list({"2-RUSHS", "1-PROJET", "1-PROJET/TIMELINES"}));
  standard.moveDown(QStringLiteral("2-RUSHS"));
  EXPECT_EQ(standard, before);

  // A hand-typed list with an unrelated folder between two siblings loses nothing in a swap.
  TemplateTree apart(list({"A", "B", "A/x", "C"}));
  apart.moveDown(QStringLiteral("A"));
  EXPECT_EQ(apart.paths.size(), 4);
  EXPECT_TRUE(apart.paths.contains(QStringLiteral("A/x")));
}

// Creates the parent folders as needed. A failed ASSERT here leaves only this helper; the calling
// test goes on.
void write(const QString& path, qint64 size) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(size, 'x'));
}

TEST(ProjectCompare, ListsWhatTheOtherCopyLacksByNameAndSize) {
  QTemporaryDir a, b;
  for (const QString& root : {a.path(), b.path()}) {
    write(root + QStringLiteral("/2-RUSHS/day/A001.MP4"), 10);
    write(root + QStringLiteral("/2-RUSHS/.DS_Store"), 3);
  }
  // Same name but 1000 bytes against 999: the file is expected as missing in both directions.
  write(a.path() + QStringLiteral("/2-RUSHS/day/A002.MP4"), 1000);
  write(b.path() + QStringLiteral("/2-RUSHS/day/A002.MP4"), 999);
  write(a.path() + QStringLiteral("/2-RUSHS/day/A003.MP4"), 5);
  // This partial file, the .Trashes content and the ._ file exist in the first copy alone, yet
  // none may be reported.
  write(a.path() + QStringLiteral("/2-RUSHS/day/A004.MP4.part"), 5);
  write(a.path() + QStringLiteral("/2-RUSHS/.Trashes/old.MP4"), 5);
  write(a.path() + QStringLiteral("/2-RUSHS/day/._A001.MP4"), 5);
  write(a.path() + QStringLiteral("/7-PHOTOS/BRUTES/IMG_1.CR3"), 7);
  // Lies outside the folders compared, so its absence from the other copy does not count.
  write(a.path() + QStringLiteral("/1-PROJET/x.drp"), 7);
  // Hidden files and folders are the cards' files like any other.
  write(a.path() + QStringLiteral("/2-RUSHS/day/.A005.MP4"), 5);
  write(b.path() + QStringLiteral("/7-PHOTOS/BRUTES/.CACHE/IMG_2.JPG"), 5);
  // 2-RUSHS/day is also inside 2-RUSHS; its files must still be listed once.
  const QStringList folders = list({"2-RUSHS", "7-PHOTOS/BRUTES", "2-RUSHS/day"});
  EXPECT_EQ(ProjectCompare::missing(a.path(), b.path(), folders),
            list({"2-RUSHS/day/.A005.MP4", "2-RUSHS/day/A002.MP4", "2-RUSHS/day/A003.MP4",
                  "7-PHOTOS/BRUTES/IMG_1.CR3"}));
  EXPECT_EQ(ProjectCompare::missing(b.path(), a.path(), folders),
            list({"2-RUSHS/day/A002.MP4", "7-PHOTOS/BRUTES/.CACHE/IMG_2.JPG"}));
  EXPECT_TRUE(ProjectCompare::missing(a.path(), a.path(), folders).isEmpty());
}

}  // namespace
