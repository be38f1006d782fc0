/*
 * Checks that team changes come back equal from JSON and from sealed packets, and that malformed
 * ones are refused. A TeamChange is first tested alone, then inside a TeamBatch, where `seal` cuts
 * a list into packets and opening needs the same key, team and sender. The later batch tests put
 * the packet reader beside a general JSON reader, and the two must agree on whether a text opens
 * and on what it holds. Role words and Base64 reading are tested separately at the end.
 */
#include "core/team/team_change.h"
#include "core/team/tests/team_packet_fuzz.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {

using team_packet_fuzz::awkwardChanges;
using team_packet_fuzz::fileChange;
using team_packet_fuzz::generalRead;
using team_packet_fuzz::opened;
using team_packet_fuzz::utc;

// Text that does not parse gives an empty object, so a typing mistake in a case looks like a
// change with no fields and not like a parse failure.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(TeamChange, AChangeIsWrittenWithItsFieldsOnlyAndReadBackEqual) {
  const TeamChange bare = TeamChange::of(TeamChange::Kind::gone);
  // QJsonObject lists its keys in sorted order, so this compares the set of keys written, whatever
  // order they were added in.
  EXPECT_EQ(bare.toJson().keys(), (QStringList{QStringLiteral("date"), QStringLiteral("kind")}));
  TeamChange project = TeamChange::of(TeamChange::Kind::project);
  project.date = utc(1970, 1, 1);
  // Dates are written as seconds from 1 January 2001 UTC, so earlier ones are negative. From 1970
  // there are 31 years with 8 leap days, or 11323 days, and 11323 × 86400 = 978307200.
  EXPECT_EQ(project.toJson().value(QLatin1String("date")).toDouble(), -978307200.0);

  TeamChange volume = TeamChange::of(TeamChange::Kind::volume);
  volume.volume = QStringLiteral("UUID-T7");
  volume.role = TeamDiskRole::sauvegarde;
  // Zero free space is a real value and must not come back as an absent one.
  volume.free = 0;
  TeamChange thumb = TeamChange::of(TeamChange::Kind::thumbnail);
  // The length is given because the data starts with a zero byte, where a plain C string would
  // end. Three bytes and four letters make 7.
  thumb.thumbnail = QByteArray("\x00\x01\xffHEIF", 7);
  // An empty keyword list must come back as an empty list, distinct from no list.
  thumb.keywords = QStringList{};
  for (const TeamChange& c : {fileChange(1), volume, thumb, project}) {
    // Going through text, and not just through the JSON object, also tests how numbers and binary
    // data are written and parsed.
    const QByteArray text = QJsonDocument(c.toJson()).toJson(QJsonDocument::Compact);
    const auto back = TeamChange::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(back) << text.toStdString();
    EXPECT_EQ(*back, c) << text.toStdString();
  }
  TeamChange nan = fileChange(1);
  // JSON has no way to write NaN, so writing throws instead of losing the value.
  nan.fps = std::nan("");
  EXPECT_THROW(nan.toJson(), TeamError);
}

TEST(TeamChange, ReadingRefusesWrongTypesAndUnknownWordsAndIgnoresUnknownKeys) {
  struct Case {
    const char* json;
    bool reads;
  };
  // A null counts as absent and unknown keys are passed over, but an unknown word for the kind or
  // role refuses the change. The date is required and must be a number. A size must be a whole
  // number that fits in 64 bits, so 12.5 and 92233720368547758070 both fail. One keyword of the
  // wrong type refuses the whole change.
  const Case cases[] = {
      {R"({"kind":"gone","date":1.5})", true},
      {R"({"kind":"gone","date":1.5,"role":null,"extra":[1,2]})", true},
      {R"({"kind":"volume","date":0,"role":"archive"})", true},
      {R"({"kind":"volume","date":0,"role":"studio"})", false},
      {R"({"kind":"teleport","date":0})", false},
      {R"({"date":0})", false},
      {R"({"kind":"gone"})", false},
      {R"({"kind":"gone","date":"2026-05-01"})", false},
      {R"({"kind":"file","date":0,"size":12.5})", false},
      {R"({"kind":"file","date":0,"size":"12"})", false},
      {R"({"kind":"file","date":0,"size":9223372036854775807})", true},
      {R"({"kind":"file","date":0,"size":92233720368547758070})", false},
      {R"({"kind":"file","date":0,"keywords":["a",2]})", false},
      {R"({"kind":"thumbnail","date":0,"thumbnail":"pas du base64 !"})", false},
      {R"({"kind":"file","date":0,"duration":3})", true},
  };
  for (const Case& c : cases) EXPECT_EQ(TeamChange::fromJson(object(c.json)).has_value(), c.reads) << c.json;
  // The largest size, 2^63 - 1, has no exact double: it would round to 2^63. Reading it back
  // exactly shows that sizes do not pass through a double.
  EXPECT_EQ(TeamChange::fromJson(object(R"({"kind":"file","date":0,"size":9223372036854775807})"))->size,
            std::numeric_limits<qint64>::max());
}

