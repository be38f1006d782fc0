/*
 * Checks how ingest rows, their file rows and the disks of an event become the list of cards of
 * that event. Most tests fill an in-memory library with raw inserts and pass eventCards an event
 * that is not itself stored. An ingest goes in before its files, because each file row carries the
 * id that the insert returned. Equal fingerprints tie several ingests into one card, and the
 * comma-separated verifiedOn list says which disks hold a file. The first test works on the event
 * table instead, opening and closing events.
 */
#include "core/database/app_database.h"
#include "core/library/library.h"
#include "core/events/event_library.h"
#include "core/ingest/ingest_plan.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <utility>

namespace {

// Ingest and event dates are offsets from this fixed UTC instant, so neither the clock nor the
// zone of the machine can change which ingests belong to the event or their order.
const QDateTime start(QDate(2026, 5, 2), QTime(9, 0, 0), QTimeZone::utc());

// The date is the same in each call, so two fingerprints differ by name and size alone:
// fp("2.MOV", 20) made for two ingests is the same file in both.
FileFingerprint fp(const char* name, qint64 size = 100) {
  return {QString::fromUtf8(name), size, QDateTime(QDate(2026, 5, 1), QTime(12, 0, 0), QTimeZone::utc())};
}

// A library with ingests written row by row, as imports leave them.
struct SeededLibrary {
  std::shared_ptr<AppDatabase> db = ::Library::inMemory();

  SeededLibrary() {
    // With an empty map the results do not depend on the drives of the machine that runs the test.
    // Disks without an entry, such as W and B, then count as separate copies.
    db->setPhysicalDisksSource([] { return QHash<QString, QString>{}; });
  }

  // Returns the id that file() needs. The listing of the card goes into cardFiles as a JSON array;
  // an empty list is stored as NULL, not as an empty array.
  qint64 ingest(const QDateTime& date, const char* status = "complete", std::optional<QString> label = {},
                std::optional<QString> op = {}, const QList<FileFingerprint>& cardFiles = {},
                const QString& project = QStringLiteral("P-Gala"), const char* camera = "FX6",
                const QHash<QString, QString>& cardDigests = {}) {  // card-relative path -> XXH64 read from the card
    return db->queue().write([&](DatabaseConnection& c) {
      std::optional<QString> files;
      if (!cardFiles.isEmpty()) {
        QJsonArray a;
        for (const FileFingerprint& f : cardFiles) {
          QJsonObject o = f.toJsonObject();
          // A card file with no entry in the map gets no xxh64 key at all, which is how an import
          // that never read its bytes is represented.
          if (cardDigests.contains(f.name)) o.insert(QStringLiteral("xxh64"), cardDigests.value(f.name));
          a.append(o);
        }
        files = QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
      }
      c.prepare(
           "INSERT INTO ingest(date, camera, project, cardLabel, mode, status, cardOperator, cardFiles) "
           "VALUES (?, ?, ?, ?, 2, ?, ?, ?)")
          .bind(date, camera, project, label, status, op, files)
          .run();
      // Read inside the same write block as the insert, since a later insert on this connection
      // would change the value.
      return c.lastInsertRowid();
    });
  }
  // A given fingerprint replaces the JSON of f, which lets a test store text that does not parse.
  // verifiedOn is bound as it stands, stray commas included, so the reader has to cope with them.
  void file(qint64 ingest, const FileFingerprint& f, const char* verifiedOn, const QString& fingerprint = {},
            const std::optional<QString>& xxh64 = {}) {
    db->queue().write([&](DatabaseConnection& c) {
      c.prepare(
           "INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, relativeTarget, xxh64) VALUES (?, ?, ?, ?, "
           "?)")
          .bind(ingest, fingerprint.isEmpty() ? QString::fromUtf8(f.toJson()) : fingerprint, verifiedOn,
                QStringLiteral("2-RUSHS/") + f.name, xxh64)
          .run();
    });
  }
};

// The id stays empty: startEvent returns a record that has one, while the card tests pass this one
// unsaved. By default the work disk is W, the mirror is B and there is no archive.
EventRecord event(std::optional<QString> mirror = QStringLiteral("B"), std::optional<QString> archive = {}) {
  return {std::nullopt, QStringLiteral("P-Gala"), QStringLiteral("W"), std::move(mirror), std::move(archive), start,
          std::nullopt};
}

}  // namespace

