// The work and the backup disk both named « SAUVEGARDE » (two disks bought together): the card panel's destination
// row says which of the two the card goes to, by the beginning of its UUID, as the sidebar names them.
#include "app/screens/import/card_panel.h"
#include "app/screens/import/tests/screens_fixture.h"

#include <QLabel>

namespace {

class TwinDisksCardPanel : public ScreensTest {};

TEST_F(TwinDisksCardPanel, TheDestinationRowNamesWhichDiskOfOneNameTheCardGoesTo) {
  const QString work = QStringLiteral("3f2a91c0-1111-4aaa-8bbb-000000000001");
  const QString backup = QStringLiteral("77d0e5b2-2222-4ccc-8ddd-000000000002");
  for (const auto& [folder, uuid] :
       {std::pair(QStringLiteral("SAUVEGARDE"), work), std::pair(QStringLiteral("SAUVEGARDE1"), backup)})
    mountLabelled(volumeFolder(folder, false), uuid, QStringLiteral("SAUVEGARDE"),
                  QStringLiteral("/dev/") + folder.toLower());
  model().changeSettings([&](AppSettings& s) {
    s.workDisks = {{work, QString()}};
    s.backupDisks = {{backup, QString()}};
  });
  settle();
  const DetectedCard c = card({file("DCIM/100CANON/A001C001.MP4", MediaKind::video)});
  services_.thePlan = plan(c.inspection.files);
  CardPanel panel(parts(), services_);
  model().cardsModel().setCard(c);
  panel.show();
  auto* row = find<QWidget>(&panel, QStringLiteral("destination1"));
  ASSERT_TRUE(shown(row));
  QStringList texts;
  for (QLabel* l : row->findChildren<QLabel*>())
    if (shown(l) && !l->text().isEmpty()) texts << l->text();
  EXPECT_EQ(texts.join(u'|').toStdString(), "SAUVEGARDE · 3f2a  ›  P-Forel  ›  2-RUSHS/2025-06-14_R5C");
}

}  // namespace