TEST(TeamBatch, ChangesAreSealedInRunsBoundToTheirTeamAndSender) {
  const TeamKey key = TeamKey::random();
  QList<TeamChange> changes;
  // One more than the run length of 400, so the first packet takes 400 changes and the second
  // takes the last one.
  for (int i = 0; i < 401; ++i) changes.append(fileChange(i));
  const auto packets = TeamBatch::seal(changes, key, 400, QStringLiteral("E1"), QStringLiteral("O2"));
  ASSERT_EQ(packets.size(), 2);
  const auto first = TeamBatch::open(packets[0], key, QStringLiteral("E1"), QStringLiteral("O2"));
  const auto second = TeamBatch::open(packets[1], key, QStringLiteral("E1"), QStringLiteral("O2"));
  EXPECT_EQ(first, changes.mid(0, 400));
  EXPECT_EQ(second, changes.mid(400));
  // Exactly 400 changes fill one packet with no empty packet after it, and an empty list gives no
  // packet.
  EXPECT_EQ(TeamBatch::seal(changes.mid(0, 400), key, 400, QStringLiteral("E1"), QStringLiteral("O2")).size(), 1);
  EXPECT_TRUE(TeamBatch::seal({}, key, 400, QStringLiteral("E1"), QStringLiteral("O2")).isEmpty());
  // Sealing the same run twice gives different bytes that open to the same changes, so packets
  // have to be compared by what they open to.
  const auto again = TeamBatch::seal(changes.mid(400), key, 400, QStringLiteral("E1"), QStringLiteral("O2"));
  EXPECT_NE(again[0], packets[1]) << "fresh nonces";
  EXPECT_EQ(TeamBatch::open(again[0], key, QStringLiteral("E1"), QStringLiteral("O2")), second);

  // Another team's key, another team, another sender, a cut packet: refused.
  const QByteArray& p = packets[1];
  EXPECT_THROW(TeamBatch::open(p, TeamKey::random(), QStringLiteral("E1"), QStringLiteral("O2")), TeamError);
  EXPECT_THROW(TeamBatch::open(p, key, QStringLiteral("E9"), QStringLiteral("O2")), TeamError);
  EXPECT_THROW(TeamBatch::open(p, key, QStringLiteral("E1"), QStringLiteral("O3")), TeamError);
  EXPECT_THROW(TeamBatch::open(p.left(27), key, QStringLiteral("E1"), QStringLiteral("O2")), TeamError);
  // A batch that names another sender inside is refused even when sealed for this one.
  const TeamBatch lying{1, QStringLiteral("O3"), {fileChange(1)}};
  // Sealed directly with the key and with the associated data for O2, so decryption succeeds. The
  // refusal has to come from comparing the sender O3 written inside with the one expected.
  const QByteArray forged = key.seal(QJsonDocument(lying.toJson()).toJson(), TeamBatch::associated("E1", "O2"));
  EXPECT_THROW(TeamBatch::open(forged, key, QStringLiteral("E1"), QStringLiteral("O2")), TeamError);
  // A later version opens to nothing; one bad change spoils its packet.
  const QByteArray v2 = key.seal(R"({"version":2,"sender":"O2","changes":[{"kind":"gone","date":0}]})",
                                 TeamBatch::associated("E1", "O2"));
  // A version the reader does not know gives an empty list without an exception, unlike a damaged
  // packet, which throws.
  EXPECT_TRUE(TeamBatch::open(v2, key, QStringLiteral("E1"), QStringLiteral("O2")).isEmpty());
  const QByteArray spoiled =
      key.seal(R"({"version":1,"sender":"O2","changes":[{"kind":"gone","date":0},{"kind":"x","date":0}]})",
               TeamBatch::associated("E1", "O2"));
  // The first change is valid on its own, yet nothing is returned: a packet is read whole or
  // refused.
  EXPECT_THROW(TeamBatch::open(spoiled, key, QStringLiteral("E1"), QStringLiteral("O2")), TeamError);
}

