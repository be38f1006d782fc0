#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The folders of a flat list of relative file paths as a tree, each folder with the number of files anywhere
// below it, every level in the file manager's order (letter case aside, digit runs by value: Jour 2 before Jour 10).
namespace FolderTree {

struct Node {
  QString path;  // from the root of the paths, no "/" at either end
  QString name;  // its last component
  int count = 0;
  std::optional<QList<Node>> children;  // absent for a folder without sub-folders
  friend bool operator==(const Node& a, const Node& b);
};

// The top-level folders; none when no path lies in a folder. Paths that begin with "/" or "./" reach no top-level
// folder.
QList<Node> build(const QStringList& paths);

// The folder that holds a path: "a/b/c.mov" gives "a/b", "c.mov" the empty text; a trailing "/" is ignored.
QString parentOf(const QString& path);

}  // namespace FolderTree
