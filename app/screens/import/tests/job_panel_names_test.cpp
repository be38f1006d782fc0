// A card's panel in the import queue names its card, project and files as their makers typed them: a direction
// override or isolate, a line break or a tab is drawn written out in its title, an override, an isolate or a tab in
// its verdict too, so « DSS » is not drawn as « SSD ».
#include "app/screens/import/job_panel.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "tests/support/painted_texts.h"
#include "tests/support/tricky_names.h"

namespace {

using JobPanelNamesTest = ScreensTest;

TEST_F(JobPanelNamesTest, ThePanelDrawsTheCardsNamesAsWritten) {
  for (const vantel::test::TrickyName& n : vantel::test::trickyNames()) {
    SCOPED_TRACE(n.why);
    ImportJob j;
    j.id = QUuid::createUuid();
    j.title = n.raw + QStringLiteral(" · R5C → P-") + n.raw;
    j.project = QStringLiteral("P-") + n.raw;
    j.cardPath = QStringLiteral("/cards/A001");
    j.mode = 1;
    j.bytes = 3'000'000'000;
    j.step = ImportJob::Step::failed;
    j.message = QStringLiteral("La carte ") + n.raw + QStringLiteral(" n'a pas pu être lue.");
    model().importsModel().setJobs({j});
    JobPanel panel(parts(), services_, j.id);
    panel.resize(900, panel.sizeHint().height());
    panel.show();
    drawn();

    const QStringList painted = vantel::test::PaintedTexts::of(panel);
    const QString all = painted.join(QStringLiteral(" | "));
    EXPECT_TRUE(painted.contains(n.shown + QStringLiteral(" · R5C → P-") + n.shown)) << all.toStdString();
    // The verdict keeps its own lines: a break in it is one of them.
    if (!n.raw.contains(u'\n')) {
      EXPECT_TRUE(all.contains(QStringLiteral("La carte ") + n.shown + QStringLiteral(" n'a pas pu")))
          << all.toStdString();
    }
    for (const QString& t : painted)
      for (const QChar c : t)
        EXPECT_FALSE(c == u'\n' || c == u'\t' || c.unicode() == 0x202e ||
                     (c.unicode() >= 0x2066 && c.unicode() <= 0x2069))
            << t.toStdString();
  }
}

}  // namespace
