#include "app/screens/monitoring/phone_tracking_panel.h"

#include "app/root/tests/model_fixture.h"
#include "app/status_page/status_page_server.h"
#include "app/status_page/tunnel.h"
#include "app/screens/shell/accessible_names.h"
#include "platform/keychain.h"

#include <QAccessible>

#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PhoneTrackingPanelTest : public ModelTest {
 protected:
  void runEvent(AppModel& m, StationRole role = StationRole::central) {
    m.settingsModel().changeSettings([role](AppSettings& s) {
      s.statusPagePort = 0;
      s.eventRole = role;
    });
    runningEvent(m);
    for (int i = 0; i < 300 && (!m.statusPage().running() || m.statusPage().key().isEmpty()); ++i) {
      settle();
      QTest::qWait(10);
    }
  }

  static QLabel* caption(PhoneTrackingPanel& p) {
    for (QLabel* l : p.findChildren<QLabel*>())
      if (l->text().startsWith(QStringLiteral("Scanne avec ton téléphone"))) return l;
    return nullptr;
  }
  static QPushButton* everywhereSwitch(PhoneTrackingPanel& p) {
    return p.findChild<QPushButton*>(QStringLiteral("everywhereSwitch"));
  }
  // What a phone reads in the code shown.
  static QByteArray scanned(PhoneTrackingPanel& p) {
    QLabel* code = nullptr;
    for (QLabel* l : p.findChildren<QLabel*>())
      if (!l->pixmap().isNull() && l->pixmap().width() >= 200) code = l;
    if (!code) return {};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    code->grab().save(file);
    QProcess z;
    z.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    z.waitForFinished(20000);
    return z.readAllStandardOutput().trimmed();
  }
};

TEST_F(PhoneTrackingPanelTest, TheCodeCarriesTheLocalAddressAndTheSwitchAsksForAnywhere) {
  AppModel& m = start();
  runEvent(m);
  ASSERT_TRUE(m.statusPage().running());
  PhoneTrackingPanel panel(m.settingsModel(), m.statusPage(), m.tunnel());
  panel.adjustSize();
  panel.show();
  ASSERT_TRUE(caption(panel));
  EXPECT_EQ(caption(panel)->text(), QStringLiteral("Scanne avec ton téléphone · même Wi-Fi"));
  EXPECT_EQ(scanned(panel), m.statusPage().url().toUtf8());
  EXPECT_TRUE(m.statusPage().url().contains(QStringLiteral(":") + QString::number(m.statusPage().boundPort()) +
                                            QStringLiteral("/?k=")));

  // A screen reader hears a check box and its state, before and after the click.
  const auto heard = [&] {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(everywhereSwitch(panel));
    if (!a) return QStringLiteral("(rien)");
    return (a->role() == QAccessible::CheckBox ? QStringLiteral("case ") : QStringLiteral("? ")) +
           (a->state().checked ? QStringLiteral("cochée") : QStringLiteral("vide"));
  };
  EXPECT_EQ(heard(), QStringLiteral("case vide"));

  // Anywhere, clicked: stored, the tunnel asked; no tool here, so its problem is the warning.
  QTest::mouseClick(everywhereSwitch(panel), Qt::LeftButton);
  settle();
  EXPECT_TRUE(m.settings().statusPagePublic);
  EXPECT_EQ(heard(), QStringLiteral("case cochée"));
  EXPECT_EQ(panel.warning(), QStringLiteral("Outil de tunnel (cloudflared) absent de cette version de Vantel."));
  EXPECT_EQ(caption(panel)->text(), QStringLiteral("Scanne avec ton téléphone · même Wi-Fi"));  // no public address

  // A new code from the menu: the code shown changes with it.
  const QString before = m.statusPage().key();
  QMenu* menu = panel.popover().menu();
  QAction* renew = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("Nouveau code (coupe l'accès aux anciens liens)")) renew = a;
  ASSERT_TRUE(renew);
  EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Copier l'adresse Wi-Fi"));
  renew->trigger();
  settle();
  EXPECT_NE(m.statusPage().key(), before);
  EXPECT_EQ(scanned(panel), m.statusPage().url().toUtf8());
  if (const QString shots = qEnvironmentVariable("VANTEL_SHOTS"); !shots.isEmpty())
    panel.grab().save(shots + QStringLiteral("/phone-panel.png"));
  ASSERT_TRUE(everywhereSwitch(panel));
}

TEST_F(PhoneTrackingPanelTest, TheButtonOpensThePanelBelowIt) {
  // As the application does, before any window: an interface made for the popup before it would stay cached.
  AccessibleNames::install();
  AppModel& m = start();
  runEvent(m);
  IPhoneButton button(m.settingsModel(), m.statusPage(), m.tunnel());
  button.show();
  EXPECT_EQ(button.text(), QStringLiteral("Téléphone"));
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_TRUE(button.popup());
  EXPECT_TRUE(button.popup()->isVisible());
  EXPECT_TRUE(button.popup()->findChild<PhoneTrackingPanel*>());
  // No iPhone goes with this system: the panel names a phone.
  QStringList shown;
  for (const QLabel* label : button.popup()->findChildren<QLabel*>()) shown << label->text();
  EXPECT_TRUE(shown.contains(QStringLiteral("Suivi sur téléphone"))) << shown.join(u'\n').toStdString();
  EXPECT_TRUE(shown.filter(QStringLiteral("iPhone")).isEmpty()) << shown.join(u'\n').toStdString();
  // Announced as a dialog by its name, not as a plain container.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button.popup());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->role(), QAccessible::Dialog);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Suivi sur téléphone"));
  button.popup()->close();
  settle();
  EXPECT_FALSE(button.popup());
}

