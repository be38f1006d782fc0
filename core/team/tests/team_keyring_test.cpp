/*
 * Checks how a team key reaches a member and how it is kept afterwards. TeamSeal seals the key
 * from an issuer's secret to a recipient's public key under a binding text, and the box opens with
 * the matching halves and the same text. TeamKeyring then writes what surrounds the current key as
 * JSON and reads it back, the current key being handed over apart. Reading bad input gives an
 * empty optional in both, while sealing to a malformed public key throws.
 */
#include "core/team/team_keyring.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A key sealed to one member opens only with that member's secret, the issuer's public key and the same binding:
// a box made by another computer in the issuer's name, or moved to another member or generation, does not open.
TEST(TeamSeal, ABoxOpensOnlyForItsRecipientFromItsIssuer) {
  const QByteArray issuer = TeamSeal::newSecret(), recipient = TeamSeal::newSecret(), other = TeamSeal::newSecret();
  const TeamKey key = TeamKey::random();
  // The third line is the generation: one of the refused cases changes only that 1 to a 2.
  const QByteArray binding = "vantel-equipe-cle\nT\n1\nA\nB";
  const QByteArray box = TeamSeal::seal(key, issuer, TeamSeal::publicOf(recipient), binding);
  // Made for the right recipient under the right binding, but with the secret of a computer that
  // is not the issuer.
  const QByteArray forged = TeamSeal::seal(key, other, TeamSeal::publicOf(recipient), binding);
  QByteArray flipped = box;
  flipped[40] = char(flipped[40] ^ 1);

  const auto opened = TeamSeal::open(box, recipient, TeamSeal::publicOf(issuer), binding);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(*opened == key);
  struct Case {
    const char* what;
    QByteArray box, secret, issuerPublic, binding;
  };
  // Each case changes a single argument of the call that just succeeded, so each shows that this
  // argument counts by itself.
  const std::vector<Case> refused{
      {"another member's secret", box, other, TeamSeal::publicOf(issuer), binding},
      {"made by another computer", forged, recipient, TeamSeal::publicOf(issuer), binding},
      {"another binding", box, recipient, TeamSeal::publicOf(issuer), "vantel-equipe-cle\nT\n2\nA\nB"},
      {"altered", flipped, recipient, TeamSeal::publicOf(issuer), binding},
      {"cut short", box.left(box.size() - 1), recipient, TeamSeal::publicOf(issuer), binding},
      {"an all-zero public key", box, recipient, QByteArray(32, '\0'), binding},
      {"no secret", box, QByteArray(), TeamSeal::publicOf(issuer), binding},
  };
  for (const Case& c : refused) EXPECT_FALSE(TeamSeal::open(c.box, c.secret, c.issuerPublic, c.binding)) << c.what;
  // A public key of 31 bytes is an error of the caller and throws, unlike a box that does not
  // open.
  EXPECT_THROW(TeamSeal::seal(key, issuer, QByteArray(31, 'x'), binding), TeamError);
}

TEST(TeamKeyring, TheKeychainFormKeepsEveryKeyAndRefusesAnotherForm) {
  const TeamKey current = TeamKey::random(), first = TeamKey::random(), second = TeamKey::random();
  // The current generation is 2, with the keys of generations 0 and 1 kept beside it.
  const TeamKeyring ring{current, 2, {{0, first}, {1, second}}, TeamSeal::newSecret()};
  const auto back = TeamKeyring::fromExtra(current, ring.extraJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->generation, 2);
  ASSERT_EQ(back->previous.size(), 2);
  EXPECT_TRUE(*back->previous.constFind(0) == first && *back->previous.constFind(1) == second);
  EXPECT_EQ(back->secret, ring.secret);
  EXPECT_EQ(TeamSeal::publicOf(back->secret).size(), 32);
  EXPECT_FALSE(back->admins) << "none said: the rules before them";
  // The administrators and the rescue sheet's secret are kept with the keys.
  TeamKeyring known = ring;
  // A public key like any other is enough here: the form keeps the list without judging who is in
  // it.
  known.admins = QMap<QString, QByteArray>{{QStringLiteral("ADMIN-0001"), TeamSeal::publicOf(ring.secret)}};
  known.rescueSecret = TeamSeal::newSecret();
  const auto kept = TeamKeyring::fromExtra(current, known.extraJson());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->admins, known.admins);
  EXPECT_EQ(kept->rescueSecret, known.rescueSecret);

  // One bad field refuses the whole form, so a damaged entry is not read as a ring with fewer
  // keys. A generation is a whole number from 0 up, a list is an object and not an array, and
  // "AAAA" decodes to 3 bytes where a key takes 32.
  for (const char* text :
       {"", "[]", R"({"generation":-1})", R"({"generation":1.5})", R"({"generation":1,"anciennes":{"1":"AAAA"}})",
        R"({"generation":1,"anciennes":{"0":"pas une cle"}})", R"({"generation":1,"secrete":"AAAA"})",
        R"({"generation":0,"administrateurs":[]})", R"({"generation":0,"administrateurs":{"A":"AAAA"}})",
        R"({"generation":0,"secours":"AAAA"})"})
    EXPECT_FALSE(TeamKeyring::fromExtra(current, text)) << text;
  // A form without keys of its own: the key the team was made with.
  const auto plain = TeamKeyring::fromExtra(current, R"({"generation":0})");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->previous.isEmpty() && plain->secret.isEmpty());
}

}  // namespace
