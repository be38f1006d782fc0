/*
 * Checks the way a team key travels to a new member: sealed under a key derived from a short typed
 * code, packed as Base64 with the administrators' list, and pointed to by links that carry the
 * code. Nearly each test pairs a round trip with refusals close to it, so a rule is pinned from
 * both sides. Parsing and normalising answer a bad input with an empty optional, while opening a
 * box or a packet throws TeamError. The last test starts this same program again as a child
 * process, under another configuration of the cryptographic library.
 */
#include "core/team/team_client.h"
#include "core/team/team_invitation.h"
#include "core/team/team_keyring.h"
#include "core/team/team_key.h"

#include "common/vantel_error.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// 64 lower-case hexadecimal characters, "ab" 32 times. Letters only, so that upper-casing it
// changes each character.
const QString pin = QStringLiteral("ab").repeated(32);

TEST(TeamKey, SealedBoxesOpenOnlyWithTheirKeyAndAssociatedDataAndUnaltered) {
  // A key is exactly 32 bytes: nothing, one byte short and one byte long are refused, neither
  // padded nor cut.
  EXPECT_FALSE(TeamKey::fromData(QByteArray(0, 'k')));
  EXPECT_FALSE(TeamKey::fromData(QByteArray(31, 'k')));
  EXPECT_FALSE(TeamKey::fromData(QByteArray(33, 'k')));
  const TeamKey key = TeamKey::random(), other = TeamKey::random();
  EXPECT_NE(key, other);
  const QByteArray empty = key.seal({});
  // A box costs 28 bytes beyond its text, so sealing nothing still gives 28 bytes, which open to
  // an empty text and not to an error.
  EXPECT_EQ(empty.size(), 28);
  EXPECT_EQ(key.open(empty), QByteArray());
  const QByteArray text = "fichier A001.MOV sur T7";
  const QByteArray box = key.seal(text, "equipe-1|ordinateur-2");
  EXPECT_EQ(box.size(), text.size() + 28);
  EXPECT_NE(box, key.seal(text, "equipe-1|ordinateur-2")) << "every seal draws its own nonce";
  EXPECT_EQ(key.open(box, "equipe-1|ordinateur-2"), text);
  const TeamError bad(TeamError::Kind::badPacket);
  // True only for a TeamError equal to badPacket. A call that returns normally gives false, and an
  // exception of another type leaves the helper and fails the test.
  auto refused = [&](const std::function<void()>& f) {
    try {
      f();
    } catch (const TeamError& e) {
      return e == bad;
    }
    return false;
  };
  EXPECT_TRUE(refused([&] { key.open(box, "equipe-1|ordinateur-3"); })) << "made another member's";
  // Leaving the associated data out is a mismatch like any other; it does not switch the check
  // off.
  EXPECT_TRUE(refused([&] { key.open(box); }));
  EXPECT_TRUE(refused([&] { other.open(box, "equipe-1|ordinateur-2"); }));
  // One byte less than the 28 of an empty box: too short to be one at all, yet refused with the
  // same error as an altered box.
  EXPECT_TRUE(refused([&] { key.open(box.left(27)); }));
  // The text has 23 bytes, so the box has 51, and the bytes touched are 0, 12 and 50: the start, a
  // place inside and the very end.
  for (qsizetype at : {qsizetype(0), qsizetype(12), box.size() - 1}) {
    QByteArray changed = box;
    // Flipping the lowest bit is sure to change the byte, which writing a fixed value would not
    // be. Each pass starts from a new copy, so a single bit differs from the good box.
    changed[at] = char(changed[at] ^ 1);
    EXPECT_TRUE(refused([&] { key.open(changed, "equipe-1|ordinateur-2"); })) << at;
  }
}

