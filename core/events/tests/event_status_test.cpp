/*
 * Checks the JSON files that the computers of one event exchange through a shared folder: the
 * central status, the station statuses, the manifest and the backup receipt. Statuses are encoded
 * and decoded again, and edited JSON shows which changes make a whole file unreadable. The
 * exchange tests then follow station files by name, age and size up to the list a reader gets.
 * Numbers are clamped and texts neutralised on the way, so a decoded status can differ from the
 * one that was sent. The last test replaces the program-wide problem log and has to remove its
 * callback afterwards.
 */
#include "core/events/event_status.h"

#include "core/events/backup_receipt.h"
#include "core/events/event_manifest.h"
#include "core/events/json_file.h"
#include "platform/file_io.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The Z at the end of the texts makes the result UTC. A text that does not parse gives an invalid
// date, not an error.
QDateTime at(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// The lists mix items with and without their optional members: the second card has no operator and
// the second transfer no finish time. backupDisk, receiptKey and syncProblem stay unset until the
// test of the exact bytes adds them.
EventStatus fullStatus() {
  EventStatus s;
  s.central = QStringLiteral("Régie");
  s.project = QStringLiteral("P-2024-06-01 Mariage");
  s.updated = at("2024-06-01T09:30:00Z");
  // 3,000,000,000 bytes do not fit a signed 32-bit number, so the round trip also covers the width
  // of the field.
  s.cards = {{QStringLiteral("A001"), QStringLiteral("FX6"), QStringLiteral("Léa"), 12, 3'000'000'000LL,
              QStringLiteral("Attends · copie en cours · Ne formate pas : attends le vert."), false,
              at("2024-06-01T09:00:00Z")},
             {QStringLiteral("B001"), QStringLiteral("A7S"), std::nullopt, 3, 10, QStringLiteral("x"), true,
              at("2024-06-01T09:10:00Z")}};
  s.folders = {{QStringLiteral("2-RUSHS/A001"), 12, 4}};
  s.transfers = {{QStringLiteral("Travail → Sauvegarde"), 10, 100, 1.5e6, at("2024-06-01T09:40:00Z")},
                 {QStringLiteral("Carte · A001"), 0, 0, 0, std::nullopt}};
  s.disks = {{QStringLiteral("Travail"), QStringLiteral("T7"), 5'000'000'000'000LL}};
  // The id is random on each call, so a test that compares bytes must replace it first. The level
  // of -1 shows that this number may be negative.
  s.log = {{QUuid::createUuid(), at("2024-06-01T09:01:00Z"), QStringLiteral("Carte A001"), -1}};
  s.resolveReachable = true;
  s.lastSync = at("2024-06-01T09:20:00Z");
  s.resolveHost = QStringLiteral("192.168.1.10");
  s.resolveLibrary = QStringLiteral("Tournage");
  s.machine = QStringLiteral("0123abcd");
  return s;
}

StationStatus fullStation() {
  StationStatus s;
  s.name = QStringLiteral("Monteur 1");
  s.updated = at("2024-06-01T09:30:05Z");
  s.project = QStringLiteral("P-2024-06-01 Mariage");
  s.workDisk = QStringLiteral("SSD Léa");
  s.workFree = 42;
  s.transfers = {{QStringLiteral("Carte · B002"), 1, 2, 3, std::nullopt}};
  s.imports = {{QStringLiteral("B002"), at("2024-06-01T09:29:00Z"), true}};
  // Set to false, not left unset: it has to be written out as a value and not dropped like an
  // absent optional.
  s.resolveReachable = false;
  s.workUUID = QStringLiteral("net:10.0.0.2/ssd");
  s.subProjects = QStringList{QStringLiteral("Général"), QStringLiteral("Jour 1")};
  return s;
}

// Bytes that hold no JSON object give an empty one, so a check on its keys fails on the value and
// does not crash.
QJsonObject object(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }

TEST(EventStatusCodec, RoundTripsEveryFieldAndLeavesOptionalsOut) {
  const EventStatus s = fullStatus();
  // decode returns an optional, so this comparison also fails when nothing could be read.
  EXPECT_EQ(EventStatus::decode(s.encode()), s);
  const StationStatus st = fullStation();
  EXPECT_EQ(StationStatus::decode(st.encode()), st);

  EventStatus bare = s;
  bare.resolveReachable.reset();
  bare.lastSync.reset();
  bare.resolveHost.reset();
  bare.resolveLibrary.reset();
  bare.machine.reset();
  bare.cards = {};
  const QByteArray bytes = bare.encode();
  // An absent optional loses its key altogether. Readers do accept a null in such a place, as the
  // table of changes further down shows, but none is written.
  EXPECT_FALSE(bytes.contains("null"));
  EXPECT_FALSE(bytes.contains("lastSync"));
  EXPECT_TRUE(bytes.contains("\"cards\":[]"));  // a list is always written
  EXPECT_FALSE(bytes.contains('\n'));
  EXPECT_TRUE(bytes.contains("\"updated\":\"2024-06-01T09:30:00Z\""));
  EXPECT_EQ(EventStatus::decode(bytes), bare);

  // The log line's id: the standard 36-character form in upper case.
  const QString id = object(s.encode())[QStringLiteral("log")].toArray()[0].toObject()[QStringLiteral("id")].toString();
  // The default text of a QUuid has braces around it and is 38 characters long, so 36 rules it
  // out.
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(id, id.toUpper());
}

// What the other computers read: the bytes of a status with every optional member, numbers past 2^32 among them.
TEST(EventStatusCodec, WritesTheSameBytesForEveryOptionalMember) {
  EventStatus s = fullStatus();
  // A fixed id in place of the random one, given in lower case and expected in upper case below.
  s.log[0].id = QUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
  s.backupDisk = QStringLiteral("Sauvegarde");
  s.receiptKey = QStringLiteral("k1");
  s.syncProblem = QStringLiteral("hors ligne");
  // The keys are in alphabetical order because QJsonObject keeps them sorted; the order in which
  // the fields were set has no effect on the bytes.
  EXPECT_EQ(s.encode().toStdString(),
            R"({"backupDisk":"Sauvegarde","cards":[{"bytes":3000000000,"camera":"FX6","canFormat":false,)"
            R"("files":12,"importedAt":"2024-06-01T09:00:00Z","label":"A001","op":"Léa",)"
            R"("state":"Attends · copie en cours · Ne formate pas : attends le vert."},{"bytes":10,)"
            R"("camera":"A7S","canFormat":true,"files":3,"importedAt":"2024-06-01T09:10:00Z","label":"B001",)"
            R"("state":"x"}],"central":"Régie","disks":[{"free":5000000000000,"name":"T7","role":"Travail"}],)"
            R"("folders":[{"files":12,"id":"2-RUSHS/A001","onMirror":4}],"lastSync":"2024-06-01T09:20:00Z",)"
            R"("log":[{"date":"2024-06-01T09:01:00Z","id":"0F8FAD5B-D9CB-469F-A165-70867728950E","level":-1,)"
            R"("text":"Carte A001"}],"machine":"0123abcd","project":"P-2024-06-01 Mariage","receiptKey":"k1",)"
            R"("resolveHost":"192.168.1.10","resolveLibrary":"Tournage","resolveReachable":true,)"
            R"("syncProblem":"hors ligne","transfers":[{"done":10,"finishAt":"2024-06-01T09:40:00Z",)"
            R"("label":"Travail → Sauvegarde","speed":1500000,"total":100},{"done":0,"label":"Carte · A001",)"
            R"("speed":0,"total":0}],"updated":"2024-06-01T09:30:00Z"})");
  StationStatus st = fullStation();
  st.workFree = 9'007'199'254'740'993LL;  // past 2^53: written as the double it rounds to
  st.machine = QStringLiteral("0123abcd");
  EXPECT_EQ(st.encode().toStdString(),
            R"({"imports":[{"date":"2024-06-01T09:29:00Z","ok":true,"title":"B002"}],"machine":"0123abcd",)"
            R"("name":"Monteur 1","project":"P-2024-06-01 Mariage","resolveReachable":false,)"
            R"("subProjects":["Général","Jour 1"],"transfers":[{"done":1,"label":"Carte · B002","speed":3,)"
            R"("total":2}],"updated":"2024-06-01T09:30:05Z","workDisk":"SSD Léa","workFree":9007199254740992,)"
            R"("workUUID":"net:10.0.0.2/ssd"})");
}

// A path into the JSON object and what to put there (an absent value removes the key).
struct Change {
  const char* what;
  std::function<void(QJsonObject&)> change;
  // True when the file must still be accepted after the change.
  bool stillReads;
};

// Changes the first item of a list, which must not be empty. The JSON containers of Qt are values
// and toObject gives a copy, so the item has to go back into the array and the array into the
// object, or the change would be lost.
QJsonObject nested(QJsonObject o, const char* list, const char* key, const QJsonValue& value) {
  QJsonArray a = o[QLatin1String(list)].toArray();
  QJsonObject first = a[0].toObject();
  // Undefined asks for the key to be removed, while Null is stored as a JSON null. The two are
  // separate cases for the reader.
  if (value.isUndefined())
    first.remove(QLatin1String(key));
  else
    first[QLatin1String(key)] = value;
  a[0] = first;
  o[QLatin1String(list)] = a;
  return o;
}

TEST(EventStatusCodec, AMissingNullOrMistypedKeyAnywhereMakesTheFileAbsent) {
  const QJsonObject base = fullStatus().toJson();
  // A required key must be there with the right type. For an optional one a null reads like an
  // absent key, but a wrong type still refuses the whole file: a card with op null reads, one with
  // op 7 does not. Keys nobody knows are ignored.
  const std::vector<Change> changes = {
      {"central missing", [](QJsonObject& o) { o.remove(QStringLiteral("central")); }, false},
      {"central null", [](QJsonObject& o) { o[QStringLiteral("central")] = QJsonValue::Null; }, false},
      {"project a number", [](QJsonObject& o) { o[QStringLiteral("project")] = 3; }, false},
      {"updated not a date", [](QJsonObject& o) { o[QStringLiteral("updated")] = QStringLiteral("hier"); }, false},
      {"updated with a fraction",
       [](QJsonObject& o) { o[QStringLiteral("updated")] = QStringLiteral("2024-06-01T09:30:00.5Z"); }, false},
      {"cards missing", [](QJsonObject& o) { o.remove(QStringLiteral("cards")); }, false},
      {"cards an object", [](QJsonObject& o) { o[QStringLiteral("cards")] = QJsonObject(); }, false},
      {"log missing", [](QJsonObject& o) { o.remove(QStringLiteral("log")); }, false},
      {"card label missing", [](QJsonObject& o) { o = nested(o, "cards", "label", QJsonValue::Undefined); }, false},
      {"card files a text", [](QJsonObject& o) { o = nested(o, "cards", "files", QStringLiteral("12")); }, false},
      {"card files with a fraction", [](QJsonObject& o) { o = nested(o, "cards", "files", 1.5); }, false},
      {"card canFormat a number", [](QJsonObject& o) { o = nested(o, "cards", "canFormat", 1); }, false},
      {"card op null", [](QJsonObject& o) { o = nested(o, "cards", "op", QJsonValue::Null); }, true},
      {"card op a number", [](QJsonObject& o) { o = nested(o, "cards", "op", 7); }, false},
      {"folder onMirror missing", [](QJsonObject& o) { o = nested(o, "folders", "onMirror", QJsonValue::Undefined); },
       false},
      {"transfer speed a text", [](QJsonObject& o) { o = nested(o, "transfers", "speed", QStringLiteral("1")); },
       false},
      {"transfer finishAt null", [](QJsonObject& o) { o = nested(o, "transfers", "finishAt", QJsonValue::Null); },
       true},
      {"disk free missing", [](QJsonObject& o) { o = nested(o, "disks", "free", QJsonValue::Undefined); }, false},
      {"log id not a uuid", [](QJsonObject& o) { o = nested(o, "log", "id", QStringLiteral("1")); }, false},
      {"log level a text", [](QJsonObject& o) { o = nested(o, "log", "level", QStringLiteral("0")); }, false},
      {"lastSync null", [](QJsonObject& o) { o[QStringLiteral("lastSync")] = QJsonValue::Null; }, true},
      {"lastSync a number", [](QJsonObject& o) { o[QStringLiteral("lastSync")] = 1; }, false},
      {"resolveReachable a text", [](QJsonObject& o) { o[QStringLiteral("resolveReachable")] = QStringLiteral("oui"); },
       false},
      {"an unknown key", [](QJsonObject& o) { o[QStringLiteral("autre")] = 1; }, true},
  };
  for (const Change& c : changes) {
    // A copy for each case, so the changes do not add up.
    QJsonObject o = base;
    c.change(o);
    EXPECT_EQ(EventStatus::fromJson(o).has_value(), c.stillReads) << c.what;
    // The same verdict is expected through bytes. toJson indents by default, so this also shows
    // that decode does not depend on the compact form that encode writes.
    EXPECT_EQ(EventStatus::decode(QJsonDocument(o).toJson()).has_value(), c.stillReads) << c.what;
  }

  const QJsonObject station = fullStation().toJson();
  // A station may have no project, whereas the central status is refused when its project is of
  // the wrong type. In a list of texts one item of another type is enough to refuse the file.
  const std::vector<Change> stationChanges = {
      {"name missing", [](QJsonObject& o) { o.remove(QStringLiteral("name")); }, false},
      {"imports missing", [](QJsonObject& o) { o.remove(QStringLiteral("imports")); }, false},
      {"import ok missing", [](QJsonObject& o) { o = nested(o, "imports", "ok", QJsonValue::Undefined); }, false},
      {"project missing", [](QJsonObject& o) { o.remove(QStringLiteral("project")); }, true},
      {"workFree a text", [](QJsonObject& o) { o[QStringLiteral("workFree")] = QStringLiteral("1"); }, false},
      {"subProjects with a number", [](QJsonObject& o) { o[QStringLiteral("subProjects")] = QJsonArray{1}; }, false},
      {"subProjects null", [](QJsonObject& o) { o[QStringLiteral("subProjects")] = QJsonValue::Null; }, true},
  };
  for (const Change& c : stationChanges) {
    QJsonObject o = station;
    c.change(o);
    EXPECT_EQ(StationStatus::fromJson(o).has_value(), c.stillReads) << c.what;
  }

  // The last entry lacks just its closing brace, like a file that was cut short. An empty file, an
  // array and a bare null are refused in the same way.
  for (const QByteArray& bytes :
       {QByteArray(), QByteArray("[]"), QByteArray("{"), QByteArray("null"), fullStatus().encode().chopped(1)})
    EXPECT_FALSE(EventStatus::decode(bytes)) << bytes.constData();
}

TEST(EventStatusCodec, NumbersFromOtherComputersAreClampedBeforeTheyBecomeIntegers) {
  QJsonObject o = fullStation().toJson();
  o[QStringLiteral("workFree")] = -5;
  // A number out of range does not refuse the file; it is brought to the nearest limit. This has
  // to happen on the double, since converting 1e300 to a 64-bit integer is undefined in C++.
  QJsonArray transfers{QJsonObject{{QStringLiteral("label"), QStringLiteral("x")},
                                   {QStringLiteral("done"), 1e300},
                                   {QStringLiteral("total"), -1},
                                   {QStringLiteral("speed"), -3.0}}};
  o[QStringLiteral("transfers")] = transfers;
  const auto s = StationStatus::fromJson(o);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->workFree, 0);
  // The upper limit is 2^53, up to which a double holds each whole number exactly.
  EXPECT_EQ(s->transfers[0].done, 9007199254740992LL);
  EXPECT_EQ(s->transfers[0].total, 0);
  EXPECT_EQ(s->transfers[0].speed, 0);

  // NaN compares false with everything, so a plain minimum and maximum could let it through. It
  // has to come out as 0.
  EXPECT_EQ(EventExchange::clampSpeed(std::nan("")), 0);
  EXPECT_EQ(EventExchange::clampSpeed(-INFINITY), 0);
  EXPECT_EQ(EventExchange::clampSpeed(INFINITY), 9007199254740992.0);
  // Inside the range a speed keeps its fraction, unlike the byte counts, which are whole numbers.
  EXPECT_EQ(EventExchange::clampSpeed(1500000.9), 1500000.9);
}

