/*
 * Checks the journal an event keeps as a JSON array in a file of its own. encode and decode are
 * tested on bytes alone; append and load are then tested on files in a temporary folder, where
 * append extends the array in place and load either returns the entries or moves an unreadable
 * file out of the way. fileOf picks the file for an event from its record, and
 * ProjectName::pathComponent turns a name into a single path component or refuses it.
 */
#include "core/events/event_journal.h"
#include "core/ingest/project_name.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Dates are whole seconds in UTC, because the written form keeps no fraction and an entry with one
// would not compare equal after a reload.
EventLogEntry entry(const QString& text, int level, int second = 0) {
  return {QUuid::createUuid(), QDateTime(QDate(2026, 5, 1), QTime(10, 0, second), QTimeZone::utc()), text, level};
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same
// here.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper only; the calling test goes on. The parent folder must
// exist, since opening the file does not create it.
void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(EventJournal, AnEntryIsWrittenCompactInItsKeyOrderAndReadBackUnchanged) {
  // The id is given in lower case and expected in upper case, and the 456 ms are expected to
  // vanish, so this entry would not survive the round trip below unchanged.
  const EventLogEntry e{QUuid(QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427")),
                        QDateTime(QDate(2026, 5, 1), QTime(10, 2, 3, 456), QTimeZone::utc()), QStringLiteral("Carte A"),
                        -1};
  EXPECT_EQ(
      EventJournal::encode(e),
      R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","date":"2026-05-01T10:02:03Z","text":"Carte A","level":-1})");
  // Awkward texts come back as written; the fraction of the date is not kept.
  const QList<EventLogEntry> entries{entry(QStringLiteral("« Guillemets \" et \\ »"), 0),
                                     entry(QStringLiteral("chemin/avec/barres"), 1),
                                     entry(QStringLiteral("deux\nlignes\tet\u0001 contrôle"), 2), entry({}, 7)};
  const auto back = EventJournal::decode(EventJournal::encode(entries));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, entries);
  // JSON allows a slash to be escaped, so a\/b from another writer must decode to a/b.
  EXPECT_EQ(EventJournal::decode(R"([{"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","date":"2026-05-01T10:02:03Z",)"
                                 R"("text":"a\/b","level":0}])")
                ->first()
                .text,
            QStringLiteral("a/b"));
}

// One bad entry rejects the whole array. Skipping it instead would lose a line without the caller
// being told.
TEST(EventJournal, AJournalWithOneFaultyEntryDoesNotLoad) {
  const QByteArray good =
      R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","date":"2026-05-01T10:02:03Z","text":"a","level":0})";
  struct Case {
    const char* why;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"no level", R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","date":"2026-05-01T10:02:03Z","text":"a"})"},
      {"fractional seconds",
       R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","date":"2026-05-01T10:02:03.5Z","text":"a","level":0})"},
      {"local time",
       R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","date":"2026-05-01T10:02:03+02:00","text":"a","level":0})"},
      {"level as text",
       R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","date":"2026-05-01T10:02:03Z","text":"a","level":"0"})"},
      {"level not whole",
       R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","date":"2026-05-01T10:02:03Z","text":"a","level":0.5})"},
      {"no uuid", R"({"id":"carte","date":"2026-05-01T10:02:03Z","text":"a","level":0})"},
      {"text as number",
       R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","date":"2026-05-01T10:02:03Z","text":1,"level":0})"},
  };
  // The good entry must load alone first. Otherwise the rejections below could be its doing and
  // not that of the entry placed after it.
  ASSERT_TRUE(EventJournal::decode('[' + good + ']'));
  for (const Case& c : cases) EXPECT_FALSE(EventJournal::decode('[' + good + ',' + c.bytes + ']')) << c.why;
  EXPECT_FALSE(EventJournal::decode(good)) << "an object is no journal";
}