TEST(TeamInvitation, CodesAreNormalisedWhateverTheirTypedForm) {
  struct Case {
    const char* typed;
    std::optional<QString> code;
  };
  const Case cases[] = {
      {"abcd-1234-efgh", QStringLiteral("ABCD1234EFGH")},
      {" oil0 - 1234 - 5678 ", QStringLiteral("0110123 45678").remove(QLatin1Char(' '))},
      {"ABCD 1234", QStringLiteral("ABCD1234")},
      {"ABCD-1234-EFGH-JKMN", QStringLiteral("ABCD1234EFGHJKMN")},
      {"ABCDU-1234-EFGH", QStringLiteral("ABCD1234EFGH")},  // U is not of the alphabet
      {"ÉABCD-1234-EFGH", QStringLiteral("ABCD1234EFGH")},
      {"ABCD-1234-EFG", std::nullopt},          // 11
      {"ABCD-1234-EFGH-J", std::nullopt},       // 13
      {"ABCD-1234-EFGH-JKMN-P", std::nullopt},  // 17
      {"", std::nullopt},
  };
  // Read as UTF-8 because the accented letter of one case takes two bytes in the source.
  for (const Case& c : cases) EXPECT_EQ(TeamInvitation::normalize(QString::fromUtf8(c.typed)), c.code) << c.typed;
  for (int length : {12, 16}) {
    const QString code = TeamInvitation::newCode(length);
    // A dash stands between groups of four and none at the end: 12 + 3 - 1 = 14 characters, 16 + 4
    // - 1 = 19.
    EXPECT_EQ(code.size(), length + length / 4 - 1);
    // A drawn code must lose nothing when normalised, so it holds only characters of the alphabet.
    // A refusal becomes an empty text here and fails on its size.
    EXPECT_EQ(TeamInvitation::normalize(code).value_or(QString()).size(), length) << code.toStdString();
  }
}

// The keys of a code are those of the published derivation; the grouped, lower-case form gives the same ones.
TEST(TeamInvitation, KeysAndPacketsOfACode) {
  const auto keys = TeamInvitation::keys(QStringLiteral("ABCD1234EFGH"));
  ASSERT_TRUE(keys);
  // Fixed values, because the same code must give the same keys on every computer and in every
  // build: with another derivation, a code already handed out would no longer find or open its
  // packet. The lookup is kept as hexadecimal text, the wrap key as 32 raw bytes.
  EXPECT_EQ(keys->lookup, QStringLiteral("e3602d1d043e758dd537d64f5b7ab2bdc88c62e330817c476d6d904d4cb86485"));
  EXPECT_EQ(keys->wrap.toHex(), QByteArray("86ac676abac432731a7bdd622fd43ebe756b1b660a001e34bffcc7a855ec0d7c"));
  EXPECT_EQ(TeamInvitation::keys(QStringLiteral("abcd-1234-efgh"))->lookup, keys->lookup);
  EXPECT_FALSE(TeamInvitation::keys(QStringLiteral("abc")));

  const TeamKey team = TeamKey::random();
  // The second argument asks for a rescue code; without it the code has 12 characters, 14 with its
  // dashes.
  const auto made = TeamInvitation::make(team, false);
  EXPECT_EQ(made.code.size(), 14);
  // The 32 bytes of the key and the 28 of the box make 60, which Base64 writes as 80 characters
  // with no padding.
  EXPECT_EQ(made.packet.size(), 80);
  EXPECT_EQ(made.lookup, TeamInvitation::keys(made.code)->lookup);
  // The code is normalised before its keys are derived, so lower case without dashes opens what
  // was made with the printed form.
  EXPECT_EQ(TeamInvitation::open(made.packet, made.code.toLower().remove(QLatin1Char('-'))), team);
  // A wrong code, unreadable text and a damaged box must all end as badInvitation, so the caller
  // has one case to handle.
  auto refused = [&](const QString& packet, const QString& code) {
    try {
      TeamInvitation::open(packet, code);
    } catch (const TeamError& e) {
      return e == TeamError(TeamError::Kind::badInvitation);
    }
    return false;
  };
  // A well-formed code, but not the one of this packet: its derivation succeeds and the opening
  // fails.
  EXPECT_TRUE(refused(made.packet, QStringLiteral("ABCD-1234-EFGH")));
  EXPECT_TRUE(refused(QStringLiteral("pas du base64 !"), made.code));
  // Valid Base64, but 20 bytes cannot hold even an empty box of 28.
  EXPECT_TRUE(refused(QString::fromLatin1(QByteArray(20, 'x').toBase64()), made.code));
  QByteArray changed = QByteArray::fromBase64(made.packet.toLatin1());
  // Byte 30 of 60 lies in the middle of the packet, and the changed bytes are encoded again so
  // that only the box is at fault, not its Base64.
  changed[30] = char(changed[30] ^ 1);
  EXPECT_TRUE(refused(QString::fromLatin1(changed.toBase64()), made.code));
  // A rescue code has 16 characters, hence 19 with its three dashes.
  EXPECT_EQ(TeamInvitation::make(team, true).code.size(), 19);
}