TEST(EventExchange, StationFileNamesAreSafeAndFit255Bytes) {
  // The slash would open a subfolder, so it becomes a hyphen, and so does the colon. Accented
  // letters stay.
  EXPECT_EQ(EventExchange::stationFile(QStringLiteral("Léa/B:2")), QStringLiteral("postes/Léa-B-2.json"));
  EXPECT_EQ(EventExchange::stationFileName(QStringLiteral("a\nb\tc\x7f")), QStringLiteral("a-b-c-.json"));
  // With the extension added, two dots are no longer the parent folder but an ordinary file name.
  EXPECT_EQ(EventExchange::stationFileName(QStringLiteral("..")), QStringLiteral("...json"));
  // 200 two-byte letters and emoji (surrogate pairs): never cut inside a character.
  const QString longName = QString(200, QChar(0xE9)) + QString::fromUtf8("🎬🎬🎬🎬🎬🎬🎬🎬");
  // The letters alone take 400 bytes in UTF-8, so the limit of 255 has to be applied to bytes and
  // not to characters.
  const QString cut = EventExchange::stationFileName(longName);
  EXPECT_LE(cut.toUtf8().size(), 255);
  EXPECT_TRUE(cut.endsWith(QStringLiteral(".json")));
  // Half a surrogate pair would become a replacement character in UTF-8, and the text would not
  // come back equal.
  EXPECT_EQ(QString::fromUtf8(cut.toUtf8()), cut);  // whole characters only
  // No more is cut than needed: .json takes 5 bytes, which leaves 250, or 125 of these letters.
  EXPECT_GT(cut.toUtf8().size(), 250);
}

