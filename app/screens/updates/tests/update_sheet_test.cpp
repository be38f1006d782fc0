/*
 * Drives the update sheet against an UpdateCenter fed by the UpdateRoad fixture: the tests click
 * its buttons or press keys, then read the labels, the center's phase and the quits asked for.
 * Each test publishes an announcement, runs a check until the center wants the sheet shown, and
 * only then builds the sheet on that center. The download and the install go on while the event
 * loop runs, so their results are awaited with long timeouts. States that pass between two waits
 * are collected from the changed signal instead.
 */
#include "app/screens/updates/update_sheet.h"
#include "app/updates/tests/update_fixture.h"
#include "app/updates/update_center.h"
#include "app/screens/shell/theme.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

using Kind = UpdateCenter::Phase::Kind;
using vantel::test::readFile;
using vantel::test::waitUntil;

const QString idleText =
    QStringLiteral("Rien n'est installé sans toi. L'ancienne version est gardée dans « Anciennes versions ».");

// The center with the road's announcement on offer, as the launch check leaves it.
struct Offered {
  // Members are destroyed in reverse order, so the sheet goes before the center it holds by
  // reference, and the road outlives both.
  UpdateRoad road;
  std::unique_ptr<UpdateCenter> center;
  std::unique_ptr<UpdateSheet> sheet;
  explicit Offered(const std::function<UpdateAnnouncement(UpdateRoad&)>& announce) {
    road.publish(announce(road));
    center = std::make_unique<UpdateCenter>(road.host, road.config);
    center->autoCheck();
    // The check answers later, and show() turning true is the sign that the offer has arrived. A
    // fatal ASSERT cannot be used in a constructor, so a timeout here is recorded and construction
    // goes on.
    EXPECT_TRUE(waitUntil([&] { return center->show(); }, 30000));
    sheet = std::make_unique<UpdateSheet>(*center);
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
  }
};

TEST(UpdateSheet, InstallAndRelaunchFromTheSheet) {
  Offered o([](UpdateRoad& r) { return r.offer(QStringLiteral("vantel-41.tar"), 41, r.startsAndStays("new")); });
  UpdateSheet& sheet = *o.sheet;
  EXPECT_EQ(sheet.title()->text(), QStringLiteral("Vantel Studio 9.41 est disponible"));
  EXPECT_EQ(sheet.notes()->text(), QStringLiteral("Copie plus rapide.\nRapports plus clairs."));
  EXPECT_EQ(sheet.status()->text(), idleText);
  EXPECT_EQ(sheet.mainButton()->text(), QStringLiteral("Installer et relancer"));
  EXPECT_EQ(sheet.width(), 520);
  QList<QString> statuses;
  QList<bool> enabled;
  // Connected after the sheet made its own connection to the same signal. Qt calls slots in the
  // order of connection, so the sheet has already redrawn when this reads its label and buttons.
  QObject::connect(o.center.get(), &UpdateCenter::changed, [&] {
    statuses.append(sheet.status()->text());
    // True as soon as one of the two buttons can be clicked, so a list without any true proves
    // that both were disabled at each change.
    enabled.append(sheet.mainButton()->isEnabled() || sheet.later()->isEnabled());
  });
  QTest::mouseClick(sheet.mainButton(), Qt::LeftButton);
  // Checked with no wait: the click itself must make the phase busy, otherwise the click on "Plus
  // tard" below would prove nothing.
  ASSERT_TRUE(o.center->phase().busy());
  // Busy: "Plus tard" does not react.
  QTest::mouseClick(sheet.later(), Qt::LeftButton);
  EXPECT_TRUE(o.center->show());
  ASSERT_TRUE(waitUntil([&] { return o.road.quits == 1; }, 60000)) << o.center->phase().message.toStdString();
  EXPECT_EQ(sheet.status()->text(), QStringLiteral("Installation : Vantel Studio va se relancer…"));
  EXPECT_TRUE(statuses.contains(QStringLiteral("Téléchargement…")));
  EXPECT_TRUE(statuses.contains(QStringLiteral("Vérification de la signature…")));
  EXPECT_FALSE(enabled.contains(true));
  // The quit is not the end of the road: the word given to startsAndStays must also turn up in the
  // marks file, which takes a wait of its own.
  ASSERT_TRUE(waitUntil([&] { return readFile(o.road.marks).startsWith("new "); }, 30000));
}