TEST(EventLibrary, StartingClosesEveryOpenEventAndTheNewOneIsActive) {
  // The second startEvent finds two open rows, its predecessor and one of another project. The
  // count of 1 further down shows that it closed both.
  SeededLibrary lib;
  const EventRecord a = EventLibrary::startEvent(*lib.db, event());
  lib.db->queue().write([](DatabaseConnection& c) {  // a second open row, as an older version could leave
    c.prepare("INSERT INTO event(project, workUUID, startedAt) VALUES ('P-Old', 'W', ?)").bind(start).run();
  });
  EventRecord later = event();
  later.startedAt = start.addSecs(3600);
  const EventRecord b = EventLibrary::startEvent(*lib.db, later);
  ASSERT_TRUE(a.id && b.id);
  EXPECT_NE(*a.id, *b.id);
  // The whole record is compared, so the row read back must carry the same id and dates as the one
  // startEvent returned.
  EXPECT_EQ(EventLibrary::activeEvent(*lib.db), b);
  const int open = lib.db->queue().read([](DatabaseConnection& c) {
    Query q = c.prepare("SELECT COUNT(*) FROM event WHERE closedAt IS NULL");
    q.step();
    return int(q.int64(0));
  });
  EXPECT_EQ(open, 1);
  EventLibrary::closeEvent(*lib.db, *b.id);
  EXPECT_FALSE(EventLibrary::activeEvent(*lib.db));
  EventLibrary::closeEvent(*lib.db, 999);  // unknown: nothing
}

// One card of two files, its verified marks and the event's disks decide the state.
TEST(EventLibrary, CardStates) {
  using S = EventCard::State;
  // The columns first and second are the verifiedOn lists of the two files, followed by the disks.
  // The weaker file decides: with W,B,A and W,B the archive lacks the second file, so the card is
  // mirrored and not archived. A file absent from W makes the card an error even when the mirror
  // has it.
  const struct {
    const char* name;
    const char* status;
    const char* first;
    const char* second;
    std::optional<QString> mirror;
    std::optional<QString> archive;
    std::optional<QString> backup;
    S state;
  } cases[] = {
      {"running whatever its files", "running", "W,B", "W,B", "B", {}, {}, S::running},
      {"failed", "failed", "W,B", "W,B", "B", {}, {}, S::error},
      {"unknown status counts as failed", "paused", "W,B", "W,B", "B", {}, {}, S::error},
      {"a file missing on work", "complete", "W,B", "B", "B", {}, {}, S::error},
      {"work and mirror", "complete", "W,B", "B,W", "B", {}, {}, S::mirrored},
      {"empty elements are no elements", "complete", "W,,B", ",W,B,", "B", {}, {}, S::mirrored},
      {"archive only in part", "complete", "W,B,A", "W,B", "B", "A", {}, S::mirrored},
      {"work, mirror and archive", "complete", "W,B,A", "A,W,B", "B", "A", {}, S::archived},
      {"archive without mirror", "complete", "W,A", "W,A", "B", "A", {}, S::workOnly},
      {"no mirror disk", "complete", "W,B", "W,B", {}, {}, {}, S::workOnly},
      {"central computer's backup", "complete", "W,C", "W,C", {}, {}, "C", S::backup},
      {"backup in part", "complete", "W,C", "W", {}, {}, "C", S::workOnly},
      {"case counts in UUIDs", "complete", "W,b", "W,b", "B", {}, {}, S::workOnly},
      {"single ingest status", "single", "W,B", "W,B", "B", {}, {}, S::mirrored},
      {"the work disk is no backup", "complete", "W", "W", {}, {}, "W", S::workOnly},
  };
  for (const auto& c : cases) {
    // A new library for each row, so the single card found below comes from this row's two files.
    SeededLibrary lib;
    const qint64 id = lib.ingest(start, c.status);
    lib.file(id, fp("A001.MOV"), c.first);
    lib.file(id, fp("A002.MOV"), c.second);
    const QList<EventCard> cards = EventLibrary::eventCards(*lib.db, event(c.mirror, c.archive), c.backup);
    ASSERT_EQ(cards.size(), 1) << c.name;
    EXPECT_EQ(cards[0].state, c.state) << c.name;
  }
}

