#include "common/french_counts.h"
#include "core/ingest/copy_report_pdf.h"

#include "core/ingest/tests/report_fixture.h"
#include "core/ingest/tests/string_printers.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSize>
#include <QRegularExpression>

using namespace vantel::test;
using CopyReportPDF::Info;

namespace {

const QString kApp = QStringLiteral("Vantel Studio 1.0 (42)");

Info info(std::optional<QString> operatorName = std::nullopt) {
  Info i(QStringLiteral("P-ForetDeSapins"), QStringLiteral("FX6"), QStringLiteral("FX6_A001"), std::move(operatorName),
         report_fixture::startedAt(), report_fixture::endedAt(), kApp);
  i.workDisks = {report_fixture::kWork};
  return i;
}

QString writePdf(const QByteArray& pdf) {
  QString path = makeTempDir(QStringLiteral("pdf")) + QStringLiteral("/rapport.pdf");
  EXPECT_TRUE(writeFile(path, pdf));
  return path;
}

// The text of the pages as pdftotext lays it out, one string per page, ligatures spelled out.
QStringList pages(const QByteArray& pdf) {
  QByteArray out;
  EXPECT_EQ(runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), writePdf(pdf), QStringLiteral("-")},
                       &out),
            0);
  QString text = QString::fromUtf8(out);
  const std::pair<const char16_t*, const char*> ligatures[] = {
      {u"\uFB00", "ff"}, {u"\uFB01", "fi"}, {u"\uFB02", "fl"}, {u"\uFB03", "ffi"}, {u"\uFB04", "ffl"}};
  for (const auto& [lig, plain] : ligatures) text.replace(QString::fromUtf16(lig), QString::fromLatin1(plain));
  QStringList list = text.split(u'\f');
  if (!list.isEmpty() && list.last().trimmed().isEmpty()) list.removeLast();
  return list;
}

// One line of a page with its runs of blanks reduced to one, so that tests need not know the columns.
QStringList lines(const QString& page) {
  QStringList out;
  for (const QString& l : page.split(u'\n')) {
    const QString s = l.simplified();
    if (!s.isEmpty()) out.append(s);
  }
  return out;
}

// The table's rows: each has a digest, or ends with a disk's verdict when no digest was read.
int tableRows(const QString& page) {
  static const QRegularExpression row(QStringLiteral("\\b[0-9a-f]{16}\\b| (OK|ÉCHEC)$"));
  int n = 0;
  for (const QString& l : lines(page)) n += l.contains(row) ? 1 : 0;
  return n;
}

QString pdfinfo(const QByteArray& pdf) {
  QByteArray out;
  EXPECT_EQ(runProgram(QStringLiteral("pdfinfo"), {writePdf(pdf)}, &out), 0);
  return QString::fromUtf8(out);
}

}  // namespace

CopyResult result(const QString& target, qint64 size, quint64 hash, QMap<QString, bool> verified) {
  return CopyResult(PlannedCopy{CardFile{QStringLiteral("/media/card/x"), QStringLiteral("x"), size,
                                         QDateTime(QDate(2024, 5, 1), QTime(9, 0)), MediaKind::video},
                                target},
                    hash, std::move(verified));
}

