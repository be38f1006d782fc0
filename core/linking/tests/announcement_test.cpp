/*
 * Checks the announcement record from both sides: the exact bytes toTxt writes, and what fromTxt
 * and the tag and key readers make of records built by hand, cut or damaged. Two helpers stand
 * apart from the code under test: strings takes a record apart by its length bytes, and record
 * puts one together from raw entries, so a mistake shared by writer and reader would still show.
 * The tests share no state and can run in any order.
 */
#include "core/linking/announcement.h"

#include <gtest/gtest.h>

#include <random>

#include <QList>

namespace {

// The record's strings, each checked against the length byte before it.
QList<QByteArray> strings(const QByteArray& txt) {
  QList<QByteArray> out;
  for (qsizetype at = 0; at < txt.size();) {
    const int n = static_cast<unsigned char>(txt.at(at));
    // A failed expectation does not stop the loop; mid then returns what is left and the position
    // passes the end, which finishes it.
    EXPECT_LE(at + 1 + n, txt.size());
    out << txt.mid(at + 1, n);
    at += 1 + n;
  }
  return out;
}

// Writes the entries as given, with no cutting or escaping, so a test can send what toTxt would
// not. Each entry must stay within 255 bytes to fit its length byte.
QByteArray record(const QList<QByteArray>& entries) {
  QByteArray txt;
  for (const QByteArray& e : entries) txt += char(e.size()) + e;
  return txt;
}

Announcement sample(QStringList shares, QString event = {}) {
  return Announcement{QStringLiteral("central"), QStringLiteral("montage-1.local"), std::move(shares),
                      std::move(event)};
}

}  // namespace

TEST(Announcement, WritesTheFourKeysInOrder) {
  const Announcement a =
      sample({QStringLiteral("Vantel-Reseau"), QStringLiteral("SSD Rouge")}, QStringLiteral("Mariage Dupont"));
  // Comparing the whole list makes an extra key or a changed order fail too.
  EXPECT_EQ(strings(a.toTxt()), (QList<QByteArray>{"role=central", "host=montage-1.local",
                                                   "shares=Vantel-Reseau|SSD Rouge", "event=Mariage Dupont"}));
  // Empty shares and an empty event are still written, as keys with nothing after '='.
  EXPECT_EQ(strings(Announcement{QStringLiteral("poste"), QStringLiteral("p.local"), {}, {}}.toTxt()),
            (QList<QByteArray>{"role=poste", "host=p.local", "shares=", "event="}));
}

