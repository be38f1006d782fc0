#include "core/ingest/ingest_report.h"

#include "common/vantel_error.h"
#include "core/ingest/tests/report_fixture.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace vantel::test;

namespace {

QString goldenPath(const QString& name) { return sourceDir() + QStringLiteral("/core/ingest/tests/golden/") + name; }

CopyResult result(const QString& target, const QString& cardPath, qint64 size, quint64 hash,
                  QMap<QString, bool> verified) {
  return CopyResult(PlannedCopy{CardFile{QStringLiteral("/media/card/") + cardPath, cardPath, size,
                                         QDateTime(QDate(2024, 5, 1), QTime(9, 0)), MediaKind::video},
                                target},
                    hash, std::move(verified));
}

// Writes one report into a fresh project and returns its text.
QString written(const QList<CopyResult>& results, const QMap<QString, QString>& names,
                const IngestReport::Card& card = {}) {
  const QString project = makeTempDir(QStringLiteral("csv"));
  const QString path = IngestReport::writeCSV(results, report_fixture::plan(), report_fixture::startedAt(),
                                              report_fixture::endedAt(), project, names, card);
  return QString::fromUtf8(readFile(path));
}

}  // namespace

TEST(IngestReport, CardImportMatchesGoldenAndTakesTheNextFreeName) {
  const QString project = makeTempDir(QStringLiteral("P-ForetDeSapins"));
  const QByteArray golden = readFile(goldenPath(QStringLiteral("ingest_report.csv")));
  ASSERT_FALSE(golden.isEmpty());

  QStringList paths;
  for (int i = 0; i < 3; ++i)
    paths.append(IngestReport::writeCSV(report_fixture::results(), report_fixture::plan(), report_fixture::startedAt(),
                                        report_fixture::endedAt(), project, report_fixture::volumeNames(),
                                        {{report_fixture::kWork}, {}}));
  const QString folder = project + QStringLiteral("/6-DOCUMENTS/LOGS INGEST/");
  EXPECT_EQ(paths, QStringList({folder + QStringLiteral("2024-05-01_1405_FX6.csv"),
                                folder + QStringLiteral("2024-05-01_1405_FX6_2.csv"),
                                folder + QStringLiteral("2024-05-01_1405_FX6_3.csv")}));
  for (const QString& path : paths) EXPECT_EQ(readFile(path), golden) << path.toStdString();
  // Nothing but the three reports is left behind in the folder.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
  EXPECT_EQ(QFileInfo(paths[0]).permissions() & QFile::ReadOther, QFile::ReadOther);
}