TEST(UpdateSheet, AFailureIsShownInOrangeAndTheButtonRetries) {
  Offered o([](UpdateRoad& r) {
    UpdateAnnouncement a = r.offer(QStringLiteral("vantel-41.tar"), 41, r.startsAndStays("new"));
    // 64 digits is the right length for a SHA-256 in hexadecimal, so the announcement is well
    // formed and only the comparison with the downloaded file fails.
    a.sha256 = QString(64, u'f');
    return a;
  });
  UpdateSheet& sheet = *o.sheet;
  // Read before the first attempt, to show at the end that two failed installs left the old
  // program as it was.
  const QString before = o.road.oldTreeProgram();
  QTest::mouseClick(sheet.mainButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return o.center->phase().kind == Kind::failed; }, 60000));
  EXPECT_EQ(sheet.status()->text(), QStringLiteral("L'empreinte du fichier ne correspond pas à l'annonce."));
  EXPECT_EQ(sheet.status()->palette().color(QPalette::WindowText), Theme::orange());
  EXPECT_TRUE(sheet.mainButton()->isEnabled());
  EXPECT_TRUE(sheet.later()->isEnabled());
  QList<UpdateCenter::Phase> seen;
  QObject::connect(o.center.get(), &UpdateCenter::changed, [&] { seen.append(o.center->phase()); });
  QTest::mouseClick(sheet.mainButton(), Qt::LeftButton);
  // The phase was already failed before the second click, so the kind alone could describe the
  // first failure. Asking for at least one recorded change ties the wait to the retry.
  ASSERT_TRUE(waitUntil([&] { return o.center->phase().kind == Kind::failed && !seen.isEmpty(); }, 60000));
  EXPECT_EQ(seen.first(), UpdateCenter::Phase::downloading(0));  // a new download from 0
  EXPECT_EQ(o.road.oldTreeProgram(), before);
  EXPECT_EQ(o.road.quits, 0);
  // "Plus tard" closes the sheet; the offer and the failure stay.
  QTest::mouseClick(sheet.later(), Qt::LeftButton);
  EXPECT_FALSE(o.center->show());
  EXPECT_TRUE(o.center->offer());
  EXPECT_EQ(o.center->phase().kind, Kind::failed);
}

TEST(UpdateSheet, APageOfferOpensThePageWithReturn) {
  Offered o([](UpdateRoad& r) { return r.offer(QStringLiteral("notes-de-version"), 41, r.startsAndStays("new")); });
  UpdateSheet& sheet = *o.sheet;
  EXPECT_EQ(sheet.mainButton()->text(), QStringLiteral("Ouvrir la page de téléchargement"));
  // The key goes to the dialog and not to a button: QDialog passes Return to its default button,
  // which is the main one.
  QTest::keyClick(&sheet, Qt::Key_Return);
  ASSERT_EQ(o.road.opened.size(), 1);
  EXPECT_EQ(o.road.opened[0].path(), u"/notes-de-version");
  EXPECT_FALSE(o.center->show());
  // Opening the page closes the sheet but starts no install, so the phase is still the one the
  // check left.
  EXPECT_EQ(o.center->phase().kind, Kind::available);
}

