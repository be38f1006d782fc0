// Renders the diagnostics blocks and the release-notes sheet offscreen into PNG files (VANTEL_SHOTS_DIR, else
// <build>/shots) to be looked at.
#include "app/screens/diagnostics/crash_report_section.h"
#include "app/screens/diagnostics/release_notes_sheet.h"
#include "app/screens/diagnostics/reset_section.h"
#include "app/screens/diagnostics/tester_journal_section.h"
#include "app/screens/shell/theme.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// mkpath also creates missing parents and succeeds when the folder is already there, so repeated
// runs need no cleaning.
QString shotsDir() {
  QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  return dir;
}

// The rounds of event processing let pending layout and paint work finish before the grab. The
// result is false when the image is empty or cannot be written.
bool save(QWidget* w, const QString& name) {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QImage image = w->grab().toImage();
  return !image.isNull() && image.save(shotsDir() + u'/' + name);
}

}  // namespace

// Checks that the pictures were written, not what they show.
TEST(DiagnosticsScreenshots, BlocksAndSheets) {
  Theme::applyToApplication();
  AppSettings settings;
  // With the journal off, the opinion field and the export and clear buttons would be missing from
  // the picture.
  settings.testerJournal = true;
  DiagnosticsAccess access;
  // These lambdas refer to the local settings, which are declared before the page and so outlive
  // its sections.
  access.settings = [&] { return settings; };
  access.change = [&](const std::function<void(AppSettings&)>& change) { change(settings); };
  access.appSupport = vantel::test::makeTempDir();
  access.crashFolder = vantel::test::makeTempDir();

  QWidget page;
  page.setFixedWidth(560);
  auto* col = new QVBoxLayout(&page);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(24);
  col->addWidget(new ResetSection(access));
  col->addWidget(new TesterJournalSection(access));
  col->addWidget(new CrashReportSection(access));
  page.show();
  EXPECT_TRUE(save(&page, QStringLiteral("diagnostics-blocs.png")));

  UsageProfile profile = UsageProfile::team;
  ReleaseNotesSheet::Inputs welcome;
  // No notes are given, which yields the two-page welcome; the click below turns to its second
  // page.
  welcome.version = QStringLiteral("0.1.0 (500)");
  welcome.profile = [&] { return profile; };
  ReleaseNotesSheet first(welcome);
  first.show();
  EXPECT_TRUE(save(&first, QStringLiteral("bienvenue-1.png")));
  first.rightButton()->click();
  EXPECT_TRUE(save(&first, QStringLiteral("bienvenue-2.png")));
  ReleaseNotesSheet::Inputs notes = welcome;
  // Filling the notes is what turns the same inputs into the release-notes mode.
  notes.notes = ReleaseNotes::all();
  ReleaseNotesSheet news(notes);
  news.show();
  EXPECT_TRUE(save(&news, QStringLiteral("nouveautes.png")));
}
