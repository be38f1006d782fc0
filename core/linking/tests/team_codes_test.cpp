/*
 * Checks the team code functions through tables of texts and, for generate, through statistics
 * over many draws. The tables hold near misses that break one rule at a time, so a failure points
 * to the rule; the last lines of the normalize test chain it with isValid, as typed input needs.
 */
#include "core/linking/team_codes.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// One text and what isValid, isLegacy and pretty should answer; the pretty form equals the text
// unless the code is valid.
struct CodeCase {
  const char* text;
  bool valid;
  bool legacy;
  const char* pretty;
};

}  // namespace

TEST(TeamCodes, TellsValidLegacyAndDisplayFormsApart) {
  const CodeCase cases[] = {
      {"ABCDEFGHJK", true, false, "ABCDE-FGHJK"},
      {"Z23456789A", true, false, "Z2345-6789A"},
      {"ABCDEFGHJ", false, false, "ABCDEFGHJ"},      // 9
      {"ABCDEFGHJKL", false, false, "ABCDEFGHJKL"},  // 11
      {"abcdefghjk", false, false, "abcdefghjk"},    // not normalised
      {"ABCDEFGHJI", false, false, "ABCDEFGHJI"},    // I
      {"ABCDEFGHJO", false, false, "ABCDEFGHJO"},    // O
      {"ABCDEFGHJ0", false, false, "ABCDEFGHJ0"},    // zero
      {"ABCDEFGHJ1", false, false, "ABCDEFGHJ1"},    // one
      {"ABCDE-FGHJK", false, false, "ABCDE-FGHJK"},  // already grouped
      {"ABCDEFGHJÉ", false, false, "ABCDEFGHJÉ"},    // accent
      {"482193", false, true, "482193"},
      {"48219", false, false, "48219"},
      {"4821934", false, false, "4821934"},
      {"48219A", false, false, "48219A"},
      {"٤٨٢١٩٣", false, true, "٤٨٢١٩٣"},  // Arabic-Indic digits are numeric too
      {"", false, false, ""},
  };
  for (const CodeCase& c : cases) {
    // Decoded as UTF-8 because some texts are not ASCII: "É" must arrive as one character, so that
    // the alphabet refuses it and not the length.
    const QString text = QString::fromUtf8(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TeamCodes::isValid(text), c.valid);
    EXPECT_EQ(TeamCodes::isLegacy(text), c.legacy);
    EXPECT_EQ(TeamCodes::pretty(text), QString::fromUtf8(c.pretty));
  }
}

TEST(TeamCodes, NormalizeKeepsLettersAndNumbersUpperCasedAndSubstitutesNothing) {
  // Look-alikes stay as typed: a small "l" becomes "L", not "1", and "O0I1" comes back whole.
  const std::pair<const char*, const char*> cases[] = {
      {"ABCDE-FGHJK", "ABCDEFGHJK"},
      {"abcde fghjk", "ABCDEFGHJK"},
      {" abCDe-fg.hj,k\n", "ABCDEFGHJK"},
      {"l2345-6789a", "L23456789A"},
      {"O0I1", "O0I1"},
      {"éàç", "ÉÀÇ"},
      {"straße", "STRASSE"},
      {"#$%&*()", ""},
  };
  for (const auto& [typed, expected] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(TeamCodes::normalize(QString::fromUtf8(typed)), QString::fromUtf8(expected));
  }
  EXPECT_TRUE(TeamCodes::isValid(TeamCodes::normalize(QStringLiteral("abcde-fghjk"))));
  // The zero survives normalize, and isValid then refuses it.
  EXPECT_FALSE(TeamCodes::isValid(TeamCodes::normalize(QStringLiteral("abcde-fghj0"))));
}

TEST(TeamCodes, GeneratedCodesAreValidAndEveryCharacterIsEquallyLikelyAtEveryPlace) {
  // 12,800 codes, so that each of the 32 letters is expected 400 times at each place.
  constexpr int draws = 32 * 400;
  std::array<std::array<int, 32>, TeamCodes::length> counts{};
  for (int i = 0; i < draws; ++i) {
    const QString code = TeamCodes::generate();
    ASSERT_TRUE(TeamCodes::isValid(code)) << code.toStdString();
    // The assertion above guarantees that indexOf finds the character, so the index is never -1.
    for (int p = 0; p < TeamCodes::length; ++p) ++counts[p][TeamCodes::alphabet().indexOf(code.at(p))];
  }
  // 400 expected per cell; a chi-square over 31 degrees of freedom stays far under 80 unless a character is
  // favoured or never drawn.
  for (int p = 0; p < TeamCodes::length; ++p) {
    double chi = 0;
    // A letter never drawn at a place adds 400 by itself, far past the limit of 80.
    for (int n : counts[p]) chi += double(n - 400) * double(n - 400) / 400.0;
    EXPECT_LT(chi, 80.0) << "place " << p;
  }
  EXPECT_EQ(TeamCodes::alphabet().size(), 32);
}
