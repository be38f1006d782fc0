// A card whose import stopped when the application quit, plugged back at the next start: the clips it had already
// copied are read again from the card before its copy resumes, and all that time the card is neither shown nor
// copied. The panel names it instead of asking for a card.
#include "app/screens/import/card_panel.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "core/copy/xxh64.h"
#include "core/database/app_database.h"
#include "core/ingest/card_inspector.h"
#include "tests/support/faulty_card.h"
#include "tests/support/library_open.h"

#include <QLabel>

#include <unistd.h>

namespace {

using CardPanelResumeReadingTest = ScreensTest;

// Read without waiting for the pool: the card's reads are held there.
QString label(const QWidget& panel, const char* name) {
  const QLabel* l = panel.findChild<QLabel*>(QLatin1String(name));
  return l ? l->text() : QString();
}

TEST_F(CardPanelResumeReadingTest, ACardPluggedBackToResumeIsNamedWhileItIsReadAgain) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a card needs root";
  const QByteArray clip(64 * 1024, 'x');
  vantel::test::FaultyCard card(mountRoot_ + QStringLiteral("/A001"));
  card.addFile("DCIM/100CANON/MVI_0001.MP4", clip);
  ASSERT_TRUE(card.mount());
  ASSERT_TRUE(vantel::test::waitForLibrary(model().libraryModel()));
  ASSERT_TRUE(model().libraryModel().db());

  // Before the quit, its clip was copied to Travail and recorded there with its digest.
  const QString travail = volumeFolder(QStringLiteral("Travail"), false);
  const QList<CardFile> files = CardInspector::list(card.mountPoint()).files;
  ASSERT_EQ(files.size(), 1);
  IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Forel")), QStringLiteral("R5C"), {}, {}, 0, {}};
  plan.copies = {PlannedCopy{files.first(), QStringLiteral("2-RUSHS/2025-06-14_R5C/MVI_0001.MP4")}};
  const QDateTime now = QDateTime::currentDateTimeUtc();
  XXH64Hasher digest;
  digest.update(clip);
  model().libraryModel().db()->recordIngest(plan,
                                            {CopyResult(plan.copies.first(), digest.finalize(),
                                                        {{QStringLiteral("W-1"), true}})},
                                            1, IngestRecord::Status::complete, QStringLiteral("A001"), now, now,
                                            Destination{QStringLiteral("W-1"), travail}, std::nullopt);

  // The stopped import as the queue file gives it back at start-up, then its card plugged in.
  CardPanel panel(parts(), services_);
  panel.show();
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = card.mountPoint();
  entry.project = QStringLiteral("P-Forel");
  entry.twoDisks = true;
  model().importsModel().queue().add(entry.id, entry);
  model().importsModel().resumeEntries().insert(entry.cardPath, entry);
  card.holdReads("DCIM/100CANON/MVI_0001.MP4", 0);
  // Mounted without waiting for the pool, where the card's reads are held.
  VolumeInfo v;
  v.mountPoint = card.mountPoint();
  v.uuid = QStringLiteral("C-1");
  v.label = QStringLiteral("A001");
  fake_.mount(v, {16'000'000'000, 32'000'000'000});

  const QString reading = QStringLiteral("La copie de A001 va reprendre");
  ASSERT_TRUE(vantel::test::waitUntil([&] { return label(panel, "emptyTitle") == reading; }))
      << label(panel, "emptyTitle").toStdString();
  EXPECT_EQ(label(panel, "emptyDetail"),
            QStringLiteral("La carte est relue avant de reprendre sa copie : laisse-la branchée."));
  EXPECT_FALSE(model().cardsModel().card());

  // Read: the copy is tried, here refused for want of a work disk, and the card comes back on screen.
  card.release();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model().cardsModel().card().has_value(); }));
  EXPECT_TRUE(model().intake().resumeReading().isEmpty());
}

}  // namespace
