/*
 * Chooses and orders automatic keywords, and derives keywords from project names. Words are
 * compared through comparisonForm, in isBlocked as well as in pick, so one change there shifts
 * blocking, repeats and scene matching together. The folded forms serve for comparison only;
 * results and the blocked list keep the words as written.
 */
#include "app/state/keyword_rules.h"

#include "app/state/json_coding.h"
#include "common/text_fold.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

QString folded(const QString& word) { return KeywordRules::comparisonForm(word); }

}  // namespace

// Built at the first call and kept, so the returned reference stays valid; it is also the starting
// value of `blocked`.
const QStringList& KeywordRules::defaultBlocked() {
  static const QStringList words{QStringLiteral("structure"),        QStringLiteral("portail"),
                                 QStringLiteral("matériel optique"), QStringLiteral("moyen de transport"),
                                 QStringLiteral("machine"),          QStringLiteral("vêtements"),
                                 QStringLiteral("matériel"),         QStringLiteral("équipement")};
  return words;
}

const QStringList& KeywordRules::scene() {
  static const QStringList words{QStringLiteral("une personne"), QStringLiteral("adulte"),
                                 QStringLiteral("portrait"),     QStringLiteral("lunettes"),
                                 QStringLiteral("enfant"),       QStringLiteral("foule"),
                                 QStringLiteral("intérieur"),    QStringLiteral("extérieur"),
                                 QStringLiteral("scène"),        QStringLiteral("concert")};
  return words;
}

// With accents removed, letters lowered by French rules and the ends trimmed, " Vêtements" and
// "vetements" compare equal.
QString KeywordRules::comparisonForm(const QString& word) {
  return TextFold::trimmedBlanks(QLocale(QLocale::French).toLower(TextFold::withoutDiacritics(word, false)));
}

bool KeywordRules::isBlocked(const QString& word) const {
  const QString key = folded(word);
  // Entries are folded at each call, so `blocked` can be edited directly with no index to keep in
  // step.
  return std::any_of(blocked.begin(), blocked.end(), [&](const QString& b) { return folded(b) == key; });
}

QStringList KeywordRules::pick(const QStringList& labels) const {
  // Needed before the cut below: mid() with a negative length would return the whole list.
  if (maxWords <= 0) return {};
  QSet<QString> seen;
  QSet<QString> sceneForms;
  for (const QString& w : scene()) sceneForms.insert(folded(w));
  QStringList first, rest;
  for (const QString& label : labels) {
    const QString key = folded(label);
    if (isBlocked(label) || seen.contains(key)) continue;
    // Repeats are judged by folded form and the first spelling wins. Both groups keep the order of
    // `labels`: with maxWords 2, "arbre", "Portrait", "portrait", "table" gives "Portrait",
    // "arbre".
    seen.insert(key);
    (sceneForms.contains(key) ? first : rest) << label;
  }
  return (first + rest).mid(0, qsizetype(std::min<qint64>(maxWords, first.size() + rest.size())));
}

void KeywordRules::block(const QString& word) {
  const QString trimmed = TextFold::trimmedBlanks(word);
  if (trimmed.isEmpty()) return;
  if (isBlocked(trimmed)) return;
  blocked << trimmed;
}

namespace ShootingNote {

QStringList projectKeywords(const QString& project, const std::optional<QString>& subProject) {
  QString name = project;
  // One prefix is removed, in capitals only: "P-P-X" becomes "P-X" and "p-X" stays.
  if (name.startsWith(QLatin1String("P-")) || name.startsWith(QLatin1String("P_"))) name = name.mid(2);
  QStringList out;
  // Blanks count only for this test; the name itself is added untrimmed.
  if (!TextFold::trimmedBlanks(name).isEmpty()) out << name;
  if (subProject && !subProject->isEmpty() && *subProject != u"Général") out << *subProject;
  return out;
}

}  // namespace ShootingNote

QJsonObject KeywordRules::toJson() const {
  QJsonObject o;
  JsonCoding::put(o, QStringLiteral("minConfidence"), minConfidence);
  JsonCoding::put(o, QStringLiteral("maxWords"), maxWords);
  JsonCoding::put(o, QStringLiteral("blocked"), QList<QString>(blocked));
  return o;
}

std::optional<KeywordRules> KeywordRules::fromJson(const QJsonObject& o) {
  using JsonCoding::member;
  try {
    // The values fill the struct by position, so they must follow the order in which its fields
    // are declared.
    return KeywordRules{member<float>(o, QStringLiteral("minConfidence")),
                        member<qint64>(o, QStringLiteral("maxWords")),
                        member<QList<QString>>(o, QStringLiteral("blocked"))};
  } catch (const JsonCoding::Unreadable&) {
    return std::nullopt;
  }
}