TEST(Announcement, ReadsWhatOtherComputersSend) {
  struct Case {
    const char* what;
    QList<QByteArray> entries;
    std::optional<Announcement> expected;
  };
  // In the "HOST" case the key is lowered before it is stored, so the later "host" finds its place
  // taken. In the gap case the reader looks for "shares1", finds none and never asks for
  // "shares2".
  const Case cases[] = {
      {"no host", {"role=central", "shares=A"}, std::nullopt},
      {"no role", {"host=h.local"}, Announcement{QStringLiteral("poste"), QStringLiteral("h.local"), {}, {}}},
      {"empty shares", {"host=h.local", "shares="}, Announcement{"poste", "h.local", {}, {}}},
      {"empty pieces dropped", {"host=h.local", "shares=A||B|"}, Announcement{"poste", "h.local", {"A", "B"}, {}}},
      {"other role kept", {"role=regie", "host=h.local", "event=Gala"}, Announcement{"regie", "h.local", {}, "Gala"}},
      {"first key wins, keys any case", {"HOST=a.local", "host=b.local"}, Announcement{"poste", "a.local", {}, {}}},
      {"key without value", {"host=h.local", "event"}, Announcement{"poste", "h.local", {}, {}}},
      {"a numbered piece after a gap is not read",
       {"host=h.local", "shares=A|B", "shares2=C"},
       Announcement{"poste", "h.local", {"A", "B"}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Announcement::fromTxt(record(c.entries)), c.expected);
  }
  // An empty record is well formed but has no host, whereas the next one is refused while its
  // strings are being read.
  EXPECT_EQ(Announcement::fromTxt(QByteArray()), std::nullopt);
  // The length byte 0x20 claims 32 bytes and only 6 follow.
  EXPECT_EQ(Announcement::fromTxt(QByteArray("\x20host=h")), std::nullopt) << "a length past the end";
}

TEST(Announcement, ShareNamesWithBarsBackslashesAndAccentsComeBackWhole) {
  const QStringList names{QStringLiteral("Prises A|B"), QStringLiteral("C:\\Rushs\\"), QStringLiteral("Été \\|"),
                          QStringLiteral("|")};
  const QByteArray txt = sample(names).toTxt();
  // String 2 is the share list, after role and host. The name ending in a backslash is the
  // delicate one: its two backslashes stand right before a separator bar, and must read as one
  // backslash and then a split. In "Été \|" the backslash is doubled and the bar gets its own,
  // three in a row.
  EXPECT_EQ(strings(txt).at(2), QByteArray("shares=Prises A\\|B|C:\\\\Rushs\\\\|\xC3\x89t\xC3\xA9 \\\\\\||\\|"));
  EXPECT_EQ(Announcement::fromTxt(txt)->shares, names);
}

TEST(Announcement, ALongShareListGoesOnOverNumberedKeysAndNoStringPassesTheLimit) {
  QStringList names;
  // Each name holds a bar to escape and accents of two bytes. The 40 names come to 1189 bytes with
  // escapes and separators, which takes five strings.
  for (int i = 0; i < 40; ++i) names << QStringLiteral("Disque d'été n°%1 | copie").arg(i);
  const Announcement a = sample(names, QString(300, QChar(0x00E9)));
  const QByteArray txt = a.toTxt();
  const QList<QByteArray> all = strings(txt);
  for (const QByteArray& s : all) EXPECT_LE(s.size(), Announcement::maxString) << s.left(20).constData();
  // Asserted, not just expected, because the lines below index into the list.
  ASSERT_GE(all.size(), 6);
  EXPECT_TRUE(all.at(2).startsWith("shares="));
  EXPECT_TRUE(all.at(3).startsWith("shares1="));
  EXPECT_TRUE(all.at(4).startsWith("shares2="));
  const std::optional<Announcement> back = Announcement::fromTxt(txt);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->shares, names);
  // The event is cut between characters, never inside one.
  EXPECT_TRUE(a.event.startsWith(back->event));
  // "event=" leaves 249 bytes, and "é" takes two, so 124 characters fit and one byte stays unused.
  EXPECT_EQ(back->event.toUtf8().size(), 248);
}

// Another computer's record is outside input: bytes of any shape, and a real record cut, flipped or grown at random,
// are read or refused, never a crash, and what is read is a record of this form again.
TEST(Announcement, HostileRecordsAreReadOrRefusedNeverACrash) {
  Announcement a;
  a.role = QStringLiteral("central");
  a.host = QStringLiteral("regie.local");
  a.shares = {QStringLiteral("Vantel-Reseau"), QStringLiteral("SSD Bleu|2")};
  a.event = QStringLiteral("P-Mariage");
  const QByteArray real = a.toTxt();
  // The fixed seed gives the same records on every run, so the round number printed on failure is
  // enough to find the record again.
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    QByteArray txt = real;
    // One round in four takes arbitrary bytes, from 0 to 599 of them; the others start from the
    // real record and change it one to eight times.
    if (round % 4 == 0) {
      txt = QByteArray(int(random() % 600), '\0');
      for (char& c : txt) c = char(random());
    } else {
      const int changes = 1 + int(random() % 8);
      // A truncation at 0 empties the record, and the modulo below would then divide by zero.
      for (int k = 0; k < changes && !txt.isEmpty(); ++k) {
        const int at = int(random() % txt.size());
        switch (random() % 3) {
          case 0: txt[at] = char(random()); break;
          case 1: txt.truncate(at); break;
          default: txt.insert(at, QByteArray(int(random() % 300), char(random()))); break;
        }
      }
    }
    if (const std::optional<Announcement> read = Announcement::fromTxt(txt)) {
      // Only readability is asked, not equality: invalid bytes decode to replacement characters,
      // and a host or event that grows past its room is cut on writing.
      const std::optional<Announcement> again = Announcement::fromTxt(read->toTxt());
      ASSERT_TRUE(again.has_value()) << round;
    }
  }
}

