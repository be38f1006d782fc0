#include "app/state/keyword_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(KeywordRules, BlockingAddsAWordOnceWhateverItsCaseAndAccents) {
  struct Case {
    const char* name;
    QStringList blocked;
    const char* word;
    QStringList after;
  };
  const QStringList start{QStringLiteral("plage"), QStringLiteral("Équipement")};
  const Case cases[] = {
      {"a new word is appended trimmed", start, "  Drone\t", start + QStringList{QStringLiteral("Drone")}},
      {"other letter case", start, "PLAGE", start},
      {"other accents", start, "equipement", start},
      {"spaces around a blocked word", start, " plage ", start},
      {"blank word", start, "   ", start},
      {"empty word", start, "", start},
      {"accents count only for the match: the word keeps its own", {}, "Forêt", {QStringLiteral("Forêt")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeywordRules rules;
    rules.blocked = c.blocked;
    rules.block(QString::fromUtf8(c.word));
    EXPECT_EQ(rules.blocked, c.after);
  }
}

}  // namespace
