// A finished import in the job column of a 1024 × 768 screen, or of a window at 200 %: the verdict in large letters
// no longer squeezes the title, bytes and hint into a sliver where their lines ran over each other.
#include "app/screens/import/job_panel.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/shell/tests/text_fit.h"

#include <QLabel>

namespace {

class JobPanelNarrowTest : public ScreensTest {};

CopyProgress finished(qint64 bytes) {
  CopyProgress p;
  p.bytesDone = bytes;
  p.bytesTotal = bytes;
  p.bytesPerSecond = 32'500'000;
  return p;
}

}  // namespace

TEST_F(JobPanelNarrowTest, AFinishedImportsVerdictLeavesTheHeadingWhole) {
  struct Case {
    const char* what;
    int mode;
    bool singleCopy;
  };
  for (const Case c : {Case{"two disks", 2, false}, Case{"one copy", 1, false}, Case{"judged one copy", 2, true}}) {
    ImportJob j;
    j.id = QUuid::createUuid();
    j.title = QStringLiteral("EOS_R5_A · CAM → P-DocumentaireLaTraverseeDesPyreneesVersionLongue");
    j.project = QStringLiteral("P-DocumentaireLaTraverseeDesPyreneesVersionLongue");
    j.cardPath = QStringLiteral("/cards/EOS_R5_A");
    j.mode = c.mode;
    j.singleCopy = c.singleCopy;
    j.bytes = 390'000;
    j.step = ImportJob::Step::done;
    j.formatable = true;
    j.progress = finished(j.bytes);
    model().importsModel().setJobs({j});
    JobPanel panel(parts(), services_, j.id);
    // The job column of a 1008-pixel window beside the sidebar, down to that of a window at 200 %.
    for (const int width : {460, 560, 700}) {
      panel.setMinimumHeight(1);
      panel.resize(width, panel.heightForWidth(width));
      panel.show();
      drawn();
      // The title is shortened with « … » on purpose; its room is checked below.
      auto* heading = panel.findChild<QWidget*>(QStringLiteral("heading"));
      QStringList cut = cutTexts(heading ? heading : &panel);
      cut.removeIf([](const QString& entry) { return entry.contains(QStringLiteral("(ElidedLabel ")); });
      EXPECT_TRUE(cut.isEmpty()) << c.what << " at " << width << ":\n" << cut.join(u'\n').toStdString();
      // Each line of the heading stands clear of the next.
      const auto* title = find<QLabel>(&panel, "title");
      const auto* line = find<QLabel>(&panel, "progressLine");
      EXPECT_LE(title->geometry().bottom(), line->geometry().top()) << c.what << " at " << width;
      EXPECT_GE(title->width(), panel.contentsRect().width() / 2)
          << c.what << " at " << width << ": the title has " << title->width() << " px";
    }
  }
}
