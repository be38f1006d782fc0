// The folder tree of the triage screen: counts up the chain, the file manager's order, paths that reach no folder.
#include "core/events/folder_tree.h"

#include <gtest/gtest.h>

namespace {

using FolderTree::Node;

// A path without a slash is its own name: lastIndexOf gives -1, so mid starts at 0. Children are
// nullopt, which does not compare equal to an empty list.
Node leaf(const QString& path, int count) { return {path, path.mid(path.lastIndexOf(u'/') + 1), count, std::nullopt}; }

QStringList names(const QList<Node>& nodes) {
  QStringList out;
  for (const Node& n : nodes) out << n.name;
  return out;
}

// A counts x.mov plus the three entries under A/B, so 4, and A/B counts 3: z.mov is listed twice
// and counted twice. Files get no node of their own.
TEST(FolderTree, CountsEveryFileInEachFolderAboveIt) {
  const QList<Node> tree = FolderTree::build({QStringLiteral("A/x.mov"), QStringLiteral("A/B/y.mov"),
                                              QStringLiteral("A/B/z.mov"), QStringLiteral("A/B/z.mov")});
  const QList<Node> expected{
      {QStringLiteral("A"), QStringLiteral("A"), 4, QList<Node>{leaf(QStringLiteral("A/B"), 3)}}};
  EXPECT_EQ(tree, expected);
}

// Case is ignored and digit runs compare as numbers, so jour 2 falls between Jour 1 and Jour 10.
// In CARTE 9 and CARTE 09b the numbers are equal despite the leading zero, and the b puts the
// second one after.
TEST(FolderTree, SortsEachLevelAsTheFileManagerDoes) {
  struct Case {
    QStringList paths;
    QStringList order;
  };
  const QList<Case> cases{
      {{QStringLiteral("Jour 10/a.mov"), QStringLiteral("jour 2/a.mov"), QStringLiteral("Jour 1/a.mov")},
       {QStringLiteral("Jour 1"), QStringLiteral("jour 2"), QStringLiteral("Jour 10")}},
      {{QStringLiteral("b/a.mov"), QStringLiteral("B2/a.mov"), QStringLiteral("a/a.mov"), QStringLiteral("A1/a.mov")},
       {QStringLiteral("a"), QStringLiteral("A1"), QStringLiteral("b"), QStringLiteral("B2")}},
      {{QStringLiteral("CARTE 100/a.mov"), QStringLiteral("CARTE 9/a.mov"), QStringLiteral("CARTE 09b/a.mov")},
       {QStringLiteral("CARTE 9"), QStringLiteral("CARTE 09b"), QStringLiteral("CARTE 100")}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(FolderTree::build(c.paths)), c.order) << c.paths.join(u',').toStdString();
  // Inside a folder too.
  const QList<Node> tree = FolderTree::build({QStringLiteral("P/Jour 10/a.mov"), QStringLiteral("P/Jour 2/a.mov")});
  // These two checks must stop the test, since the next line indexes the list and dereferences the
  // optional.
  ASSERT_EQ(tree.size(), 1);
  ASSERT_TRUE(tree[0].children);
  EXPECT_EQ(names(*tree[0].children), (QStringList{QStringLiteral("Jour 2"), QStringLiteral("Jour 10")}));
}

// The cases are no path at all, files with no folder, an absolute path, and one starting with a
// dot segment.
TEST(FolderTree, PathsOutsideAnyReachableFolderGiveNoNode) {
  const QList<QStringList> empty{{},
                                 {QStringLiteral("a.mov"), QStringLiteral("b.jpg")},
                                 {QStringLiteral("/media/x/a.mov")},
                                 {QStringLiteral("./A/a.mov")}};
  for (const QStringList& paths : empty)
    EXPECT_TRUE(FolderTree::build(paths).isEmpty()) << paths.join(u',').toStdString();
  // The trailing slash adds no empty last part: the parent is a, not a/b.
  EXPECT_EQ(FolderTree::parentOf(QStringLiteral("a/b/")), QStringLiteral("a"));
}

}  // namespace