// The machine's tag rides after the four keys; an older record has none and reads as before. The tag is a digest
// of the identity, never the identity itself, and one identity always gives the same tag.
TEST(Announcement, TheMachineTagRidesAlongWithoutTheIdentityItself) {
  const QString id = QStringLiteral("3f2a9c0d1e4b4c5d8e7f6a5b4c3d2e1f");
  const QString tag = Announcement::machineTag(id);
  EXPECT_EQ(tag.size(), 32);
  EXPECT_EQ(tag, Announcement::machineTag(id));
  // This identity differs from the first in its last digit only.
  EXPECT_NE(tag, Announcement::machineTag(QStringLiteral("3f2a9c0d1e4b4c5d8e7f6a5b4c3d2e10")));
  EXPECT_TRUE(Announcement::machineTag(QString()).isEmpty());

  const Announcement a = sample({QStringLiteral("Vantel-Reseau")});
  const QByteArray txt = Announcement::withMachine(a.toTxt(), tag);
  EXPECT_EQ(strings(txt).last(), "machine=" + tag.toLatin1());
  // Searches the raw bytes of the whole record, not just the tag's entry.
  EXPECT_FALSE(txt.contains(id.toLatin1()));
  EXPECT_EQ(Announcement::fromTxt(txt), a) << "the other keys read as before";
  EXPECT_EQ(Announcement::machineOf(txt), tag);
  EXPECT_EQ(Announcement::withMachine(a.toTxt(), QString()), a.toTxt());
  // Three ways to have no tag: the key is absent, the record is refused (0xF0 claims 240 bytes),
  // or there are no entries at all.
  const struct {
    const char* what;
    QByteArray txt;
  } none[] = {{"an older record", a.toTxt()},
              {"a broken record", QByteArray("\xF0machine=abc")},
              {"nothing", QByteArray()}};
  for (const auto& c : none) EXPECT_TRUE(Announcement::machineOf(c.txt).isEmpty()) << c.what;
}

// The central's receipt key rides beside the machine tag; a record without one reads none.
TEST(Announcement, TheCentralsReceiptKeyRidesAlong) {
  const Announcement a = sample({QStringLiteral("Vantel-Reseau")});
  // 32 bytes make 44 base64 characters, well within the 251 that fit.
  const QString key = QString::fromLatin1(QByteArray(32, '\x11').toBase64());
  const QByteArray txt = Announcement::withReceiptKey(Announcement::withMachine(a.toTxt(), QStringLiteral("t")), key);
  EXPECT_EQ(Announcement::receiptKeyOf(txt), key);
  EXPECT_EQ(Announcement::machineOf(txt), QStringLiteral("t"));
  // The two added keys do not take part in the comparison, as Announcement has no field for them.
  EXPECT_EQ(Announcement::fromTxt(txt), a);
  EXPECT_EQ(Announcement::withReceiptKey(a.toTxt(), QString()), a.toTxt());
  // 300 characters are over the limit, so the record comes back unchanged.
  EXPECT_EQ(Announcement::withReceiptKey(a.toTxt(), QString(300, u'A')), a.toTxt()) << "never a cut key";
  EXPECT_TRUE(Announcement::receiptKeyOf(a.toTxt()).isEmpty());
}
