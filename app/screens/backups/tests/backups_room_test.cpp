// The backups screen in the room a 1920 × 1080 screen at 200 % leaves it beside the sidebar: its header's count, the
// filters, the search field and the two bulk links are all read whole.
#include "app/root/tests/model_fixture.h"
#include "app/screens/backups/backups_view.h"
#include "app/screens/shell/tests/text_fit.h"
#include "app/screens/shell/theme.h"

#include <QApplication>
#include <QTest>

namespace {

class BackupsRoomTest : public ModelTest {};

TEST_F(BackupsRoomTest, EveryTextOfTheHeaderAndTheFilterRowShowsWhole) {
  const QString work = QStringLiteral("1b0e7a52-0d1c-4c55-9c55-7e0f1e0a0021");
  const QString backup = QStringLiteral("1b0e7a52-0d1c-4c55-9c55-7e0f1e0a0022");
  Theme::applyToApplication();
  AppModel& m = startWith([&](AppSettings& s) {
    s.workDisks = {DiskRole{work, QString()}};
    s.backupDisks = {DiskRole{backup, QString()}};
    s.backupUUID = backup;
  });
  disk(QStringLiteral("TRAVAIL_A"), work);
  disk(QStringLiteral("SAUVEGARDE_A"), backup);
  settle();
  BackupsView view(m.settingsModel(), m.libraryModel(), m.disksModel(), m.backupsModel());
  // (1920 / 2) − the sidebar's 236 pixels, the window's 1 + 1 of border.
  for (const int width : {722, 1200 - 236}) {
    SCOPED_TRACE(width);
    view.resize(width, 520);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QStringList cut = cutTexts(&view);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
  }
}

}  // namespace
