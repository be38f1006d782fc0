/*
 * Turns text into project folder names or single path components, with an empty optional as the
 * refusal in each case. Typed text is rebuilt into a new name, while the name of an existing
 * folder is accepted exactly as trimmed or refused, since altering it would point at another
 * folder. The third route replaces bad characters and returns a plain string, not a ProjectName.
 */
#include "core/ingest/project_name.h"

#include "common/text_fold.h"
#include "platform/fs_name.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

bool isAsciiAlnum(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

}  // namespace

std::optional<ProjectName> ProjectName::userInput(const QString& text) {
  QString t = text.trimmed();
  // Without this "P-Film" would lose only its hyphen below and come out as "P-PFilm".
  if (t.startsWith(QLatin1String("P-"))) t.remove(0, 2);
  t = TextFold::withoutDiacritics(t, true);
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  QString joined;
  for (const QString& word : t.split(spaces, Qt::SkipEmptyParts)) {
    QString kept;
    for (QChar c : word)
      if (isAsciiAlnum(c)) kept.append(c);
    // A word of punctuation alone leaves nothing, and kept[0] needs a character. "my film_2" gives
    // "My" and "Film2", so "P-MyFilm2".
    if (kept.isEmpty()) continue;
    kept[0] = kept[0].toUpper();
    joined += kept;
  }
  if (joined.isEmpty()) return std::nullopt;
  return ProjectName(QStringLiteral("P-") + joined.left(80));
}

std::optional<ProjectName> ProjectName::existingFolder(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t.contains(QLatin1Char('/')) || t == QLatin1String(".") || t == QLatin1String("..") ||
      t.startsWith(QLatin1Char('.')))
    return std::nullopt;
  // A name read from a disk may hold anything a file system allows; control characters never make a path here.
  if (std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
    return std::nullopt;
  return ProjectName(t);
}

std::optional<QString> ProjectName::pathComponent(const QString& text) {
  QString t = text.trimmed();
  for (QChar& c : t)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) c = QLatin1Char('_');
  // Tested after the replacement, so "/" has become "_" and passes.
  if (t.isEmpty() || t == QLatin1String(".") || t == QLatin1String("..")) return std::nullopt;
  return FsName::cutToBytes(t, FsName::maxNameBytes);
}
