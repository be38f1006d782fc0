// The team page's small views and the share progress block, read from the real widgets: the step header's
// capsules and text, the place rows' circle and tag, the progress block's counts, colours and bars for each kind
// of count, and the QR image of a link decoded back by zbarimg when it is installed.
#include "app/screens/team/team_progress_view.h"
#include "app/screens/team/team_settings.h"
#include "app/screens/team/team_small_views.h"

#include "app/screens/shell/theme.h"
#include "common/platform_words.h"
#include "common/french_dates.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <qrencode.h>

#include <ctime>

namespace {

// Collects the text of each label below a widget, at any depth, in the order findChildren walks
// the tree. Empty labels are left out, so a blank label adds no entry to a joined row.
QStringList texts(const QWidget& w) {
  QStringList out;
  for (const QLabel* l : w.findChildren<QLabel*>())
    if (!l->text().isEmpty()) out.append(l->text());
  return out;
}

struct ProgressCase {
  const char* what;
  TeamShareProgress progress;
  QStringList counts;  // the count text of each block, in order; empty: no block
  // Only the last block, the thumbnails', is judged: in "a quarter sent" the files stand at 250 of
  // 1000, yet this is true because 10 of 10 thumbnails went.
  bool green = false;  // the last block is done
  int lastValue = 0;   // the last bar's value and maximum
  int lastMax = 0;
};

// French grouping, whatever the system language.
QString n(qint64 v) { return FrenchDates::locale().toString(v); }

// The arguments come in pairs, total then sent: counts(1000, 250, 10, 10) is 250 files out of 1000
// and all 10 thumbnails. The received lists keep their defaults.
TeamShareProgress counts(qint64 files, qint64 filesSent, qint64 thumbs, qint64 thumbsSent) {
  TeamShareProgress p;
  p.files = files;
  p.filesSent = filesSent;
  p.thumbs = thumbs;
  p.thumbsSent = thumbsSent;
  return p;
}

}  // namespace

// The last update named in words counts the days of this computer's calendar, whatever zone the date was kept in: a
// sync stored in UTC, 00:30 here fourteen hours ahead, is « hier » the next day, not two days ago.
TEST(TeamSmallViews, TheLastUpdateCountsTheDaysOfThisComputersCalendar) {
  const QByteArray saved = qgetenv("TZ");
  // POSIX writes the offset as what must be added to local time to reach UTC, so -14 means
  // fourteen hours ahead. It has to be set before the table below, whose QDateTime values without
  // a zone are local times.
  qputenv("TZ", "<+14>-14");
  ::tzset();
  const QDateTime synced(QDate(2027, 3, 1), QTime(10, 30), QTimeZone::utc());  // 2 March 00:30 here
  const struct {
    QDateTime now;
    const char* said;
  } cases[] = {
      {QDateTime(QDate(2027, 3, 3), QTime(12, 0)), "hier"},
      {QDateTime(QDate(2027, 3, 4), QTime(23, 0)), "il y a 2 jours"},
      {QDateTime(QDate(2027, 3, 2), QTime(12, 0)), "il y a 11 heures"},
  };
  // From 2 March 00:30 to 3 March 12:00 is 35 and a half hours but one calendar day, hence « hier
  // »; counting from the UTC date, 1 March, would give two. On the same day the hours are rounded
  // down: 11 h 30 gives 11. EXPECT lets the loop go on, so the time zone is restored even after a
  // failure.
  for (const auto& c : cases)
    EXPECT_EQ(TeamSettings::relativeDate(synced, c.now), QString::fromUtf8(c.said)) << c.now.toString().toStdString();
  // A null value means TZ was not set, and it is then removed rather than left empty, so that
  // later tests in this process find the environment as it was.
  if (saved.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", saved);
  ::tzset();
}

TEST(TeamSmallViews, StepHeaderLightsUpToThePageAndNeverCountsPastTheLast) {
  // Page 4 of 3 is held at 3, and a total of 0 is raised to 1, so the text never reads « 4 sur 3 »
  // or « 1 sur 0 ».
  const struct {
    int page, of, lit;
    const char* text;
  } cases[] = {{1, 3, 1, "Étape 1 sur 3"},
               {2, 2, 2, "Étape 2 sur 2"},
               {4, 3, 3, "Étape 3 sur 3"},
               {1, 0, 1, "Étape 1 sur 1"}};
  for (const auto& c : cases) {
    StepHeader h(c.page, c.of);
    EXPECT_EQ(h.lit(), c.lit) << c.text;
    EXPECT_EQ(h.text(), QString::fromUtf8(c.text));
  }
}

TEST(TeamSmallViews, PlaceRowShowsItsChoiceAndRunsItsActionOnAClick) {
  int clicks = 0;
  PlaceRow plain(QStringLiteral("Sur un serveur VPS"), std::nullopt, QStringLiteral("Joignable de partout."), false,
                 [&] { ++clicks; });
  EXPECT_EQ(plain.tag(), nullptr);
  EXPECT_EQ(plain.symbol(), QStringLiteral("circle"));
  PlaceRow tagged(QStringLiteral("Sur ce Mac"), QStringLiteral("le plus simple"), QStringLiteral("Rien à louer."), true,
                  {});
  ASSERT_NE(tagged.tag(), nullptr);
  EXPECT_EQ(tagged.tag()->text(), QStringLiteral("le plus simple"));
  EXPECT_EQ(tagged.symbol(), QStringLiteral("largecircle.fill.circle"));
  // The row gets its size and is shown first, so that its layout has placed the labels before a
  // label's geometry is used as a click position.
  plain.resize(plain.sizeHint());
  plain.show();
  // A click on the line, not only on the title, is the row's.
  QLabel* line = nullptr;
  for (QLabel* l : plain.findChildren<QLabel*>())
    if (l->text().startsWith(QStringLiteral("Joignable"))) line = l;
  ASSERT_NE(line, nullptr);
  // The label's geometry is relative to its parent, so this point fits the row only while the
  // label is its direct child.
  QTest::mouseClick(&plain, Qt::LeftButton, {}, line->geometry().center());
  EXPECT_EQ(clicks, 1);
  TeamChoiceTile tile(QStringLiteral("plus.circle.fill"), QStringLiteral("Créer l'équipe"), QStringLiteral("Premier."),
                      [&] { clicks += 10; });
  tile.resize(240, 120);
  tile.show();
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(200, 100));  // an empty corner
  // The row adds 1 and the tile 10 to the same counter, so 11 means each action ran exactly once.
  EXPECT_EQ(clicks, 11);
  EXPECT_GE(tile.sizeHint().height(), 110);
}