// The administrators' list rides in the sealed packet with the key; a packet of the build before (the key alone)
// still opens, with no list; one whose list is altered or of another form does not.
TEST(TeamInvitation, APacketCarriesTheInvitingAdministratorsListAndTheOldFormStillOpens) {
  const TeamKey team = TeamKey::random();
  // Only the public half is needed for a list; the secret is dropped at once.
  const QByteArray adminKey = TeamSeal::publicOf(TeamSeal::newSecret());
  const QMap<QString, QByteArray> admins{{QStringLiteral("ADMIN-0001"), adminKey},
                                         {QStringLiteral("secours"), TeamSeal::publicOf(TeamSeal::newSecret())}};
  const auto made = TeamInvitation::make(team, false, admins, 3);
  EXPECT_LE(made.packet.size(), 4096) << "what the directory keeps of an invitation";
  // read gives the key, the list and the generation together, where open gives the key alone from
  // the same packet.
  const TeamInvitation::Opened opened = TeamInvitation::read(made.packet, made.code);
  EXPECT_TRUE(opened.key == team);
  EXPECT_EQ(opened.admins, admins);
  EXPECT_EQ(opened.generation, 3);
  EXPECT_TRUE(TeamInvitation::open(made.packet, made.code) == team);

  // Without a list, make still writes the short form, the key and nothing after it.
  const auto old = TeamInvitation::make(team, false);
  EXPECT_EQ(old.packet.size(), 80);
  const TeamInvitation::Opened plain = TeamInvitation::read(old.packet, old.code);
  EXPECT_TRUE(plain.key == team);
  // Absent, not an empty map: the reader can tell a packet that says nothing of administrators
  // from one that names some.
  EXPECT_FALSE(plain.admins);

  // Sealed as a packet is, with something else after the key.
  const auto wrap = TeamKey::fromData(TeamInvitation::keys(made.code)->wrap);
  // A list with one valid key but no generation. The cases below cut its last brace to append the
  // missing field and close it again.
  const std::string listed = R"({"administrateurs":{"A":")" + adminKey.toBase64().toStdString() + R"("}})";
  // The control case: the same list with generation 0 opens, so the refusals that follow come from
  // what each text changes and not from the way these packets are put together by hand.
  EXPECT_NO_THROW(TeamInvitation::read(
      QString::fromLatin1(wrap->seal(team.data() + QByteArray::fromStdString(listed.substr(0, listed.size() - 1) +
                                                                             R"(,"generation":0})"))
                              .toBase64()),
      made.code));
  // In order: one stray byte, an object without a list, an empty list, a public key of 3 bytes
  // ("AAAA" decoded), an array in place of an object, a list without generation, a negative
  // generation, and a generation given as text.
  for (const std::string& after :
       {std::string(), std::string("{}"), std::string(R"({"administrateurs":{},"generation":0})"),
        std::string(R"({"administrateurs":{"A":"AAAA"},"generation":0})"), std::string("[1]"), listed,
        listed.substr(0, listed.size() - 1) + R"(,"generation":-1})",
        listed.substr(0, listed.size() - 1) + R"(,"generation":"1"})"}) {
    // The empty text stands for the single byte x after the key. Adding nothing at all would give
    // the short form, which opens.
    const QByteArray body = after.empty() ? team.data() + 'x' : team.data() + QByteArray::fromStdString(after);
    const QString packet = QString::fromLatin1(wrap->seal(body).toBase64());
    EXPECT_THROW(TeamInvitation::read(packet, made.code), TeamError) << after;
  }
}

