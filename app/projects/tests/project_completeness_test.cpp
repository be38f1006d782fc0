// The completeness of a project's two copies: the sentence the project panel shows, from real folders.
#include "app/projects/project_completeness.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// For the length of a scope this thread reads folders as a user without the administrator's way past their modes,
// so a folder of mode 0 cannot be listed even when the tests run as root.
class FolderModesApply {
 public:
  FolderModesApply() {
    ok_ = syscall(SYS_capget, &header_, saved_) == 0;
    __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
    less[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ok_ = ok_ && syscall(SYS_capset, &header_, less) == 0;
  }
  ~FolderModesApply() { syscall(SYS_capset, &header_, saved_); }
  bool ok() const { return ok_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool ok_ = false;
};

// A day folder nobody may read on one disk: its clips are unknown, so the comparison never says « Complet ».
TEST(ProjectCompleteness, AFolderThatCannotBeReadIsNeverCalledComplete) {
  struct Case {
    const char* locked;  // "work" or "backup": the copy whose J2 cannot be read
    const char* expected;
  };
  const Case cases[] = {
      {"work",
       "Comparaison incomplète : 1 dossier(s) illisible(s) sur Travail, 0 sur Sauvegarde (droits d'accès ou disque "
       "abîmé).\n· 2-RUSHS/J2"},
      {"backup",
       "Comparaison incomplète : 0 dossier(s) illisible(s) sur Travail, 1 sur Sauvegarde (droits d'accès ou disque "
       "abîmé).\n· 2-RUSHS/J2\n1 fichier(s) manquant(s) sur Sauvegarde, 0 sur Travail.\n· 2-RUSHS/J2/B001.MP4"},
  };
  for (const Case& c : cases) {
    const QString work = makeTempDir(QStringLiteral("work")), backup = makeTempDir(QStringLiteral("backup"));
    for (const QString& root : {work, backup}) put(root, QStringLiteral("P-Noce/2-RUSHS/J1/A001.MP4"), 1000);
    // The backup never received the second day; the first day is the same on both.
    put(work, QStringLiteral("P-Noce/2-RUSHS/J2/B001.MP4"), 1000);
    const bool onWork = QByteArray(c.locked) == "work";
    const QString locked = (onWork ? work : backup) + QStringLiteral("/P-Noce/2-RUSHS/J2");
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::Permissions()));
    std::optional<QString> said;
    {
      FolderModesApply modes;
      ASSERT_TRUE(modes.ok());
      said = ProjectCompleteness::compare(work, backup, QStringLiteral("P-Noce"));
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(said.value_or(QString()).toStdString(), c.expected) << c.locked;
  }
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
