/*
 * Drives the main window as its model does: a setter puts up the error message, the shared folder
 * alert or the backup disk question, the test answers it, and a QSignalSpy counts what the window
 * reports back. For the error and the disk question, setting std::nullopt closes the dialog with
 * no signal, which keeps a withdrawal by the model apart from an answer by the user. The text
 * builders and the disk filter are static and are checked without showing a window.
 */
#include "app/screens/shell/backup_disk_question.h"
#include "app/screens/shell/main_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Matches the visible text exactly and gives nullptr when no button fits, so callers assert on the
// result before they click.
QAbstractButton* button(QMessageBox* box, const QString& text) {
  for (QAbstractButton* b : box->buttons())
    if (b->text() == text) return b;
  return nullptr;
}

// The last two fields are fixed, so the disks differ only by uuid and name.
VolumeIdentity disk(const QString& uuid, const QString& name) { return VolumeIdentity{uuid, name, true, {}}; }

}  // namespace

TEST(MainWindow, TitleAndMinimumSize) {
  MainWindow window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Vantel Studio"));
  EXPECT_EQ(window.minimumSize(), QSize(1080, 620));
}

TEST(MainWindow, MessageAlertFollowsTheModelsLastError) {
  MainWindow window;
  window.show();
  QSignalSpy dismissed(&window, &MainWindow::lastErrorDismissed);

  window.setLastError(QStringLiteral("Le disque de travail est plein."));
  QMessageBox* alert = window.messageAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->windowTitle(), QStringLiteral("Vantel Studio"));
  EXPECT_EQ(alert->text(), QStringLiteral("Le disque de travail est plein."));
  ASSERT_EQ(alert->buttons().size(), 1);
  EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("OK"));

  window.setLastError(QStringLiteral("Autre message"));  // a new text while open
  // The open alert is reused: a second error replaces the text and does not stack another dialog.
  EXPECT_EQ(window.messageAlert(), alert);
  EXPECT_EQ(alert->text(), QStringLiteral("Autre message"));

  alert->buttons().first()->click();
  EXPECT_EQ(dismissed.size(), 1);  // the model clears its lastError
  // Lets the queued work of the closing run before the window is asked for its alert again.
  QApplication::processEvents();
  EXPECT_EQ(window.messageAlert(), nullptr);

  // Cleared by the model while shown: closes without a dismissal coming back.
  window.setLastError(QStringLiteral("Encore"));
  ASSERT_TRUE(window.messageAlert());
  window.setLastError(std::nullopt);
  QApplication::processEvents();
  EXPECT_EQ(window.messageAlert(), nullptr);
  // Still the one from the OK click: another would dismiss an error the model has already cleared.
  EXPECT_EQ(dismissed.size(), 1);
}

TEST(MainWindow, SharedFolderAlertUseOrLater) {
  // The path ends with a slash, yet the name shown is its last folder, CENTRAL, not the empty
  // piece after the slash.
  EXPECT_EQ(MainWindow::sharedFolderMessage(QStringLiteral("/media/ana/CENTRAL/")),
            QStringLiteral("CENTRAL contient Vantel-Partage. Il sert à voir l'événement, l'inventaire et la copie de "
                           "l'ordinateur central sur cet ordinateur. Rien n'est envoyé sur Internet."));
  // A share mounted through GVfs is named by its share, not by GVfs's folder.
  EXPECT_TRUE(MainWindow::sharedFolderMessage(
                  QStringLiteral("/run/user/0/gvfs/smb-share:server=127.0.0.1,share=partage,user=vtest"))
                  .startsWith(QStringLiteral("partage contient Vantel-Partage.")));
  MainWindow window;
  window.show();
  QSignalSpy answered(&window, &MainWindow::sharedFolderAnswered);
  struct Case {
    QString click;  // empty: closed with Escape
    bool use;
  };
  // One window goes through all three answers, so each pass must leave it ready to show the alert
  // again for the same path.
  for (const Case& c : {Case{QStringLiteral("Utiliser ce dossier"), true}, Case{QStringLiteral("Plus tard"), false},
                        Case{QString(), false}}) {
    window.setSharedFolderFound(QStringLiteral("/media/ana/CENTRAL"));
    QMessageBox* alert = window.sharedFolderAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Dossier partagé de l'ordinateur central trouvé"));
    ASSERT_NE(button(alert, QStringLiteral("Utiliser ce dossier")), nullptr);
    ASSERT_NE(button(alert, QStringLiteral("Plus tard")), nullptr);
    // Closing without a choice must come back like « Plus tard »: an answer with use at false, not
    // silence.
    if (c.click.isEmpty())
      alert->reject();
    else
      button(alert, c.click)->click();
    ASSERT_EQ(answered.size(), 1);
    EXPECT_EQ(answered.at(0).at(0).toString(), QStringLiteral("/media/ana/CENTRAL"));
    EXPECT_EQ(answered.at(0).at(1).toBool(), c.use);
    // Emptied before the path is cleared, so an answer sent by that clearing would make the next
    // pass count 2.
    answered.clear();
    window.setSharedFolderFound(std::nullopt);  // the model clears the path once answered
    QApplication::processEvents();
  }
}

