// The header's disk state while no card is shown: a disk that can take no file is no ready disk.
#include "app/screens/import/import_view.h"
#include "app/screens/import/tests/screens_fixture.h"

namespace {

class ImportViewFullDiskTest : public ScreensTest {
 protected:
  static QString capsuleText(const ImportView& view) { return text(&view, "diskStateText"); }
  static QColor capsuleColour(const ImportView& view) {
    return find<QLabel>(&view, "diskStateText")->palette().color(QPalette::WindowText);
  }
  static bool says(const ImportView& view, const QString& text) {
    return vantel::test::waitUntil([&] { return capsuleText(view) == text; }, 60000);
  }
};

// The backup disk filled up (by the import that just stopped on it, or by anything else) and the card is gone from
// the screen: the capsule says so, in orange, until room comes back; with one copy chosen the backup is not asked.
TEST_F(ImportViewFullDiskTest, AFullDiskIsNotReadyWithoutACardOnScreen) {
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  const QString backupRoot = volumeFolder(QStringLiteral("Sauvegarde"), false);
  mount(backupRoot, QStringLiteral("B-1"), 0);  // not a byte free
  model().changeSettings([](AppSettings& s) { s.backupDisks.append({QStringLiteral("B-1"), QString()}); });
  ImportView view(parts(), services_);
  ASSERT_FALSE(model().cardsModel().card());

  EXPECT_TRUE(says(view, QStringLiteral("Pas assez de place sur Sauvegarde"))) << capsuleText(view).toStdString();
  EXPECT_EQ(capsuleColour(view), Theme::orange());
  model().cardsModel().setTwoDisks(false);
  EXPECT_TRUE(says(view, QStringLiteral("Une seule copie (Travail)"))) << capsuleText(view).toStdString();
  EXPECT_EQ(capsuleColour(view), Theme::green());

  model().cardsModel().setTwoDisks(true);
  unmountDisk(QStringLiteral("Sauvegarde"));
  mount(backupRoot, QStringLiteral("B-1"));
  EXPECT_TRUE(says(view, QStringLiteral("Double sauvegarde prête"))) << capsuleText(view).toStdString();
  EXPECT_EQ(capsuleColour(view), Theme::green());
}

}  // namespace
