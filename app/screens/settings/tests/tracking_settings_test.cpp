#include "app/screens/settings/tracking_settings.h"

#include "app/root/tests/model_fixture.h"
#include "app/status_page/status_page_server.h"
#include "app/status_page/tunnel.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class TrackingSettingsTest : public ModelTest {
 protected:
  // Answers the question about a new code with the named button once it shows.
  static void answer(const QString& button) {
    QTimer::singleShot(50, [button] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
          for (QAbstractButton* b : box->buttons())
            if (b->text() == button) QTest::mouseClick(b, Qt::LeftButton);
    });
  }
};

TEST_F(TrackingSettingsTest, PublicAccessAndANewCodeByClicks) {
  // A port of the test's own: the page of another test running beside it holds the default one.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::Any, 0));
  const quint16 port = probe.serverPort();
  probe.close();
  AppModel& m = startWith([port](AppSettings& s) { s.statusPagePort = port; });
  TrackingSettings view(m.settingsModel(), m.libraryModel(), m.statusPage(), m.tunnel());
  view.show();
  EXPECT_FALSE(view.everywhere()->isChecked());  // off on a fresh installation
  EXPECT_FALSE(view.phoneOn());
  // Without a shoot the setting is stored and no tunnel starts.
  QTest::mouseClick(view.everywhere(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(m.settings().statusPagePublic);
  EXPECT_FALSE(m.tunnel().publicURL());
  EXPECT_FALSE(m.tunnel().problem());

  // With a shoot, the tunnel is asked as soon as the page serves: no tool here, so it says so.
  runningEvent(m);
  settle();
  EXPECT_TRUE(view.phoneOn());
  QTest::mouseClick(view.everywhere(), Qt::LeftButton);
  QTest::mouseClick(view.everywhere(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(m.settings().statusPagePublic);
  EXPECT_TRUE(vantel::test::waitUntil([&] { return m.tunnel().problem().has_value(); }, 20000));
  EXPECT_EQ(m.tunnel().problem(), QStringLiteral("Outil de tunnel (cloudflared) absent de cette version de Vantel."));

  // "Annuler" keeps the key; "Nouveau code" twice gives two new keys.
  m.statusPage().start();
  for (int i = 0; i < 100 && m.statusPage().key().isEmpty(); ++i) {
    settle();
    QTest::qWait(10);
  }
  const QString first = m.statusPage().key();
  ASSERT_FALSE(first.isEmpty());
  answer(QStringLiteral("Annuler"));
  QTest::mouseClick(view.change(), Qt::LeftButton);
  EXPECT_EQ(m.statusPage().key(), first);
  answer(QStringLiteral("Nouveau code"));
  QTest::mouseClick(view.change(), Qt::LeftButton);
  const QString second = m.statusPage().key();
  EXPECT_NE(second, first);
  answer(QStringLiteral("Nouveau code"));
  QTest::mouseClick(view.change(), Qt::LeftButton);
  EXPECT_NE(m.statusPage().key(), second);
}

}  // namespace