TEST(BackupDiskQuestion, OffersNoNetworkWorkOrArchiveDisk) {
  // A share is known by the "net:" at the start of its uuid. The work and archive disks are known
  // by the uuid lists given to offered(), W1 and A1, not by their names.
  const QList<VolumeIdentity> mounted = {disk(QStringLiteral("net:studio/Partage"), QStringLiteral("Partage")),
                                         disk(QStringLiteral("W1"), QStringLiteral("TRAVAIL")),
                                         disk(QStringLiteral("B1"), QStringLiteral("SAUVEGARDE")),
                                         disk(QStringLiteral("A1"), QStringLiteral("ARCHIVE")),
                                         disk(QStringLiteral("N1"), QStringLiteral("NEUF"))};
  QStringList offered;
  for (const auto& v : BackupDiskQuestion::offered(mounted, {QStringLiteral("W1")}, {QStringLiteral("A1")}))
    offered << v.uuid;
  // Of five disks, the share, W1 and A1 drop out; the other two keep their mounted order.
  EXPECT_EQ(offered, (QStringList{QStringLiteral("B1"), QStringLiteral("N1")}));  // backup disks stay offered
  EXPECT_TRUE(
      BackupDiskQuestion::offered({mounted[0], mounted[1], mounted[3]}, {QStringLiteral("W1")}, {QStringLiteral("A1")})
          .isEmpty());
  EXPECT_EQ(BackupDiskQuestion::choiceLabel(QStringLiteral("NEUF"), QStringLiteral("1,2 To")),
            QStringLiteral("NEUF · 1,2 To libres"));
  // Unknown free space still gives a usable label, with "?" in place of the size.
  EXPECT_EQ(BackupDiskQuestion::choiceLabel(QStringLiteral("NEUF"), std::nullopt), QStringLiteral("NEUF · ? libres"));
}

TEST(BackupDiskQuestion, ChoosingOrCancelling) {
  MainWindow window;
  window.show();
  QSignalSpy chosen(&window, &MainWindow::backupDiskChosen);
  QSignalSpy cancelled(&window, &MainWindow::backupDiskQuestionCancelled);

  // With no disk to offer the question still opens, with a warning and no way on but cancelling.
  window.setAskBackupDiskFor(QStringLiteral("P-Mariage"), {});
  BackupDiskQuestion* empty = window.backupDiskQuestion();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->width(), 420);
  // Children are found by object name, so "explanation", "warning" and "disk:" followed by the
  // uuid must stay as they are in the dialog.
  EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("explanation"))->text(),
            QStringLiteral("Les fichiers de P-Mariage qui n'existent qu'en une copie y seront copiés et vérifiés. Ce "
                           "disque devient ta Sauvegarde (modifiable dans Réglages)."));
  ASSERT_NE(empty->findChild<QLabel*>(QStringLiteral("warning")), nullptr);
  EXPECT_EQ(empty->findChildren<QPushButton*>().size(), 1);  // "Annuler" alone
  empty->findChildren<QPushButton*>().first()->click();
  EXPECT_EQ(cancelled.size(), 1);

  // Asked again after the cancel with no clearing in between: the question must come back with the
  // new choices.
  window.setAskBackupDiskFor(QStringLiteral("P-Mariage"), {{QStringLiteral("N1"), QStringLiteral("NEUF · ? libres")}});
  BackupDiskQuestion* question = window.backupDiskQuestion();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("warning")), nullptr);
  auto* diskButton = question->findChild<QPushButton*>(QStringLiteral("disk:N1"));
  ASSERT_NE(diskButton, nullptr);
  EXPECT_EQ(diskButton->text(), QStringLiteral("NEUF · ? libres"));
  diskButton->click();
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("N1"));
  // Still the one from the first question: choosing a disk must not report a cancellation as well.
  EXPECT_EQ(cancelled.size(), 1);

  // Cleared by the model: closes without a cancellation coming back.
  window.setAskBackupDiskFor(QStringLiteral("P-Mariage"), {});
  // The missing name closes the question, not the empty list, which the call above passes too.
  window.setAskBackupDiskFor(std::nullopt, {});
  QApplication::processEvents();
  EXPECT_EQ(window.backupDiskQuestion(), nullptr);
  EXPECT_EQ(cancelled.size(), 1);
}

// A message alert takes the keyboard on its named button, and gives it back where it was once answered; so does the
// question asked before quitting during a copy, on « Continuer la copie ».
TEST(MainWindow, AnAlertTakesTheKeyboardOnItsButtonAndGivesItBack) {
  MainWindow window;
  // Made before window.show(), so it is shown with its parent; a child added later would stay
  // hidden and could not take the focus.
  auto* report = new QPushButton(QStringLiteral("Afficher le rapport"), &window);
  report->move(40, 200);
  window.show();
  window.activateWindow();
  // hasFocus() is true only in the active window, so the focus is set once activation has come
  // through.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  report->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(report->hasFocus());

  window.setLastError(QStringLiteral("Impossible d'ouvrir « /tmp » : ouvre-le à la main."));
  QMessageBox* alert = window.messageAlert();
  ASSERT_NE(alert, nullptr);
  // Exposed is enough: the alert's own focusWidget() is known even while it is not the active
  // window, unlike QApplication::focusWidget().
  ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
  // The alert's own keyboard place, which it takes once active.
  QWidget* focus = alert->focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus, alert->button(QMessageBox::Ok)) << focus->metaObject()->className();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name), QStringLiteral("OK"));
  QTest::keyClick(alert, Qt::Key_Return);
  // The alert may go only as events run, so its end is waited for and not read at once.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !window.messageAlert(); }));
  window.activateWindow();  // what the window manager does
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Nothing here sets the focus again: the button must have kept it as the window's own focus
  // place while the alert was up.
  EXPECT_EQ(QApplication::focusWidget(), report);
}
