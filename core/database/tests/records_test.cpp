/*
 * Checks how values pass between the program's Qt types and SQLite's columns. Records go in
 * through Records::insert or raw SQL and come back through Records::fetchOne, while single texts
 * and dates are bound to a Query and read from it. Raw SQL lets a test store what the typed side
 * is not expected to write, such as an unknown status or a malformed date. Tests that need a
 * database take an in-memory library and do their work inside one write callback, so later
 * statements see the rows of earlier ones. The others exercise volume names, row identity and date
 * parsing without a database.
 */
#include "core/database/app_database.h"
#include "core/database/file_table.h"
#include "core/database/library_date.h"
#include "core/database/record_table.h"
#include "core/database/row.h"
#include "core/library/library.h"
#include "library_fixture.h"
#include "platform/fs_name.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <SQLiteCpp/Exception.h>

using namespace fixture;

// The key counts as declared when it starts with the prefix in exactly this case, even with
// nothing after it; the same word further in, or in capitals, does not count. An empty label falls
// back to the name just as an absent one does.
TEST(LibraryRecords, VolumeDisplayNameAndDeclaredKey) {
  const struct {
    const char* uuid;
    std::optional<QString> label;
    bool declared;
    const char* shown;
  } cases[] = {
      {"a-brancher-1234", std::nullopt, true, "T7"},
      {"a-brancher-", QStringLiteral(""), true, "T7"},
      {"X-a-brancher-1", QStringLiteral("Rushs A"), false, "Rushs A"},
      {"A-BRANCHER-1", std::nullopt, false, "T7"},
  };
  for (const auto& c : cases) {
    // The fields are given by position, with the label sixth. The name is "T7" in every case, so a
    // shown "T7" means the label was passed over.
    const VolumeRecord v{QString::fromLatin1(c.uuid), QStringLiteral("T7"), {}, {}, {}, c.label};
    EXPECT_EQ(v.isDeclared(), c.declared) << c.uuid;
    EXPECT_EQ(v.displayName(), QString::fromUtf8(c.shown)) << c.uuid;
  }
}

// insert writes the generated id back into the record it receives, so the records here are not
// const. The volume and the project go in first because the file row refers to both.
TEST(LibraryRecords, InsertTakesTheNewIdAndReadsBackAtMillisecondPrecision) {
  const auto db = Library::inMemory();
  db->queue().write([](DatabaseConnection& c) {
    // This capacity and the file's size of 5'000'000'000 do not fit in 32 bits, so a narrowing on
    // the way in or out would show when the records are compared.
    VolumeRecord volume{
        QStringLiteral("V"), QStringLiteral("Rushs"), qint64(2'000'000'000'000), at("2026-03-05T10:00:00.250"), {}, {}};
    Records::insert(c, volume);
    ProjectRecord project{std::nullopt, QStringLiteral("Tournage"), QStringLiteral("P-Tournage"), true};
    Records::insert(c, project);
    // A failed ASSERT leaves only this callback, not the test. That is enough here because nothing
    // follows the callback.
    ASSERT_TRUE(project.id);

    FileRecord file;
    file.volumeUUID = QStringLiteral("V");
    file.relativePath = QStringLiteral("P-Tournage/2-RUSHS/A001C003.MOV");
    file.projectID = project.id;
    file.kind = MediaKind::video;
    file.size = 5'000'000'000;
    file.modified = at("2026-03-05T10:00:00.123");
    file.captureDate = at("2026-03-05T09:59:00");
    file.camera = QStringLiteral("R5C");
    file.duration = 12.5;
    file.width = 3840;
    file.height = 2160;
    file.fps = 25;
    file.codec = QStringLiteral("hevc");
    file.xxh64 = QStringLiteral("00ff00ff00ff00ff");
    file.probed = true;
    Records::insert(c, file);
    ASSERT_TRUE(file.id);
    EXPECT_EQ(file.id, c.lastInsertRowid());

    // Each record already holds its key, so it can be compared whole with the row read back. The
    // .123 and .250 in the dates would be lost if only seconds were stored.
    EXPECT_EQ(Records::fetchOne<FileRecord>(c, *file.id), file);
    EXPECT_EQ(Records::fetchOne<ProjectRecord>(c, *project.id), project);
    EXPECT_EQ(Records::fetchOne<VolumeRecord>(c, QStringLiteral("V")), volume);

    // An id that is taken fails with a constraint error; no conflict clause.
    ProjectRecord taken{project.id, QStringLiteral("Autre"), QStringLiteral("P-Autre"), false};
    EXPECT_THROW(Records::insert(c, taken), SQLite::Exception);
  });
}