TEST(EventExchange, OnlyFreshStationFilesOfTheProjectCount) {
  const QDateTime now = at("2024-06-02T12:00:00Z");
  StationStatus s = fullStation();
  s.project = QStringLiteral("P-A");
  // The age limit is 12 hours, or 43200 s, and it is strict: 43199 s counts and 43200 s does not.
  // A station of another project or of none does not count, however fresh it is.
  const struct {
    qint64 age;
    std::optional<QString> project;
    bool counts;
  } cases[] = {
      {43199, QStringLiteral("P-A"), true}, {43200, QStringLiteral("P-A"), false},
      {-600, QStringLiteral("P-A"), true},  // a clock ahead still counts
      {10, QStringLiteral("P-B"), false},   {10, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // A negative age gives a date ahead of now, here by ten minutes.
    s.updated = now.addSecs(-c.age);
    s.project = c.project;
    EXPECT_EQ(EventExchange::counts(s, QStringLiteral("P-A"), now), c.counts) << c.age;
  }
}

TEST(EventExchange, PublishesTheLast200LogLines) {
  QList<EventLogEntry> log;
  // The texts are the numbers 1 to 250, so the last 200 lines run from 51 to 250 and a wrong cut
  // shows at either end.
  for (int i = 1; i <= 250; ++i) log.append({QUuid::createUuid(), at("2024-06-01T09:00:00Z"), QString::number(i), 0});
  const QList<EventLogEntry> published = EventExchange::publishedLog(log);
  ASSERT_EQ(published.size(), 200);
  EXPECT_EQ(published.first().text, QStringLiteral("51"));
  EXPECT_EQ(published.last().text, QStringLiteral("250"));
  // At exactly 200 lines nothing is dropped, and a shorter log comes back unchanged.
  EXPECT_EQ(EventExchange::publishedLog(log.mid(0, 200)).size(), 200);
  EXPECT_EQ(EventExchange::publishedLog(log.mid(0, 3)), log.mid(0, 3));
}

TEST(EventExchange, ReadsStationFilesWithTheExactExtensionOnly) {
  QTemporaryDir dir;
  const QString postes = dir.path() + QStringLiteral("/postes");
  ASSERT_TRUE(QDir().mkpath(postes));
  StationStatus s = fullStation();
  // ASSERT_TRUE returns from the lambda alone, so after a failed open the test goes on to its
  // later checks.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(postes + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  s.name = QStringLiteral("a");
  write(QStringLiteral("a.json"), s.encode());
  s.name = QStringLiteral(".hidden");
  // A leading dot hides a file on Unix, but the station has to be listed all the same.
  write(QStringLiteral(".hidden.json"), s.encode());
  s.name = QStringLiteral("a");
  write(QStringLiteral("copie de a.json"), s.encode());  // claims a station it is not the file of
  s.name = QStringLiteral("b\u202Ec:d");                 // written by the station as "b\u202Ec-d.json"
  // The file name keeps the U+202E while the station name is read with U+FFFD in its place. The
  // check that a file belongs to its station must therefore not compare the file name with the
  // neutralised name, or this station would be turned away.
  write(QString::fromUtf16(u"b\u202Ec-d.json"), s.encode());
  s.name = QStringLiteral("upper");
  // Upper-case and foreign extensions are passed over even though the content is a sound status.
  write(QStringLiteral("upper.JSON"), s.encode());
  write(QStringLiteral("other.txt"), s.encode());
  write(QStringLiteral("broken.json"), "{\"name\":");
  ASSERT_TRUE(QDir().mkpath(postes + QStringLiteral("/sub.json")));  // a folder is not a file

  QStringList names;
  QList<std::pair<QString, QString>> misnamed;
  for (const StationStatus& st : EventExchange::readStations(dir.path(), &misnamed)) names.append(st.name);
  // Sorted because the order in which the folder is read is not what is tested here.
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral(".hidden"), QStringLiteral("a"), QString::fromUtf16(u"b\uFFFDc:d")}));
  // The file and the station it claims to be are reported together. The unreadable file is left
  // out of this list, since it gives no name to compare.
  EXPECT_EQ(misnamed, (QList<std::pair<QString, QString>>{{QStringLiteral("copie de a.json"), QStringLiteral("a")}}));
  // A folder that does not exist gives an empty list and no error, and the second argument may be
  // left out.
  EXPECT_TRUE(EventExchange::readStations(dir.path() + QStringLiteral("/nowhere")).isEmpty());
  EXPECT_TRUE(EventExchange::folder(QStringLiteral("/srv/x")).endsWith(QStringLiteral("/Vantel-Partage/evenement")));
}

