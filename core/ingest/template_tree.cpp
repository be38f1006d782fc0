/*
 * Edits a flat list of folder paths that is shown as a tree. A branch is a node's row and the run
 * of descendant rows straight after it; branch() finds that range, and the edits insert, rewrite,
 * cut or exchange such ranges. Duplicates are looked for ignoring case with has(), while branch()
 * wants the path exactly as listed. The edits that can fail make their checks before they touch
 * the list.
 */
#include "core/ingest/template_tree.h"
#include "common/text_fold.h"
#include "platform/fs_name.h"

namespace {

// Skipping empty parts makes "/A//B/" and "A/B" the same two components.
QStringList components(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

}  // namespace

QString TemplateTree::message(Problem problem) {
  switch (problem) {
    case Problem::badName:
      return QStringLiteral("Nom impossible : pas vide, sans « / » ni « : », sans point au début.");
    case Problem::alreadyThere: return QStringLiteral("Un dossier porte déjà ce nom à cet endroit.");
    case Problem::missing: return QStringLiteral("Ce dossier n'existe plus.");
    case Problem::insideItself: return QStringLiteral("Un dossier ne peut pas aller dans son propre contenu.");
  }
  return {};
}

// "A/B/C" tries "A", "A/B" and "A/B/C" in turn, so missing ancestors are added, each before its
// children.
TemplateTree::TemplateTree(const QStringList& folders) {
  for (const QString& folder : folders) {
    const QStringList parts = components(folder);
    for (qsizetype n = 1; n <= parts.size(); ++n) {
      const QString prefix = parts.mid(0, n).join(QLatin1Char('/'));
      if (!has(prefix)) paths.append(prefix);
    }
  }
}

// Judges the trimmed text, which is also what add and rename store. The limit of 100 counts UTF-16
// units; the byte limit is apart because one character can take several bytes.
bool TemplateTree::isValid(const QString& name) {
  const QString t = TextFold::trimmedBlanks(name);
  return !t.isEmpty() && !t.contains(QLatin1Char('/')) && !t.contains(QLatin1Char(':')) &&
         !t.startsWith(QLatin1Char('.')) && t.size() <= 100 &&
         // A name no disk holds would make every new project and every import fail.
         FsName::encode(t).size() <= FsName::maxNameBytes;
}

QString TemplateTree::name(const QString& path) {
  const QStringList parts = components(path);
  return parts.isEmpty() ? path : parts.last();
}

// "A" is at depth 0 and "A/B" at 1; the lower bound keeps an empty path from giving -1.
int TemplateTree::depth(const QString& path) { return std::max<int>(0, int(components(path).size()) - 1); }

bool TemplateTree::has(const QString& path) const {
  const QString lower = path.toLower();
  for (const QString& p : paths)
    if (p.toLower() == lower) return true;
  return false;
}

std::optional<std::pair<qsizetype, qsizetype>> TemplateTree::branch(const QString& path) const {
  const qsizetype first = paths.indexOf(path);
  if (first < 0) return std::nullopt;
  qsizetype last = first + 1;
  // The slash keeps "Audio 2" out of the branch of "Audio".
  const QString prefix = path + QLatin1Char('/');
  while (last < paths.size() && paths[last].startsWith(prefix)) ++last;
  return std::pair{first, last};
}

// None means a top-level folder, which rename and swap rely on.
std::optional<QString> TemplateTree::parent(const QString& path) {
  const QStringList parts = components(path);
  if (parts.size() < 2) return std::nullopt;
  return parts.mid(0, parts.size() - 1).join(QLatin1Char('/'));
}

std::optional<TemplateTree::Problem> TemplateTree::add(const QString& typed, const std::optional<QString>& under) {
  const QString name = TextFold::trimmedBlanks(typed);
  if (!isValid(name)) return Problem::badName;
  QString path = name;
  qsizetype at = paths.size();
  if (under) {
    const auto b = branch(*under);
    if (!b) return Problem::missing;
    path = *under + QLatin1Char('/') + name;
    // The end of the parent's branch makes the new folder its last child: with A, A/x, B, adding y
    // under A inserts at 2, before B.
    at = b->second;
  }
  if (has(path)) return Problem::alreadyThere;
  paths.insert(at, path);
  return std::nullopt;
}

std::optional<TemplateTree::Problem> TemplateTree::rename(const QString& path, const QString& to) {
  const QString name = TextFold::trimmedBlanks(to);
  if (!isValid(name)) return Problem::badName;
  const auto b = branch(path);
  if (!b) return Problem::missing;
  const std::optional<QString> up = parent(path);
  const QString renamed = up ? *up + QLatin1Char('/') + name : name;
  // A change of letter case alone must pass, since has() would find the node itself.
  if (renamed.toLower() != path.toLower() && has(renamed)) return Problem::alreadyThere;
  // Only the front of each row changes: renaming A/B to C turns A/B/D into A/C/D. Rows stay where
  // they are, so the display order holds.
  for (qsizetype i = b->first; i < b->second; ++i) paths[i] = renamed + paths[i].mid(path.size());
  return std::nullopt;
}

std::optional<TemplateTree::Problem> TemplateTree::move(const QString& path, const std::optional<QString>& under) {
  const auto b = branch(path);
  if (!b) return Problem::missing;
  QString prefix;
  if (under) {
    if (!has(*under)) return Problem::missing;
    // The slash matters here too: "Audio" may go under "Audio 2", but not under "Audio/Takes".
    if (*under == path || under->startsWith(path + QLatin1Char('/'))) return Problem::insideItself;
    prefix = *under + QLatin1Char('/');
  }
  const QString moved = prefix + name(path);
  // Already in place counts as done. Tested before has(), which would find the node itself and
  // answer alreadyThere.
  if (moved == path) return std::nullopt;
  if (has(moved)) return Problem::alreadyThere;
  QStringList entries;
  for (qsizetype i = b->first; i < b->second; ++i) entries << moved + paths[i].mid(path.size());
  paths.remove(b->first, b->second - b->first);
  // The position is looked up after the removal, because cutting the branch shifts the rows below
  // it. Without a new parent the branch goes to the end of the list.
  qsizetype at = paths.size();
  if (under)
    if (const auto target = branch(*under)) at = target->second;
  for (qsizetype i = 0; i < entries.size(); ++i) paths.insert(at + i, entries[i]);
  return std::nullopt;
}

void TemplateTree::remove(const QString& path) {
  if (const auto b = branch(path)) paths.remove(b->first, b->second - b->first);
}

// Exchanges a branch with that of the previous (-1) or next (+1) folder of the same parent. An
// unknown path, or a first or last sibling with no neighbour on that side, changes nothing.
void TemplateTree::swap(const QString& path, int direction) {
  const auto b1 = branch(path);
  if (!b1) return;
  const std::optional<QString> up = parent(path);
  QStringList siblings;
  for (const QString& p : paths)
    if (up ? parent(p) == up : components(p).size() == 1) siblings << p;
  const qsizetype at = siblings.indexOf(path);
  const qsizetype other = at + direction;
  if (at < 0 || other < 0 || other >= siblings.size()) return;
  const auto b2 = branch(siblings[other]);
  if (!b2) return;
  // The earlier and later branch; entries between them (a hand-typed list) stay between them.
  const auto [a, z] = b2->first < b1->first ? std::pair{*b2, *b1} : std::pair{*b1, *b2};
  const QStringList first = paths.mid(a.first, a.second - a.first);
  const QStringList middle = paths.mid(a.second, z.first - a.second);
  const QStringList last = paths.mid(z.first, z.second - z.first);
  // With A, A/x, B, B/y, moving A down gives the ranges [0, 2) and [2, 4) and an empty middle, so
  // the list becomes B, B/y, A, A/x.
  QStringList out = paths.mid(0, a.first);
  out << last << middle << first << paths.mid(z.second);
  paths = out;
}
