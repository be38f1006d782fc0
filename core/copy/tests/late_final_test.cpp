// A file that appears at a copy's final path on one disk after the run took that name, before the copy reaches it:
// another program writing there meanwhile. It is never written over, and that disk's copy counts only if what stands
// there is the card's file.

#include "core/copy/tests/copy_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace copytest;

TEST(LateFinalPath, AFileThatAppearsAfterTheNameWasTakenIsNeverWrittenOver) {
  struct Case {
    const char* what;
    qint64 size;
    int planted;  // plan index of the file whose final path is taken on the work disk
  };
  const Case cases[] = {
      {"small file, folder made by the file before", 100'000, 1},
      {"small file, folder not made yet", 100'000, 2},
      {"file of several blocks, folder made by the file before", 3 * MiB, 1},
      {"file of several blocks, folder not made yet", 3 * MiB, 2},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    const QString base = vantel::test::makeTempDir(QStringLiteral("late-final"));
    Card card(base + QStringLiteral("/CARD"));
    card.add(QStringLiteral("DCIM/A001.MOV"), t.size, 1);
    card.add(QStringLiteral("DCIM/A002.MOV"), t.size, 2);
    card.add(QStringLiteral("AUTRE/B001.MOV"), t.size, 3);
    const Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
    const Destination backup = destination(base + QStringLiteral("/SECOURS"), QStringLiteral("UUID-BACKUP"));
    const QString relative = card.plan.copies[t.planted].relativeTarget;
    const QString taken = work.rootPath + QStringLiteral("/P-Test/") + relative;
    const QByteArray other(64'000, 'x');

    VerifiedCopier c = copier({work, backup}, 1 * MiB);
    VerifiedCopier::Hooks hooks;
    struct stat planted {};
    hooks.beforeFile = [&](int index) {
      if (index != t.planted) return;
      QDir().mkpath(QFileInfo(taken).path());
      ASSERT_TRUE(vantel::test::writeFile(taken, other));
      ASSERT_EQ(::stat(QFile::encodeName(taken).constData(), &planted), 0);
    };
    c.setHooks(hooks);
    const QList<CopyResult> results = c.run(card.plan, {});

    ASSERT_EQ(results.size(), 3);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(results[i].verified.value(QStringLiteral("UUID-WORK")), i != t.planted);
      EXPECT_TRUE(results[i].verified.value(QStringLiteral("UUID-BACKUP")));
      EXPECT_EQ(vantel::test::readFile(backup.rootPath + QStringLiteral("/P-Test/") + results[i].file.relativeTarget),
                vantel::test::readFile(results[i].file.source.path));
    }
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(taken).constData(), &now), 0);
    EXPECT_EQ(now.st_ino, planted.st_ino);
    EXPECT_EQ(vantel::test::readFile(taken), other);
    EXPECT_TRUE(partsUnder(base).isEmpty()) << partsUnder(base).join(u' ').toStdString();
    expectTablesClear();
  }
}
