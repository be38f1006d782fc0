/*
 * Checks the two answers needed before a shooting SSD is emptied: which project folders it holds,
 * and whether their files have enough verified copies. The first is tried on real folders, with
 * unreadable ones raising an error, the second on plain values without any disk.
 */
#include "core/events/listing_error.h"
#include "core/events/shoot_return.h"
#include "core/events/tests/tree_fixture.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

TEST(ShootReturn, ProjectFoldersOfAnSSD) {
  const QString ssd = vantel::test::makeTempDir();
  // Found are visible folders named "P-" or "P_", at the top or one level down. P-Inner is not
  // listed because it lies inside a project, P-Deep because it is two levels down, and p-lower
  // because case counts.
  for (const char* f :
       {"P-Projet 10", "P-Alpha", "P_Beta", "P-Projet 2", ".P-Cache", "Tournage/P-Gamma", "Tournage/Notes",
        "Tournage/P-Gamma/P-Inside", "P-Alpha/P-Inner", "Tournage/Deep/P-Deep", "p-lower"})
    QDir().mkpath(ssd + QLatin1Char('/') + QString::fromUtf8(f));
  // A plain file with a project's prefix is no project.
  ASSERT_TRUE(vantel::test::writeFile(ssd + QStringLiteral("/P-File.txt"), "x"));
  // A link to a project is skipped, or P-Alpha would be listed twice.
  ASSERT_EQ(::symlink(FileIO::nativePath(ssd + QStringLiteral("/P-Alpha")).constData(),
                      FileIO::nativePath(ssd + QStringLiteral("/P-Link")).constData()),
            0);
  QStringList want;
  // "_" ranks before "-" in the languages' collation.
  for (const char* f : {"P_Beta", "P-Alpha", "Tournage/P-Gamma", "P-Projet 2", "P-Projet 10"})
    want << ssd + QLatin1Char('/') + QString::fromUtf8(f);
  // The order goes by folder name, not by path, which puts Tournage/P-Gamma between two top-level
  // folders, and numbers compare by value, 2 before 10.
  EXPECT_EQ(ShootReturn::projects(ssd).join(u'\n').toStdString(), want.join(u'\n').toStdString());
}

// A disk read in part must never look emptier than it is.
TEST(ShootReturn, AnSSDThatCannotBeReadIsAnError) {
  const QString ssd = vantel::test::makeTempDir();
  QDir().mkpath(ssd + QStringLiteral("/Tournage/P-Gamma"));
  ::chmod(FileIO::nativePath(ssd + QStringLiteral("/Tournage")).constData(), 0);
  treetest::withoutPrivileges([&] { EXPECT_THROW(ShootReturn::projects(ssd), ListingError); });
  ::chmod(FileIO::nativePath(ssd + QStringLiteral("/Tournage")).constData(), 0755);
  // The same unprivileged reader succeeds once the mode is restored, so the error above came from
  // the mode alone.
  treetest::withoutPrivileges([&] { EXPECT_EQ(ShootReturn::projects(ssd).size(), 1); });
  EXPECT_THROW(ShootReturn::projects(ssd + QStringLiteral("/debranche")), ListingError);
}

TEST(ShootReturn, Verdicts) {
  using Check = EventClosing::Check;
  const struct {
    Check home;
    // Adds a third copy once home is complete, and never makes up for home: one file lacking there
    // keeps the count at 1.
    bool backupComplete;
    ShootReturn::Verdict verdict;
    // These outrank the home check: in the last case "b" also differs at home, yet the text speaks
    // of the four listed here, naming three and then an ellipsis.
    QStringList unlikeTheirCard = {};
  } cases[] = {
      {{5, {"a"}, {}},
       true,
       {false, 1, "Ne vide pas le SSD de tournage : 1 fichier pas encore identique à la maison."}},
      {{5, {}, {"a", "b"}},
       false,
       {false, 1, "Ne vide pas le SSD de tournage : 2 fichiers pas encore identiques à la maison."}},
      {{5, {"a"}, {"b"}},
       true,
       {false, 1, "Ne vide pas le SSD de tournage : 2 fichiers pas encore identiques à la maison."}},
      {{7, {}, {}}, false, {true, 2, "Le SSD de tournage peut être vidé · 2 copies vérifiées (7 fichiers)."}},
      {{1, {}, {}}, true, {true, 3, "Le SSD de tournage peut être vidé · 3 copies vérifiées (1 fichiers)."}},
      // A check that read nothing proves nothing.
      {{0, {}, {}}, true, {false, 1, "Ne vide pas le SSD de tournage : aucun fichier n'a été vérifié à la maison."}},
      // Home identical to bytes that are no longer the card's: no verified copy of the card.
      {{7, {}, {}},
       true,
       {false, 1, "Ne vide pas le SSD de tournage : 1 fichier n'est plus identique à sa carte (A/a.MOV)."},
       {"A/a.MOV"}},
      {{7, {}, {"b"}},
       true,
       {false, 1, "Ne vide pas le SSD de tournage : 4 fichiers ne sont plus identiques à leur carte (a, b, c, …)."},
       {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShootReturn::verdict(c.home, c.backupComplete, c.unlikeTheirCard), c.verdict)
        << c.verdict.text.toStdString();
}
