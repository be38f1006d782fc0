// Ejecting a disk from the sidebar while it stays busy: after the attempts, the alert says what holds the disk, or
// that it could not be found out, as the listing of open files answered. A stand-in lsof first on PATH plays each
// answer of the real one.
#include "app/entry/tests/app_shown_fixture.h"
#include "app/entry/vantel_app.h"
#include "app/import/card_intake_controller.h"
#include "app/root/app_model.h"
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/screens/import/eject_button.h"
#include "app/screens/shell/main_window.h"
#include "platform/disk_eject.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

class EjectRoadTest : public AppShownTest {
 protected:
  void TearDown() override {
    qputenv("PATH", path_);
    AppShownTest::TearDown();
  }

  // The sidebar's eject button of the disk with that name, its group « Autres disques » opened by its header.
  EjectButton* sidebarEject(const QString& name) {
    EjectButton* found = nullptr;
    vantel::test::waitUntil([&] {
      settle();
      auto* list = app_->window().rootView()->sidebar()->findChild<SidebarDiskList*>();
      if (!list) return false;
      for (EjectButton* b : list->findChildren<EjectButton*>())
        if (b->button()->accessibleName() == QStringLiteral("Éjecter ") + name) found = b;
      if (found) return true;
      const QList<SidebarDisks::Group>& groups = list->shown().groups;
      for (qsizetype i = 0; i < groups.size() && i < list->groupHeaders().size(); ++i)
        if (groups[i].title == QStringLiteral("Autres disques") && groups[i].folded)
          if (auto* header = qobject_cast<QAbstractButton*>(list->groupHeaders()[i]))
            QTest::mouseClick(header, Qt::LeftButton);
      return false;
    });
    return found;
  }

  // An lsof that runs this shell script, first on PATH.
  void standInLsof(const QByteArray& script) {
    const QString dir = vantel::test::makeTempDir(QStringLiteral("lsof"));
    const QString lsof = dir + QStringLiteral("/lsof");
    ASSERT_TRUE(vantel::test::writeFile(lsof, "#!/bin/sh\n" + script + "\n"));
    QFile::setPermissions(lsof, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(dir) + ':' + path_);
  }

  const QByteArray path_ = qgetenv("PATH");
};

}  // namespace

TEST_F(EjectRoadTest, TheAlertSaysWhatHoldsABusyDiskOrThatItCouldNotBeFoundOut) {
  mount(volumeFolder(QStringLiteral("LACIE"), false), QStringLiteral("L1"));
  AppModel& m = app_->model();
  m.intake().setEjectRetryInterval(std::chrono::milliseconds(1));
  m.intake().setEjector(
      [](const QString&) { throw DiskEject::Error(DiskEject::Error::Reason::busy, DiskEject::describe(EBUSY)); });
  const QString unknown = QStringLiteral(
      "LACIE n'a pas pu être éjecté : Vantel n'a pas pu savoir quel programme l'utilise. Ferme les programmes qui "
      "peuvent s'en servir (lecteur vidéo, logiciel de montage, gestionnaire de fichiers), puis réessaie.");
  const struct {
    const char* what;
    const char* script;
    QString alert;
  } cases[] = {
      // A network mount elsewhere on the computer that stopped answering holds lsof past its time limit.
      {"lsof stuck", "exec sleep 600", unknown},
      {"lsof complaining about the disk", "echo \"lsof: status error on $7: Input/output error\" >&2; exit 1", unknown},
      {"lsof killed", "kill -9 $$", unknown},
      {"lsof writing what is not its fields", "echo 'lsof: WARNING: kernel name list mismatch'; exit 0", unknown},
      {"nothing listed", "exit 1",
       QStringLiteral("LACIE n'a pas pu être éjecté : le système le dit encore occupé, mais aucun programme n'y a de "
                      "fichier ouvert. Réessaie dans quelques secondes, ou éjecte-le dans le gestionnaire de "
                      "fichiers.")},
      {"a program of the user's", "printf 'p4242\\nR1\\ncvlc\\n'",
       QStringLiteral("LACIE n'a pas pu être éjecté : un fichier est ouvert dans vlc. Ferme-le, puis réessaie.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    standInLsof(c.script);
    EjectButton* eject = sidebarEject(QStringLiteral("LACIE"));
    ASSERT_TRUE(eject);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(eject->button(), Qt::LeftButton);
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(vantel::test::waitUntil(
        [&] {
          alert = app_->window().messageAlert();
          return alert && alert->isVisible();
        },
        120000));
    EXPECT_EQ(alert->text().toStdString(), c.alert.toStdString());
    EXPECT_FALSE(alert->text().contains(QStringLiteral("vignette")));
    // Never held past lsof's own time limit.
    EXPECT_LT(clock.elapsed(), 90000);
    ASSERT_TRUE(vantel::test::waitUntil([&] { return !m.intake().ejecting(QStringLiteral("L1")); }));
    QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(vantel::test::waitUntil([&] { return !m.windowModel().lastError(); }));
  }
}

// A disk the system would not unmount for a reason other than its being busy (a failure of its own): after the
// attempts, the alert says that failure, not the programs holding the disk, which would send the user after nothing.
TEST_F(EjectRoadTest, AFailureOtherThanBusyIsSaidAsItself) {
  mount(volumeFolder(QStringLiteral("LACIE"), false), QStringLiteral("L1"));
  AppModel& m = app_->model();
  m.intake().setEjectRetryInterval(std::chrono::milliseconds(1));
  int attempts = 0;
  m.intake().setEjector([&attempts](const QString&) {
    ++attempts;
    throw DiskEject::Error(DiskEject::Error::Reason::other, DiskEject::describe(EIO));
  });
  standInLsof("printf 'p4242\\nR1\\ncvlc\\n'");
  EjectButton* eject = sidebarEject(QStringLiteral("LACIE"));
  ASSERT_TRUE(eject);
  QTest::mouseClick(eject->button(), Qt::LeftButton);
  QMessageBox* alert = nullptr;
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        alert = app_->window().messageAlert();
        return alert && alert->isVisible();
      },
      120000));
  EXPECT_EQ(alert->text().toStdString(), (QStringLiteral("LACIE n'a pas pu être éjecté : ") + DiskEject::describe(EIO) +
                                          QStringLiteral(". Réessaie, ou éjecte-le dans le gestionnaire de fichiers."))
                                             .toStdString());
  EXPECT_EQ(attempts, 10);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !m.intake().ejecting(QStringLiteral("L1")); }));
  QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
}
