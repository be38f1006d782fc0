/*
 * Checks how a typed keyword is trimmed and which of the library's keywords are suggested for it,
 * including their order, their limit and the ones left out.
 */
#include "app/library/clip_keywords.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipKeywords, OnlyHorizontalSpaceIsTrimmed) {
  // The no-break space U+00A0 goes like a blank or a tab. Line feeds stay, and so do spaces
  // between words.
  EXPECT_EQ(ClipKeywords::trimmed(QStringLiteral(" \tplage\u00a0 ")), QStringLiteral("plage"));
  EXPECT_EQ(ClipKeywords::trimmed(QStringLiteral("   ")), QString());
  EXPECT_EQ(ClipKeywords::trimmed(QStringLiteral("\nplage\n")), QStringLiteral("\nplage\n"));
  EXPECT_EQ(ClipKeywords::trimmed(QStringLiteral(" coucher de soleil ")), QStringLiteral("coucher de soleil"));
}

TEST(ClipKeywords, SuggestionsFollowTheLibrarysOrderWithoutTheShownFilesOwn) {
  const QStringList library{"Plage", "place", "plongée", "Pluie", "plan large", "pl-7", "Éplucher", "ciel"};
  struct Case {
    const char* typed;
    QStringList shown;
    QStringList expected;
  };
  // The typed text may stand anywhere in a keyword and case does not matter: "lu" finds Pluie and
  // Éplucher. In the first case Éplucher also contains "pl" but would come sixth, so the limit
  // cuts it.
  const Case cases[] = {
      {"pl", {"place"}, {"Plage", "plongée", "Pluie", "plan large", "pl-7"}},  // at most 5
      {"pla", {"place"}, {"Plage", "plan large"}},
      {"PLA", {}, {"Plage", "place", "plan large"}},
      {"p", {}, {}},  // one letter: nothing yet
      {"lu", {}, {"Pluie", "Éplucher"}},
      {"ÉP", {}, {"Éplucher"}},
      {"pl", {"Place", "Plage"}, {"place", "plongée", "Pluie", "plan large", "pl-7"}},  // only exact spellings
      {"zz", {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClipKeywords::suggestions(library, QString::fromUtf8(c.typed), c.shown), c.expected) << c.typed;
}

}  // namespace