TEST(CopyReportPDF, CardImportShowsItsParticularsVerdictsAndTwoPages) {
  const QByteArray pdf = CopyReportPDF::render(report_fixture::results(), info(), report_fixture::volumeNames());
  const QString meta = pdfinfo(pdf);
  EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("Title: +Rapport de copie\n")))) << meta.toStdString();
  EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("Creator: +Vantel Studio 1.0 \\(42\\)\n"))));
  EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("Pages: +2\n"))));
  EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("Page size: +595 x 842 pts"))));

  const QStringList text = pages(pdf);
  ASSERT_EQ(text.size(), 2);
  const QStringList first = lines(text[0]);
  const QStringList expected[] = {
      {"Rapport de copie"},
      {"Établi par Vantel Studio 1.0 (42)"},
      {"Projet P-ForetDeSapins"},
      {"Caméra FX6"},
      {"Carte FX6_A001"},
      {"Début 1 mai 2024 à 14:05:09"},
      {"Durée 26 min 38 s"},
      // C0023 was never read: among the card's files, and said apart with its reason.
      {"Fichiers 36 · 8,4 Go"},
      {"Non copiés 1 fichier illisible ou différent de la carte (326 Mo)"},
      {"Disques TRAVAIL A · Sauvegarde B"},
      {"Somme de contrôle xxh64, relue sur chaque disque"},
      {"Résultat ATTENTION : au moins un fichier n'est pas vérifié"},
      {"Fichier Taille xxh64 TRAVAIL A Sauvegarde B"},
      {"2-RUSHS/2024-05-01_FX6/C0002.MP4 165,3 Mo 00000000000000ff OK OK"},
      {"2-RUSHS/2024-05-01_FX6/C0007.MP4 203,6 Mo 90292bb15419253c OK ÉCHEC"},
      // Never read to its end: no digest is printed.
      {"PRIVATE/M4ROOT/CLIP/C0023.MP4 (pas copié) 326 Mo ÉCHEC ÉCHEC"},
      {"2-RUSHS/2024-05-01_FX6/Scène 1; prise \"2\".MP4 98,8 Mo ff4597312c6b3ab4 OK OK"},
      {"2-RUSHS/2024-05-01_FX6/Jour & nuit <b>.MP4 98,8 Mo 87d205a793241ef3 OK OK"},
      {"2-RUSHS/2024-05-01_FX6/ligne\uFFFDcoupée.MP4 98,8 Mo ccb205dfe78a7f06 OK OK"},
      {"Vantel · page 1 / 2"},
  };
  for (const QStringList& line : expected) EXPECT_TRUE(first.contains(line[0])) << line[0].toStdString();
  EXPECT_FALSE(text[0].contains(QStringLiteral("Opérateur")));
  // Ten summary rows leave room for 34 files.
  EXPECT_EQ(tableRows(text[0]), 34);
  EXPECT_EQ(text[0].count(QStringLiteral("ÉCHEC")), 3);

  const QStringList second = lines(text[1]);
  EXPECT_EQ(second,
            QStringList({"Fichier Taille xxh64 TRAVAIL A Sauvegarde B",
                         "…SHS/2024-05-01_FX6/_CARTE/PRIVATE/M4ROOT/STATUS.BIN 1 Ko 324c68fbd3f917a8 OK OK",
                         "2-RUSHS/2024-05-01_FX6/C0001M01.XML 3 Ko 9a86797471b501d7 OK OK", "Vantel · page 2 / 2"}));
}

TEST(CopyReportPDF, SummaryRowsDecideHowManyFilesEachPageHolds) {
  const struct {
    int files;
    std::optional<QString> operatorName;
    QList<int> rows;  // table rows per page
  } cases[] = {
      {0, std::nullopt, {0}},
      {35, std::nullopt, {35}},
      {36, std::nullopt, {35, 1}},
      {86, std::nullopt, {35, 51}},
      {87, std::nullopt, {35, 51, 1}},
      {34, QStringLiteral("Léa"), {34}},
      {35, QStringLiteral("Léa"), {34, 1}},
      {36, QString(), {35, 1}},
  };
  for (const auto& c : cases) {
    QList<CopyResult> results;
    for (int i = 0; i < c.files; ++i)
      results.append(result(QStringLiteral("2-RUSHS/D/C%1.MP4").arg(i, 4, 10, QChar(u'0')), 1000, 0xabcdef,
                            {{QStringLiteral("w"), true}}));
    const QStringList text = pages(CopyReportPDF::render(results, info(c.operatorName), {}));
    ASSERT_EQ(text.size(), c.rows.size()) << c.files;
    for (qsizetype k = 0; k < text.size(); ++k) {
      EXPECT_EQ(tableRows(text[k]), c.rows[k]) << c.files << " files, page " << k + 1;
      EXPECT_TRUE(lines(text[k]).contains(QStringLiteral("Vantel · page %1 / %2").arg(k + 1).arg(text.size())));
    }
    EXPECT_EQ(lines(text[0]).contains(QStringLiteral("Opérateur Léa")), c.operatorName == QStringLiteral("Léa"));
  }
}

