// The folder named under "Nom du dossier" is the one the card's new files go to, right after the name is edited
// with the keyboard.
#include "app/import/card_intake_controller.h"
#include "app/root/app_import_services.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/import/card_panel_widgets.h"
#include "app/screens/import/card_views.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/name_bar.h"
#include "app/screens/import/symbol_label.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/import/tests/screens_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class FolderPreviewTest : public ScreensTest {};

// A card met before: one clip was copied (to the work disk only) into the folder of that day, one is new. The
// known clip goes back to where it lies; the example must show the folder the bar makes, the new clip's.
TEST_F(FolderPreviewTest, TextTypedInTheFolderNameShowsInItsExampleWhenACopiedClipGoesBackElsewhere) {
  const VolumeIdentity work = mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  mountDisk(QStringLiteral("Sauvegarde"), QStringLiteral("B-1"), true);
  AppImportServices application(model());
  lendCardViews(application.views, parts(), application, model().thumbnailsModel().cardStore());
  ImportView view(parts(), application);
  view.resize(1200, 900);
  view.show();
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));

  const CardFile old = file(QStringLiteral("DCIM/100CANON/A001C001.MP4"), MediaKind::video);
  const CardFile fresh = file(QStringLiteral("DCIM/100CANON/A001C002.MP4"), MediaKind::video);
  DetectedCard c = card({old, fresh});
  MediaInfo info;
  info.captureDate = QDateTime(QDate(2025, 6, 14), QTime(10, 0));
  c.infos.insert(old.path, info);
  c.infos.insert(fresh.path, info);
  const QString before = QStringLiteral("2-RUSHS/2025-06-13_R5C");
  ASSERT_TRUE(
      vantel::test::writeFile(*work.rootPath + QStringLiteral("/P-Forel/") + before + QStringLiteral("/A001C001.MP4"),
                              QByteArray(1'000'000, 'x')));
  c.known[QStringLiteral("P-Forel")].insert(FileFingerprint::of(old),
                                            KnownCopy{before + QStringLiteral("/A001C001.MP4"),
                                                      {QStringLiteral("W-1")}});
  model().cardsModel().setCard(c);
  model().cardsModel().setCameraName(QStringLiteral("R5C"));
  settle();
  ASSERT_TRUE(find<QPushButton>(view.cardPanel(), "importButton")->isEnabled()) << "the card's plan never came";

  QWidget* editor = find(view.cardPanel(), "folderNameEditor");
  ASSERT_TRUE(editor);
  auto* example = find<SymbolLabel>(editor, "folderExample");
  NameBar* bar = editor->findChild<NameBar*>();
  ASSERT_TRUE(example && bar);
  // The screen's questions are answered in the background: the text is waited for.
  const auto shows = [&](const QString& folder) {
    vantel::test::waitUntil([&] { return example->text() == folder; }, 20000);
    return example->text();
  };
  // The breadcrumb of where the copy goes names the same folder.
  auto* crumb = find<DestinationRow>(view.cardPanel(), "destination1");
  ASSERT_TRUE(crumb);
  const auto leadsTo = [&](const QString& folder) {
    const QString end = QStringLiteral("  ›  ") + folder;
    vantel::test::waitUntil([&] { return crumb->text->text().endsWith(end); }, 20000);
    return crumb->text->text().endsWith(end);
  };
  EXPECT_EQ(shows(QStringLiteral("2-RUSHS/2025-06-14_R5C")), QStringLiteral("2-RUSHS/2025-06-14_R5C"));
  EXPECT_TRUE(leadsTo(QStringLiteral("2-RUSHS/2025-06-14_R5C"))) << crumb->text->text().toStdString();

  QTest::keyClicks(bar->newTextField(), QStringLiteral("-jour"));
  QTest::keyClick(bar->newTextField(), Qt::Key_Return);
  ASSERT_EQ(model().intake().subfolderName(), QStringLiteral("{date}_{camera}-jour"));
  EXPECT_EQ(shows(QStringLiteral("2-RUSHS/2025-06-14_R5C-jour")), QStringLiteral("2-RUSHS/2025-06-14_R5C-jour"));
  EXPECT_TRUE(leadsTo(QStringLiteral("2-RUSHS/2025-06-14_R5C-jour"))) << crumb->text->text().toStdString();

  // The import copies the new clip there.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !application.reviewing(); }));
  const std::optional<IngestPlan>& importPlan = model().intake().lastReview().importPlan;
  ASSERT_TRUE(importPlan.has_value());
  QStringList targets;
  for (const PlannedCopy& p : importPlan->copies) targets << p.relativeTarget;
  EXPECT_TRUE(targets.contains(QStringLiteral("2-RUSHS/2025-06-14_R5C-jour/A001C002.MP4")))
      << targets.join(u' ').toStdString();
}
