#include "core/database/exact_terms.h"

#include "core/database/database_connection.h"

#include <QRegularExpression>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <QStringList>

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

// The indexed words that start with `prefix`, in byte order; none when there are more than `most`.
std::optional<QStringList> wordsStarting(DatabaseConnection& db, const QByteArray& prefix, int most) {
  QStringList found;
  QByteArray from = prefix;
  while (true) {
    Query next = db.prepare("SELECT term FROM temp.fileTerms WHERE term >= ? LIMIT 1");
    next.raw().bind(1, from.toStdString());  // as text: a blob would sort above every word
    if (!next.step()) break;
    const SQLite::Column column = next.raw().getColumn(0);
    const QByteArray term(column.getText(), column.getBytes());
    if (!term.startsWith(prefix)) break;
    // A word is written back into the expression, where the tokenizer reads it again: only ASCII is sure to read
    // as itself.
    if (found.size() == most || !asciiWords(QString::fromUtf8(term))) return std::nullopt;
    found << QString::fromUtf8(term);
    // The least text above `term` that a word can be: words hold no control character.
    from = term + '\x01';
  }
  return found;
}

}  // namespace

QString expand(DatabaseConnection& db, const QString& expression, int most) {
  static const QRegularExpression prefixPhrase(QStringLiteral("\"([^\"]*)\"\\*"));
  QString out;
  qsizetype done = 0;
  bool vocabulary = false;
  for (auto it = prefixPhrase.globalMatch(expression); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const auto words = asciiWords(match.captured(1));
    if (!words || words->isEmpty()) continue;
    if (!vocabulary) {
      // One row per word occurrence, read lazily: finding the first word at or above a text costs a few pages.
      db.execute("CREATE VIRTUAL TABLE IF NOT EXISTS temp.fileTerms USING fts5vocab(main, fileFTS, instance)");
      vocabulary = true;
    }
    const auto spelled = wordsStarting(db, words->last().toUtf8(), most);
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
    const QString lead = words->mid(0, words->size() - 1).join(QLatin1Char(' '));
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