TEST(LibraryRecords, UnreadableRowsFailAndUnknownColumnsAreIgnored) {
  const auto db = Library::inMemory();
  db->queue().write([](DatabaseConnection& c) {
    // 'Complete', 'Video' and the empty status differ from a known spelling by case or content,
    // and must fail rather than fall back to a default. SQLite keeps 'grand' as text even in an
    // INTEGER column, since it converts only text that looks like a number, so the wrong type
    // reaches the decoder.
    c.execute(
        "INSERT INTO volume(uuid, name) VALUES ('V', 'Rushs');"
        "INSERT INTO ingest(id, date, camera, project, mode, status, workUUID, cardOperator, cardFiles) VALUES"
        " (1, '2026-03-05 10:00:00.000', 'A', 'P-X', 2, 'complete', 'V', 'Léa', '[]'),"
        " (2, '2026-03-05 10:00:00.000', 'A', 'P-X', 1, 'Complete', NULL, NULL, NULL),"
        " (3, '2026-03-05 10:00:00.000', 'A', 'P-X', 1, '', NULL, NULL, NULL);"
        "INSERT INTO file(id, volumeUUID, relativePath, kind, size, modified) VALUES"
        " (1, 'V', 'a.mov', 'video', 1, '2026-03-05 10:00:00.000'),"
        " (2, 'V', 'b.mov', 'Video', 1, '2026-03-05 10:00:00.000'),"
        " (3, 'V', 'c.mov', 'video', 'grand', '2026-03-05 10:00:00.000');");
    const auto read = Records::fetchOne<IngestRecord>(c, qint64(1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, IngestRecord::Status::complete);
    EXPECT_EQ(read->mode, 2);
    EXPECT_THROW(Records::fetchOne<IngestRecord>(c, qint64(2)), RowDecodingError);
    EXPECT_THROW(Records::fetchOne<IngestRecord>(c, qint64(3)), RowDecodingError);
    EXPECT_NO_THROW(Records::fetchOne<FileRecord>(c, qint64(1)));
    EXPECT_THROW(Records::fetchOne<FileRecord>(c, qint64(2)), RowDecodingError);
    EXPECT_THROW(Records::fetchOne<FileRecord>(c, qint64(3)), RowDecodingError);
  });
}

TEST(LibraryRecords, FileRowIdentityAndEquality) {
  FileRow row;
  // A row whose file has no id yet gives -1.
  EXPECT_EQ(row.identity(), -1);
  row.file.id = 42;
  row.isMounted = true;
  EXPECT_EQ(row.identity(), 42);
  FileRow unplugged = row;
  unplugged.isMounted = false;
  EXPECT_NE(row, unplugged);
  // Unequal rows may share a hash as far as containers care. This asks for more: the mounted state
  // has to take part in the hash as well as in the equality.
  EXPECT_NE(qHash(row), qHash(unplugged));
}

TEST(LibraryRecords, DatesGoInOneStoredFormAndComeBackFromOlderForms) {
  const auto db = Library::inMemory();
  db->queue().write([](DatabaseConnection& c) {
    const struct {
      QDateTime date;
      const char* stored;
    } written[] = {
        {at("2026-03-05T10:00:00.123"), "2026-03-05 10:00:00.123"},
        {QDateTime(QDate(2026, 3, 5), QTime(11, 0, 0, 5), QTimeZone(3600)), "2026-03-05 10:00:00.005"},
        {QDateTime(QDate(12, 3, 4), QTime(1, 2, 3), QTimeZone::utc()), "0012-03-04 01:02:03.000"},
        {QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc()), "10000-01-01 00:00:00.000"},
    };
    for (const auto& w : written) {
      EXPECT_EQ(LibraryDate::toText(w.date), QString::fromLatin1(w.stored));
      // Selecting the bound parameter shows what bind sends without a column in between, and it
      // must be the same text that toText gives.
      Query q = c.prepare("SELECT ?");
      q.bind(w.date);
      ASSERT_TRUE(q.step());
      EXPECT_EQ(q.text(0), QString::fromLatin1(w.stored));
    }

    c.execute("INSERT INTO volume(uuid, name) VALUES ('V', 'Rushs')");
    // The form with a T and no milliseconds is read, and so is a BLOB holding the usual text. Four
    // digits of milliseconds, a comma, a month 13, a full-width digit and a plain integer are
    // refused.
    const struct {
      const char* stored;  // an SQL literal
      std::optional<QDateTime> read;
    } rows[] = {
        {"'2026-03-05 10:00:00.250'", at("2026-03-05T10:00:00.250")},
        {"'2026-03-05T10:00:00'", at("2026-03-05T10:00:00")},
        {"CAST('2026-03-05 10:00:00.000' AS BLOB)", at("2026-03-05T10:00:00")},
        {"'2026-13-05 10:00:00.000'", std::nullopt},
        {"'2026-03-05 10:00:00.0000'", std::nullopt},
        {"'2026-03-05 10:00:00,000'", std::nullopt},
        {"'２026-03-05 10:00:00.000'", std::nullopt},
        {"20260305", std::nullopt},
    };
    qint64 id = 0;
    for (const auto& r : rows) {
      ++id;
      // The value is spliced in as SQL, since a bound text could not stand for the BLOB or the
      // integer. The id also goes into the path, because a volume holds a given path only once.
      c.prepareOnce(QStringLiteral("INSERT INTO file(id, volumeUUID, relativePath, kind, size, modified) VALUES "
                                   "(%1, 'V', 'f%1', 'video', 1, %2)")
                        .arg(id)
                        .arg(QString::fromUtf8(r.stored)))
          .run();
      if (r.read)
        EXPECT_EQ(Records::fetchOne<FileRecord>(c, id)->modified, *r.read) << r.stored;
      else
        EXPECT_THROW(Records::fetchOne<FileRecord>(c, id), RowDecodingError) << r.stored;
    }
  });
}

