/*
 * Checks the two steps that close an event: comparing a project's tree with a copy of it, and
 * writing the outcome to a CSV report. Files are made in a pair of temporary trees,
 * EventClosing::verify compares them and returns a Check, and the tests look at its counts, its
 * lists and the progress calls. The report tests build their own Check values and cards, pass them
 * to writeReport and read the file back both as raw bytes and through Python's csv module, so
 * python3 must be available.
 */
#include "core/copy/cancellation_error.h"
#include "core/events/event_closing.h"
#include "core/events/listing_error.h"
#include "core/events/tests/tree_fixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <sys/stat.h>

using treetest::Tree;

namespace {

// base must stay the first member: members are initialized in declaration order, and both trees
// build their path from it.
struct Trees {
  QString base = vantel::test::makeTempDir();
  Tree work{base + QStringLiteral("/travail/P-Gala")};
  Tree copy{base + QStringLiteral("/sauvegarde/P-Gala")};
};

}  // namespace

TEST(EventClosing, VerifyComparesEveryFileByContent) {
  Trees t;
  // Five files start out identical on both sides; two of them are altered in the copy below.
  for (const char* p : {"2-RUSHS/A.MOV", "2-RUSHS/B.MOV", "notes.txt", "2-RUSHS/flipped.MOV", "short.MOV"}) {
    t.work.file(p, 3000, treetest::base(), 7);
    t.copy.file(p, 3000, treetest::base(), 7);
  }
  // Only missing.MOV enters the count. The other three are passed over, as the total of 6 below
  // shows: 5 shared files plus this one.
  t.work.file("2-RUSHS/missing.MOV", 10).file(".DS_Store", 4).file("_SUPPRIMES/old.MOV", 4).file("x.MOV.part", 4);
  // A file found only in the copy is not reported: the check runs from the project to the copy,
  // not back.
  t.copy.file("only-in-copy.MOV", 9);
  QByteArray bytes = t.copy.read("2-RUSHS/flipped.MOV");
  // One flipped bit in the middle keeps the size at 3000, so the size cannot give the change away.
  bytes[1500] = char(bytes[1500] ^ 0x01);
  t.copy.file("2-RUSHS/flipped.MOV", bytes);
  t.copy.file("short.MOV", 2999);

  QList<std::pair<qint64, qint64>> calls;
  const auto check = EventClosing::verify(t.work.root, t.copy.root, [&](qint64 i, qint64 n) { calls.append({i, n}); });
  // The 6 files split into 3 verified, 1 missing and 2 different; checked counts the matches, not
  // the files looked at.
  EXPECT_EQ(check.checked, 3);
  EXPECT_EQ(check.missing, QStringList{"2-RUSHS/missing.MOV"});
  EXPECT_EQ(check.different, (QStringList{"2-RUSHS/flipped.MOV", "short.MOV"}));
  EXPECT_FALSE(check.isComplete());
  EXPECT_EQ(calls.size(), 6);
  EXPECT_EQ(calls.first(), (std::pair<qint64, qint64>{0, 6}));
  // Progress gives the number of files already done, so it starts at 0, ends at 5 and never
  // reports 6 of 6.
  EXPECT_EQ(calls.last(), (std::pair<qint64, qint64>{5, 6}));

  // Every file of a copy that was never made is missing.
  const auto none = EventClosing::verify(t.work.root, t.base + QStringLiteral("/nulle-part"));
  // An absent copy is a result, while an absent source, in the next test, is an error.
  EXPECT_EQ(none.missing.size(), 6);
  EXPECT_EQ(none.checked, 0);
}

