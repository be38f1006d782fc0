/*
 * Checks how picture keywords are filtered: adding a blocked word, picking the words to keep from
 * a list of labels, reading the rules back from JSON, and deriving keywords from a project's name.
 * The tests are tables of cases, each run on fresh rules, so no case depends on the one before.
 */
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
  // Words are compared without case, accents or outer spaces, but stored with their own case and
  // accents: only a word that matches nothing in the list is appended, trimmed.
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

TEST(KeywordRules, PickKeepsScenesFirstDropsBlockedWordsAndRepeatsAndStopsAtTheLimit) {
  auto words = [](std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* w : list) out << QString::fromUtf8(w);
    return out;
  };
  struct Case {
    const char* name;
    qint64 maxWords;
    QStringList labels;
    QStringList kept;
  };
  // In the worked example, "équipement" is blocked by the default list and the second "intérieur"
  // is a repeat. The scene words "Intérieur", "une personne" and "foule" come first, then "ciel"
  // and "mer" fill the five places, which leaves "arbre" out. Within each group the order of the
  // labels is kept.
  const Case cases[] = {
      {"the worked example", 5,
       words({"ciel", "Intérieur", "équipement", "une personne", "mer", "intérieur", "arbre", "foule"}),
       words({"Intérieur", "une personne", "foule", "ciel", "mer"})},
      {"nothing", 5, {}, {}},
      {"every label blocked", 5, words({"machine", "Matériel", "materiel"}), {}},
      {"no room", 0, words({"ciel"}), {}},
      {"negative room", -2, words({"ciel"}), {}},
      {"more room than words", 9, words({"ciel", "mer"}), words({"ciel", "mer"})},
      {"a scene word with a blank is kept as given and a repeat dropped", 5, words({"mer", "Concert ", "concert"}),
       words({"Concert ", "mer"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeywordRules rules;
    rules.maxWords = c.maxWords;
    EXPECT_EQ(rules.pick(c.labels), c.kept);
  }
  KeywordRules rules;
  // The accents are ignored on both sides: the blocked word may lack them, or the label may.
  rules.blocked = words({"materiel"});
  EXPECT_TRUE(rules.isBlocked(QStringLiteral("Matériel")));
  rules.blocked = words({"Matériel"});
  EXPECT_TRUE(rules.isBlocked(QStringLiteral("materiel")));
  // An empty blocked list read back stays empty; a missing key refuses the whole document.
  KeywordRules none;
  // Default rules come with blocked words, as the cases above rely on, so the list has to be
  // emptied by hand.
  none.blocked.clear();
  EXPECT_EQ(KeywordRules::fromJson(none.toJson())->blocked, QStringList());
  QJsonObject lacking = none.toJson();
  lacking.remove(QStringLiteral("minConfidence"));
  EXPECT_FALSE(KeywordRules::fromJson(lacking));
}

TEST(ShootingNote, ProjectKeywordsComeFromTheProjectAndItsSubProject) {
  struct Case {
    const char* project;
    std::optional<QString> sub;
    QStringList keywords;
  };
  // A capital "P-" or "P_" is cut from the project's name; a small "p-" is part of the name. A
  // blank remainder, an absent or empty sub-project and "Général" give no keyword.
  const Case cases[] = {
      {"P-Festival Été", QStringLiteral("Cérémonie"), {QStringLiteral("Festival Été"), QStringLiteral("Cérémonie")}},
      {"P_", QStringLiteral("Général"), {}},
      {"p-mariage", std::nullopt, {QStringLiteral("p-mariage")}},
      {"P-   ", std::nullopt, {}},
      {"P-Pub", QString(), {QStringLiteral("Pub")}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShootingNote::projectKeywords(QString::fromUtf8(c.project), c.sub), c.keywords) << c.project;
}

}  // namespace