TEST(CopyReportPDF, EdgeTextsOfSummaryAndTable) {
  // No results: one page, the byte count of zero, and no claim that files are identical when none is listed.
  QStringList text = pages(CopyReportPDF::render({}, info(), {}));
  ASSERT_EQ(text.size(), 1);
  QStringList page = lines(text[0]);
  EXPECT_TRUE(page.contains(QStringLiteral("Fichiers 0 · 0 octets")));
  EXPECT_TRUE(page.contains(QStringLiteral("Résultat Aucun fichier copié"))) << text[0].toStdString();
  EXPECT_FALSE(text[0].contains(QStringLiteral("identiques")));
  EXPECT_TRUE(page.contains(QStringLiteral("Fichier Taille xxh64")));
  EXPECT_EQ(tableRows(text[0]), 0);

  // An end before the start, a result without any verdict, long targets and a long disk name.
  Info late = info();
  late.endedAt = late.startedAt.addSecs(-90);
  const QString long53 = QStringLiteral("2-RUSHS/2024-05-01_FX6/A001C002_240501_R1AB_VERY1.MOV");
  const QString long52 = QStringLiteral("2-RUSHS/2024-05-01_FX6/A001C002_240501_R1AB_VERY.MOV");
  // 52 characters, one of them written as e + combining acute accent.
  const QString decomposed = QStringLiteral("2-RUSHS/2024-05-01_FX6/Se\u0301quence_240501_R1AB_VERY.MOV");
  ASSERT_EQ(long53.size(), 53);
  ASSERT_EQ(decomposed.size(), 53);
  const QMap<QString, QString> names{{"w", "Disque de sauvegarde 2"}};
  text = pages(CopyReportPDF::render({result(long53, 1'234'567, 1, {{"w", true}}), result(long52, 0, 2, {{"w", true}}),
                                      result(decomposed, 999'500, 3, {{"w", true}}), result("sans", 5, 4, {})},
                                     late, names));
  ASSERT_EQ(text.size(), 1);
  page = lines(text[0]);
  for (const QString& line :
       {QStringLiteral("Durée 0 min 0 s"), QStringLiteral("Résultat ATTENTION : au moins un fichier n'est pas vérifié"),
        QStringLiteral("Disques Disque de sauvegarde 2"), QStringLiteral("Fichier Taille xxh64 Disque de sauvegarde 2"),
        QStringLiteral("…RUSHS/2024-05-01_FX6/A001C002_240501_R1AB_VERY1.MOV 1,2 Mo 0000000000000001 OK"),
        long52 + QStringLiteral(" 0 octets 0000000000000002 OK"),
        decomposed.normalized(QString::NormalizationForm_C) + QStringLiteral(" 1 Mo 0000000000000003 OK"),
        QStringLiteral("x (pas copié) 5 octets 0000000000000004 ÉCHEC")})
    EXPECT_TRUE(page.contains(line) || page.contains(line.normalized(QString::NormalizationForm_D)))
        << line.toStdString() << "\n"
        << text[0].toStdString();
}

// A card folder that could not be read: the summary says so instead of "all identical", and the folder has its row,
// failed on every disk.
TEST(CopyReportPDF, UnreadCardFoldersAreNamedAndFailTheResult) {
  Info unread = info();
  unread.unreadFolders = {QStringLiteral("DCIM/101CANON")};
  const QMap<QString, QString> names{{report_fixture::kWork, "TRAVAIL"}, {report_fixture::kBackup, "SAUVEGARDE"}};
  const QMap<QString, bool> both{{report_fixture::kWork, true}, {report_fixture::kBackup, true}};
  const QStringList text = pages(CopyReportPDF::render({result("2-RUSHS/A.MP4", 5, 1, both)}, unread, names));
  ASSERT_EQ(text.size(), 1);
  const QStringList page = lines(text[0]);
  EXPECT_FALSE(text[0].contains(QStringLiteral("Tous les fichiers sont identiques"))) << text[0].toStdString();
  for (const QString& line : {QStringLiteral("Résultat ATTENTION : au moins un dossier de la carte n'a pas pu être lu"),
                              QStringLiteral("Dossiers illisibles 1 : rien n'y est copié"),
                              QStringLiteral("2-RUSHS/A.MP4 5 octets 0000000000000001 OK OK"),
                              QStringLiteral("DCIM/101CANON/ (dossier illisible) ÉCHEC ÉCHEC")})
    EXPECT_TRUE(page.contains(line)) << line.toStdString() << "\n" << text[0].toStdString();
}

// A clip that changed while it was read, and its sidecar given up with it: their targets are on no disk, and the
// report names their card files instead; a copy checked on one disk only keeps its target.
TEST(CopyReportPDF, TargetsOnNoDiskAreNeverNamed) {
  const QMap<QString, QString> names{{report_fixture::kWork, "TRAVAIL"}, {report_fixture::kBackup, "SAUVEGARDE"}};
  const QMap<QString, bool> none{{report_fixture::kWork, false}, {report_fixture::kBackup, false}};
  const QMap<QString, bool> workOnly{{report_fixture::kWork, true}, {report_fixture::kBackup, false}};
  const auto onCard = [](const QString& cardPath, const QString& target, quint64 hash, QMap<QString, bool> verified) {
    return CopyResult(PlannedCopy{CardFile{QStringLiteral("/media/card/") + cardPath, cardPath, 7,
                                           QDateTime(QDate(2024, 5, 1), QTime(9, 0)), MediaKind::video},
                                  target},
                      hash, std::move(verified));
  };
  const QStringList text = pages(CopyReportPDF::render({onCard("CLIP/C0001.MP4", "2-RUSHS/C0001-4.MP4", 0, none),
                                                        onCard("CLIP/C0001M01.XML", "2-RUSHS/C0001-4M01.XML", 0, none),
                                                        onCard("CLIP/C0002.MP4", "2-RUSHS/C0002.MP4", 2, workOnly)},
                                                       info(), names));
  ASSERT_EQ(text.size(), 1);
  const QStringList page = lines(text[0]);
  EXPECT_FALSE(text[0].contains(QStringLiteral("C0001-4"))) << text[0].toStdString();
  for (const QString& line : {QStringLiteral("CLIP/C0001.MP4 (pas copié) 7 octets ÉCHEC ÉCHEC"),
                              QStringLiteral("CLIP/C0001M01.XML (pas copié) 7 octets ÉCHEC ÉCHEC"),
                              QStringLiteral("2-RUSHS/C0002.MP4 7 octets 0000000000000002 OK ÉCHEC")})
    EXPECT_TRUE(page.contains(line)) << line.toStdString() << "\n" << text[0].toStdString();
}

// The header counts the card's files; those left on the card are said apart, with why.
TEST(CopyReportPDF, HeaderSaysTheFilesLeftOnTheCardApart) {
  const QMap<QString, bool> both{{report_fixture::kWork, true}, {report_fixture::kBackup, true}};
  const QMap<QString, bool> none{{report_fixture::kWork, false}, {report_fixture::kBackup, false}};
  const QMap<QString, bool> workOnly{{report_fixture::kWork, true}, {report_fixture::kBackup, false}};
  const QList<CopyResult> copied{result("2-RUSHS/A.MP4", 1'000, 1, both), result("2-RUSHS/B.MP4", 500, 2, workOnly)};
  const QList<CopyResult> withGivenUp =
      copied + QList<CopyResult>{result("2-RUSHS/C.MP4", 2'000'000, 0, none), result("2-RUSHS/D.XML", 3'000, 0, none)};
  const struct {
    QList<CopyResult> results;
    QStringList leftAside;
    const char* files;
    const char* notCopied;  // "" when the row must be absent
    const char* verdict;
  } cases[] = {
      {copied, {}, "Fichiers 2 · 2 Ko", "", "Résultat ATTENTION : au moins un fichier n'est pas vérifié"},
      {{copied[0]}, {}, "Fichiers 1 · 1 Ko", "", "Résultat Tous les fichiers sont identiques sur tous les disques"},
      {withGivenUp,
       {},
       "Fichiers 4 · 2 Mo",
       "Non copiés 2 fichiers illisibles ou différents de la carte (2 Mo)",
       "Résultat ATTENTION : au moins un fichier n'est pas vérifié"},
      {{withGivenUp[2]},
       {},
       "Fichiers 1 · 2 Mo",
       "Non copiés 1 fichier illisible ou différent de la carte (2 Mo)",
       "Résultat ATTENTION : au moins un fichier n'est pas vérifié"},
      {{copied[0]},
       {"DCIM/lien"},
       "Fichiers 1 · 1 Ko",
       "Non copiés 1 entrée ni fichier ni dossier",
       "Résultat ATTENTION : au moins un fichier n'est pas vérifié"},
      {withGivenUp,
       {"DCIM/lien", "DCIM/tube"},
       "Fichiers 4 · 2 Mo",
       "Non copiés 2 fichiers illisibles ou différents de la carte (2 Mo) · 2 entrées ni fichier ni dossier",
       "Résultat ATTENTION : au moins un fichier n'est pas vérifié"},
  };
  const QMap<QString, QString> names{{report_fixture::kWork, "TRAVAIL"}, {report_fixture::kBackup, "SAUVEGARDE"}};
  for (const auto& c : cases) {
    Info i = info();
    i.leftAside = c.leftAside;
    const QStringList text = pages(CopyReportPDF::render(c.results, i, names));
    ASSERT_EQ(text.size(), 1);
    const QStringList page = lines(text[0]);
    const QString notCopied = QString::fromUtf8(c.notCopied);
    for (const char* line : {c.files, c.verdict})
      EXPECT_TRUE(page.contains(QString::fromUtf8(line))) << line << "\n" << text[0].toStdString();
    if (notCopied.isEmpty())
      EXPECT_FALSE(text[0].contains(QStringLiteral("Non copiés"))) << text[0].toStdString();
    else
      EXPECT_TRUE(page.contains(notCopied)) << c.notCopied << "\n" << text[0].toStdString();
  }
}

// The words pdftotext finds on page 1, with their boxes in PDF points from the top left.
struct Word {
  QString text;
  double xMin, xMax, yMin;
};
QList<Word> words(const QByteArray& pdf) {
  QByteArray out;
  EXPECT_EQ(runProgram(QStringLiteral("pdftotext"),
                       {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                        QStringLiteral("1"), writePdf(pdf), QStringLiteral("-")},
                       &out),
            0);
  static const QRegularExpression word(
      QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
  QList<Word> list;
  for (auto it = word.globalMatch(QString::fromUtf8(out)); it.hasNext();) {
    const auto m = it.next();
    list.append({m.captured(4), m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble()});
  }
  return list;
}

// Each disk's column holds its whole name (or, when even the smallest size cannot hold it, a cut that ends with
// "…"), never running into the next column, in the CSV's order: work disks first, then by name. The verdicts
// below stand in the column of their disk.
TEST(CopyReportPDF, DiskHeadingsFitTheirColumnsInTheCSVOrder) {
  using report_fixture::kBackup;
  using report_fixture::kWork;
  const struct {
    QMap<QString, QString> names;
    QStringList headings;  // left to right; a heading ending with "…" is a cut of the name
    qsizetype backupColumn;
  } cases[] = {
      {{{kWork, "TRAVAIL"}, {kBackup, "SAUVEGARDE"}}, {"TRAVAIL", "SAUVEGARDE"}, 1},
      {{{kWork, "TRAVAIL A"}, {kBackup, "Sauvegarde B"}}, {"TRAVAIL A", "Sauvegarde B"}, 1},
      {{{kWork, "Mon travail"}, {kBackup, "Archives"}}, {"Mon travail", "Archives"}, 1},
      // The work disk by its role, whatever its name.
      {{{kWork, "Zèbre"}, {kBackup, "Archives"}}, {"Zèbre", "Archives"}, 1},
      {{{kWork, "SSD"}, {kBackup, "Travail 2"}}, {"SSD", "Travail 2"}, 1},
      {{{kWork, "Travail"}, {kBackup, "WWWWWWWWWWWWWWWWWWWWWWWW"}}, {"Travail", "WWWWW…"}, 1},
  };
  for (const auto& c : cases) {
    const QList<Word> all = words(CopyReportPDF::render(report_fixture::results(), info(), c.names));
    const auto at = std::find_if(all.cbegin(), all.cend(), [](const Word& w) { return w.text == u"Fichier"; });
    ASSERT_NE(at, all.cend());
    const double headY = at->yMin;
    const auto column = [&](double yMin, double tolerance, qsizetype i) {
      const double left = 470 + 42 * double(i);
      const double right = i + 1 < c.headings.size() ? left + 42 : 555;
      QStringList text;
      for (const Word& w : all) {
        if (std::abs(w.yMin - yMin) > tolerance || w.xMin < left - 0.5 || w.xMin >= right) continue;
        EXPECT_LE(w.xMax, right + 0.5) << w.text.toStdString() << " runs into the next column";
        text.append(w.text);
      }
      return text.join(u' ');
    };
    for (qsizetype i = 0; i < c.headings.size(); ++i) {
      const QString shown = column(headY, 3, i);
      if (c.headings[i].endsWith(u'…')) {
        EXPECT_TRUE(shown.startsWith(c.headings[i].chopped(1)) && shown.endsWith(u'…')) << shown.toStdString();
      } else {
        EXPECT_EQ(shown, c.headings[i]);
      }
    }
    // C0007 failed its re-read on the backup disk only: its ÉCHEC stands under the backup's heading.
    const auto row =
        std::find_if(all.cbegin(), all.cend(), [](const Word& w) { return w.text.endsWith(u"C0007.MP4"); });
    ASSERT_NE(row, all.cend());
    EXPECT_EQ(column(row->yMin, 1, c.backupColumn), QStringLiteral("ÉCHEC"));
    EXPECT_EQ(column(row->yMin, 1, 1 - c.backupColumn), QStringLiteral("OK"));
  }
}

TEST(CopyReportPDF, ByteCountsInDecimalUnitsWithFrenchWords) {
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {
      {0, "0 octets"},
      {1, "1 octet"},
      {999, "999 octets"},
      {1000, "1 Ko"},
      {1499, "1 Ko"},
      {1500, "2 Ko"},
      {999'499, "999 Ko"},
      {999'500, "1 Mo"},
      {1'234'567, "1,2 Mo"},
      {98'765'432, "98,8 Mo"},
      {1'000'000'000, "1 Go"},
      {2'345'678'901, "2,35 Go"},
      {8'403'683'272, "8,4 Go"},
      {1'234'567'890'123, "1,23 To"},
      {4'000'000'000'000'000, "4 Po"},
  };
  for (const auto& c : cases) EXPECT_EQ(FrenchCounts::bytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(CopyReportPDF, FirstPageRendersOnA4) {
  const QString pdf = writePdf(CopyReportPDF::render(report_fixture::results(), info(), report_fixture::volumeNames()));
  const QString png = tempHome() + QStringLiteral("/rapport-page1");
  ASSERT_EQ(runProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                                    QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                    QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, png}),
            0);
  const QImage image(png + QStringLiteral(".png"));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(595, 842));
  // Ink where the title, the table and the footer are, none in the margins.
  const auto inked = [&](QRect r) {
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (qGray(image.pixel(x, y)) < 200) return true;
    return false;
  };
  EXPECT_TRUE(inked(QRect(40, 842 - 802 + 2, 150, 18)));  // title
  EXPECT_TRUE(inked(QRect(365, 842 - 556 - 7, 70, 8)));   // first row's xxh64
  EXPECT_TRUE(inked(QRect(40, 842 - 20 - 7, 60, 8)));     // footer
  EXPECT_FALSE(inked(QRect(0, 0, 595, 30)));
  EXPECT_FALSE(inked(QRect(0, 0, 35, 842)));
}

// Names come from the card and from what the user typed: however long or wide, each text ends before the next
// column on its line and before the right margin, and the row still names the end of the file.
TEST(CopyReportPDF, LongAndWideNamesStayInTheirColumns) {
  const QString longName = QString(250 - 4, u'W') + QStringLiteral(".MOV");
  const QString clipName = QStringLiteral("A001C002_270101_R1AB_") + QString(225, u'M') + QStringLiteral(".MOV");
  const QString emoji = QString(60, u'x').replace(u'x', QStringLiteral("\U0001F3AC")) + QStringLiteral("_FIN.MP4");
  const QString rtl =
      QStringLiteral("\u05E6\u05D9\u05DC\u05D5\u05DD_") + QString(80, u'\u05D0') + QStringLiteral("_FIN.MP4");
  const QString marks = QString(70, u'e').replace(u'e', QStringLiteral("e\u0301\u0323")) + QStringLiteral("_FIN.MP4");
  const struct {
    QString typed;   // project, camera, card and operator
    QString target;  // every row's file
  } cases[] = {
      {QString(300, u'W'), QStringLiteral("2-RUSHS/") + longName},
      {QStringLiteral("Projet ") + QString(120, u'M') + QStringLiteral(" fin"), QStringLiteral("2-RUSHS/") + clipName},
      {QString(150, u'x').replace(u'x', QStringLiteral("\U0001F3A5")), QStringLiteral("2-RUSHS/") + emoji},
      {QString(200, u'\u05E9'), QStringLiteral("2-RUSHS/") + rtl},
      {QString(120, u'a').replace(u'a', QStringLiteral("a\u0308\u0301")), QStringLiteral("2-RUSHS/") + marks},
  };
  const QMap<QString, bool> ok{{report_fixture::kWork, true}, {report_fixture::kBackup, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.left(40).toStdString());
    Info i(c.typed, c.typed, c.typed, c.typed, report_fixture::startedAt(), report_fixture::endedAt(), kApp);
    i.workDisks = {report_fixture::kWork};
    const QList<CopyResult> rows(3, result(c.target, 123'456'789, 0x1234, ok));
    const QList<Word> all = words(CopyReportPDF::render(rows, i, report_fixture::volumeNames()));
    ASSERT_FALSE(all.isEmpty());
    int ends = 0;
    for (const Word& w : all) {
      EXPECT_LE(w.xMax, 555.5) << w.text.toStdString() << " runs past the right margin";
      // A file name ends before the size column; a summary value is alone on its line after its label.
      if (w.xMin >= 40 && w.xMin < 300) {
        static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{16}$"));
        const bool row = std::any_of(all.cbegin(), all.cend(), [&](const Word& o) {
          return std::abs(o.yMin - w.yMin) < 1 && o.xMin >= 365 && o.text.contains(digest);
        });
        if (row) {
          EXPECT_LE(w.xMax, 300.5) << w.text.toStdString() << " runs into the size column";
        }
        // Right-to-left names are laid out in reading order: their end may stand as a word of its own.
        if (row && (w.text.endsWith(QStringLiteral("FIN.MP4")) || w.text.endsWith(QStringLiteral(".MOV")))) ++ends;
      }
    }
    EXPECT_EQ(ends, 3) << "each row shows the end of its file's name";
  }
}
