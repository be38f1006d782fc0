/*
 * Splits, joins and checks paths purely as text, without looking at the disk. The stem and
 * extension functions share one rule for the dot, so stem, "." and extension put together give the
 * name back whenever it has an extension.
 */
#include "core/ingest/relative_path.h"

#include <QStringList>

#include <algorithm>

namespace RelativePath {

namespace {
// Index of the dot that starts the extension, or -1 (hidden names and names ending with "." have none).
qsizetype extensionDot(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // ".profile" has its dot at 0 and "clip." at the end, so both give -1; "a.tar.gz" gives 5, hence
  // the stem "a.tar".
  return dot <= 0 || dot == name.size() - 1 ? -1 : dot;
}
}  // namespace

QString lastComponent(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

QString directory(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}

QString stem(const QString& name) {
  const qsizetype dot = extensionDot(name);
  return dot < 0 ? name : name.left(dot);
}

QString extension(const QString& name) {
  const qsizetype dot = extensionDot(name);
  return dot < 0 ? QString() : name.mid(dot + 1);
}

QString join(const QString& folder, const QString& rest) {
  return folder.isEmpty() ? rest : folder + QLatin1Char('/') + rest;
}

QString concat(QStringView a, QStringView b) {
  // The characters start out undefined; the two copies must fill exactly a.size() + b.size() of
  // them.
  QString out(a.size() + b.size(), Qt::Uninitialized);
  std::copy(a.begin(), a.end(), out.begin());
  std::copy(b.begin(), b.end(), out.begin() + a.size());
  return out;
}

bool isSafe(const QString& path) {
  if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) return false;
  // Whole components are compared, so "..a" passes and "a/../b" does not.
  for (const QStringView c : QStringView(path).split(QLatin1Char('/')))
    if (c == QLatin1String(".") || c == QLatin1String("..")) return false;
  return true;
}

}  // namespace RelativePath