TEST(TeamProgressViewTest, DurationsReadAsMinutesThenHours) {
  // Under an hour the minutes stand alone; from 60 on they are padded to two digits, so 68 gives 1
  // h 08.
  const std::pair<int, const char*> cases[] = {
      {2, "2 min"}, {59, "59 min"}, {60, "1 h 00"}, {68, "1 h 08"}, {124, "2 h 04"}};
  for (const auto& [minutes, text] : cases) EXPECT_EQ(TeamProgressView::duration(minutes), QString::fromUtf8(text));
}

TEST(TeamProgressViewTest, EachBlockSaysHowFarItIsInItsColour) {
  Theme::applyToApplication();
  // With no thumbnails the bar expects 0 out of 1, because a QProgressBar whose minimum and
  // maximum are both 0 shows a busy animation. With 9 sent out of 4 the text keeps the real 9
  // while the bar stops at 4. A single missing thumbnail already costs 2 min. No files means no
  // block, even with 50 thumbnails counted.
  const ProgressCase cases[] = {
      {"all records sent", counts(5, 5, 0, 0), {n(5) + " / " + n(5) + " ✓", n(0) + " / " + n(0) + " ✓"}, true, 0, 1},
      {"a quarter sent",
       counts(1000, 250, 10, 10),
       {n(250) + " / " + n(1000), n(10) + " / " + n(10) + " ✓"},
       true,
       10,
       10},
      {"one thumbnail left: one round",
       counts(3, 3, 1000, 999),
       {n(3) + " / " + n(3) + " ✓", n(999) + " / " + n(1000) + " · encore ≈ 2 min"},
       false,
       999,
       1000},
      {"many rounds left",
       counts(3, 1, 20000, 0),
       {n(1) + " / " + n(3), n(0) + " / " + n(20000) + " · encore ≈ 1 h 08"},
       false,
       0,
       20000},
      {"more sent than counted",
       counts(2, 2, 4, 9),
       {n(2) + " / " + n(2) + " ✓", n(9) + " / " + n(4) + " ✓"},
       true,
       4,
       4},
      {"nothing to share here", counts(0, 0, 50, 0), {}, false, 0, 0},
  };
  for (const ProgressCase& c : cases) {
    TeamProgressView view(c.progress, {});
    QStringList shown;
    QList<QLabel*> countLabels = view.findChildren<QLabel*>(QStringLiteral("count"));
    for (QLabel* l : countLabels) shown.append(l->text());
    EXPECT_EQ(shown, c.counts) << c.what;
    const QList<QProgressBar*> bars = view.findChildren<QProgressBar*>();
    // Stops the test on a mismatch, since the checks below take the last bar, and last() must not
    // be called on an empty list.
    ASSERT_EQ(bars.size(), c.counts.size()) << c.what;
    if (bars.isEmpty()) {
      EXPECT_TRUE(texts(view).contains(PlatformWords::apply(QStringLiteral(
          "Ce Mac n'a pas encore de disque lu à partager : il reçoit seulement. L'avancée des envois se voit sur le "
          "Mac qui envoie."))))
          << c.what;
      continue;
    }
    EXPECT_EQ(bars.last()->value(), c.lastValue) << c.what;
    EXPECT_EQ(bars.last()->maximum(), c.lastMax) << c.what;
    const QColor colour = countLabels.last()->palette().color(QPalette::WindowText);
    EXPECT_EQ(colour, c.green ? Theme::green() : Theme::secondary()) << c.what;
    // Compared both ways: a finished bar must carry the green in its style sheet, and an
    // unfinished one must not.
    EXPECT_EQ(bars.last()->styleSheet().contains(Theme::css(Theme::green())), c.green) << c.what;
  }
}