// A shoot on one computer whose phone page is never shown stores no key: a keyring that refuses writes says
// nothing. The key goes to the keychain, and its refusal to the screen, once its code is first shown; once only.
TEST_F(PhoneTrackingPanelTest, ThePageKeyIsStoredWhenItsCodeIsFirstShown) {
  keychain_->failAddsWith(7);
  // A file of this case's own: the shared one would hand an earlier run's key to this one, with nothing to store.
  Keychain::useStore(Keychain::withFallback(keychain_, vantel::test::makeTempDir(QStringLiteral("keychain")) +
                                                           QStringLiteral("/trousseau.json")));
  AppModel& m = start();
  const int before = keychain_->adds();
  runEvent(m, StationRole::seul);
  ASSERT_TRUE(m.statusPage().running());
  settle();
  Keychain::waitUntilIdle();
  settle();
  EXPECT_EQ(keychain_->adds(), before);
  EXPECT_FALSE(m.windowModel().lastError()) << m.windowModel().lastError()->toStdString();

  IPhoneButton button(m.settingsModel(), m.statusPage(), m.tunnel());
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_TRUE(button.popup());
  EXPECT_EQ(scanned(*button.popup()->findChild<PhoneTrackingPanel*>()), m.statusPage().url().toUtf8());
  for (int i = 0; i < 100 && !m.windowModel().lastError(); ++i) {
    settle();
    QTest::qWait(10);
  }
  EXPECT_EQ(keychain_->adds(), before + 1);
  ASSERT_TRUE(m.windowModel().lastError());
  EXPECT_TRUE(m.windowModel().lastError()->startsWith(QStringLiteral("Le trousseau n'a pas enregistré les codes")));
  // The file kept it: the next start reads that key.
  const QString key = m.statusPage().key();
  EXPECT_EQ(Keychain::pageKey(), key);

  button.popup()->close();
  settle();
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_TRUE(button.popup());
  settle();
  Keychain::waitUntilIdle();
  EXPECT_EQ(keychain_->adds(), before + 1);
  EXPECT_EQ(m.statusPage().key(), key);
}

// Another program on the page's port: the page cannot serve, so no tunnel can open to it. The panel says why,
// with public access on as with it off, instead of waiting for an access that never comes.
TEST_F(PhoneTrackingPanelTest, APageThatCannotServeIsSaidWithPublicAccessOnToo) {
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
  AppModel& m = start();
  m.settingsModel().changeSettings([&](AppSettings& s) {
    s.statusPagePort = other.serverPort();
    s.eventRole = StationRole::seul;
  });
  runningEvent(m);
  for (int i = 0; i < 300 && !m.statusPage().problem(); ++i) {
    settle();
    QTest::qWait(10);
  }
  ASSERT_TRUE(m.statusPage().problem());
  ASSERT_FALSE(m.statusPage().running());
  const QString problem = *m.statusPage().problem();
  PhoneTrackingPanel panel(m.settingsModel(), m.statusPage(), m.tunnel());
  panel.adjustSize();
  panel.show();
  const auto shown = [&] {
    QStringList texts;
    for (const QLabel* l : panel.findChildren<QLabel*>())
      if (l->isVisible() && !l->text().isEmpty()) texts << l->text();
    return texts;
  };
  EXPECT_TRUE(shown().contains(problem)) << shown().join(u'\n').toStdString();
  // No port is listening: no code to scan and no address to copy, rather than one that leads nowhere.
  EXPECT_EQ(scanned(panel), QByteArray());
  const auto copyWifi = [&]() -> QAction* {
    for (QAction* a : panel.popover().menu()->actions())
      if (a->text() == QStringLiteral("Copier l'adresse Wi-Fi")) return a;
    return nullptr;
  };
  ASSERT_TRUE(copyWifi());
  EXPECT_FALSE(copyWifi()->isEnabled());

  QTest::mouseClick(everywhereSwitch(panel), Qt::LeftButton);
  for (int i = 0; i < 20; ++i) {
    settle();
    QTest::qWait(10);
  }
  ASSERT_TRUE(m.settings().statusPagePublic);
  EXPECT_FALSE(m.statusPage().running());
  EXPECT_EQ(panel.warning(), problem);
  EXPECT_TRUE(shown().contains(problem)) << shown().join(u'\n').toStdString();
  EXPECT_FALSE(shown().contains(QStringLiteral("Ouverture de l'accès de partout…")));
  EXPECT_EQ(scanned(panel), QByteArray());

  // The other program leaves and the shoot's page starts again: the code is back, on the port that listens.
  other.close();
  m.statusPage().apply();
  for (int i = 0; i < 300 && !m.statusPage().running(); ++i) {
    settle();
    QTest::qWait(10);
  }
  ASSERT_TRUE(m.statusPage().running());
  settle();
  EXPECT_EQ(scanned(panel), m.statusPage().url().toUtf8());
  EXPECT_TRUE(copyWifi()->isEnabled());
}

}  // namespace
