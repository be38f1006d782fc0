/*
 * Checks which signed envelopes are accepted or refused, how a package address is told from a page
 * address, and how a file is hashed. The verification tests start from one valid JSON text, sign
 * it with a SigningKey, alter the text, the signature or the key, and pass the result through
 * problemOf, which turns the thrown refusal into a value that can be compared. The last test sends
 * thousands of random edits down the same path.
 */
#include "core/updates/update_announcement.h"
#include "core/updates/tests/signing_key.h"

#include "common/vantel_error.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRandomGenerator>

#include <optional>

namespace {

using Problem = UpdateAnnouncement::Problem;

// The tests edit this text by plain replacement, so its exact spelling matters: a pattern that
// stopped matching would leave the payload valid and its case would no longer exercise anything.
// It contains no line feed. The four-character digest passes because verify requires sha256 to be
// a string and does not look at its length.
const QByteArray good = R"({"build": 500, "version": "2.0", "notes": "Nouveautés", )"
                        R"("url": "https://maj.vantel.example/v/vantel-2.0.tar.gz", "sha256": "AB12"})";

// An empty result means the envelope was accepted. Only Refused is caught, so any other exception
// escapes and fails the calling test. The default running build, 499, is one below the 500 in the
// sample, which lets the signature and address cases get past the build check.
std::optional<Problem> problemOf(const QByteArray& envelope, const QByteArray& key, qint64 running = 499,
                                 const QString& host = QStringLiteral("maj.vantel.example")) {
  try {
    UpdateAnnouncement::verify(envelope, key, host, running);
    return std::nullopt;
  } catch (const UpdateAnnouncement::Refused& r) {
    return r.problem;
  }
}

QByteArray withUrl(const char* url) {
  QByteArray p = good;
  return p.replace("https://maj.vantel.example/v/vantel-2.0.tar.gz", url);
}

TEST(UpdateAnnouncement, SignedEnvelopeGivesTheRecord) {
  SigningKey key;
  const UpdateAnnouncement a =
      UpdateAnnouncement::verify(key.envelope(good), key.publicKey(), QStringLiteral("maj.vantel.example"), 499);
  EXPECT_EQ(a.build, 500);
  EXPECT_EQ(a.version, u"2.0");
  EXPECT_EQ(a.notes, QStringLiteral("Nouveautés"));
  EXPECT_EQ(a.sha256, u"AB12");
  EXPECT_TRUE(a.isPackage());
  // Encoding and decoding keep all five fields.
  EXPECT_EQ(UpdateAnnouncement::fromJson(QJsonDocument(a.toJson()).toJson()), a);
}

TEST(UpdateAnnouncement, EachRefusalHasItsProblem) {
  SigningKey key, other;
  const QByteArray pk = key.publicKey();
  QByteArray tampered = key.envelope(good);
  // The edit comes after signing and keeps the JSON well formed, so nothing but the signature can
  // reveal it.
  tampered.replace("\"build\": 500", "\"build\": 900");
  QByteArray crlf = good;
  // This CRLF is inside the signed text. verify scans from the end, meets the separator before the
  // signature first, and so leaves these two bytes in the payload, where the signature covers
  // them.
  crlf.replace("\"notes\"", "\r\n\"notes\"");
  // The expected problems also pin the order of the checks. The non-UTF-8 payload is correctly
  // signed yet unreadable, because decoding is tested first; a line feed after the signature
  // becomes the split point, leaves an empty signature text and gives badSignature.
  const struct {
    const char* name;
    QByteArray envelope;
    QByteArray key;
    std::optional<Problem> expected;
  } cases[] = {
      {"line feed after the signature", key.envelope(good) + '\n', pk, Problem::badSignature},
      {"blanks and CR around the signature", good + "\n \t" + key.sign(good).toBase64() + "\r ", pk, std::nullopt},
      {"payload over several lines", key.envelope(crlf), pk, std::nullopt},
      {"no line feed at all", good, pk, Problem::unreadable},
      {"not UTF-8", key.envelope(QByteArray(good).replace("2.0", "\xff\xfe")), pk, Problem::unreadable},
      {"signature of another key", other.envelope(good), pk, Problem::badSignature},
      {"payload changed after signing", tampered, pk, Problem::badSignature},
      {"signature not Base64", good + "\n%%%%", pk, Problem::badSignature},
      {"signature too short", good + '\n' + key.sign(good).left(40).toBase64(), pk, Problem::badSignature},
      {"empty key", key.envelope(good), QByteArray(), Problem::badSignature},
      {"key of 31 bytes", key.envelope(good), pk.left(31), Problem::badSignature},
      {"signed text that is not an announcement", key.envelope("[1,2]"), pk, Problem::unreadable},
      {"unknown key is ignored", key.envelope(QByteArray(good).replace("{", R"({"extra": true, )")), pk, std::nullopt},
      {"sha256 missing", key.envelope(QByteArray(good).replace(R"(, "sha256": "AB12")", "")), pk, Problem::unreadable},
      {"build as text", key.envelope(QByteArray(good).replace("500", "\"500\"")), pk, Problem::unreadable},
      {"plain web scheme", key.envelope(withUrl("http://maj.vantel.example/a.tar")), pk, Problem::wrongHost},
      {"scheme in capitals", key.envelope(withUrl("HTTPS://maj.vantel.example/a.tar")), pk, Problem::wrongHost},
      {"another host", key.envelope(withUrl("https://ailleurs.example/a.tar")), pk, Problem::wrongHost},
      {"host as a prefix", key.envelope(withUrl("https://maj.vantel.example.evil.example/a.tar")), pk,
       Problem::wrongHost},
      {"no host", key.envelope(withUrl("https:///a.tar")), pk, Problem::wrongHost},
      {"explicit port", key.envelope(withUrl("https://maj.vantel.example:8443/a.tar?x=1")), pk, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(problemOf(c.envelope, c.key), c.expected) << c.name;
}

TEST(UpdateAnnouncement, OnlyANewerBuildIsOffered) {
  SigningKey key;
  // The comparison is strict: build 500 announced to a running 500 is refused just as it is to a
  // running 501, and 499 is the highest running build that accepts it.
  EXPECT_EQ(problemOf(key.envelope(good), key.publicKey(), 500), Problem::notNewer);
  EXPECT_EQ(problemOf(key.envelope(good), key.publicKey(), 501), Problem::notNewer);
  EXPECT_EQ(problemOf(key.envelope(good), key.publicKey(), 499), std::nullopt);
}

// isPackage is called on a record that never went through verify, so scheme and host play no part
// here. The rows cover letter case, a query after the path, a percent-encoded dot, a trailing
// slash that spoils the ending, and addresses that are invalid or empty.
TEST(UpdateAnnouncement, PackageOrPage) {
  const struct {
    const char* url;
    bool package;
  } cases[] = {
      {"https://h/vantel.tar", true},
      {"https://h/VANTEL.TAR.GZ", true},
      {"https://h/vantel.tar.xz?jeton=1", true},
      {"https://h/a%2Etar", true},
      {"https://h/telecharger", false},
      {"https://h/vantel.dmg", false},
      {"https://h/vantel.tar/", false},
      {"http://[::1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    UpdateAnnouncement a;
    a.url = QString::fromLatin1(c.url);
    EXPECT_EQ(a.isPackage(), c.package) << c.url;
  }
}

TEST(UpdateAnnouncement, Sha256ReadsInPieces) {
  const QString dir = vantel::test::makeTempDir();
  // The sizes surround the 1 MiB read buffer: 0 bytes ends on the first read, and 1048576 + 7
  // bytes needs a second read that fills only the start of the buffer.
  const struct {
    qint64 size;
    const char* hex;
  } cases[] = {
      {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {1 << 20, nullptr},  // one full piece then an empty read: compared with sha256sum
      {(1 << 20) + 7, nullptr},
  };
  for (const auto& c : cases) {
    const QString path = dir + QStringLiteral("/f") + QString::number(c.size);
    vantel::test::writeRandomFile(path, c.size, 3);
    QString expected = QString::fromLatin1(c.hex);
    // A null hex means the expected digest is computed by the external sha256sum command, so this
    // test needs that tool on the machine.
    if (!c.hex) {
      const std::optional<QByteArray> out = vantel::test::standardOutputOf(QStringLiteral("sha256sum"), {path});
      ASSERT_TRUE(out);
      // sha256sum prints the digest first and the file name after it; the first 64 characters are
      // the digest.
      expected = QString::fromLatin1(out->left(64));
    }
    EXPECT_EQ(UpdateAnnouncement::sha256Hex(path), expected) << c.size;
  }
  EXPECT_THROW(UpdateAnnouncement::sha256Hex(dir + QStringLiteral("/absent")), VantelError);
}

// The envelope comes from another computer: mutated envelopes, signed or not, are refused or read, never more.
TEST(UpdateAnnouncement, MutatedEnvelopesAreOnlyRefusedOrRead) {
  SigningKey key;
  const QByteArray pk = key.publicKey();
  const QByteArray base = key.envelope(good);
  // The fixed seed repeats the same edits on every run, so a failing round can be reproduced.
  QRandomGenerator random(46);
  int accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    // Odd rounds damage a finished envelope, signature included; even rounds damage the bare JSON,
    // which is signed further down.
    QByteArray mutated = round % 2 ? base : QByteArray(good);
    const int edits = 1 + int(random.bounded(8));
    // The emptiness test matters because removals can consume the whole text, and the next edit
    // needs at least one byte to pick a position.
    for (int e = 0; e < edits && !mutated.isEmpty(); ++e) {
      const int at = int(random.bounded(mutated.size()));
      switch (random.bounded(4)) {
        case 0: mutated[at] = char(random.bounded(256)); break;
        case 1: mutated.remove(at, 1 + int(random.bounded(4))); break;
        case 2: mutated.insert(at, char(random.bounded(256))); break;
        default: mutated.insert(at, mutated.mid(int(random.bounded(mutated.size())), 16)); break;
      }
    }
    // Half the rounds sign the mutated text, so that the JSON reading is reached too.
    const QByteArray envelope = round % 2 ? mutated : key.envelope(mutated);
    const std::optional<Problem> p = problemOf(envelope, pk);
    if (!p) ++accepted;
  }
  // This holds as soon as one round is refused. The stronger check is in problemOf, where an
  // exception other than Refused would end the test as a failure.
  EXPECT_LT(accepted, 4000);
}

}  // namespace
