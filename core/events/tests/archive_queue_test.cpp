/*
 * Drives the archive request queue and checks the files it leaves in a folder. A request is
 * enqueued as a JSON file named by its id, stays listed as pending until it is finished, and then
 * carries an outcome in its file name, while its status lives in a separate file beside it. Most
 * tests pass a temporary folder explicitly; the one about an unplugged disk leaves that argument
 * out so that the application folder is used. The others feed the queue unfit names and altered
 * JSON, which must be refused or skipped.
 */
#include "core/events/archive_queue.h"
#include "platform/file_io.h"
#include "tests/support/absent_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTimeZone>

namespace {

// A whole second in UTC: the files store times without a fraction, so a job or status read back
// can compare equal to the one built from this value.
const QDateTime t0(QDate(2026, 6, 1), QTime(18, 30, 0), QTimeZone::utc());

// Hidden files are listed too, so a leftover whose name starts with a dot would make the
// comparisons fail.
QStringList files(const QString& in) {
  QStringList out = QDir(in).entryList(QDir::Files | QDir::Hidden);
  out.sort();
  return out;
}

}  // namespace

TEST(ArchiveQueue, RequestsWaitUntilFinished) {
  const QString in = vantel::test::makeTempDir() + QStringLiteral("/Commandes");
  EXPECT_TRUE(ArchiveQueue::pending(in).isEmpty());  // no folder yet
  ArchiveQueue::Job later(QStringLiteral("P-Noces"), QStringLiteral("UUID-1"), 2025, QStringLiteral("vantel"), t0);
  // Dated 60 seconds before the other job but enqueued after it, so the check on pending shows
  // that the order follows the creation time and not the order of the calls.
  ArchiveQueue::Job earlier(QStringLiteral("P-Gala"), std::nullopt, std::nullopt, QStringLiteral("vantel"),
                            t0.addSecs(-60));
  EXPECT_TRUE(ArchiveQueue::isID(later.id));
  EXPECT_EQ(later.action, QStringLiteral("finDeProjet"));
  EXPECT_EQ(ArchiveQueue::enqueue(later, in), in + QLatin1Char('/') + later.id + QStringLiteral(".json"));
  ArchiveQueue::enqueue(earlier, in);
  const QByteArray text = vantel::test::readFile(in + QLatin1Char('/') + earlier.id + QStringLiteral(".json"));
  // t0 is 18:30:00, and 60 seconds less gives 18:29:00. The line breaks and four spaces in the
  // pattern also pin the indented layout of the file.
  EXPECT_TRUE(text.contains("\n    \"createdAt\": \"2026-06-01T18:29:00Z\",\n")) << text.constData();
  // This job has neither year nor disk: an unset value is left out of the file altogether, not
  // written as null.
  EXPECT_FALSE(text.contains("year") || text.contains("validated") || text.contains("diskUUID"));

  EXPECT_EQ(ArchiveQueue::pending(in), (QList<ArchiveQueue::Job>{earlier, later}));
  ArchiveQueue::setStatus(later.id, ArchiveQueue::State::done, QStringLiteral("ok"), in);
  const auto status = ArchiveQueue::status(later.id, in);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, ArchiveQueue::State::done);
  EXPECT_EQ(ArchiveQueue::pending(in).size(), 2);  // a status file is no request

  ArchiveQueue::finish(later.id, QStringLiteral("validé"), in);
  // The outcome becomes part of a file name, so the slash, spaces and full stop are dropped and
  // "findeprojet" is left. The accent of "validé" above is kept.
  ArchiveQueue::finish(earlier.id, QStringLiteral("fin / de  projet."), in);
  ArchiveQueue::finish(earlier.id, QStringLiteral("encore"), in);  // already finished: nothing
  EXPECT_TRUE(ArchiveQueue::pending(in).isEmpty());
  // Finishing replaces the plain request file by the one with the outcome. The status file of
  // `later` stays as it was.
  QStringList want{earlier.id + QStringLiteral(".findeprojet.json"), later.id + QStringLiteral(".etat.json"),
                   later.id + QStringLiteral(".validé.json")};
  want.sort();
  EXPECT_EQ(files(in), want);
  const QString again = ArchiveQueue::enqueue(ArchiveQueue::Job(QStringLiteral("P-X"), {}, {}, "vantel", t0), in);
  const QString id = QFileInfo(again).completeBaseName();
  // Nothing in this outcome can be used in a name, so the suffix falls back to "fait".
  ArchiveQueue::finish(id, QStringLiteral(" ./- "), in);
  EXPECT_TRUE(FileIO::exists(in + QLatin1Char('/') + id + QStringLiteral(".fait.json")));
}

// The application folder on a disk that is not plugged in: a request is refused and no request or state is left in
// the disk's empty folder.
TEST(ArchiveQueue, NothingIsWrittenInTheEmptyFolderOfADiskNotPluggedIn) {
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  const ArchiveQueue::Job job(QStringLiteral("P-Noces"), {}, {}, QStringLiteral("vantel"), t0);
  EXPECT_THROW(ArchiveQueue::enqueue(job), FileError);
  // Unlike enqueue, setStatus must not throw here: it gives up silently, and the check below shows
  // that it wrote nothing.
  ArchiveQueue::setStatus(job.id, ArchiveQueue::State::done, QStringLiteral("ok"));
  EXPECT_EQ(disk.written(), QStringList());
}

