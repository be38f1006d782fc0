// The completeness of a project's two copies: the sentence the project panel shows, from real folders.
#include "app/projects/project_completeness.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

using namespace vantel::test;

void put(const QString& root, const QString& rel, int size) {
  ASSERT_TRUE(writeFile(root + QLatin1Char('/') + rel, QByteArray(size, 'x'))) << rel.toStdString();
}

TEST(ProjectCompleteness, SameMediaElsewhereDifferentIsComplete) {
  const QString work = makeTempDir(QStringLiteral("work")), backup = makeTempDir(QStringLiteral("backup"));
  for (const QString& root : {work, backup}) {
    put(root, QStringLiteral("P-Noce/2-RUSHS/J1/A001.MP4"), 1000);
    put(root, QStringLiteral("P-Noce/7-PHOTOS/BRUTES/IMG_1.CR3"), 10);
  }
  // Outside the compared folders, and a copy still being made: neither counts.
  put(work, QStringLiteral("P-Noce/5-EXPORTS/FINAL/film.mov"), 5);
  put(work, QStringLiteral("P-Noce/2-RUSHS/J1/A002.MP4.part"), 5);
  put(backup, QStringLiteral("P-Noce/7-PHOTOS/RENDUES/IMG_1.jpg"), 5);
  EXPECT_EQ(ProjectCompleteness::compare(work, backup, QStringLiteral("P-Noce")),
            QStringLiteral("Complet : mêmes fichiers et photos sur les deux disques."));
}

TEST(ProjectCompleteness, CountsBothSidesAndListsTheFirstThreeBackupSideFirst) {
  const QString work = makeTempDir(QStringLiteral("work")), backup = makeTempDir(QStringLiteral("backup"));
  for (int i = 1; i <= 5; ++i) put(work, QStringLiteral("P-Noce/2-RUSHS/J1/A00%1.MP4").arg(i), 100);
  put(backup, QStringLiteral("P-Noce/7-PHOTOS/BRUTES/IMG_9.CR3"), 10);
  EXPECT_EQ(ProjectCompleteness::compare(work, backup, QStringLiteral("P-Noce")),
            QStringLiteral("5 fichier(s) manquant(s) sur Sauvegarde, 1 sur Travail.\n· 2-RUSHS/J1/A001.MP4\n"
                           "· 2-RUSHS/J1/A002.MP4\n· 2-RUSHS/J1/A003.MP4"));
  // A size that differs counts on both sides; the work side's path comes first.
  const QString w2 = makeTempDir(QStringLiteral("work")), b2 = makeTempDir(QStringLiteral("backup"));
  put(w2, QStringLiteral("P-A/2-RUSHS/C.MP4"), 1000);
  put(b2, QStringLiteral("P-A/2-RUSHS/C.MP4"), 999);
  EXPECT_EQ(ProjectCompleteness::compare(w2, b2, QStringLiteral("P-A")),
            QStringLiteral(
                "1 fichier(s) manquant(s) sur Sauvegarde, 1 sur Travail.\n· 2-RUSHS/C.MP4\n· 2-RUSHS/C.MP4"));
}

TEST(ProjectCompleteness, ANameThatIsNoFolderNameReadsNothing) {
  const QString work = makeTempDir(QStringLiteral("work")), backup = makeTempDir(QStringLiteral("backup"));
  put(work, QStringLiteral("2-RUSHS/A.MP4"), 10);  // would be compared from ".." or "" as the project
  for (const char* name : {"..", ".", "", "a/../..", "P-\x01"})
    EXPECT_EQ(ProjectCompleteness::compare(work + QStringLiteral("/sub"), backup, QString::fromUtf8(name)),
              std::nullopt)
        << name;
}

}  // namespace
