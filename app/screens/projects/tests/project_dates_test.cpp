// Under a session whose locale is "C" (English month names), the project panel's archive mark still writes its date
// in French.
#include "app/root/tests/model_fixture.h"
#include "app/screens/projects/project_archive_rows.h"
#include "tests/support/c_locale_session.h"

#include <QLabel>
#include <QRegularExpression>

TEST_F(ModelTest, TheArchiveMarkWritesItsDateInFrenchUnderTheCLocale) {
  QLocale::setDefault(QLocale::system());  // what the session gives: "C"
  // Makes sure the session really gives English month names; otherwise the test could pass without
  // proving anything.
  ASSERT_EQ(QLocale().toString(QDate(2026, 12, 6), QStringLiteral("MMM")), QStringLiteral("Dec"));
  AppModel& m = start();
  ArchiveMark mark;
  // At 16:36 UTC it is still the 6th in zones up to seven hours ahead, so a conversion to local
  // time there keeps the expected day.
  mark.date = QDateTime(QDate(2026, 12, 6), QTime(16, 36), QTimeZone::utc());
  mark.disk = QStringLiteral("Archive");
  mark.year = 2026;
  mark.files = 212;
  // The mark is written straight into the settings, so no disk or archive run is needed.
  m.settingsModel().changeSettings([&](AppSettings& s) { s.archivedProjects.insert(QStringLiteral("P-Noces"), mark); });
  ProjectArchiveRows rows({m.settingsModel(), m.cardsModel(), m.libraryModel(), m.disksModel(), m.archivesModel()});
  rows.show();
  m.cardsModel().setSelectedProject(QStringLiteral("P-Noces"));
  QStringList texts;
  // Only what is on screen counts; hidden or empty labels are left out.
  for (QLabel* l : rows.findChildren<QLabel*>())
    if (l->isVisible() && !l->text().isEmpty()) texts << l->text();
  const QString all = texts.join(u'\n');
  EXPECT_TRUE(all.contains(QStringLiteral("✓ Archivé et vérifié le 6 déc. 2026 sur Archive/2026 (212 fichiers).")))
      << all.toStdString();
  // Catches "Dec 6" as well as "12/6/26". The lower-case "déc." does not match, nor does
  // "Archive/2026", which has no digits before its slash.
  static const QRegularExpression english(
      QStringLiteral("\\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]*\\b|\\d+/\\d+/\\d+"));
  EXPECT_FALSE(english.match(all).hasMatch()) << all.toStdString();
}
