/*
 * Tells which sub-project a path belongs to, and cleans and places sub-project names. foundIn()
 * goes by the path's shape alone, while of() accepts only the known names it is given, and
 * wanted() rests on of().
 */
#include "core/events/sub_projects.h"

#include "common/text_fold.h"
#include "platform/fs_name.h"

#include <QRegularExpression>

namespace SubProjects {

namespace {

// Empty parts are dropped so that a leading or doubled slash does not shift the positions tested
// below.
QStringList pieces(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

}  // namespace

const QSet<QString>& markers() {
  // Both iterators must come from one list, which holds because markersList() returns a reference
  // to its static.
  static const QSet<QString> set(markersList().cbegin(), markersList().cend());
  return set;
}

const QStringList& markersList() {
  static const QStringList list{QStringLiteral("1-PROJET"), QStringLiteral("2-RUSHS"), QStringLiteral("7-PHOTOS")};
  return list;
}

const QList<ResolveLayout>& allLayouts() {
  static const QList<ResolveLayout> all{ResolveLayout::shared, ResolveLayout::perSubProject};
  return all;
}

QString toString(ResolveLayout layout) {
  return layout == ResolveLayout::shared ? QStringLiteral("shared") : QStringLiteral("perSubProject");
}

std::optional<ResolveLayout> resolveLayoutFromString(const QString& text) {
  for (ResolveLayout l : allLayouts())
    if (toString(l) == text) return l;
  return std::nullopt;
}

std::optional<QString> foundIn(const QString& relativePath) {
  const QStringList p = pieces(relativePath);
  // A marker in first place is the project's own folder: "MARIAGE/2-RUSHS/a" gives "MARIAGE",
  // "2-RUSHS/1-PROJET/a" nothing.
  if (p.size() < 2 || !markers().contains(p[1]) || markers().contains(p[0])) return std::nullopt;
  return p[0];
}

QString of(const QString& relativePath, const QSet<QString>& known) {
  const QStringList p = pieces(relativePath);
  return !p.isEmpty() && known.contains(p[0]) ? p[0] : general;
}

bool wanted(const QString& relativePath, const QSet<QString>& checked, const QSet<QString>& known) {
  // A folder absent from `known` counts as general, so its files are wanted even when nothing is
  // checked.
  const QString sub = of(relativePath, known);
  return sub == general || checked.contains(sub);
}

QString templateIn(const QString& folderTemplate, const QString& subProject) {
  if (subProject.isEmpty() || subProject == general) return folderTemplate;
  return subProject + QLatin1Char('/') + folderTemplate;
}

// Trimmed again after the cut, which can leave a blank at the end.
std::optional<QString> cleanName(const QString& typed) {
  QString t = typed;
  t.replace(QLatin1Char('/'), QLatin1Char('-'));
  t.replace(QLatin1Char(':'), QLatin1Char('-'));
  // It names a folder of the project on every disk: cut at a whole character to what a folder name holds, so that
  // the folder the imports write into is the one recorded.
  t = TextFold::trimmedBlanks(FsName::cutToBytes(TextFold::trimmedBlanks(t), FsName::maxNameBytes));
  static const QRegularExpression numbered(QStringLiteral("^\\d+-"));
  // Tested on the final text: "3/SONS" has become "3-SONS" by now and is refused.
  if (t.isEmpty() || t.startsWith(QLatin1Char('.')) ||
      TextFold::withoutDiacritics(t, false).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0 ||
      numbered.match(t).hasMatch())
    return std::nullopt;
  return t;
}

ResolveTarget resolveTarget(const QString& project, const QString& subProject, ResolveLayout layout) {
  // "P-X" with "MARIAGE" gives the folder "MARIAGE" and the name "P-X_MARIAGE".
  if (layout == ResolveLayout::perSubProject && !subProject.isEmpty() && subProject != general)
    return {subProject, project + QLatin1Char('_') + subProject};
  return {QString(), project};
}

}  // namespace SubProjects