TEST(TeamBatch, APacketHoldsTheTextTheGeneralJsonWriterGivesAndReadsBackTheSame) {
  const TeamKey key = TeamKey::random();
  const QList<TeamChange> changes = awkwardChanges();
  // With two changes to a packet, the sequence starts at 41 and rises by one for each, so the
  // three packets carry 41, 42 and 43.
  const auto packets = TeamBatch::seal(changes, key, 2, QStringLiteral("E1"), QStringLiteral("O2"), 41);
  ASSERT_EQ(packets.size(), 3);
  for (qsizetype i = 0; i < packets.size(); ++i) {
    // The second packet, for example, must hold changes 2 and 3 with sequence 42. `mid` stops at
    // the end of the list, so the last packet may hold fewer than two.
    const TeamBatch expected{1, QStringLiteral("O2"), changes.mid(i * 2, 2), 41 + i};
    const QByteArray text = key.open(packets[i], TeamBatch::associated("E1", "O2"));
    // The comparison is byte for byte, so key order, spacing, escapes and number forms must all
    // match what Qt's compact writer produces.
    EXPECT_EQ(text, QJsonDocument(expected.toJson()).toJson(QJsonDocument::Compact));
    const TeamBatch back = TeamBatch::openBatch(packets[i], key, QStringLiteral("E1"), QStringLiteral("O2"));
    EXPECT_EQ(back.changes, expected.changes);
    EXPECT_EQ(back.sequence, expected.sequence);
    const auto general = generalRead(text, QStringLiteral("O2"));
    // Stops the test here, since the next line reads through the optional.
    ASSERT_TRUE(general);
    EXPECT_EQ(back.changes, general->changes) << text.toStdString();
  }
  // Without a sequence or a sender, the keys the general writer leaves out are left out.
  const TeamBatch bare{1, QString(), {TeamChange::of(TeamChange::Kind::gone)}, 0};
  const auto unnamed = TeamBatch::seal(bare.changes, key, 10, QStringLiteral("E1"), QString());
  EXPECT_EQ(key.open(unnamed.front(), TeamBatch::associated("E1", QString())),
            QJsonDocument(bare.toJson()).toJson(QJsonDocument::Compact));
  // With the sender's public key and the key's generation: the same text, read back by both readers; a build
  // before them reads the changes and passes the keys over.
  TeamBatch keyed{1, QStringLiteral("O2"), {fileChange(3)}, 7};
  // A public key of 32 bytes is accepted. The four Base64 characters used in the bad cases below
  // hold just three bytes and are refused.
  keyed.publicKey = QByteArray(32, 'k');
  keyed.generation = 2;
  const auto sealedKeyed =
      TeamBatch::seal(keyed.changes, key, 10, QStringLiteral("E1"), QStringLiteral("O2"), 7, keyed.publicKey, 2);
  const QByteArray keyedText = key.open(sealedKeyed.front(), TeamBatch::associated("E1", "O2"));
  EXPECT_EQ(keyedText, QJsonDocument(keyed.toJson()).toJson(QJsonDocument::Compact));
  const TeamBatch keyedBack =
      TeamBatch::openBatch(sealedKeyed.front(), key, QStringLiteral("E1"), QStringLiteral("O2"));
  EXPECT_EQ(keyedBack.publicKey, keyed.publicKey);
  EXPECT_EQ(keyedBack.generation, 2);
  EXPECT_EQ(keyedBack.changes, keyed.changes);
  const auto keyedGeneral = generalRead(keyedText, QStringLiteral("O2"));
  ASSERT_TRUE(keyedGeneral);
  EXPECT_EQ(keyedGeneral->publicKey, keyed.publicKey);
  // In turn: a public key that is too short, a generation of 0 and a rotation given as an array.
  // Each text is sealed correctly, so the refusal comes from reading the fields and not from
  // decryption.
  for (const char* bad : {R"({"changes":[],"publique":"AAAA","sender":"O2","version":1})",
                          R"({"changes":[],"generation":0,"sender":"O2","version":1})",
                          R"({"changes":[],"rotation":[],"sender":"O2","version":1})"})
    EXPECT_THROW(TeamBatch::openBatch(key.seal(bad, TeamBatch::associated("E1", "O2")), key, QStringLiteral("E1"),
                                      QStringLiteral("O2")),
                 TeamError)
        << bad;
  // Infinity has no JSON form either, so `seal` throws and no packet is made from the list.
  TeamChange infinite = fileChange(1);
  infinite.duration = std::numeric_limits<double>::infinity();
  EXPECT_THROW(TeamBatch::seal({infinite}, key, 10, QStringLiteral("E1"), QStringLiteral("O2")), TeamError);
}

