#include "core/database/search_words.h"

#include "core/integrations/on_device_describer.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace SearchWords {

const QHash<QString, QStringList>& near() {
  static const QHash<QString, QStringList> table = [] {
    const char* const rows[][5] = {
        {"foule", "public", "personnes", "crowd", "people"},
        {"public", "foule", "crowd"},
        {"gens", "personnes", "foule", "people"},
        {"nuit", "soir", "night", "nocturne"},
        {"soir", "nuit", "night", "coucher"},
        {"jour", "journee", "daylight"},
        {"scene", "stage", "concert"},
        {"concert", "scene", "stage", "musique", "music"},
        {"musique", "concert", "musical"},
        {"mariage", "wedding", "maries"},
        {"enfant", "child", "enfants"},
        {"voiture", "car", "vehicle"},
        {"velo", "bicycle"},
        {"mer", "sea", "ocean", "plage"},
        {"lac", "lake", "eau"},
        {"montagne", "mountain"},
        {"neige", "snow"},
        {"foret", "forest", "arbre"},
        {"ville", "city", "rue", "street"},
        {"rue", "street", "ville"},
        {"ciel", "sky"},
        {"coucher", "sunset"},
        {"soleil", "sunset", "sun"},
        {"chien", "dog"},
        {"chat", "cat"},
        {"cheval", "horse"},
        {"oiseau", "bird"},
        {"fete", "party", "festival"},
        {"danse", "dancing"},
        {"interieur", "indoor"},
        {"exterieur", "outdoor"},
        {"portrait", "visage", "face"},
        {"visage", "portrait", "face"},
        {"drone", "aerial"},
        {"texte", "text", "panneau", "sign"},
    };
    QHash<QString, QStringList> map;
    for (const auto& row : rows) {
      QStringList related;
      for (int i = 1; i < 5 && row[i]; ++i) related << QString::fromLatin1(row[i]);
      map.insert(QString::fromLatin1(row[0]), related);
    }
    return map;
  }();
  return table;
}

namespace {
// Folded French word → the folded English labels that translate to it, in name order.
const QHash<QString, QStringList>& labelsByFrench() {
  static const QHash<QString, QStringList> index = [] {
    QHash<QString, QStringList> map;
    const QHash<QString, QString>& labels = OnDeviceDescriber::frenchWords();
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) map[plain(it.value())] << plain(it.key());
    for (QStringList& list : map) list.sort();
    return map;
  }();
  return index;
}
}  // namespace

QString plain(const QString& word) {
  const QString decomposed = word.normalized(QString::NormalizationForm_D);
  QString folded;
  folded.reserve(decomposed.size());
  for (const char32_t c : decomposed.toUcs4()) {
    if (QChar::category(c) == QChar::Mark_NonSpacing) continue;
    if (QChar::isLetterOrNumber(c) || c == U'-' || c == U'_' || c == U'.') {
      // Full lower case: one letter may become several (İ → i̇, whose mark is then dropped).
      const QString lower = QString::fromUcs4(&c, 1).toLower().normalized(QString::NormalizationForm_D);
      for (const char32_t l : lower.toUcs4())
        if (QChar::category(l) != QChar::Mark_NonSpacing) folded.append(QString::fromUcs4(&l, 1));
    }
  }
  return folded.normalized(QString::NormalizationForm_C);
}

namespace {
// The tokenizer reads no word in a form of only "-", "_" and "."; as a term it would match no file.
bool holdsWord(const QString& form) {
  const QList<uint> chars = form.toUcs4();
  return std::any_of(chars.begin(), chars.end(), [](uint c) { return QChar::isLetterOrNumber(c); });
}

// The form with a blank where a letter meets a digit, as the index also splits names: "c003" then finds the parts
// "C 003" of A001C003, which its own prefix, inside the word "a001c003", never reaches.
QString splitAtDigits(const QString& form) {
  QString out;
  bool wasLetter = false, wasNumber = false;
  for (const char32_t c : form.toUcs4()) {
    const bool letter = QChar::isLetter(c), number = QChar::isNumber(c);
    if ((wasLetter && number) || (wasNumber && letter)) out.append(QLatin1Char(' '));
    out.append(QString::fromUcs4(&c, 1));
    wasLetter = letter;
    wasNumber = number;
  }
  return out;
}

// The piece with a blank for each character the folding drops: the index reads "l'église" as the words "l" and
// "eglise", which the joined-up "leglise" never reaches.
QString spacedOut(const QString& word) {
  QStringList parts;
  QString part;
  for (const char32_t c : word.normalized(QString::NormalizationForm_C).toUcs4()) {
    const QString one = QString::fromUcs4(&c, 1);
    if (QChar::category(c) == QChar::Mark_NonSpacing || !plain(one).isEmpty()) {
      part += one;
    } else if (!part.isEmpty()) {
      parts << plain(part);
      part.clear();
    }
  }
  if (!part.isEmpty()) parts << plain(part);
  return parts.join(QLatin1Char(' '));
}
}  // namespace

QString group(const QString& word) {
  const QString folded = plain(word);
  if (!holdsWord(folded)) return {};
  QStringList forms{folded};
  if (folded.size() > 3 && (folded.endsWith(QLatin1Char('s')) || folded.endsWith(QLatin1Char('x'))))
    forms << folded.chopped(1);
  if (folded.endsWith(QLatin1String("aux"))) forms << folded.chopped(3) + QLatin1String("al");
  const QStringList own = forms;
  for (const QString& form : own) forms << near().value(form);

  // English labels whose French word is one of the forms.
  const QStringList collected = forms;
  for (const QString& form : collected) forms << labelsByFrench().value(form);
  const QString spaced = spacedOut(word);
  forms << splitAtDigits(folded) << spaced << splitAtDigits(spaced);

  QStringList terms;
  QSet<QString> seen;
  for (const QString& form : std::as_const(forms)) {
    if (!holdsWord(form) || seen.contains(form)) continue;
    seen.insert(form);
    terms << QLatin1Char('"') + form + QLatin1String("\"*");
  }
  if (terms.size() == 1) return terms.first();
  return QLatin1Char('(') + terms.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

QString ftsQuery(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[\\s,]+"), QRegularExpression::UseUnicodePropertiesOption);
  const QStringList pieces = text.split(separators, Qt::SkipEmptyParts).mid(0, maxWords);
  QStringList groups;
  for (const QString& piece : pieces)
    if (const QString g = group(piece); !g.isEmpty()) groups << g;
  return groups.join(QLatin1String(" AND "));
}

}  // namespace SearchWords
