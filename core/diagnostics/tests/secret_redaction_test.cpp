/*
 * Checks that given secrets are replaced by <secret> wherever they stand in a text.
 */
#include "core/diagnostics/secret_redaction.h"

#include <gtest/gtest.h>

TEST(SecretRedaction, EverySecretIsTakenOutWhereverItIs) {
  // The order of the list must not matter: abc comes first, yet abc123xyz may not become
  // <secret>123xyz. An empty secret changes nothing.
  const struct {
    const char* text;
    QStringList secrets;
    const char* out;
  } cases[] = {
      {"code 4821-ABCD dans la ligne, et 4821-ABCD encore",
       {QStringLiteral("4821-ABCD")},
       "code <secret> dans la ligne, et <secret> encore"},
      // A secret that holds another goes whole.
      {"jeton abc123xyz", {QStringLiteral("abc"), QStringLiteral("abc123xyz")}, "jeton <secret>"},
      {"rien ici", {QString(), QStringLiteral("absent")}, "rien ici"},
      {R"({"mac-b":"9999"})", {QStringLiteral(R"({"mac-b":"9999"})"), QStringLiteral("9999")}, "<secret>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SecretRedaction::apply(QString::fromUtf8(c.text), c.secrets).toStdString(), c.out) << c.text;
}