// Lines are added at the end of the file without rewriting what is there; the file stays one array throughout.
TEST(EventJournal, LinesAreAppendedInPlace) {
  QTemporaryDir dir;
  // The Evenements folder does not exist yet, so the first append has to create it.
  const QString file = dir.filePath("Evenements/P-Test-1777629600.json");
  QList<EventLogEntry> written;
  // Loading after each append shows that the file is a complete array at every step, not just at
  // the end.
  for (int i = 0; i < 3; ++i) {
    written.append(entry(QStringLiteral("ligne %1").arg(i), i - 1, i));
    EventJournal::append(file, written.last());
    const auto loaded = EventJournal::load(file);
    EXPECT_EQ(loaded.entries, written);
    EXPECT_FALSE(loaded.setAside);
  }
  // The inode number tells an append in place from a rewrite through a new file, which would put
  // another inode under the same name.
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
  const QByteArray old = bytesOf(file);
  EventJournal::append(file, entry(QStringLiteral("dernière"), 0));
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the journal was replaced instead of appended to";
  const QByteArray now = bytesOf(file);
  // Everything but the closing bracket is kept: [a,b] becomes [a,b,c], with the new text starting
  // where the ] was.
  EXPECT_TRUE(now.startsWith(old.left(old.size() - 1)));
  EXPECT_EQ(EventJournal::load(file).entries.size(), 4);

  // A journal some other writer left with white space after its bracket, or empty, still takes lines.
  const QString spaced = dir.filePath("spaced.json");
  // The closing bracket is not the last byte here and the array is empty, so the first line takes
  // no comma before it and the second does.
  put(spaced, "[ ]\n");
  EventJournal::append(spaced, written[0]);
  EventJournal::append(spaced, written[1]);
  EXPECT_EQ(EventJournal::load(spaced).entries, written.mid(0, 2));
}

// An unreadable journal is set aside, never replaced: the next line starts a new file beside it.
TEST(EventJournal, AnUnreadableJournalIsSetAsideBeforeANewOneIsWritten) {
  QTemporaryDir dir;
  const QString file = dir.filePath("P-Test-1.json");
  // This is valid JSON, but the entry has no level, which is enough to make the journal
  // unreadable.
  const QByteArray damaged =
      R"([{"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","date":"2026-05-01T10:02:03Z","text":"a"}])";
  put(file, damaged);
  const auto loaded = EventJournal::load(file);
  EXPECT_TRUE(loaded.entries.isEmpty());
  ASSERT_TRUE(loaded.setAside);
  EXPECT_TRUE(loaded.setAside->startsWith(file + QStringLiteral(".illisible-")));
  // load has moved the damaged file with its bytes unchanged, so the path is free and the append
  // below starts a new array.
  EXPECT_EQ(bytesOf(*loaded.setAside), damaged);
  const auto fresh = entry(QStringLiteral("nouvelle"), 0);
  EventJournal::append(file, fresh);
  EXPECT_EQ(EventJournal::load(file).entries, QList<EventLogEntry>{fresh});

  // A journal cut in the middle of a line takes no more lines: appending would bury the fault.
  const QString cut = dir.filePath("cut.json");
  put(cut, R"([{"id":"1B4E28BA-2FA1-11D2)");
  // append notices the broken end by itself, without a load beforehand, and leaves the file as it
  // was, as the next check shows.
  EXPECT_THROW(EventJournal::append(cut, fresh), FileError);
  EXPECT_EQ(bytesOf(cut), R"([{"id":"1B4E28BA-2FA1-11D2)");
  // A file that does not exist is an empty journal, not a damaged one.
  EXPECT_TRUE(EventJournal::load(dir.filePath("absent.json")).entries.isEmpty());
  EXPECT_FALSE(EventJournal::load(dir.filePath("absent.json")).setAside);
}

