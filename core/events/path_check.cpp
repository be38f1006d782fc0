/*
 * Builds each test on the one before: the shape of the path, then the listings' ignore rule, then
 * the project-name rule for every folder component. The two require functions turn a refusal into
 * an exception.
 */
#include "core/events/path_check.h"

#include "core/events/mirror_sync.h"
#include "core/events/unsafe_path_error.h"
#include "core/ingest/project_name.h"

#include <QStringList>

namespace PathCheck {

bool isWellFormed(const QString& relativePath) {
  if (relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/')) || relativePath.contains(QChar(u'\0')))
    return false;
  // split() keeps empty parts, so "a//b" and "a/" each give an empty component and are refused
  // here.
  for (const QString& c : relativePath.split(QLatin1Char('/')))
    if (c.isEmpty() || c == QLatin1String(".") || c == QLatin1String("..")) return false;
  return true;
}

bool isSafe(const QString& relativePath) { return isWellFormed(relativePath) && !MirrorSync::ignored(relativePath); }

bool isSafeFolder(const QString& folder) {
  if (folder.isEmpty()) return true;
  if (!isSafe(folder)) return false;
  for (const QString& c : folder.split(QLatin1Char('/'))) {
    const auto name = ProjectName::existingFolder(c);
    // The name must come back unchanged: a component that ProjectName would spell differently is
    // refused.
    if (!name || name->folderName() != c) return false;
  }
  return true;
}

void requireSafe(const QString& relativePath) {
  if (!isSafe(relativePath)) throw UnsafePathError(relativePath);
}

void requireSafeFolder(const QString& folder) {
  if (!isSafeFolder(folder)) throw UnsafePathError(folder);
}

}  // namespace PathCheck