// Leap years follow the Gregorian rule: 1600 and 2000 have a 29 February, 1900 and 2100 do not.
// Year 0000, hour 24 and second 60 are refused, not rolled over into the next unit.
TEST(LibraryRecords, StoredDatesReadAsTheCalendarReadsThem) {
  const struct {
    const char* text;
    int y, mo, d, h, mi, s, ms;  // y = 0: not a date
  } cases[] = {
      {"0001-01-01 00:00:00.000", 1, 1, 1, 0, 0, 0, 0},
      {"1600-02-29 12:00:00.000", 1600, 2, 29, 12, 0, 0, 0},
      {"1969-12-31 23:59:59.999", 1969, 12, 31, 23, 59, 59, 999},
      {"1970-01-01 00:00:00.000", 1970, 1, 1, 0, 0, 0, 0},
      {"2000-02-29 08:30:00.001", 2000, 2, 29, 8, 30, 0, 1},
      {"2024-03-01T00:00:00", 2024, 3, 1, 0, 0, 0, 0},
      {"2026-12-31 23:59:59.000", 2026, 12, 31, 23, 59, 59, 0},
      {"9999-12-31 23:59:59.999", 9999, 12, 31, 23, 59, 59, 999},
      {"0000-06-15 10:00:00.000", 0, 0, 0, 0, 0, 0, 0},
      {"1900-02-29 10:00:00.000", 0, 0, 0, 0, 0, 0, 0},
      {"2100-02-29 10:00:00.000", 0, 0, 0, 0, 0, 0, 0},
      {"2025-02-29 10:00:00.000", 0, 0, 0, 0, 0, 0, 0},
      {"2026-04-31 10:00:00.000", 0, 0, 0, 0, 0, 0, 0},
      {"2026-00-10 10:00:00.000", 0, 0, 0, 0, 0, 0, 0},
      {"2026-01-00 10:00:00.000", 0, 0, 0, 0, 0, 0, 0},
      {"2026-01-10 24:00:00.000", 0, 0, 0, 0, 0, 0, 0},
      {"2026-01-10 23:60:00.000", 0, 0, 0, 0, 0, 0, 0},
      {"2026-01-10 23:59:60.000", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto read = LibraryDate::fromText(QLatin1StringView(c.text));
    if (!c.y) {
      EXPECT_FALSE(read) << c.text;
      continue;
    }
    ASSERT_TRUE(read) << c.text;
    const QDateTime expected(QDate(c.y, c.mo, c.d), QTime(c.h, c.mi, c.s, c.ms), Qt::UTC);
    EXPECT_EQ(*read, expected) << c.text;
    // QDateTime's equality compares moments, so a local time for the same moment would pass the
    // line above; the UTC spec needs a check of its own.
    EXPECT_EQ(read->timeSpec(), Qt::UTC) << c.text;
    EXPECT_EQ(read->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch()) << c.text;
    // The overloads for a Latin-1 view and for a QString must agree on the same text.
    EXPECT_EQ(LibraryDate::fromText(QString::fromLatin1(c.text)), read) << c.text;
  }
}

TEST(LibraryRecords, TextsThatRepeatTheRowBeforeReadAsStored) {
  const auto db = Library::inMemory();
  db->queue().write([](DatabaseConnection& c) {
    const QString longName = QStringLiteral("Projets/P-Mariage-Dupont-2024/2-RUSHS/2024-01-06/R5C/A001C001.MOV");
    // Same length, other bytes; a prefix of the row before; empty and NULL between; the same bytes in another
    // column; a name that is not UTF-8; a long text that repeats.
    c.execute(
        "CREATE TABLE t(n INTEGER, a TEXT, b TEXT);"
        "INSERT INTO t VALUES (1, 'DISK-01', 'DISK-02'), (2, 'DISK-02', 'DISK-02'), (3, 'DISK-0', NULL),"
        " (4, '', 'DISK-0'), (5, NULL, ''), (6, CAST(x'466f72ea74' AS TEXT), 'DISK-01'),"
        " (7, CAST(x'466f72ea74' AS TEXT), 'DISK-01');");
    c.prepareOnce(QStringLiteral("INSERT INTO t VALUES (8, '%1', '%1'), (9, '%1', '%1x')").arg(longName)).run();
    const QString notUtf8 = FsName::decode(QByteArray("For\xeat"));
    // A NULL column is an empty optional, while an empty text is an optional holding an empty
    // string. QString() serves for the latter because Qt compares null and empty strings as equal.
    const QList<std::pair<std::optional<QString>, std::optional<QString>>> expected{
        {QStringLiteral("DISK-01"), QStringLiteral("DISK-02")},
        {QStringLiteral("DISK-02"), QStringLiteral("DISK-02")},
        {QStringLiteral("DISK-0"), std::nullopt},
        {QString(), QStringLiteral("DISK-0")},
        {std::nullopt, QString()},
        {notUtf8, QStringLiteral("DISK-01")},
        {notUtf8, QStringLiteral("DISK-01")},
        {longName, longName},
        {longName, longName + QLatin1Char('x')},
    };
    Query q = c.prepare("SELECT n, a, b FROM t ORDER BY n");
    QList<std::pair<std::optional<QString>, std::optional<QString>>> read;
    QString kept;
    while (q.step()) {
      // Column a is read by index through the Query and column b by name through Row, so both ways
      // of reading meet the repeated values.
      read.append({q.optionalText(1), Row(q).optionalText("b")});
      if (q.int64(0) == 1) {
        kept = *read.last().first;
        kept.append(QLatin1Char('!'));  // a reader's own change stays its own
      }
    }
    EXPECT_EQ(read, expected);
    EXPECT_EQ(kept, QStringLiteral("DISK-01!"));
  });
}

// The lengths sit around 256 bytes. The text of 254 letters and "é" has 255 characters but 256
// bytes in UTF-8, so counting characters instead of bytes would give a different size.
TEST(LibraryRecords, TextsAreBoundAsTheirStoredBytes) {
  const auto db = Library::inMemory();
  db->queue().write([](DatabaseConnection& c) {
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const QString values[] = {QString(),
                              QStringLiteral("DISK-01"),
                              QString(255, QLatin1Char('x')),
                              QString(256, QLatin1Char('y')),
                              QString(300, QLatin1Char('z')),
                              nul,
                              QStringLiteral("forêt"),
                              QString(254, QLatin1Char('w')) + QStringLiteral("é"),
                              FsName::decode(QByteArray("For\xeat"))};
    for (const QString& value : values) {
      // hex shows the stored bytes, including those after an embedded zero where a C string would
      // end. typeof tells an empty text from NULL, which a null QString might otherwise become.
      Query q = c.prepare("SELECT hex(CAST(?1 AS BLOB)), typeof(?1), ?1");
      q.bind(value);
      ASSERT_TRUE(q.step());
      EXPECT_EQ(q.text(0), QString::fromLatin1(FsName::encode(value).toHex().toUpper())) << value.size();
      EXPECT_EQ(q.text(1), QStringLiteral("text"));
      EXPECT_EQ(q.text(2), value) << value.size();
    }
  });
}