// Texts from another computer are shown neutralised: a bidi control would turn the rest of a row around, a control
// character or a line separator would break it.
TEST(EventExchangeTexts, ControlAndBidiCharactersAreNeutralised) {
  // Characters are replaced one for one, so a text keeps its length. The cases take in direction
  // marks, a newline, a tab, the U+2028 line separator and the control character U+0085; accents
  // and emoji pass unchanged.
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"Montage A", u"Montage A"},
      {u"Montage \u202Eevil.exe", u"Montage \uFFFDevil.exe"},
      {u"a\u2066b\u2069c\u200Fd\u061Ce", u"a\uFFFDb\uFFFDc\uFFFDd\uFFFDe"},
      {u"ligne\nautre\tet\u2028fin\u0085", u"ligne\uFFFDautre\uFFFDet\uFFFDfin\uFFFD"},
      {u"Montage é 🎬", u"Montage é 🎬"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EventExchange::neutralised(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
  StationStatus s;
  s.name = QString::fromUtf16(u"Poste \u202E1");
  s.updated = QDateTime::currentDateTimeUtc();
  s.imports = {{QStringLiteral("A\u202E1"), s.updated, true}};
  // Going through encode and decode shows that a reader gets neutralised texts without asking for
  // it, also for a title inside a list.
  const std::optional<StationStatus> read = StationStatus::decode(s.encode());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, QString::fromUtf16(u"Poste \uFFFD1"));
  EXPECT_EQ(read->imports.value(0).title, QString::fromUtf16(u"A\uFFFD1"));
}