TEST(EventJournal, EachEventHasItsOwnFileEvenWhenTwoStartInOneSecond) {
  QTemporaryDir dir;
  const QDateTime start(QDate(2026, 5, 1), QTime(10, 0, 0, 700), QTimeZone::utc());
  EventRecord first{1, QStringLiteral("P-Mariage"), QStringLiteral("W"), {}, {}, start, {}};
  EventRecord second = first;
  second.id = 2;
  // 700 + 200 ms stays within the same second, so the project and the whole-second start alone
  // would give both events the same name.
  second.startedAt = start.addMSecs(200);
  const QString plain = dir.filePath("P-Mariage-%1.json").arg(start.toSecsSinceEpoch());
  EXPECT_EQ(EventJournal::fileOf(dir.path(), first, true), plain) << "the fraction of the start is dropped";
  EventJournal::append(plain, entry(QStringLiteral("premier"), 0));
  const auto secondFile = EventJournal::fileOf(dir.path(), second, true);
  ASSERT_TRUE(secondFile);
  EXPECT_NE(*secondFile, plain);
  EventJournal::append(*secondFile, entry(QStringLiteral("second"), 0));
  // After a restart each event finds its own journal again.
  EXPECT_EQ(EventJournal::fileOf(dir.path(), first, false), plain);
  // The last argument is now false, and the second event must get the name it was given before,
  // not the plain one that belongs to the first.
  EXPECT_EQ(EventJournal::fileOf(dir.path(), second, false), secondFile);

  // A project name never leaves the folder nor makes a path of its own.
  for (const char* name : {".", "..", "", "  "}) {
    EventRecord odd = first;
    odd.project = QString::fromUtf8(name);
    // Such names give no file at all rather than a substitute name.
    EXPECT_FALSE(EventJournal::fileOf(dir.path(), odd, true)) << name;
  }
  EventRecord climbing = first;
  // This name is accepted, but its slashes must not act as separators: the file still sits
  // directly in the given folder.
  climbing.project = QStringLiteral("../../etc/P-X");
  const auto inside = EventJournal::fileOf(dir.path(), climbing, true);
  ASSERT_TRUE(inside);
  EXPECT_EQ(QFileInfo(*inside).path(), dir.path());
}

TEST(EventJournal, NamesMadeIntoPathComponents) {
  struct Case {
    QString in;
    std::optional<QString> out;
  };
  // Outer white space is trimmed before the rest is replaced: in the fifth row the final tab
  // disappears while the inner line feed becomes an underscore. The names . and .. are refused,
  // while ../x is kept as .._x.
  const Case cases[] = {
      {QStringLiteral("P-Mariage"), QStringLiteral("P-Mariage")},
      {QStringLiteral(" Studio 2 "), QStringLiteral("Studio 2")},
      {QStringLiteral("a/b"), QStringLiteral("a_b")},
      {QStringLiteral("a\\b"), QStringLiteral("a_b")},
      {QStringLiteral("ligne\nretour\t"), QStringLiteral("ligne_retour")},
      {QStringLiteral("../x"), QStringLiteral(".._x")},
      {QStringLiteral("."), std::nullopt},
      {QStringLiteral(".."), std::nullopt},
      {QString(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ProjectName::pathComponent(c.in), c.out) << c.in.toStdString();
  // 255 bytes at most, cut between characters (é is two bytes, 😀 four).
  const auto longName = ProjectName::pathComponent(QString(200, QChar(0xE9)));
  ASSERT_TRUE(longName);
  // 200 × 2 = 400 bytes are too many, and a cut at 255 would split a character, so 127 of them
  // remain: 254 bytes.
  EXPECT_EQ(longName->toUtf8().size(), 254);
  const auto emoji = ProjectName::pathComponent(QString::fromUtf8("a") + QString::fromUtf8("😀").repeated(70));
  ASSERT_TRUE(emoji);
  // The input has 1 + 70 × 4 = 281 bytes. With 63 emoji it has 253, and one more would make 257.
  EXPECT_LE(emoji->toUtf8().size(), 255);
  // Each emoji is two UTF-16 units; ending on the first of them would leave half a character.
  EXPECT_FALSE(emoji->back().isHighSurrogate());
}

}  // namespace