// The rescue sheet's pair comes from its code alone, apart from the invitation's keys: the computer that joins with
// the code finds the public key the administrators' list was given.
TEST(TeamInvitation, ARescueCodeGivesItsOwnPairOfKeys) {
  const auto made = TeamInvitation::make(TeamKey::random(), true);
  // The keys are derived again from the code alone, as the computer that is given the rescue sheet
  // must do.
  const auto keys = TeamInvitation::keys(made.code);
  ASSERT_TRUE(keys);
  const QByteArray secret = TeamInvitation::rescueSecret(*keys);
  ASSERT_EQ(secret.size(), 32);
  // make published this public key, and the secret worked out from the code is its other half, so
  // the secret itself need not be carried in the packet.
  EXPECT_EQ(TeamSeal::publicOf(secret), made.rescuePublic);
  EXPECT_NE(secret, keys->wrap);
  // Compared in hexadecimal because the lookup is hexadecimal text; raw bytes would differ from it
  // by their form alone and prove nothing.
  EXPECT_NE(secret.toHex(), keys->lookup.toLatin1());
  EXPECT_EQ(TeamInvitation::rescueSecret(*TeamInvitation::keys(made.code.toLower())), secret);
  // Another rescue code gives another pair, so the pair does not come from a constant.
  EXPECT_NE(TeamInvitation::make(TeamKey::random(), true).rescuePublic, made.rescuePublic);
  // Its packet's list names that key for whoever joins with the code.
  const auto listed =
      TeamInvitation::make(TeamKey::random(), true, {{QStringLiteral("ADMIN-0001"), made.rescuePublic}});
  // The caller named only ADMIN-0001. The entry "secours" is added by make itself when it draws a
  // rescue code.
  const auto admins = TeamInvitation::read(listed.packet, listed.code).admins;
  ASSERT_TRUE(admins);
  EXPECT_EQ(admins->value(QStringLiteral("secours")), listed.rescuePublic);
}

