/*
 * Compares one compact JSON text to pin down how JsonCoding::put writes each kind of value, and
 * that an empty optional leaves no key at all.
 */
#include "app/state/json_coding.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// What the stored settings hold: the bytes of every kind of member, present and absent, stay the same.
TEST(JsonCodingPut, WritesTheSameBytesForEveryKindOfMember) {
  QJsonObject o;
  // Widened to double as it stands, 0.6f would print as 0.6000000238418579, not the 0.6 expected
  // below.
  JsonCoding::put(o, QStringLiteral("float"), 0.6f);
  JsonCoding::put(o, QStringLiteral("someFloat"), std::optional<float>(0.1f));
  JsonCoding::put(o, QStringLiteral("noFloat"), std::optional<float>());
  // Expected as seconds since 2001-01-01 UTC: 1717234200.5 since 1970 less 978307200 gives
  // 738927000.5.
  JsonCoding::put(o, QStringLiteral("date"),
                  std::optional<QDateTime>(
                      QDateTime::fromString(QStringLiteral("2024-06-01T09:30:00.5Z"), Qt::ISODate)));
  JsonCoding::put(o, QStringLiteral("noDate"), std::optional<QDateTime>());
  // 2^53 + 1 has no exact double: it comes out whole only if it stays a 64-bit integer.
  JsonCoding::put(o, QStringLiteral("big"), std::optional<qint64>(9'007'199'254'740'993LL));
  JsonCoding::put(o, QStringLiteral("int"), std::optional<int>(-3));
  JsonCoding::put(o, QStringLiteral("noInt"), std::optional<int>());
  JsonCoding::put(o, QStringLiteral("text"), std::optional<QString>(QStringLiteral("é\"")));
  JsonCoding::put(o, QStringLiteral("flag"), std::optional<bool>(false));
  JsonCoding::put(o, QStringLiteral("list"), std::optional<QList<QString>>(QList<QString>{}));
  JsonCoding::put(o, QStringLiteral("map"),
                  QMap<QString, double>{{QStringLiteral("a"), 1.0}, {QStringLiteral("b"), 2.5}});
  // QJsonObject keeps its keys sorted, hence the alphabetical order; false and the empty list are
  // values, so they are written.
  EXPECT_EQ(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(),
            R"({"big":9007199254740993,"date":738927000.5,"flag":false,"float":0.6,"int":-3,"list":[],)"
            R"("map":{"a":1,"b":2.5},"someFloat":0.1,"text":"é\""})");
}

}  // namespace
