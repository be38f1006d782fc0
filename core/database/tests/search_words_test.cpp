#include "core/database/search_words.h"

#include <gtest/gtest.h>

TEST(SearchWords, Folding) {
  const std::pair<const char*, const char*> cases[] = {
      {"Été", "ete"},   {"FÊTE", "fete"},   {"l'eau", "leau"},  {"A001_C002.mov", "a001_c002.mov"},
      {"\"*()[]:", ""}, {"Œuvre", "œuvre"}, {"ça-va", "ca-va"}, {"Zoë", "zoe"},
  };
  for (const auto& [typed, folded] : cases)
    EXPECT_EQ(SearchWords::plain(QString::fromUtf8(typed)), QString::fromUtf8(folded)) << typed;
}

TEST(SearchWords, FormsOfOneWord) {
  // The labels of the shipped French table come after the forms named by the rules, in name order.
  const std::pair<const char*, const char*> cases[] = {
      {"fete", R"(("fete"* OR "party"* OR "festival"* OR "celebration"*))"},
      {"FÊTE", R"(("fete"* OR "party"* OR "festival"* OR "celebration"*))"},
      {"fetes", R"(("fetes"* OR "fete"* OR "party"* OR "festival"* OR "celebration"*))"},
      {"bus", R"("bus"*)"},
      {"bijoux", R"(("bijoux"* OR "bijou"* OR "jewelry"*))"},
      {"chevaux", R"(("chevaux"* OR "chevau"* OR "cheval"* OR "horse"*))"},
      {"cheval", R"(("cheval"* OR "horse"*))"},
      {"aux", R"(("aux"* OR "al"*))"},
      {"eaux", R"(("eaux"* OR "eau"* OR "eal"* OR "water"*))"},
      {"foule", R"(("foule"* OR "public"* OR "personnes"* OR "crowd"* OR "people"*))"},
      // The apostrophe joins the parts up, and also parts them as the index does.
      {"l'eau", R"(("leau"* OR "l eau"*))"},
      {"L’ÉGLISE", R"(("leglise"* OR "l eglise"*))"},
      {"camera:sony", R"(("camerasony"* OR "camera sony"*))"},
      {"l'A001C003", R"(("la001c003"* OR "la 001 c 003"* OR "l a001c003"* OR "l a 001 c 003"*))"},
      // A name whose letters and digits touch is also sought as the parts the index split it into.
      {"A001C003", R"(("a001c003"* OR "a 001 c 003"*))"},
      {"C003", R"(("c003"* OR "c 003"*))"},
      {"A001-C003", R"(("a001-c003"* OR "a 001-c 003"*))"},
      {"003", R"("003"*)"},
      {"'\"*", ""},
      {"-", ""},  // the tokenizer reads no word in these: as a term they would match nothing
      {"._-", ""},
  };
  for (const auto& [typed, expression] : cases)
    EXPECT_EQ(SearchWords::group(QString::fromUtf8(typed)).toStdString(), expression) << typed;
}

TEST(SearchWords, WholeExpression) {
  const QString chien = SearchWords::group(QStringLiteral("chien"));
  const QString chat = SearchWords::group(QStringLiteral("chat"));
  EXPECT_EQ(SearchWords::ftsQuery(QStringLiteral("chien, chat")), chien + QStringLiteral(" AND ") + chat);
  EXPECT_EQ(SearchWords::ftsQuery(QStringLiteral("  chien\tchat ")), chien + QStringLiteral(" AND ") + chat);
  for (const char* nothing : {"", "   ", " , ,, ", "' \" * ( )", " - _ . "})
    EXPECT_EQ(SearchWords::ftsQuery(QString::fromUtf8(nothing)), QString()) << nothing;

  // Twelve pieces at most, counted before the empty ones are dropped.
  QStringList pieces{QStringLiteral("!!")};
  for (int i = 1; i <= 11; ++i) pieces << QStringLiteral("m%1").arg(i);
  pieces << QStringLiteral("treize");
  const QString expression = SearchWords::ftsQuery(pieces.join(QLatin1Char(' ')));
  EXPECT_EQ(expression.count(QStringLiteral(" AND ")), 10);
  EXPECT_TRUE(expression.contains(QStringLiteral("\"m11\"*")));
  EXPECT_FALSE(expression.contains(QStringLiteral("treize")));
}