TEST(TeamProgressViewTest, ReceivedRowsNameTheSenderInOrderAndCountMissingThumbnailsAsNone) {
  TeamShareProgress p = counts(0, 0, 0, 0);
  // Given as B, A, C but expected as A, B, C, and the amounts 3, 12000, 1 show that the order is
  // not by size. C has no name, so it gets the generic wording, and no thumbnail entry, so it
  // reads 0. The sender known only by thumbnails gets no row.
  p.received = {{QStringLiteral("B-ID"), 12000}, {QStringLiteral("A-ID"), 3}, {QStringLiteral("C-ID"), 1}};
  p.receivedThumbs = {{QStringLiteral("A-ID"), 2}, {QStringLiteral("Z-ONLY-THUMBS"), 5}};
  TeamProgressView view(p, {{QStringLiteral("A-ID"), QStringLiteral("Léa (Fixe)")},
                            {QStringLiteral("B-ID"), QStringLiteral("Tom (Portable)")}});
  QStringList rows;
  for (QWidget* row : view.findChildren<QWidget*>(QStringLiteral("received"))) rows.append(texts(*row).join(u'|'));
  EXPECT_EQ(rows,
            (QStringList{QStringLiteral("Reçu de Léa (Fixe)|") + n(3) + " fichiers · " + n(2) + " vignettes",
                         QStringLiteral("Reçu de Tom (Portable)|") + n(12000) + " fichiers · " + n(0) + " vignettes",
                         QStringLiteral("Reçu de ") + PlatformWords::apply(QStringLiteral("un autre Mac")) + "|" +
                             n(1) + " fichier · " + n(0) + " vignettes"}));
}

TEST(TeamQrImage, SixPixelsAModuleAndDecodesBackToTheLink) {
  const QString link =
      QStringLiteral("vantel-studio://rejoindre?code=7KQ2M9XDP4RT&server=https%3A%2F%2Fa.example%3A8791");
  const std::optional<QImage> image = TeamQr::image(link);
  ASSERT_TRUE(image.has_value());
  const QByteArray bytes = link.toUtf8();
  // Encodes the same bytes separately to learn the expected size. Version 0 lets the library take
  // the smallest code that fits, so the widths agree only while the image uses the same correction
  // level, M.
  QRcode* code =
      QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M);
  ASSERT_NE(code, nullptr);
  // The library's width leaves out the quiet zone, so the margin is added on both sides. It is
  // read before the code is freed.
  const int modules = code->width + 2 * TeamQr::margin;
  // The first dark module of the finder pattern is a 6 × 6 block.
  const int at = TeamQr::margin * TeamQr::scale;
  QRcode_free(code);
  EXPECT_EQ(image->width(), modules * 6);
  EXPECT_EQ(image->height(), modules * 6);
  // These two pixels are opposite corners of the first module, and the one before them diagonally
  // still lies in the white margin. A shift or another scale would break one of the three.
  EXPECT_EQ(qGray(image->pixel(at, at)), 0);
  EXPECT_EQ(qGray(image->pixel(at + 5, at + 5)), 0);
  EXPECT_EQ(qGray(image->pixel(at - 1, at - 1)), 255);
  // Too long for any QR code: no image.
  EXPECT_FALSE(TeamQr::image(QString(8000, u'x')).has_value());

  const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
  // The skip leaves the test here, after the size and pixel checks have run, so only the decoding
  // depends on the tool.
  if (zbar.isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("qr.png"));
  ASSERT_TRUE(image->save(file));
  QProcess p;
  // The raw option prints the content without the symbol type in front; the newline at the end is
  // trimmed before comparing.
  p.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), link);
}