TEST(UpdateSheet, LongNotesScrollInsideTheirArea) {
  // The inner lambda captures the count by value because it is called after withNotes has
  // returned.
  const auto withNotes = [](int lines) {
    return [lines](UpdateRoad& r) {
      UpdateAnnouncement a = r.offer(QStringLiteral("vantel-41.tar"), 41, r.startsAndStays("new"));
      QStringList text;
      for (int i = 0; i < lines; ++i) text << QStringLiteral("Ligne %1 des nouveautés.").arg(i);
      a.notes = text.join(u'\n');
      return a;
    };
  };
  // The sheet with three lines is the yardstick, so the comparison does not depend on the height
  // of a font.
  Offered shortNotes(withNotes(3));
  Offered longNotes(withNotes(200));
  EXPECT_LE(longNotes.sheet->notesArea()->height(), 160);
  // The notes area is at most 160 high, so even against a short area of height 0 the long sheet
  // can gain no more than 160.
  EXPECT_LE(longNotes.sheet->height(), shortNotes.sheet->height() + 160);
  EXPECT_LT(longNotes.sheet->height(), 600);
  // A maximum above 0 means the text is taller than the viewport, so the lines that do not fit can
  // be reached by scrolling.
  EXPECT_TRUE(longNotes.sheet->notesArea()->verticalScrollBar()->maximum() > 0);
}

// The quit an install asked for is refused (a copy runs): the swap script waits for the end of the run. The sheet
// says so and can be closed; a later check shows it again without taking a newer offer in place of the one staged;
// « Installer et relancer » only asks to quit again, with no second download or swap script. A refusal of any other
// quit leaves the phase alone.
TEST(UpdateSheet, AQuitRefusedLeavesTheInstallWaitingAndInstallingAgainOnlyAsksToQuit) {
  // Offered is not used here because the quit handler has to be replaced before the center is
  // built from the host.
  UpdateRoad road;
  int quits = 0;
  road.host.quit = [&quits] { ++quits; };  // refused: the application goes on
  road.publish(road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new")));
  UpdateCenter center(road.host, road.config);
  center.manualCheck();
  ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000));
  // No install has asked to quit yet, so this is the refusal of some other quit, and the phase
  // must stay available.
  center.quitRefused();
  EXPECT_EQ(center.phase().kind, Kind::available);
  UpdateSheet sheet(center);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

  QTest::mouseClick(sheet.mainButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return quits == 1; }, 60000)) << center.phase().message.toStdString();
  // Still busy at this point: asking to quit does not free the buttons, the refusal reported next
  // does.
  EXPECT_FALSE(sheet.later()->isEnabled());
  center.quitRefused();
  const QString waiting = QStringLiteral(
      "La copie continue : Vantel Studio n'a pas quitté. La nouvelle version est prête, elle s'installera quand tu "
      "quitteras Vantel Studio.");
  EXPECT_EQ(sheet.status()->text(), waiting);
  EXPECT_FALSE(sheet.progress()->isVisible());
  EXPECT_TRUE(sheet.later()->isEnabled());
  EXPECT_TRUE(sheet.mainButton()->isEnabled());
  // Escape arrives in reject(), which lets the sheet close because waiting for the quit does not
  // count as busy.
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(center.show());
  EXPECT_FALSE(sheet.isVisible());

  road.publish(road.offer(QStringLiteral("vantel-42.tar"), 42, road.startsAndStays("newer")));
  center.manualCheck();
  // Escape lowered the show flag, so its return to true comes from this second check. The build
  // must still be 41 although 42 is now published.
  ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000));
  EXPECT_EQ(center.offer()->build, 41);
  EXPECT_EQ(center.phase().kind, Kind::waitingForQuit);
  QList<UpdateCenter::Phase> seen;
  QObject::connect(&center, &UpdateCenter::changed, [&] { seen.append(center.phase()); });
  sheet.show();
  QTest::mouseClick(sheet.mainButton(), Qt::LeftButton);
  EXPECT_EQ(quits, 2);
  // Something that must not happen cannot be awaited, so the event loop gets half a second in
  // which a wrongly started download would emit a change.
  QTest::qWait(500);
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_EQ(sheet.status()->text(), waiting);
  EXPECT_TRUE(QDir(road.config.layout.tempDir).entryList({QStringLiteral("Vantel-maj-*.tar")}, QDir::Files).isEmpty());
  // Exactly one script: none would mean the waiting install was lost, two that the second click
  // had prepared it again.
  EXPECT_EQ(QDir(road.config.layout.tempDir).entryList({QStringLiteral("vantel-maj-*.sh")}, QDir::Files).size(), 1);
}

}  // namespace