// No expected result stands beside the texts: the general reader decides, and the packet reader
// must give the same answer. A new text can be added without working out its outcome.
TEST(TeamBatch, AnyPacketTextOpensToWhatTheGeneralJsonReaderMakesOfIt) {
  const TeamKey key = TeamKey::random();
  // The texts vary layout and key order, repeat a key, and use escapes, a lone surrogate, invalid
  // UTF-8 and a bare tab in a string. Numbers are taken to their edges: 9223372036854775808 is one
  // past the largest 64-bit size, 1e400 is beyond a double, and 01 is not valid JSON. The last
  // ones break the syntax with trailing text, a missing brace, an extra comma or an array at the
  // top.
  const char* const texts[] = {
      R"({"changes":[],"sender":"O2","sequence":3,"version":1})",
      R"({"changes":[{"date":0,"kind":"gone"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"gone"}],"sender":"O2","version":2})",
      R"({ "changes": [ {"date": 0, "kind": "gone"} ], "sender": "O2", "version": 1 })",
      R"({"version":1,"sender":"O2","changes":[{"kind":"gone","date":1.5}]})",
      R"({"changes":[{"date":0,"kind":"gone"}],"sender":"O2","sender":"O3","version":1})",
      R"({"changes":[{"date":0,"kind":"gone","extra":{"a":[1,{"b":null}]}}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"gone","path":null}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"gone","path":"\u00e9\/\u0041\ud83c\udfac"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"gone","path":"a\u0000b"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"gone","path":"\ud800"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"gone","path":"\x"}],"sender":"O2","version":1})",
      "{\"changes\":[{\"date\":0,\"kind\":\"gone\",\"path\":\"a\xff\xfe\"}],\"sender\":\"O2\",\"version\":1}",
      "{\"changes\":[{\"date\":0,\"kind\":\"gone\",\"path\":\"\xc3\xa9\xef\xbf\xbe\"}],\"sender\":\"O2\",\"version\":"
      "1}",
      "{\"changes\":[{\"date\":0,\"kind\":\"gone\",\"path\":\"tab\there\"}],\"sender\":\"O2\",\"version\":1}",
      R"({"changes":[{"date":0,"kind":"file","size":5.0}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"file","size":-0}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"file","size":9223372036854775807}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"file","size":9223372036854775808}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"duration":1e400,"kind":"file"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"duration":2.5E-3,"fps":-7,"kind":"file"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"duration":01,"kind":"file"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":1e13,"kind":"gone"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":1.0000001e13,"kind":"gone"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":"0","kind":"gone"}],"sender":"O2","version":1})",
      R"({"changes":[{"kind":"gone"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"teleport"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"volume","role":"studio"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"keywords":["a",2],"kind":"file"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"keywords":[],"kind":"file"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"thumbnail","thumbnail":"AAH/"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"thumbnail","thumbnail":"pas du base64 !"}],"sender":"O2","version":1})",
      R"({"changes":[{"date":0,"kind":"gone"}],"sender":"O3","version":1})",
      R"({"changes":[{"date":0,"kind":"gone"}],"sender":"O2","sequence":0,"version":1})",
      R"({"changes":[{"date":0,"kind":"gone"}],"sender":"O2","sequence":null,"version":1})",
      R"({"changes":[{"date":0,"kind":"gone"}],"sender":"O2","version":1.0})",
      R"({"changes":[{"date":0,"kind":"gone"}],"sender":"O2"})",
      R"({"changes":[{"date":0,"kind":"gone"}],"sender":"O2","version":1}x)",
      R"({"changes":[{"date":0,"kind":"gone"}],"sender":"O2","version":1)",
      R"({"changes":[{"date":0,"kind":"gone"},],"sender":"O2","version":1})",
      R"([{"changes":[]}])",
  };
  for (const char* text : texts) {
    const auto general = generalRead(text, QStringLiteral("O2"));
    const auto fast = opened(text, key);
    // Whether each reader accepts the text is compared first, and a mismatch stops the test before
    // either optional is read.
    ASSERT_EQ(fast.has_value(), general.has_value()) << text;
    // Here both readers have refused the text, which counts as agreement.
    if (!fast) continue;
    EXPECT_EQ(fast->changes, general->changes) << text;
    EXPECT_EQ(fast->sequence, general->sequence) << text;
    EXPECT_EQ(fast->version, general->version) << text;
  }
}