// Connected: younger than a minute, and not dated further ahead than the clocks of a crew drift apart.
TEST(EventExchangeTexts, AStatusDatedInTheFutureIsNotConnected) {
  // Read once and passed in, so the 100 ms between the cases and the limit do not depend on how
  // fast the test runs.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const struct {
    qint64 aheadMs;
    bool connected;
  } cases[] = {{-59'900, true}, {-60'000, false}, {0, true}, {59'900, true}, {60'000, false}, {86'400'000, false}};
  for (const auto& c : cases)
    EXPECT_EQ(EventExchange::connected(now.addMSecs(c.aheadMs), now), c.connected) << c.aheadMs;
  // An invalid date, as a status without a usable time would have, is not connected.
  EXPECT_FALSE(EventExchange::connected(QDateTime(), now));
}

}  // namespace

namespace {

// The file rewritten with one more key that no reader knows, so that it holds `size` bytes and still reads whole.
void padTo(const QString& path, qint64 size) {
  // The file must already hold an object with at least one key, since the size of the new key
  // below includes a comma.
  QJsonObject o = object(vantel::test::readFile(path));
  // Measured on the compact form, because that is how the file is written back, however it was
  // laid out before.
  const qint64 now = QJsonDocument(o).toJson(QJsonDocument::Compact).size();
  // The key costs 17 bytes with its comma, colon and quotes. To bring 300 compact bytes to 1000,
  // the value needs 1000 - 300 - 17 = 683 letters of one byte each.
  const qint64 key = QByteArray(R"(,"remplissage":"")").size();
  o.insert(QStringLiteral("remplissage"), QString(qsizetype(size - now - key), u'x'));
  ASSERT_TRUE(vantel::test::writeFile(path, QJsonDocument(o).toJson(QJsonDocument::Compact)));
  // Checks the sum on the real file: one byte less would leave it within the limit and the test
  // that relies on it would prove nothing.
  ASSERT_EQ(QFileInfo(path).size(), size);
}

}  // namespace