TEST(ArchiveQueue, UnfitProjectNamesAreRefusedAndIgnored) {
  const QString in = vantel::test::makeTempDir();
  const QStringList names{QStringLiteral("   "),
                          QString(),
                          QStringLiteral("P/X"),
                          QStringLiteral("."),
                          QStringLiteral(".."),
                          QStringLiteral(".P-Cache"),
                          QStringLiteral("P-X") + QChar(0) + QLatin1Char('y'),
                          QStringLiteral("_SUPPRIMES"),
                          QStringLiteral("P-X.part")};
  for (const QString& name : names)
    EXPECT_THROW(ArchiveQueue::enqueue(ArchiveQueue::Job(name, {}, {}, "vantel", t0), in), FileError)
        << name.toStdString();
  // The refusal has to come before any write, so not even a partial file may remain.
  EXPECT_TRUE(files(in).isEmpty());
}

// Request and status files may be written by another program: each value is checked before it is used, and the id
// that names a request's files must be a request id and the file's own.
TEST(ArchiveQueue, FilesFromElsewhereAreReadDefensively) {
  const QString in = vantel::test::makeTempDir();
  const QString id = QStringLiteral("0F8C6A1E-2B4D-4C7A-9E11-5A6B7C8D9E0F");
  const QByteArray good = R"({"id":"0F8C6A1E-2B4D-4C7A-9E11-5A6B7C8D9E0F","action":"finDeProjet","project":"P-Gala",)"
                          R"("requestedBy":"vantel","createdAt":"2026-06-01T18:30:00Z","year":2025,"diskUUID":"D",)"
                          R"("validated":false})";
  // The base text must decode. Otherwise the cases below would be refused for a reason other than
  // the one they name.
  ASSERT_TRUE(ArchiveQueue::decodeJob(good));
  // `from` is replaced by `to` in the sound text, spoiling one value per case. An empty `from`
  // leaves the text alone, so that only the file name is put to the test; a null `fileName` stands
  // for the id's own name.
  const struct {
    const char* why;
    const char* from;
    const char* to;
    const char* fileName;
  } cases[] = {
      {"sound", "", "", nullptr},
      {"another action", "finDeProjet", "effacer", nullptr},
      {"project climbing out", "\"P-Gala\"", "\"../P-Gala\"", nullptr},
      {"hidden project", "\"P-Gala\"", "\".P-Gala\"", nullptr},
      {"fraction of a second", "18:30:00Z", "18:30:00.5Z", nullptr},
      {"year as text", "2025", "\"2025\"", nullptr},
      {"year out of range", "2025", "123456789", nullptr},
      {"fractional year", "2025", "2025.5", nullptr},
      {"validated as a number", "false", "0", nullptr},
      {"disk as a number", "\"D\"", "7", nullptr},
      {"id that is a path", "0F8C6A1E-2B4D-4C7A-9E11-5A6B7C8D9E0F\",\"action", "../../x\",\"action", nullptr},
      {"id of another file", "", "", "1F8C6A1E-2B4D-4C7A-9E11-5A6B7C8D9E0F.json"},
      {"extension in capitals", "", "", "0F8C6A1E-2B4D-4C7A-9E11-5A6B7C8D9E0F.JSON"},
      {"not an object", good.constData(), "[]", nullptr},
  };
  for (const auto& c : cases) {
    // The folder is emptied for each case, since a sound file left by an earlier one would still
    // be counted as pending.
    QDir(in).removeRecursively();
    QDir().mkpath(in);
    QByteArray bytes = good;
    if (*c.from) bytes.replace(c.from, c.to);
    const QString name = c.fileName ? QString::fromUtf8(c.fileName) : id + QStringLiteral(".json");
    ASSERT_TRUE(vantel::test::writeFile(in + QLatin1Char('/') + name, bytes));
    // A file that fails a check is skipped without an exception, so pending simply counts 0.
    EXPECT_EQ(ArchiveQueue::pending(in).size(), QString::fromUtf8(c.why) == QLatin1String("sound") ? 1 : 0) << c.why;
  }

  const QByteArray status = R"({"state":"en cours","message":"Copie","updatedAt":"2026-06-01T18:30:00Z"})";
  const auto decoded = ArchiveQueue::decodeStatus(status);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, (ArchiveQueue::Status{ArchiveQueue::State::running, "Copie", t0}));
  // Each pair spoils one field: an unknown state, a message that is not text, and a time with a
  // fraction.
  for (const auto& [from, to] : {std::pair{"en cours", "fini"}, {"\"Copie\"", "3"}, {"18:30:00Z", "18:30:00.1Z"}}) {
    QByteArray bad = status;
    bad.replace(from, to);
    EXPECT_FALSE(ArchiveQueue::decodeStatus(bad)) << from;
  }
  // An id that is no request's names no file.
  ArchiveQueue::setStatus(QStringLiteral("../../evil"), ArchiveQueue::State::failed, QString(), in);
  EXPECT_FALSE(FileIO::exists(QFileInfo(in).path() + QStringLiteral("/evil.etat.json")));
  EXPECT_FALSE(ArchiveQueue::status(QStringLiteral("../x"), in));
}