// Nothing is ever proven from a tree that was not read.
TEST(EventClosing, ATreeThatWasNotReadProvesNothing) {
  Trees t;
  // Unplugged: the project's folder is gone with its disk.
  EXPECT_THROW(EventClosing::verify(t.base + QStringLiteral("/debranche/P-Gala"), t.copy.root), ListingError);

  // Empty: read whole, but nothing to prove.
  const auto empty = EventClosing::verify(t.work.root, t.copy.root, [](qint64, qint64) { ADD_FAILURE(); });
  // The callback fails the test if it is called, so no progress may be reported for zero files.
  // isComplete is false although both lists are empty; otherwise an empty project would pass as
  // backed up.
  EXPECT_EQ(empty, EventClosing::Check{});
  EXPECT_FALSE(empty.isComplete());

  // A folder of the source that refuses to be listed.
  t.work.file("2-RUSHS/A.MOV", 10).file("3-SON/B.WAV", 10);
  t.copy.file("2-RUSHS/A.MOV", 10);
  // Permission bits do not stop a privileged user, hence the wrapper. This first run shows that
  // the tree can be listed that way, so the exception after chmod comes from the closed folder.
  treetest::withoutPrivileges([&] { EXPECT_EQ(EventClosing::verify(t.work.root, t.copy.root).missing.size(), 1); });
  ::chmod(FileIO::nativePath(t.work.at("3-SON")).constData(), 0);
  treetest::withoutPrivileges([&] { EXPECT_THROW(EventClosing::verify(t.work.root, t.copy.root), ListingError); });
  ::chmod(FileIO::nativePath(t.work.at("3-SON")).constData(), 0755);

  // The folder was opened again just above, so cancellation is what ends this call and not another
  // ListingError. A stop requested beforehand throws instead of returning a partial Check.
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(EventClosing::verify(t.work.root, t.copy.root, {}, stop.get_token()), CancellationError);
}

namespace {

// The quotes in the camera name and a byte count too large for 32 bits are there to be carried
// through the report unchanged.
EventCard card(const char* label, std::optional<QString> op, EventCard::State state, const QDateTime& at) {
  EventCard c;
  c.id = 4;
  c.label = QString::fromUtf8(label);
  c.camera = QStringLiteral("FX6 \"A\"");
  c.cardOperator = std::move(op);
  c.files = 12;
  c.bytes = 123456789012;
  c.importedAt = at;
  c.state = state;
  return c;
}

// The rows of a CSV file as Python's csv module reads them.
QList<QStringList> pythonRows(const QString& path) {
  // Decoding with utf-8-sig removes the byte order mark, newline='' leaves line ends to the csv
  // module, and strict=True turns malformed quoting into an error. The rows travel back as JSON,
  // so no CSV has to be parsed here.
  QByteArray out;
  const int code =
      vantel::test::runProgram(QStringLiteral("python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral(
                                    "import csv, json, sys\n"
                                    "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                    "    print(json.dumps(list(csv.reader(f, delimiter=';', strict=True))))\n"),
                                path},
                               &out);
  // A failed run gives no rows, which cannot equal the expected tables.
  if (code != 0) return {};
  QList<QStringList> rows;
  for (const QJsonValue row : QJsonDocument::fromJson(out).array()) {
    QStringList fields;
    for (const QJsonValue v : row.toArray()) fields << v.toString();
    rows << fields;
  }
  return rows;
}

}  // namespace