// A file of the exchange folder that is sound but larger than what its content can be is skipped by its reader at
// every pass, said once in the problem log, and left as it is; the others still read.
TEST(EventExchange, AFileLargerThanItsContentCanBeIsSkippedAndSaidOnce) {
  QStringList problems;
  // Collects the lines the readers report, to be counted after both passes.
  FileIO::setProblemLog([&](const QString& line) { problems << line; });
  const QString in = vantel::test::makeTempDir(QStringLiteral("echange"));
  const QString project = QStringLiteral("P-Gala");
  StationStatus station = fullStation();
  station.name = QStringLiteral("petit");
  ASSERT_TRUE(vantel::test::writeFile(in + u'/' + EventExchange::stationFile(station.name), station.encode()));
  station.name = QStringLiteral("gros");
  const QString big = in + u'/' + EventExchange::stationFile(station.name);
  ASSERT_TRUE(vantel::test::writeFile(big, station.encode()));
  EventManifest(project, at("2024-06-01T09:30:05Z"), {{"2-RUSHS/A.MOV", {12, at("2024-06-01T09:30:00Z")}}}).write(in);
  // path gives an optional, which is dereferenced without a check because P-Gala is a plain name.
  const QString manifest = *EventManifest::path(in, project);
  BackupReceipt receipt;
  receipt.project = project;
  receipt.disk = QStringLiteral("B");
  receipt.diskName = QStringLiteral("Sauvegarde");
  receipt.updated = at("2024-06-01T09:30:05Z");
  receipt.files.insert(QStringLiteral("2-RUSHS/A.MOV"), {12, 0x1122});
  const QString receiptFile = *BackupReceipt::path(in, project);
  ASSERT_TRUE(vantel::test::writeFile(receiptFile, receipt.toJson()));
  // Both files load before they are padded, so a refusal afterwards is due to their size.
  ASSERT_TRUE(EventManifest::load(in, project));
  ASSERT_TRUE(BackupReceipt::load(receiptFile));

  // One byte over the limit in each case. A station status has its own limit, while the manifest
  // and the receipt share the one for lists.
  padTo(big, JsonFile::statusMaxBytes + 1);
  padTo(manifest, JsonFile::listMaxBytes + 1);
  padTo(receiptFile, JsonFile::listMaxBytes + 1);
  // The second pass shows that the file is refused again but not reported again.
  for (int pass = 0; pass < 2; ++pass) {
    QStringList names;
    for (const StationStatus& s : EventExchange::readStations(in)) names << s.name;
    EXPECT_EQ(names, QStringList{QStringLiteral("petit")});
    EXPECT_FALSE(EventManifest::load(in, project));
    EXPECT_FALSE(BackupReceipt::load(receiptFile));
  }
  // Six refusals over the two passes leave three lines, one for each file.
  ASSERT_EQ(problems.size(), 3) << problems.join(u'\n').toStdString();
  for (const QString& file : {big, manifest, receiptFile}) {
    // Matching on the full path makes sure the three lines are about three different files, not
    // one file said three times.
    EXPECT_EQ(problems.filter(file).size(), 1) << file.toStdString();
  }
  EXPECT_EQ(QFileInfo(big).size(), JsonFile::statusMaxBytes + 1);
  EXPECT_EQ(QFileInfo(manifest).size(), JsonFile::listMaxBytes + 1);
  // The callback refers to the local list of problems, which ends with this test, so it must not
  // stay installed for the tests that follow.
  FileIO::setProblemLog({});
}
