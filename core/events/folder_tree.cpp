/*
 * Turns a flat list of paths into a sorted tree of the folders above them, each with the number of
 * paths beneath it at any depth. One walk up from each path fills a table of counts and a table of
 * subfolders by parent; a recursion down from the empty parent then builds the nodes from both.
 */
#include "core/events/folder_tree.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>

namespace FolderTree {

bool operator==(const Node& a, const Node& b) {
  return a.path == b.path && a.name == b.name && a.count == b.count && a.children == b.children;
}

// Trailing slashes are dropped first, so "a/b/" gives "a" just as "a/b" does.
QString parentOf(const QString& path) {
  QString p = path;
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return {};
  if (slash == 0) return QStringLiteral("/");
  return p.left(slash);
}

namespace {

// Ends the upward walk in build. "/" has to be among these, because parentOf gives "/" for it
// again and the walk would never stop.
bool isRoot(const QString& folder) {
  return folder.isEmpty() || folder == QLatin1String(".") || folder == QLatin1String("/");
}

QList<Node> level(const QString& parent, const QHash<QString, QList<QString>>& below, const QHash<QString, int>& counts,
                  const QCollator& order) {
  QList<QString> folders = below.value(parent);
  // Stable, so folders that rank equal, such as "a" and "A", stay in the order first met.
  std::stable_sort(folders.begin(), folders.end(),
                   [&](const QString& a, const QString& b) { return order.compare(a, b) < 0; });
  QList<Node> nodes;
  nodes.reserve(folders.size());
  for (const QString& f : std::as_const(folders)) {
    Node n;
    n.path = f;
    n.name = f.mid(f.lastIndexOf(QLatin1Char('/')) + 1);
    n.count = counts.value(f);
    if (below.contains(f)) n.children = level(f, below, counts, order);
    nodes << n;
  }
  return nodes;
}

}  // namespace

QList<Node> build(const QStringList& paths) {
  QHash<QString, int> counts;
  QHash<QString, QList<QString>> below;  // parent → its folders, each once, in the order first met
  for (const QString& path : paths) {
    for (QString folder = parentOf(path); !isRoot(folder); folder = parentOf(folder)) {
      // Tested before the increment, which creates the key. "A/B/1.mov" then "A/2.mov" list A once
      // and give A 2, A/B 1.
      if (!counts.contains(folder)) below[parentOf(folder)] << folder;
      ++counts[folder];
    }
  }
  // The user's language, or the common rules where none is set (the plain C locale does not collate).
  QLocale language;
  if (language.language() == QLocale::C) language = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator order(language);
  order.setNumericMode(true);
  order.setCaseSensitivity(Qt::CaseInsensitive);
  return level(QString(), below, counts, order);
}

}  // namespace FolderTree
