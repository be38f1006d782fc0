// Under a session whose locale is "C" (English month names), the disk screens still write their dates in French.
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/shell/theme.h"
#include "tests/support/c_locale_session.h"

#include <QLabel>
#include <QLocale>
#include <QRegularExpression>

using namespace vantel::diskmap;

namespace {

// isVisibleTo(w) leaves out labels hidden inside w, whether or not w itself is on screen.
QStringList visibleLabels(QWidget* w) {
  QStringList texts;
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->isVisibleTo(w) && !l->text().isEmpty()) texts << l->text();
  return texts;
}

}  // namespace

using FrenchDates = DiskScreensTest;

TEST_F(FrenchDates, TheDiskScreensWriteNoEnglishMonthUnderTheCLocale) {
  QLocale::setDefault(QLocale::system());  // what the session gives: "C"
  // Stops here if the default locale does not give English months, since the checks below would
  // then prove nothing.
  ASSERT_EQ(QLocale().toString(QDate(2026, 12, 6), QStringLiteral("MMM")), QStringLiteral("Dec"));

  mounted(QStringLiteral("u-a"), QStringLiteral("Alpha"));
  // Only u-a was mounted above; u-b exists just as a row, which gives the "Débranché" text.
  sql(
      QStringLiteral("INSERT INTO volume (uuid, name, lastScan) VALUES "
                     "('u-a', 'Alpha', '2026-12-27 16:36:00.000'), ('u-b', 'Beta', '2026-12-06 09:05:00.000')"));
  settings([](AppSettings& s) {
    // 08:00 UTC is still 6 December in local time from UTC-8 (00:00) to UTC+14 (22:00).
    s.diskChecked.insert(QStringLiteral("u-a"), QDateTime(QDate(2026, 12, 6), QTime(8, 0), QTimeZone::utc()));
  });
  DiskMapView view(parts(), services());
  view.resize(1100, 1500);
  view.show();
  settle();

  const QStringList texts = visibleLabels(&view);
  const QString all = texts.join(u'\n');
  const struct {
    const char* text;
  } shown[] = {{"Dernier scan : 27 déc. 2026 à 16:36"},
               {"Vérifié le 6 déc. 2026"},
               {"Débranché · scan du 06.12.26"},
               {"Branché · scan du 27.12.26"}};
  // The list's contains() compares whole strings, so each text must be a label's entire text.
  for (const auto& s : shown)
    EXPECT_TRUE(texts.contains(QString::fromUtf8(s.text))) << s.text << "\n" << all.toStdString();
  // Case matters: "December" or "12/27/2026" matches, while "déc." and "27.12.26" pass. A
  // capitalised French word such as "Mars" would match too.
  static const QRegularExpression english(
      QStringLiteral("\\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]*\\b|\\d+/\\d+/\\d+|\\b[AP]M\\b"));
  EXPECT_FALSE(english.match(all).hasMatch()) << english.match(all).captured(0).toStdString();
}