TEST(TeamInvitation, PinsAndAddresses) {
  // A pin is 64 hexadecimal digits, brought to lower case. 63 digits, 65 digits, or a g in the
  // last place are refused, and so is no pin at all.
  EXPECT_EQ(TeamInvitation::validPin(pin.toUpper()), pin);
  EXPECT_FALSE(TeamInvitation::validPin(pin.left(63)));
  EXPECT_FALSE(TeamInvitation::validPin(pin + QLatin1Char('a')));
  EXPECT_FALSE(TeamInvitation::validPin(pin.left(63) + QLatin1Char('g')));
  EXPECT_FALSE(TeamInvitation::validPin(std::nullopt));
  struct Case {
    const char* typed;
    const char* address;  // nullptr: refused
  };
  const Case cases[] = {
      {"annuaire.example.ch", "https://annuaire.example.ch"},
      {" https://annuaire.example.ch:8791/ ", "https://annuaire.example.ch:8791"},
      {"http://127.0.0.1:8791", "http://127.0.0.1:8791"},
      {"http://localhost:8791", "http://localhost:8791"},
      {"http://[::1]:8791", "http://[::1]:8791"},
      {"http://annuaire.example.ch", nullptr},
      {"http://10.0.0.5:8791", nullptr},
      {"ftp://annuaire.example.ch", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto url = TeamClient::address(QString::fromUtf8(c.typed));
    // A refusal turned into an empty QUrl cannot match an expected address, so the case fails with
    // its typed text instead of reading an empty optional.
    if (c.address)
      EXPECT_EQ(url.value_or(QUrl()).toString(), QString::fromUtf8(c.address)) << c.typed;
    else
      EXPECT_FALSE(url) << c.typed;
  }
}

TEST(TeamInvitation, LinksAreBuiltAndReadBack) {
  const QUrl server(QStringLiteral("https://annuaire.example.ch:8791")),
      fallback(QStringLiteral("https://10.8.0.1:8791"));
  const QString bare = TeamInvitation::link(server, std::nullopt, std::nullopt, QStringLiteral("ABCD-1234-EFGH"));
  // Braces, because with parentheses the compiler would read this line as the declaration of a
  // function.
  QUrlQuery two{QUrl(bare)};
  EXPECT_EQ(two.queryItems().size(), 2);
  // The order of the fields is checked too: the server, then the code.
  EXPECT_EQ(two.queryItems()[0].first, QStringLiteral("serveur"));
  EXPECT_EQ(two.queryItems()[1].first, QStringLiteral("code"));
  EXPECT_TRUE(bare.startsWith(QStringLiteral("vantel-studio://equipe?")));
  const QString full = TeamInvitation::link(server, fallback, pin, QStringLiteral("ABCD-1234-EFGH"));
  // The optional fields come after the two that are there in any case, so a full link begins like
  // a bare one.
  QStringList names;
  for (const auto& [k, v] : QUrlQuery(QUrl(full)).queryItems()) names.append(k);
  EXPECT_EQ(names, (QStringList{QStringLiteral("serveur"), QStringLiteral("code"), QStringLiteral("serveur2"),
                                QStringLiteral("empreinte")}));
  // What comes back equals what was put in, except that the code has lost its dashes.
  const TeamInvitation::Parsed expected{server, fallback, pin, QStringLiteral("ABCD1234EFGH")};
  EXPECT_EQ(TeamInvitation::parse(full), expected);
  QString otherScheme = full;
  // Only the scheme differs, and both are read as the same invitation.
  otherScheme.replace(QStringLiteral("vantel-studio://"), QStringLiteral("vantel://"));
  EXPECT_EQ(TeamInvitation::parse(otherScheme), expected);

  // Through a web page: the same invitation; an http page or a fragment of anything else is typed text.
  const auto bridge = TeamInvitation::bridgeLink(QUrl(QStringLiteral("https://vantel.example/rejoindre#x")), full);
  ASSERT_TRUE(bridge);
  EXPECT_EQ(TeamInvitation::appLink(*bridge), full);
  EXPECT_EQ(TeamInvitation::parse(*bridge), expected);
  EXPECT_FALSE(TeamInvitation::bridgeLink(QUrl(QStringLiteral("http://vantel.example/")), full));
  // The same link but for its scheme, so the refusal can only come from http.
  QString httpBridge = *bridge;
  httpBridge.replace(QStringLiteral("https://"), QStringLiteral("http://"));
  EXPECT_FALSE(TeamInvitation::appLink(httpBridge));
  EXPECT_FALSE(TeamInvitation::parse(httpBridge)) << "taken as a typed code, it has no code";
  // The fragment decodes well as Base64, but to a web address and not to a link of the
  // application, which is not enough.
  EXPECT_FALSE(TeamInvitation::appLink(QStringLiteral("https://vantel.example/#") +
                                       QString::fromLatin1(QByteArray("https://autre").toBase64())));

  // No code: no result, not retried as a typed code; a bad server or pin only leaves them out.
  EXPECT_FALSE(TeamInvitation::parse(QStringLiteral("vantel://equipe?serveur=https://a.example")));
  const auto odd =
      TeamInvitation::parse(QStringLiteral("vantel://equipe?serveur=ftp://a.example&code=abcd-1234-efgh&empreinte=zz"));
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->server);
  EXPECT_FALSE(odd->pin);
  EXPECT_EQ(odd->code, QStringLiteral("ABCD1234EFGH"));
  // A bare code, with spaces or a line end around it, is an invitation with no server and no pin.
  EXPECT_EQ(TeamInvitation::parse(QStringLiteral(" abcd-1234-efgh\n")),
            (TeamInvitation::Parsed{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("ABCD1234EFGH")}));
}

