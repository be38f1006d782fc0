#include "app/state/keyword_rules.h"

#include "app/state/json_coding.h"
#include "core/ingest/text_fold.h"

#include <QLocale>

namespace {

QString folded(const QString& word) {
  return QLocale(QLocale::French).toLower(TextFold::withoutDiacritics(word.trimmed(), false));
}

}  // namespace

void KeywordRules::block(const QString& word) {
  const QString trimmed = word.trimmed();
  if (trimmed.isEmpty()) return;
  const QString key = folded(trimmed);
  for (const QString& b : blocked)
    if (folded(b) == key) return;
  blocked << trimmed;
}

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
    return KeywordRules{member<float>(o, QStringLiteral("minConfidence")),
                        member<qint64>(o, QStringLiteral("maxWords")),
                        member<QList<QString>>(o, QStringLiteral("blocked"))};
  } catch (const JsonCoding::Unreadable&) {
    return std::nullopt;
  }
}