TEST(EventLibrary, TwoVolumesOfOneDriveAreOneCopy) {
  SeededLibrary lib;
  // All three volumes are on the drive sda, so losing that one drive would lose every copy.
  lib.db->setPhysicalDisksSource([] { return QHash<QString, QString>{{"W", "sda"}, {"B", "sda"}, {"C", "sda"}}; });
  const qint64 id = lib.ingest(start);
  lib.file(id, fp("A001.MOV"), "W,B,C");
  // By UUID alone this is the mirrored case of the table above; the shared drive brings it down to
  // workOnly.
  EXPECT_EQ(EventLibrary::eventCards(*lib.db, event(), {})[0].state, EventCard::State::workOnly);
  // Here the event has no mirror, and C as backup disk adds no second copy either, because it
  // shares its drive with W.
  EXPECT_EQ(EventLibrary::eventCards(*lib.db, event({}), QStringLiteral("C"))[0].state, EventCard::State::workOnly);
}

TEST(EventLibrary, IngestsSharingFilesAreOneCard) {
  SeededLibrary lib;
  // One second before the event starts: same project, yet it must not show up among the cards.
  const qint64 before = lib.ingest(start.addSecs(-1), "complete", QStringLiteral("Avant"));
  lib.file(before, fp("Z.MOV"), "W,B");
  // A and C share nothing, but each shares a file with B.
  const qint64 a = lib.ingest(start, "failed", QStringLiteral("A"), QStringLiteral("Léa"));
  // Traced over the three ingests: 1.MOV is on W through a and on B through c, 2.MOV on W through
  // a and on B through b, 3.MOV on both through b or c.
  lib.file(a, fp("1.MOV", 10), "W");
  lib.file(a, fp("2.MOV", 20), "W");
  const qint64 b =
      lib.ingest(start.addSecs(60), "complete", std::nullopt, std::nullopt, {}, QStringLiteral("P-Gala"), "A7S");
  lib.file(b, fp("2.MOV", 20), "B");
  lib.file(b, fp("3.MOV", 30), "W,B");
  // This fingerprint cannot be parsed, so the row adds nothing to the totals: the card has 3 files
  // and 10 + 20 + 30 = 60 bytes.
  lib.file(b, fp("broken"), "W,B", QStringLiteral("{not json"));
  const qint64 c = lib.ingest(start.addSecs(120), "complete", std::nullopt, std::nullopt);
  lib.file(c, fp("3.MOV", 30), "W,B");
  lib.file(c, fp("1.MOV", 10), "B");
  // Another card, later, of another project: not this event's.
  lib.ingest(start.addSecs(200), "complete", {}, {}, {}, QStringLiteral("P-Autre"));
  const qint64 alone = lib.ingest(start.addSecs(30), "complete");

  const QList<EventCard> cards = EventLibrary::eventCards(*lib.db, event(), {});
  ASSERT_EQ(cards.size(), 2);
  const EventCard& card = cards[0];
  // The latest ingest of the group gives the card its id and date. Its complete status counts too:
  // a failed, yet the card is not an error.
  EXPECT_EQ(card.id, c);
  // The latest ingest has no label, and the older label A is not taken over as the operator is; a
  // default is built from the id.
  EXPECT_EQ(card.label, QStringLiteral("Carte ") + QString::number(c));
  EXPECT_EQ(card.camera, QStringLiteral("FX6"));
  EXPECT_EQ(card.cardOperator, QStringLiteral("Léa"));  // the latest one given, from the first ingest
  EXPECT_EQ(card.files, 3);
  EXPECT_EQ(card.bytes, 60);
  EXPECT_EQ(card.importedAt, start.addSecs(120));
  EXPECT_EQ(card.state, EventCard::State::mirrored);  // each file on W and B through one ingest or another
  // The latest card comes first: the group dates from 120 s after the start and this one from 30
  // s, although its row was inserted last.
  EXPECT_EQ(cards[1].id, alone);
  EXPECT_EQ(cards[1].state, EventCard::State::error);  // complete, but no file
  EXPECT_EQ(cards[1].files, 0);
}