// The work disks are those of the import's work role: a backup disk called "Travail" never comes first.
TEST(IngestReport, DiskColumnsPutWorkDisksFirstThenOrderByName) {
  const struct {
    QMap<QString, QString> names;
    QStringList disks;  // volume UUIDs in the results
    QSet<QString> work;
    const char* header;
  } cases[] = {
      {{{"u1", "Sauvegarde B"}, {"u2", "TRAVAIL A"}},
       {"u1", "u2"},
       {"u2"},
       "fichier;nom sur la carte;taille;xxh64;TRAVAIL A;Sauvegarde B"},
      {{{"u1", "travail 2"}, {"u2", "Travail 1"}},
       {"u1", "u2"},
       {"u1", "u2"},
       "fichier;nom sur la carte;taille;xxh64;Travail 1;travail 2"},
      {{{"u1", "Archive"}, {"u2", "Mon-TraVail"}},
       {"u1", "u2", "u0"},
       {"u2"},
       "fichier;nom sur la carte;taille;xxh64;Mon-TraVail;Archive;u0"},
      {{{"u1", "Disque; \"rouge\""}}, {"u1"}, {"u1"}, R"(fichier;nom sur la carte;taille;xxh64;"Disque; ""rouge""")"},
      // Roles, not names.
      {{{"w", "Zèbre"}, {"b", "Travail 2"}},
       {"b", "w"},
       {"w"},
       "fichier;nom sur la carte;taille;xxh64;Zèbre;Travail 2"},
      {{{"w", "SSD"}, {"b", "TRAVAIL (secours)"}},
       {"w", "b"},
       {"w"},
       "fichier;nom sur la carte;taille;xxh64;SSD;TRAVAIL (secours)"},
      {{{"w", "Zèbre"}, {"b", "Travail 2"}}, {"b", "w"}, {}, "fichier;nom sur la carte;taille;xxh64;Travail 2;Zèbre"},
  };
  for (const auto& c : cases) {
    QMap<QString, bool> verified;
    for (const QString& d : c.disks) verified.insert(d, true);
    const QString text =
        written({result(QStringLiteral("a.mov"), QStringLiteral("a.mov"), 1, 1, verified)}, c.names, {c.work, {}});
    EXPECT_EQ(text.section(u'\n', 0, 0), QString::fromUtf8(c.header));
  }
}

// A card folder that could not be read holds files no disk has: it gets its line, failed on every disk.
TEST(IngestReport, UnreadCardFoldersGetALineFailedOnEveryDisk) {
  const QMap<QString, QString> names{{"w", "TRAVAIL"}, {"b", "Sauvegarde"}};
  const QString text = written({result(QStringLiteral("2-RUSHS/A.MP4"), QStringLiteral("DCIM/100/A.MP4"), 3, 1,
                                       {{"w", true}, {"b", true}})},
                               names, {{"w"}, {QStringLiteral("DCIM/101CANON"), QString(), QStringLiteral("-x;y")}});
  EXPECT_EQ(text, QStringLiteral("fichier;nom sur la carte;taille;xxh64;TRAVAIL;Sauvegarde\n"
                                 "2-RUSHS/A.MP4;DCIM/100/A.MP4;3;0000000000000001;OK;OK\n"
                                 "dossier illisible : rien n'y est copié;DCIM/101CANON/;;;ÉCHEC;ÉCHEC\n"
                                 "dossier illisible : rien n'y est copié;/;;;ÉCHEC;ÉCHEC\n"
                                 "dossier illisible : rien n'y est copié;\"'-x;y/\";;;ÉCHEC;ÉCHEC\n"));
}

// A clip that changed while it was read, and its sidecar given up with it: no disk holds their targets, so the
// report names none; a copy checked on one disk only is there and keeps its target.
TEST(IngestReport, TargetsOnNoDiskAreNeverNamed) {
  const QMap<QString, QString> names{{"w", "TRAVAIL"}, {"b", "Sauvegarde"}};
  const QString text = written({result(QStringLiteral("2-RUSHS/C0001-4.MP4"), QStringLiteral("CLIP/C0001.MP4"), 9, 0,
                                       {{"w", false}, {"b", false}}),
                                result(QStringLiteral("2-RUSHS/C0001-4M01.XML"), QStringLiteral("CLIP/C0001M01.XML"), 3,
                                       0, {{"w", false}, {"b", false}}),
                                result(QStringLiteral("2-RUSHS/C0002.MP4"), QStringLiteral("CLIP/C0002.MP4"), 4, 2,
                                       {{"w", true}, {"b", false}})},
                               names, {{"w"}, {}});
  EXPECT_EQ(text, QStringLiteral("fichier;nom sur la carte;taille;xxh64;TRAVAIL;Sauvegarde\n"
                                 "pas copié : sur aucun disque;CLIP/C0001.MP4;9;;ÉCHEC;ÉCHEC\n"
                                 "pas copié : sur aucun disque;CLIP/C0001M01.XML;3;;ÉCHEC;ÉCHEC\n"
                                 "2-RUSHS/C0002.MP4;CLIP/C0002.MP4;4;0000000000000002;OK;ÉCHEC\n"));
}

TEST(IngestReport, LinesQuoteSeparatorsQuotesAndLineBreaks) {
  const struct {
    const char* target;
    const char* field;
  } cases[] = {
      {"2-RUSHS/D/C0001.MP4", "2-RUSHS/D/C0001.MP4"},
      {"2-RUSHS/D/a;b.MP4", "\"2-RUSHS/D/a;b.MP4\""},
      {"2-RUSHS/D/a\"b.MP4", R"("2-RUSHS/D/a""b.MP4")"},
      {"2-RUSHS/D/a\nb.MP4", "\"2-RUSHS/D/a\nb.MP4\""},
      {"2-RUSHS/D/a\rb.MP4", "\"2-RUSHS/D/a\rb.MP4\""},
      {"2-RUSHS/D/Scène & <nuit>, l'été.MP4", "2-RUSHS/D/Scène & <nuit>, l'été.MP4"},
  };
  const QMap<QString, QString> names{{"w", "TRAVAIL"}, {"b", "Sauvegarde"}};
  for (const auto& c : cases) {
    const QString target = QString::fromUtf8(c.target);
    const QString text =
        written({result(target, QStringLiteral("CLIP/x.MP4"), 1'234'567'890'123, 255, {{"w", true}, {"b", false}})},
                names, {{"w"}, {}});
    EXPECT_EQ(text, QStringLiteral("fichier;nom sur la carte;taille;xxh64;TRAVAIL;Sauvegarde\n") +
                        QString::fromUtf8(c.field) +
                        QStringLiteral(";CLIP/x.MP4;1234567890123;00000000000000ff;OK;ÉCHEC\n"))
        << c.target;
  }
}

// A name that is not UTF-8 (a byte of another encoding, from a camera or another system) shows that byte as U+FFFD,
// as the screen does; written as UTF-8 it would read "?", the name of another file.
TEST(IngestReport, ANameThatIsNotUtf8ShowsItsUnreadableByteAndNoOtherName) {
  const QString target = FsName::decode(QByteArrayLiteral("2-RUSHS/D/caf\xe9.MP4"));
  const QString card = FsName::decode(QByteArrayLiteral("DCIM/caf\xe9.MP4"));
  const QString aside = FsName::decode(QByteArrayLiteral("DCIM/lien\xe9"));
  const QString text = written({result(target, card, 5, 1, {{"w", true}})}, {{"w", "TRAVAIL"}}, {{"w"}, {}, {aside}});
  EXPECT_EQ(text, QStringLiteral("fichier;nom sur la carte;taille;xxh64;TRAVAIL\n"
                                 "2-RUSHS/D/caf\uFFFD.MP4;DCIM/caf\uFFFD.MP4;5;0000000000000001;OK\n"
                                 "ni fichier ni dossier : pas copié;DCIM/lien\uFFFD;;;ÉCHEC\n"));
}

// A cell that a spreadsheet would read as a formula starts with an apostrophe, quoted; only the first character counts.
TEST(IngestReport, CellsThatLookLikeFormulasAreWrittenAsText) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {R"(=HYPERLINK("http://x";"ici"))", R"*("'=HYPERLINK(""http://x"";""ici"")")*"},
      {"+33 6 12.MP4", "\"'+33 6 12.MP4\""},
      {"-essai.MOV", "\"'-essai.MOV\""},
      {"@SUM(A1).MOV", "\"'@SUM(A1).MOV\""},
      {"=1+2", "\"'=1+2\""},
      {"2-RUSHS/=x.MOV", "2-RUSHS/=x.MOV"},
      {"'déjà.MOV", "'déjà.MOV"},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    const QString field = QString::fromUtf8(c.field);
    // The same text as target, as card path and as disk name.
    EXPECT_EQ(written({result(text, text, 7, 1, {{"w", true}})}, {{"w", text}}),
              QStringLiteral("fichier;nom sur la carte;taille;xxh64;") + field + u'\n' + field + u';' + field +
                  QStringLiteral(";7;0000000000000001;OK\n"))
        << c.text;
  }
}

TEST(IngestReport, MissingVerdictIsAFailureAndNoResultsLeaveTheHeaderAlone) {
  const QString text =
      written({result(QStringLiteral("a"), QStringLiteral("a"), 1, 0xffffffffffffffffull, {{"w", true}, {"b", true}}),
               result(QStringLiteral("b"), QStringLiteral("b"), 0, 0, {{"w", true}})},
              {{"w", "TRAVAIL"}, {"b", "Sauvegarde"}}, {{"w"}, {}});
  EXPECT_EQ(text, QStringLiteral("fichier;nom sur la carte;taille;xxh64;TRAVAIL;Sauvegarde\n"
                                 "a;a;1;ffffffffffffffff;OK;OK\n"
                                 "b;b;0;0000000000000000;OK;ÉCHEC\n"));
  // A file never read to its end (digest 0, no copy checked) has no digest to print.
  EXPECT_EQ(written({result(QStringLiteral("c"), QStringLiteral("c"), 9, 0, {{"w", false}})}, {{"w", "TRAVAIL"}},
                    {{"w"}, {}}),
            QStringLiteral("fichier;nom sur la carte;taille;xxh64;TRAVAIL\npas copié : sur aucun disque;c;9;;ÉCHEC\n"));
  EXPECT_EQ(written({}, {}), QStringLiteral("fichier;nom sur la carte;taille;xxh64\n"));
}

// The camera label is typed by the user: the report's name stays in the report folder, and a label too long for a
// file name is cut at a whole character so that the report, its PDF and its "_2" still fit in 255 bytes.
TEST(IngestReport, CameraLabelNeverLeavesTheReportFolderNorTheLengthOfAName) {
  const QString emoji = QStringLiteral("\U0001F3AC");
  const struct {
    QString camera;
    QString name;  // of the first report, without ".csv"; cut ones are checked by their start and length
    bool cut;
  } cases[] = {
      {QStringLiteral("../../FX6/B"), QStringLiteral("2024-05-01_1405_..-..-FX6-B"), false},
      {QString(236, u'W'), QStringLiteral("2024-05-01_1405_WWWW"), true},
      {QString(150, u'\u00E9'), QStringLiteral("2024-05-01_1405_\u00E9\u00E9"), true},
      {QString(70, u'x').replace(QStringLiteral("x"), emoji), QStringLiteral("2024-05-01_1405_") + emoji, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.camera.left(20).toStdString());
    const QString project = makeTempDir(QStringLiteral("cam"));
    const QString folder = project + QStringLiteral("/6-DOCUMENTS/LOGS INGEST/");
    IngestPlan plan = report_fixture::plan();
    plan.camera = c.camera;
    QStringList names;
    for (int n = 0; n < 2; ++n) {
      QString path;
      ASSERT_NO_THROW(
          path = IngestReport::writeCSV({}, plan, report_fixture::startedAt(), report_fixture::endedAt(), project, {}));
      ASSERT_TRUE(path.startsWith(folder)) << path.toStdString();
      EXPECT_TRUE(QFileInfo::exists(path));
      names.append(path.mid(folder.size()));
    }
    if (c.cut) {
      EXPECT_TRUE(names[0].startsWith(c.name)) << names[0].toStdString();
      EXPECT_LE(names[1].toUtf8().size(), 255);
      EXPECT_GE(names[0].toUtf8().size(), 240) << "cut no more than needed";
      EXPECT_EQ(QString::fromUtf8(names[0].toUtf8()), names[0]) << "cut inside a character";
    } else {
      EXPECT_EQ(names[0], c.name + QStringLiteral(".csv"));
    }
    EXPECT_EQ(names[1], names[0].chopped(4) + QStringLiteral("_2.csv"));
  }
}

TEST(IngestReport, UnwritableProjectThrowsAFrenchError) {
  const QString dir = makeTempDir(QStringLiteral("err"));
  ASSERT_TRUE(writeFile(dir + QStringLiteral("/fichier"), "x"));
  try {
    IngestReport::writeCSV(report_fixture::results(), report_fixture::plan(), report_fixture::startedAt(),
                           report_fixture::endedAt(), dir + QStringLiteral("/fichier/P-X"),
                           report_fixture::volumeNames());
    FAIL() << "no error";
  } catch (const VantelError& e) {
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("Impossible de créer le dossier"))) << e.what();
  }
}
