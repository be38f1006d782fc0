/*
 * Checks that a key made of several parts compares, hashes and looks up by those parts, not by the
 * text they would join into. The first test takes pairs that must stay apart; the second builds
 * one key in two ways and expects both to reach the same entry.
 */
#include "common/cache_key.h"

#include <QCache>
#include <QHash>

#include <gtest/gtest.h>

namespace {

TEST(CacheKey, KeysOfDifferentInputsDifferEvenWhenTheirJoinedTextsMatch) {
  struct Case {
    const char* name;
    CacheKey a;
    CacheKey b;
  };
  // A project "A|B" with the folder "X" and a project "A" with the folder "B|X" joined alike under '|'.
  const QList<Case> cases{
      {"separator moved between parts",
       {QStringLiteral("A|B"), QStringLiteral("X")},
       {QStringLiteral("A"), QStringLiteral("B|X")}},
      {"one part against two", {QStringLiteral("a|b")}, {QStringLiteral("a"), QStringLiteral("b")}},
      {"empty part", {QStringLiteral("AB"), QString()}, {QStringLiteral("A"), QStringLiteral("B")}},
      {"order of parts", {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("b"), QStringLiteral("a")}},
      {"no part against an empty part", {}, {QString()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.a == c.b);
    QHash<CacheKey, int> memo;
    memo.insert(c.a, 1);
    EXPECT_FALSE(memo.contains(c.b));
    EXPECT_TRUE(memo.contains(c.a));
  }
}

TEST(CacheKey, PartsAddedOneByOneMeetTheSameKeyInAHashAndACache) {
  CacheKey built;
  // Each value must land as the text listed below: 3 as "3", true as "1", 0.1 with 17 significant
  // digits, and a nested key as its own part.
  built << QStringLiteral("card") << qint64(3) << true << 0.1 << CacheKey{QStringLiteral("tail")};
  const CacheKey listed{QStringLiteral("card"), QStringLiteral("3"), QStringLiteral("1"), QString::number(0.1, 'g', 17),
                        QStringLiteral("tail")};
  EXPECT_EQ(built, listed);
  // Equal keys must hash alike under one seed, or a lookup by the other form would miss.
  EXPECT_EQ(qHash(built, 7), qHash(listed, 7));
  EXPECT_EQ(built.first(), QStringLiteral("card"));

  QCache<CacheKey, QString> cache(10);
  // The cache owns the string from here on and deletes it.
  cache.insert(built, new QString(QStringLiteral("picture")));
  ASSERT_NE(cache.object(listed), nullptr);
  EXPECT_EQ(*cache.object(listed), QStringLiteral("picture"));

  // A number that prints alike at the usual precision is still another input.
  EXPECT_FALSE((CacheKey() << 0.1) == (CacheKey() << 0.1 + 1e-16 * 3));
}

}  // namespace
