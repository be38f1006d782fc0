/*
 * Drives the disk sharing panel with simulated clicks and keystrokes, then reads the settings back
 * to check what was stored. Disks enter the library either scanned as plugged in or written
 * straight to the database, and a refresh follows the direct writes before the panel is read. The
 * last test calls the static helpers alone, without a model.
 */
#include "app/screens/team/team_disk_share.h"

#include "app/root/tests/model_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class TeamDiskShareTest : public ModelTest {
 protected:
  // A disk the library knows without it being plugged in.
  void known(const QString& uuid, const QString& name) {
    // No mount path is given, which is what makes the disk count as unplugged. The write goes
    // straight to the database, so callers follow it with refresh().
    model().db()->upsertVolume(VolumeIdentity{uuid, name, true, std::nullopt}, std::nullopt);
  }
  static QStringList names(const QList<QCheckBox*>& switches) {
    QStringList out;
    for (QCheckBox* s : switches) out << s->accessibleName();
    return out;
  }
  void refresh() {
    model().libraryModel().bumpIndexVersion();
    settle();
  }
};

TEST_F(TeamDiskShareTest, OneSwitchPerDiskOfThisComputerPluggedFirstAndEachChoiceStoredExplicitly) {
  AppModel& m = startWith([](AppSettings& s) { s.teamShareByDefault = true; });
  // Bravo is scanned before Alpha, so the expected Alpha, Bravo order cannot come from the order
  // of arrival.
  markScanned(QStringLiteral("U-PLUG-B"), disk(QStringLiteral("Bravo"), QStringLiteral("U-PLUG-B")));
  markScanned(QStringLiteral("U-PLUG-A"), disk(QStringLiteral("Alpha"), QStringLiteral("U-PLUG-A")));
  known(QStringLiteral("U-OFF-Z"), QStringLiteral("Zoulou"));
  known(QStringLiteral("a-brancher-1"), QStringLiteral("Prévu"));  // a placeholder is never listed
  TeamDiskShare share(m.teamController(), m.settingsModel(), m.disksModel(), m.libraryModel());
  share.show();
  refresh();

  EXPECT_EQ(names(share.switches()), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo")}));
  ASSERT_TRUE(share.foldButton());
  // Two disks were added unplugged but the count is 1: the placeholder stays out of the fold's
  // total too.
  EXPECT_EQ(share.foldButton()->text(), QStringLiteral("+ 1 débranché"));
  for (QCheckBox* s : share.switches()) EXPECT_TRUE(s->isChecked());  // no entry: the default

  // Off, then on again: both stored as the disk's own entry.
  QTest::mouseClick(share.switches()[0], Qt::LeftButton);
  settle();
  // The fallback is true, so a missing entry would fail here; reading false proves that one was
  // written.
  EXPECT_EQ(m.settings().teamSharedDisks.value(QStringLiteral("U-PLUG-A"), true), false);
  QTest::mouseClick(share.switches()[0], Qt::LeftButton);
  settle();
  // The default is also on, so the value alone could not tell a stored true from an absent entry.
  ASSERT_TRUE(m.settings().teamSharedDisks.contains(QStringLiteral("U-PLUG-A")));
  EXPECT_TRUE(m.settings().teamSharedDisks.value(QStringLiteral("U-PLUG-A")));
  EXPECT_FALSE(m.settings().teamSharedDisks.contains(QStringLiteral("U-PLUG-B")));

  // The unplugged disks behind their fold.
  QTest::mouseClick(share.foldButton(), Qt::LeftButton);
  settle();
  ASSERT_TRUE(share.foldButton());
  EXPECT_EQ(share.foldButton()->text(), QStringLiteral("Replier les disques débranchés"));
  EXPECT_EQ(names(share.switches()),
            (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Zoulou")}));
  // Index 2 is Zoulou, which has a switch only while the fold is open. An unplugged disk takes a
  // choice like a plugged one.
  QTest::mouseClick(share.switches()[2], Qt::LeftButton);
  settle();
  EXPECT_EQ(m.settings().teamSharedDisks.value(QStringLiteral("U-OFF-Z"), true), false);

  // A second unplugged disk: the count and its plural.
  known(QStringLiteral("U-OFF-Y"), QStringLiteral("Yankee"));
  // This click closes the fold, since the count shows only on a closed one; the refresh then
  // brings in Yankee.
  QTest::mouseClick(share.foldButton(), Qt::LeftButton);
  refresh();
  ASSERT_TRUE(share.foldButton());
  EXPECT_EQ(share.foldButton()->text(), QStringLiteral("+ 2 débranchés"));

  // The team's name in search, stored at each keystroke.
  share.labelField()->setFocus();
  // No Return is sent and the focus stays in the field, so the text must be stored without being
  // confirmed.
  QTest::keyClicks(share.labelField(), QStringLiteral("Ma boite de prod"));
  settle();
  EXPECT_EQ(m.settings().teamLabel, QStringLiteral("Ma boite de prod"));

  // Writes a picture only when the variable names a folder; an ordinary run leaves no file.
  if (const QString shots = qEnvironmentVariable("VANTEL_SHOTS"); !shots.isEmpty()) {
    QDir().mkpath(shots);
    share.resize(460, share.sizeHint().height());
    share.grab().save(shots + QStringLiteral("/disques-partages.png"));
  }
}

TEST_F(TeamDiskShareTest, WithoutAnyDiskItSaysSoAndHasNoFold) {
  AppModel& m = start();
  TeamDiskShare share(m.teamController(), m.settingsModel(), m.disksModel(), m.libraryModel());
  share.show();
  refresh();
  EXPECT_TRUE(share.switches().isEmpty());
  EXPECT_FALSE(share.foldButton());
  const QList<QLabel*> labels = share.findChildren<QLabel*>();
  // isVisible() also needs the parent shown, hence the show() above; a hidden label with this text
  // would not count.
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
    return l->isVisible() && l->text() == QStringLiteral("Aucun disque connu pour l'instant.");
  }));
}

TEST(TeamDiskShareTitles, TheFoldCountsTheUnpluggedDisks) {
  EXPECT_EQ(TeamDiskShare::foldTitle(1, false), QStringLiteral("+ 1 débranché"));
  EXPECT_EQ(TeamDiskShare::foldTitle(2, false), QStringLiteral("+ 2 débranchés"));
  EXPECT_EQ(TeamDiskShare::foldTitle(3, true), QStringLiteral("Replier les disques débranchés"));
  // A and B are each asked with a default opposite to their entry, so the entry must win; C has
  // none and follows the default both ways.
  const QMap<QString, bool> choices{{QStringLiteral("A"), false}, {QStringLiteral("B"), true}};
  EXPECT_FALSE(TeamDiskShare::isShared(choices, true, QStringLiteral("A")));
  EXPECT_TRUE(TeamDiskShare::isShared(choices, false, QStringLiteral("B")));
  EXPECT_TRUE(TeamDiskShare::isShared(choices, true, QStringLiteral("C")));
  EXPECT_FALSE(TeamDiskShare::isShared(choices, false, QStringLiteral("C")));
}

}  // namespace
