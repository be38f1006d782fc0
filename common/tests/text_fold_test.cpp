#include "common/text_fold.h"

#include <gtest/gtest.h>

// Every screen that trims a typed name or folds a search goes through these two: their rules are the screens' rules.
TEST(TextFold, OnlySpacesAndTabsAreTrimmedAndOnlyAtTheEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {" \t \t", ""},
      {"  Mariage\t", "Mariage"},
      {"Mariage  plage", "Mariage  plage"},    // inner blanks stay
      {"\tCam A \n", "Cam A \n"},              // a line break is text
      {"\nCam A", "\nCam A"},                  //
      {"\u00a0Cam\u00a0", "\u00a0Cam\u00a0"},  // a no-break space is not a blank here
      {"\r Cam \r", "\r Cam \r"},              //
  };
  for (const auto& [text, trimmed] : cases)
    EXPECT_EQ(TextFold::trimmedBlanks(QString::fromUtf8(text)), QString::fromUtf8(trimmed)) << text;
}

TEST(TextFold, SearchesFoldCaseAndAccentsButKeepTheLetters) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Équipe", "equipe", true},
      {"FORÊT", "foret", true},
      {"e\u0301te\u0301", "\u00e9t\u00e9", true},  // decomposed and composed
      {"Cam A", "cam a", true},
      {"Cam A", "Cam B", false},
      {"Cam A", "CamA", false},
      {"œuvre", "oeuvre", false},  // a ligature is a letter of its own
      // A vowel sign is part of the letter, not an accent: "कि" and "क" are two names.
      {"कि", "क", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextFold::folded(QString::fromUtf8(c.a)) == TextFold::folded(QString::fromUtf8(c.b)), c.same)
        << c.a << " / " << c.b;
  EXPECT_TRUE(TextFold::contains(QStringLiteral("P-ForêtNoire"), QStringLiteral("foret")));
  EXPECT_TRUE(TextFold::contains(QStringLiteral("Forêt"), QString()));
}