// What a teammate's computer sends is outside input: packets of real changes, damaged at random, open to what the
// general JSON reader makes of them, or are refused by both.
TEST(TeamBatch, DamagedPacketsOpenAsTheGeneralReaderReadsThem) {
  const TeamKey key = TeamKey::random();
  const QList<QByteArray> seeds = team_packet_fuzz::seeds(key);
  // The loop damages these packets, so an empty list would leave it nothing to work on.
  ASSERT_FALSE(seeds.isEmpty());
  // A fixed seed makes the generator give the same numbers on each run, although the team key is
  // new each time.
  std::mt19937 random(59);
  team_packet_fuzz::Tally tally;
  // The loop ends through the tally that `one` updates, after 20000 tries. `one` returns a text
  // when the two readers disagree, and FAIL then leaves the test with that text as its message.
  while (tally.tried < 20000) {
    if (const auto differs = team_packet_fuzz::one(random, key, seeds, tally)) FAIL() << differs->toStdString();
  }
  // Enough of them still open that the comparison reads their changes, not only the refusals.
  EXPECT_GT(tally.opened, 300);
}

// The stored word and the label are separate texts: `toString` gives a lower-case word, while
// `label` gives one with a capital for display. Reading a word back depends on case, so "archive"
// is known and "Archive" is not.
TEST(TeamRoles, WordsAndLabels) {
  EXPECT_EQ(toString(TeamDiskRole::sauvegarde), QStringLiteral("sauvegarde"));
  EXPECT_EQ(label(TeamDiskRole::travail), QStringLiteral("Travail"));
  EXPECT_EQ(teamDiskRoleFromString(QStringLiteral("archive")), TeamDiskRole::archive);
  EXPECT_FALSE(teamDiskRoleFromString(QStringLiteral("Archive")));
  EXPECT_EQ(teamRoleFromString(QStringLiteral("lecture")), TeamRole::lecture);
  // An unknown role gives no value and does not fall back to some default role.
  EXPECT_FALSE(teamRoleFromString(QStringLiteral("root")));
  EXPECT_EQ(toString(TeamRole::admin), QStringLiteral("admin"));
}

}  // namespace

namespace {

// Qt's strict decoder is the reference here, so the texts carry no expected results. Both decoders
// must accept the same texts and give the same bytes.
TEST(TeamBatch, APacketsBase64ReadsAsQtReadsIt) {
  // Short texts with their padding complete, missing or cut short, and one with a single
  // character, which is too little to hold a byte.
  QStringList texts{QString(),
                    QStringLiteral("QQ=="),
                    QStringLiteral("QUI="),
                    QStringLiteral("QUJD"),
                    QStringLiteral("QQ"),
                    QStringLiteral("QUI"),
                    QStringLiteral("Q"),
                    QStringLiteral("QQ=")};
  // These cover leftover bits that are not zero, padding alone or in the middle, a space, a line
  // break, the URL alphabet's dash and underscore, and two padded texts joined. U+0141 tests
  // narrowing: its low byte is 0x41, the letter A, so a decoder that simply dropped the high byte
  // would accept it.
  texts << QStringLiteral("QR==") << QStringLiteral("====") << QStringLiteral("QU=J") << QStringLiteral("QU JD")
        << QStringLiteral("QUJD\n") << QStringLiteral("QUJ-") << QStringLiteral("QUJ_") << QStringLiteral("QUJ\u00e9")
        << QStringLiteral("QUJ\u0141") << QStringLiteral("QQ==QQ==");
  // Sizes 1, 2 and 3 end in two padding signs, one and none. For the longer ones, 400 leaves one
  // byte after the groups of three and 4097 leaves two.
  for (int size : {1, 2, 3, 400, 4097}) {
    QByteArray bytes(size, Qt::Uninitialized);
    // Size 3 gives the bytes 3, 40 and 77. As 37 is odd, any 256 successive steps reach each byte
    // value once, so the two long sizes contain them all.
    for (int i = 0; i < size; ++i) bytes[i] = char(i * 37 + size);
    texts << QString::fromLatin1(bytes.toBase64())
          << QString::fromLatin1(bytes.toBase64(QByteArray::OmitTrailingEquals));
  }
  for (const QString& text : texts) {
    // Without the abort option Qt skips characters outside the alphabet and still returns data,
    // which would make it useless as a strict reference.
    const auto qt = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto ours = TeamBatch::fromBase64(text);
    // Agreement on acceptance is settled before the bytes are compared, so neither result is read
    // when its decoder refused the text.
    ASSERT_EQ(ours.has_value(), bool(qt)) << text.toStdString();
    if (ours) {
      EXPECT_EQ(*ours, *qt) << text.toStdString();
    }
  }
}

}  // namespace
