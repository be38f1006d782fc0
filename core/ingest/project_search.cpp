/*
 * Filters the project list and proposes a name for a new project. Both sides of a comparison go
 * through key(), so a change there alters what is found and what counts as existing alike.
 */
#include "core/ingest/project_search.h"

#include "common/text_fold.h"

namespace ProjectSearch {

namespace {

// Case and diacritics folded, "_" and "-" read as spaces.
QString key(const QString& text) {
  QString out = TextFold::folded(text);
  out.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
  return out;
}

QString withoutSpaces(QString text) { return text.remove(QLatin1Char(' ')); }

}  // namespace

QList<Item> filter(const QList<Item>& items, const QString& query) {
  const QString q = TextFold::trimmedBlanks(key(query));
  if (q.isEmpty()) return items;
  const QString compact = withoutSpaces(q);
  QList<Item> kept;
  for (const Item& item : items) {
    const QString k = key(item.name);
    // The second test ignores word breaks: "my film" is not in "p myfilm", but "myfilm" is in
    // "pmyfilm".
    if (k.contains(q) || withoutSpaces(k).contains(compact)) kept.append(item);
  }
  return kept;
}

std::optional<QString> createName(const QList<Item>& items, const QString& query) {
  const std::optional<ProjectName> name = ProjectName::userInput(TextFold::trimmedBlanks(query));
  if (!name) return std::nullopt;
  const QString newKey = key(name->folderName());
  const QString queryKey = key(query);
  for (const Item& item : items) {
    const QString k = key(item.name);
    // The query is compared too: an existing "My Film" has the key "my film", which differs from
    // the new name's "p myfilm".
    if (k == newKey || k == queryKey) return std::nullopt;
  }
  return name->folderName();
}

}  // namespace ProjectSearch