TEST(EventClosing, ReportReadsBackWithPythonsCsvModule) {
  // The project folder is not created here, so writeReport has to make it and the folders below
  // it.
  const QString project = vantel::test::makeTempDir() + QStringLiteral("/P-Gala");
  const QDateTime now = QDateTime(QDate(2026, 5, 2), QTime(18, 30, 40));  // local time
  // Seconds are cut, not rounded: 10:05:59 is expected as 1005, and 18:30:40 as 1830.
  const QDateTime imported = QDateTime(QDate(2026, 5, 2), QTime(10, 5, 59));
  EventClosing::Check archive{12, {"2-RUSHS/J1/A \"x\";1.MOV"}, {}};
  EventClosing::Check backup{40, {}, {"2-RUSHS/é.MOV", "3-SON/B.WAV"}};
  const QList<EventCard> cards{card("Carte \"1\"; A", QStringLiteral("Léa"), EventCard::State::mirrored, imported),
                               card("B", std::nullopt, EventCard::State::workOnly, imported)};
  const EventRecord event{1, QStringLiteral("P-Gala"), QStringLiteral("W"), {}, {}, now, {}};

  // Sauvegarde is passed first, but the report is expected to list Archive first.
  const QString path =
      EventClosing::writeReport(project, event, cards,
                                {{QStringLiteral("Sauvegarde"), backup}, {QStringLiteral("Archive"), archive}}, now);
  EXPECT_EQ(path, project + QStringLiteral("/6-DOCUMENTS/LOGS INGEST/2026-05-02_1830_CLOTURE-EVENEMENT.csv"));
  const QByteArray bytes = vantel::test::readFile(path);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(bytes.endsWith("\n") && !bytes.endsWith("\n\n"));
  EXPECT_FALSE(bytes.contains('\r'));
  EXPECT_TRUE(bytes.contains("\"Carte \"\"1\"\"; A\";")) << "quotes doubled inside quotes";
  EXPECT_TRUE(bytes.contains(";\"\";12;")) << "no operator: an empty quoted field";

  // A blank row separates the cards from the checks. A check has a row of counts followed by one
  // row per faulty file, so the 2 differences of Sauvegarde give two more rows.
  const QList<QStringList> want{
      {"Carte", "Caméra", "Opérateur", "Fichiers", "Octets", "Importée le", "État", "Formatable"},
      {"Carte \"1\"; A", "FX6 \"A\"", "Léa", "12", "123456789012", "2026-05-02_1005",
       "Formatable · vérifiée sur Travail et Sauvegarde", "oui"},
      {"B", "FX6 \"A\"", "", "12", "123456789012", "2026-05-02_1005", "Attends · Sauvegarde pas encore vérifiée",
       "non"},
      {},
      {"Vérification", "Fichiers vérifiés", "Manquants", "Différents"},
      {"Archive", "12", "1", "0"},
      {"Archive", "manquant", "2-RUSHS/J1/A \"x\";1.MOV"},
      {"Sauvegarde", "40", "0", "2"},
      {"Sauvegarde", "différent", "2-RUSHS/é.MOV"},
      {"Sauvegarde", "différent", "3-SON/B.WAV"},
  };
  EXPECT_EQ(pythonRows(path), want);

  // The same minute again: a new file, the first one left as it was.
  const QString second = EventClosing::writeReport(project, event, {}, {{QStringLiteral("Archive"), {3, {}, {}}}}, now);
  EXPECT_TRUE(second.endsWith(QStringLiteral("/2026-05-02_1830_CLOTURE-EVENEMENT_2.csv")));
  EXPECT_EQ(vantel::test::readFile(path), bytes);
  // Without cards the card header and the blank row remain.
  EXPECT_EQ(pythonRows(second), (QList<QStringList>{want[0], {}, want[4], {"Archive", "3", "0", "0"}}));
}

// Card labels, operators, check names and paths are typed or named by people: a spreadsheet must show them as text,
// never compute them.
TEST(EventClosing, CellsThatLookLikeFormulasAreWrittenAsText) {
  const QString project = vantel::test::makeTempDir() + QStringLiteral("/P-Gala");
  const QDateTime now = QDateTime(QDate(2026, 5, 2), QTime(18, 30, 40));
  // Between them the cells begin with =, +, @, - and a tab, which a spreadsheet may take for the
  // start of a formula.
  const QList<EventCard> cards{
      card(R"(=HYPERLINK("http://x";"ici"))", QStringLiteral("+Léa"), EventCard::State::mirrored, now)};
  const EventRecord event{1, QStringLiteral("P-Gala"), QStringLiteral("W"), {}, {}, now, {}};
  const QString path =
      EventClosing::writeReport(project, event, cards,
                                {{QStringLiteral("@Archive"), EventClosing::Check{1, {"-1.MOV"}, {"\t2.MOV"}}}}, now);
  const QByteArray bytes = vantel::test::readFile(path);
  // The apostrophe goes inside the quotes, in front of the text, and quotes are still doubled. The
  // camera cell starts with F and gets no apostrophe.
  EXPECT_TRUE(bytes.contains("\"'=HYPERLINK(\"\"http://x\"\";\"\"ici\"\")\";\"FX6 \"\"A\"\"\";\"'+Léa\";"))
      << bytes.toStdString();
  const QList<QStringList> rows = pythonRows(path);
  // Header, card, blank row, check header, counts, one missing and one different file make 7.
  // ASSERT stops the test otherwise, since rows[6] is read below.
  ASSERT_EQ(rows.size(), 7);
  EXPECT_EQ(rows[1].mid(0, 3), (QStringList{"'=HYPERLINK(\"http://x\";\"ici\")", "FX6 \"A\"", "'+Léa"}));
  EXPECT_EQ(rows[5], (QStringList{"'@Archive", "manquant", "'-1.MOV"}));
  EXPECT_EQ(rows[6], (QStringList{"'@Archive", "différent", "'\t2.MOV"}));
}
