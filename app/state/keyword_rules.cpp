#include "app/state/keyword_rules.h"

#include "app/state/json_coding.h"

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
