#include "core/database/exact_terms.h"

#include "core/database/database_connection.h"
#include "core/database/fan_out.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <QStringList>

#include <algorithm>

namespace ExactTerms {

namespace {

// The words the default full-text tokenizer makes of ASCII text: runs of letters and digits, in lower case. None
// when the text holds anything else, whose folding only the tokenizer knows.
std::optional<QStringList> asciiWords(const QString& text) {
  QStringList words;
  QString word;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 0x80) return std::nullopt;
    if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
      word += c;
    } else if (u >= 'A' && u <= 'Z') {
      word += QChar(u + ('a' - 'A'));
    } else if (!word.isEmpty()) {
      words << word;
      word.clear();
    }
  }
  if (!word.isEmpty()) words << word;
  return words;
}

// For each prefix, the indexed words that start with it, in byte order; none when there are more than `most` or one
// of them is not ASCII. One statement for all of them: each word found is a seek of the vocabulary from the least
// text above the word before it (words hold no control character), and a prefix's seeks stop at the first text
// that does not start with it, at a word not ASCII, or once `most` words are found and one more is sought.
QHash<QString, std::optional<QStringList>> wordsStarting(DatabaseConnection& db, const QStringList& prefixes,
                                                         int most) {
  // Each prefix rides along its walk: joined back to the list instead, each step read the list again.
  Query seek = db.prepare(
      "WITH RECURSIVE walk(n, word, k, term) AS ("
      " SELECT key, value, 0, (SELECT term FROM temp.fileTerms WHERE term >= value LIMIT 1) FROM json_each(?1)"
      " UNION ALL"
      " SELECT n, word, k + 1, (SELECT term FROM temp.fileTerms WHERE term >= walk.term || char(1) LIMIT 1)"
      " FROM walk WHERE k < ?2 AND substr(term, 1, length(word)) = word"
      " AND length(term) = length(CAST(term AS BLOB))) "
      "SELECT n, term FROM walk ORDER BY n, k");
  // The prefixes as texts of a JSON list: a blob would sort above every word.
  seek.raw().bind(1, QJsonDocument(QJsonArray::fromStringList(prefixes)).toJson(QJsonDocument::Compact).toStdString());
  seek.raw().bind(2, most);
  QHash<QString, std::optional<QStringList>> spelled;
  for (const QString& prefix : prefixes) spelled.insert(prefix, QStringList());
  std::vector<char> ended(size_t(prefixes.size()), 0);
  while (seek.step()) {
    const auto n = size_t(seek.int64(0));
    if (n >= ended.size() || ended[n]) continue;
    const SQLite::Column column = seek.raw().getColumn(1);
    const QByteArray term(column.getText(), column.getBytes());
    const QByteArray prefix = prefixes[qsizetype(n)].toUtf8();
    std::optional<QStringList>& found = spelled[prefixes[qsizetype(n)]];
    if (column.isNull() || !term.startsWith(prefix)) {
      ended[n] = 1;
      continue;
    }
    // A word is written back into the expression, where the tokenizer reads it again: only ASCII is sure to read
    // as itself.
    if (found->size() == most || !asciiWords(QString::fromUtf8(term))) {
      found.reset();
      ended[n] = 1;
      continue;
    }
    *found << QString::fromUtf8(term);
  }
  return spelled;
}

}  // namespace

QString expand(DatabaseConnection& db, const QString& expression, int most) {
  return expand(std::vector<DatabaseConnection*>{&db}, expression, most);
}

QString expand(const std::vector<DatabaseConnection*>& connections, const QString& expression, int most) {
  static const QRegularExpression prefixPhrase(QStringLiteral("\"([^\"]*)\"\\*"));
  struct Prefix {
    QRegularExpressionMatch match;
    QStringList words;
  };
  std::vector<Prefix> found;
  QStringList lasts;
  for (auto it = prefixPhrase.globalMatch(expression); it.hasNext();) {
    QRegularExpressionMatch match = it.next();
    auto words = asciiWords(match.captured(1));
    if (!words || words->isEmpty()) continue;
    if (!lasts.contains(words->last())) lasts << words->last();
    found.push_back({std::move(match), std::move(*words)});
  }
  if (found.empty()) return expression;
  // Each prefix's seeks follow one another, but the prefixes' own are apart: each connection walks some of them.
  const size_t parts = std::min(connections.size(), size_t(lasts.size()));
  std::vector<QHash<QString, std::optional<QStringList>>> walked(parts);
  FanOut::run(parts, [&](size_t part) {
    DatabaseConnection& db = *connections[part];
    // One row per word occurrence, read lazily: finding the first word at or above a text costs a few pages.
    db.execute("CREATE VIRTUAL TABLE IF NOT EXISTS temp.fileTerms USING fts5vocab(main, fileFTS, instance)");
    QStringList some;
    for (qsizetype i = qsizetype(part); i < lasts.size(); i += qsizetype(parts)) some << lasts[i];
    walked[part] = wordsStarting(db, some, most);
  });
  QHash<QString, std::optional<QStringList>> spelledOut;
  for (const auto& some : walked) spelledOut.insert(some);

  QString out;
  qsizetype done = 0;
  for (const auto& [match, words] : found) {
    const std::optional<QStringList>& spelled = spelledOut[words.last()];
    if (!spelled) continue;
    if (spelled->isEmpty()) {
      // It starts no word: among others it can only cost the others' merge, alone it must stay to match nothing.
      QString upTo = out + expression.mid(done, match.capturedStart() - done);
      if (QStringView(expression).mid(match.capturedEnd()).startsWith(QLatin1String(" OR "))) {
        out = upTo;
        done = match.capturedEnd() + 4;
      } else if (upTo.endsWith(QLatin1String(" OR "))) {
        upTo.chop(4);
        out = upTo;
        done = match.capturedEnd();
      }
      continue;
    }
    const QString lead = words.mid(0, words.size() - 1).join(QLatin1Char(' '));
    QStringList phrases;
    for (const QString& word : *spelled)
      phrases << QLatin1Char('"') + (lead.isEmpty() ? word : lead + QLatin1Char(' ') + word) + QLatin1Char('"');
    out += QStringView(expression).mid(done, match.capturedStart() - done);
    out += phrases.size() == 1 ? phrases.first()
                               : QLatin1Char('(') + phrases.join(QLatin1String(" OR ")) + QLatin1Char(')');
    done = match.capturedEnd();
  }
  if (done == 0) return expression;
  out += QStringView(expression).mid(done);
  return out;
}

}  // namespace ExactTerms