TEST(EventLibrary, CardFilesNotImportedHoldTheCardBack) {
  SeededLibrary lib;
  // A file of the card that another import already put on two disks with the card's bytes does not count.
  const qint64 elsewhere = lib.ingest(start.addDays(-30), "complete", {}, {}, {}, QStringLiteral("P-Ancien"));
  lib.file(elsewhere, fp("C.MOV"), "X,Y", {}, QStringLiteral("00000000000000c0"));
  // Of these three, A.MOV belongs to the ingest below, C.MOV is verified on X and Y with the
  // digest read from the card, and B.MOV is nowhere. That leaves a notImported of 1.
  const QList<FileFingerprint> onCard{fp("A.MOV"), fp("B.MOV"), fp("C.MOV")};
  const qint64 id = lib.ingest(start, "complete", QStringLiteral("Carte 1"), {}, onCard, QStringLiteral("P-Gala"),
                               "FX6", {{QStringLiteral("C.MOV"), QStringLiteral("00000000000000c0")}});
  lib.file(id, fp("A.MOV"), "W,B");

  QList<EventCard> cards = EventLibrary::eventCards(*lib.db, event(), {});
  EXPECT_EQ(cards[0].notImported, 1);
  // A.MOV on W and B would make the card mirrored; the one file left behind turns that into
  // partial.
  EXPECT_EQ(cards[0].state, EventCard::State::partial);
  // The same card seen by an event without a mirror disk.
  cards = EventLibrary::eventCards(*lib.db, event({}), {});
  EXPECT_EQ(cards[0].notImported, 1);
  EXPECT_EQ(cards[0].state, EventCard::State::workOnly);  // a state that does not allow formatting stays
}

// The same name, size and date on two disks is not enough: the card's bytes, as its import read them, must be
// those the copies were verified against. A file whose bytes were never read is not known as saved.
TEST(EventLibrary, ACardFileIsSavedElsewhereOnlyWithTheCardsBytes) {
  const struct {
    const char* name;
    std::optional<QString> cardDigest;
    std::optional<QString> copies;  // the digest the copies on X and Y were verified against
    int notImported;
  } cases[] = {{"same bytes", QStringLiteral("00000000000000c0"), QStringLiteral("00000000000000c0"), 0},
               {"look-alike", QStringLiteral("00000000000000c1"), QStringLiteral("00000000000000c0"), 1},
               {"card never read", std::nullopt, QStringLiteral("00000000000000c0"), 1},
               {"copies without digest", QStringLiteral("00000000000000c0"), std::nullopt, 1}};
  for (const auto& c : cases) {
    SeededLibrary lib;
    const qint64 elsewhere = lib.ingest(start.addDays(-30), "complete", {}, {}, {}, QStringLiteral("P-Ancien"));
    lib.file(elsewhere, fp("C.MOV"), "X,Y", {}, c.copies);
    // Without a digest the map stays empty, so the listing holds C.MOV with no xxh64 key.
    QHash<QString, QString> read;
    if (c.cardDigest) read.insert(QStringLiteral("C.MOV"), *c.cardDigest);
    const qint64 id = lib.ingest(start, "complete", QStringLiteral("Carte 1"), {}, {fp("A.MOV"), fp("C.MOV")},
                                 QStringLiteral("P-Gala"), "FX6", read);
    // A.MOV is on work and mirror in each case, so C.MOV alone decides between mirrored and
    // partial.
    lib.file(id, fp("A.MOV"), "W,B");
    const QList<EventCard> cards = EventLibrary::eventCards(*lib.db, event(), {});
    ASSERT_EQ(cards.size(), 1) << c.name;
    EXPECT_EQ(cards[0].notImported, c.notImported) << c.name;
    EXPECT_EQ(cards[0].state, c.notImported ? EventCard::State::partial : EventCard::State::mirrored) << c.name;
  }
}
