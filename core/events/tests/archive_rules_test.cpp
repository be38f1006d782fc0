#include "core/events/archive_groups.h"
#include "core/events/archive_rule.h"
#include "core/events/backup_state.h"

#include <gtest/gtest.h>

TEST(ArchiveRules, SecondCopyAndBackupStateFromTheDisksHoldingAProject) {
  // `lone`: one of the project's files lies on one disk only; with a single disk that is always so.
  const struct {
    QSet<QString> disks;
    QSet<QString> archive;
    bool lone;
    bool needsSecondCopy;
    BackupState state;
  } cases[] = {
      {{}, {}, false, false, BackupState::single},
      {{"W"}, {}, true, true, BackupState::single},
      {{"W"}, {"W"}, true, false, BackupState::archived},
      {{"W"}, {"A"}, true, true, BackupState::single},
      {{"W", "B"}, {}, false, false, BackupState::saved},
      {{"W", "B"}, {"A"}, false, false, BackupState::saved},
      {{"W", "A"}, {"A"}, false, false, BackupState::archived},
      {{"W", "B", "C"}, {}, false, false, BackupState::saved},
      // Two disks that each hold part of the project are not two copies of it.
      {{"W", "B"}, {}, true, true, BackupState::single},
      {{"W", "B", "C"}, {"A"}, true, true, BackupState::single},
      {{"W", "A"}, {"A"}, true, false, BackupState::archived},
  };
  for (const auto& c : cases) {
    const QString name = QStringList(c.disks.begin(), c.disks.end()).join(',') + " / " +
                         QStringList(c.archive.begin(), c.archive.end()).join(',') + (c.lone ? " / lone" : "");
    EXPECT_EQ(ArchiveRule::needsSecondCopy(c.disks, c.archive, c.lone), c.needsSecondCopy) << name.toStdString();
    EXPECT_EQ(BackupStates::of(c.disks, c.archive, c.lone), c.state) << name.toStdString();
  }
}

TEST(ArchiveRules, ArchiveDiskFolderOrder) {
  const struct {
    QStringList given;
    QStringList shown;
  } cases[] = {
      {{"2023", "Divers", "2025", "Anciens", ".Spotlight-V100", "$RECYCLE.BIN", "_vieux"},
       {"2025", "2023", "Divers", "Anciens"}},
      {{"Projet 2", "Projet 10"}, {"Projet 10", "Projet 2"}},
      {{"divers", "Zèbre", "école", "Arbre"}, {"Zèbre", "école", "divers", "Arbre"}},
      // Only whole signed integers of 64 bits are years, and they come first.
      {{"2024 mariage", "999", "2024", "+7", "-3", "12a", "9223372036854775808", "0042"},
       {"2024", "999", "0042", "+7", "-3", "9223372036854775808", "2024 mariage", "12a"}},
      // Names that rank together keep their order.
      {{"b", "B", "a"}, {"b", "B", "a"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ArchiveGroups::ordered(c.given, [](const QString& s) { return s; }), c.shown)
        << c.given.join('|').toStdString();
  EXPECT_TRUE(ArchiveGroups::isYear(QStringLiteral("-9223372036854775808")));
  for (const char* no : {"", " 2024", "2024 ", "+", "2 024", "٢٠٢٤"})
    EXPECT_FALSE(ArchiveGroups::isYear(QString::fromUtf8(no))) << no;
}
