// The end-of-project sheet of a project with a long name, on a screen at 200 %: every text of the form, of the
// archive under way and of its end is read whole, and the sheet fits the screen's height.
#include "app/archives/archive_texts.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/archives/archive_sheet.h"
#include "app/screens/shell/tests/text_fit.h"
#include "app/screens/shell/theme.h"
#include "core/events/archive_queue.h"

#include <QApplication>
#include <QTest>

namespace {

using vantel::test::waitUntil;

class ArchiveSheetRoomTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Theme::applyToApplication();
  }
};

TEST_F(ArchiveSheetRoomTest, ALongProjectNameIsReadWholeInEachStepOfTheSheet) {
  const QString project = QStringLiteral("P-DocumentaireLaTraverseeDesPyreneesVersionLongue");
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk(QStringLiteral("TRAVAIL PYRÉNÉES"), QStringLiteral("W1"), {{project + "/2-RUSHS/A001.MOV", "rush one"}});
  const QString archive = disk(QStringLiteral("ARCHIVE PYRÉNÉES 2027"), QStringLiteral("X1"));
  settle();
  struct Step {
    const char* what;
    std::optional<ArchiveJob> job;
  };
  ArchiveJob done;
  done.project = project;
  done.diskName = QStringLiteral("ARCHIVE PYRÉNÉES 2027");
  done.year = 2027;
  done.finished = true;
  done.ok = true;
  done.message = ArchiveTexts::complete(1, done.diskName, 2027, project);
  done.target = archive + QStringLiteral("/2027/") + project;
  ArchiveJob running = done;
  running.finished = false;
  running.ok = false;
  running.message.reset();
  running.phase = QStringLiteral("Copie…");
  const Step steps[] = {{"the form", std::nullopt}, {"under way", running}, {"the end", done}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    m.archivesModel().setArchiveJob(s.job);
    ArchiveSheet sheet(m.settingsModel(), m.projectsModel(), m.disksModel(), m.archivesModel(),
                       ArchiveQueue::Job(project, std::nullopt, std::nullopt, "", QDateTime::currentDateTimeUtc()));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return s.job || sheet.toCopy().has_value();
    }));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QStringList cut = cutTexts(&sheet);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
    // 1080 pixels at 200 %, less the desktop's bar and the window's title.
    EXPECT_LE(sheet.height(), 540 - 60) << "the sheet's bottom is off the screen";
  }
}

}  // namespace