TEST(TeamInvitation, ServerConnectionLinks) {
  // A connection link names another host than an invitation, serveur instead of equipe, and its
  // address in the field adresse.
  const QString good =
      QStringLiteral("vantel-studio://serveur?adresse=https://annuaire.example.ch:8791&code=Xy-12&empreinte=") + pin;
  const auto c = TeamInvitation::parseConnection(good);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->server, QUrl(QStringLiteral("https://annuaire.example.ch:8791")));
  EXPECT_EQ(c->installCode, QStringLiteral("Xy-12")) << "kept as it stands";
  EXPECT_EQ(c->pin, pin);
  // Refused in turn: no address, plain http to another computer, an empty code, and the host of an
  // invitation link.
  EXPECT_FALSE(TeamInvitation::parseConnection(QStringLiteral("vantel://serveur?code=Xy")));
  EXPECT_FALSE(TeamInvitation::parseConnection(QStringLiteral("vantel://serveur?adresse=http://a.example&code=Xy")));
  EXPECT_FALSE(TeamInvitation::parseConnection(QStringLiteral("vantel://serveur?adresse=https://a.example&code=")));
  EXPECT_FALSE(TeamInvitation::parseConnection(QStringLiteral("vantel://equipe?adresse=https://a.example&code=Xy")));
  const auto noPin = TeamInvitation::parseConnection(
      QStringLiteral("vantel://serveur?adresse=https://a.example&code=Xy&empreinte=12"));
  ASSERT_TRUE(noPin);
  // A pin of two characters is left out and the link still counts, while a bad address or an empty
  // code refuses it whole.
  EXPECT_FALSE(noPin->pin);
}

}  // namespace

// A derivation that fails (the cryptographic library has no PBKDF2: here, a configuration that loads none of its
// algorithms) is said as that failure, never as a wrong code, a wrong address or a key that the keyring refused.
// The library reads its configuration once per process: the checks run in a child of this program.
TEST(TeamInvitation, AFailedDerivationIsSaidAsSuch) {
  const QString code = QStringLiteral("ABCD-1234-EFGH");
  // This same test runs twice. The parent, without the variable, goes on below to start the child;
  // the child, which has it, does the checks here.
  if (qEnvironmentVariableIsSet("VANTEL_TEST_KDF_CHILD")) {
    // TeamError is caught first so that a refused code or packet can never pass for the derivation
    // failure, whatever the handler after it would accept.
    const auto derivationFailed = [](const std::function<void()>& step) {
      try {
        step();
      } catch (const TeamError&) {
        return false;
      } catch (const VantelError& e) {
        return e.description().contains(QStringLiteral("calcul de la clé"));
      }
      return false;
    };
    EXPECT_TRUE(derivationFailed([&] { (void)TeamInvitation::keys(code); }));
    // "AAAA" is no packet either, but the keys are derived before the packet is judged, so the
    // derivation failure must be the one reported.
    EXPECT_TRUE(derivationFailed([&] { TeamInvitation::open(QStringLiteral("AAAA"), code); }));
    EXPECT_FALSE(TeamInvitation::keys(QStringLiteral("abc")));  // a code that does not normalise needs no library
    // Without this return the child would start a child of its own.
    return;
  }
  const QString config = vantel::test::makeTempDir(QStringLiteral("openssl")) + QStringLiteral("/sans-algorithmes.cnf");
  // Only the null provider is activated, and it offers no algorithm.
  ASSERT_TRUE(vantel::test::writeFile(config,
                                      "openssl_conf = init\n[init]\nproviders = providers\n"
                                      "[providers]\nnull = null\n[null]\nactivate = 1\n"));
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OPENSSL_CONF"), config);
  env.insert(QStringLiteral("VANTEL_TEST_KDF_CHILD"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  // Error output joins the test's own, so the messages below show all the child wrote.
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=TeamInvitation.AFailedDerivationIsSaidAsSuch")});
  // Also false when the child could not be started.
  ASSERT_TRUE(child.waitForFinished(60000));
  const QByteArray out = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  // A filter that matches no test still exits with 0, so a renamed test would pass the line above
  // without running. This text proves that one ran.
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}
