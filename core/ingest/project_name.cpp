#include "core/ingest/project_name.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Diacritics and width differences removed, case kept.
QString fold(const QString& text) {
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString out;
  out.reserve(decomposed.size());
  for (QChar c : decomposed) {
    const auto cat = c.category();
    if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing)
      continue;
    out.append(c);
  }
  return out.normalized(QString::NormalizationForm_C);
}

bool isAsciiAlnum(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

}  // namespace

std::optional<ProjectName> ProjectName::userInput(const QString& text) {
  QString t = text.trimmed();
  if (t.startsWith(QLatin1String("P-"))) t.remove(0, 2);
  t = fold(t);
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  QString joined;
  for (const QString& word : t.split(spaces, Qt::SkipEmptyParts)) {
    QString kept;
    for (QChar c : word)
      if (isAsciiAlnum(c)) kept.append(c);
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
  return ProjectName(t);
}
