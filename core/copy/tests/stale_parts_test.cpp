#include "core/copy/cancellation_error.h"
#include "core/copy/tests/copy_fixture.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <sys/xattr.h>

using namespace copytest;

namespace {

const QDateTime now(QDate(2025, 6, 14), QTime(9, 30), QTimeZone::utc());

QString part(const QString& path, qint64 ageSeconds, bool own) {
  vantel::test::writeFile(path, "partial");
  FileIO::setModificationDate(path, now.addSecs(-ageSeconds));
  if (own) FileIO::markOwnPart(path);
  return path;
}

}  // namespace

// Only this application's own partial copies older than the age go; a running copy's and anyone else's stay.
TEST(StaleParts, DeletesOnlyOwnOldPartialCopiesThatNoRunOwns) {
  const QString project = vantel::test::makeTempDir(QStringLiteral("disk")) + QStringLiteral("/P-Mariage");
  const QString exact = part(project + QStringLiteral("/A/exactly.MOV.part"), 604'800, true);
  const QString older = part(project + QStringLiteral("/A/B/older.MOV.part"), 604'801, true);
  const QString hidden = part(project + QStringLiteral("/.hidden/old.MOV.part"), 900'000, true);
  const QString foreign = part(project + QStringLiteral("/A/foreign.MOV.part"), 900'000, false);
  const QString upper = part(project + QStringLiteral("/A/upper.MOV.PART"), 900'000, true);
  const QString young = part(project + QStringLiteral("/young.MOV.part"), 10, true);
  EXPECT_TRUE(FileIO::isOwnPart(older));
  EXPECT_FALSE(FileIO::isOwnPart(foreign));

  EXPECT_EQ(VerifiedCopier::cleanStaleParts(project, 604'800, now), 2);
  EXPECT_TRUE(QFileInfo::exists(exact));
  EXPECT_FALSE(QFileInfo::exists(older));
  EXPECT_FALSE(QFileInfo::exists(hidden));
  EXPECT_TRUE(QFileInfo::exists(foreign));
  EXPECT_TRUE(QFileInfo::exists(upper));
  EXPECT_TRUE(QFileInfo::exists(young));
  EXPECT_EQ(VerifiedCopier::cleanStaleParts(project + QStringLiteral("/absent"), 0, now), 0);
}

// A partial copy whose final path a running copy has reserved is never removed, however old.
TEST(StaleParts, KeepsThePartialCopyOfARunningCopy) {
  const QString base = vantel::test::makeTempDir(QStringLiteral("running"));
  Card card(base + QStringLiteral("/CARD"));
  card.add(QStringLiteral("A001.MOV"), 1000, 1);
  const Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
  const QString stale = part(work.rootPath + QStringLiteral("/P-Test/A001.MOV.part"), 1'000'000, true);
  VerifiedCopier c = copier({work});
  VerifiedCopier::Hooks hooks;
  int deleted = -1;
  hooks.beforeFile = [&](int) {
    deleted = VerifiedCopier::cleanStaleParts(work.rootPath + QStringLiteral("/P-Test"), 0);
  };
  c.setHooks(hooks);
  EXPECT_EQ(c.run(card.plan, {})[0].verifiedCopies(), 1);
  EXPECT_EQ(deleted, 0);
  Q_UNUSED(stale);
}

// A card's own file whose name ends in ".part" is copied, verified and placed like any other: the mark of the partial
// copy does not follow it into place, so no later sweep takes a saved file however old its date.
TEST(StaleParts, APlacedCopyIsNoPartialCopyWhateverItsName) {
  const QString base = vantel::test::makeTempDir(QStringLiteral("placed"));
  Card card(base + QStringLiteral("/CARD"));
  card.add(QStringLiteral("notes.part"), 4000, 3);
  card.add(QStringLiteral("A001.MOV"), 4000, 4);
  const Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
  const Destination backup = destination(base + QStringLiteral("/SAUVEGARDE"), QStringLiteral("UUID-BACKUP"));
  const auto results = copier({work, backup}).run(card.plan, {});
  ASSERT_EQ(results.size(), 2);
  for (const auto& r : results) EXPECT_EQ(r.verifiedCopies(), 2);
  for (const Destination& d : {work, backup}) {
    const QString project = d.rootPath + QStringLiteral("/P-Test");
    for (const char* name : {"notes.part", "A001.MOV"}) {
      const QString placed = project + QLatin1Char('/') + QLatin1String(name);
      ASSERT_TRUE(QFileInfo::exists(placed)) << placed.toStdString();
      EXPECT_FALSE(FileIO::isOwnPart(placed)) << placed.toStdString();
    }
    EXPECT_EQ(VerifiedCopier::cleanStaleParts(project, 0, QDateTime::currentDateTimeUtc().addYears(1)), 0);
    EXPECT_EQ(xxhsum(project + QStringLiteral("/notes.part")), xxhsum(card.plan.copies[0].source.path));
  }
}

// exFAT and FAT refuse extended attributes: the application keeps its own record of its partial copies instead, and
// the copy re-reads through the cache-dropping path where O_DIRECT is refused. ramfs refuses both.
TEST(StaleParts, FileSystemWithoutExtendedAttributesUsesTheRecord) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to mount ramfs";
  const QString base = vantel::test::makeTempDir(QStringLiteral("ramfs"));
  Mount ram(base + QStringLiteral("/EXFAT"), QStringLiteral("ramfs"), QStringLiteral("mode=755"));
  if (!ram.ok) GTEST_SKIP() << "cannot mount ramfs here";
  const QString probe = ram.point + QStringLiteral("/probe");
  vantel::test::writeFile(probe, "x");
  const char one = 1;
  ASSERT_NE(::setxattr(QFile::encodeName(probe).constData(), FileIO::ownPartAttribute, &one, 1, 0), 0);

  const QString own = part(ram.point + QStringLiteral("/P-X/A.MOV.part"), 900'000, true);
  const QString foreign = part(ram.point + QStringLiteral("/P-X/B.MOV.part"), 900'000, false);
  EXPECT_TRUE(FileIO::isOwnPart(own));
  EXPECT_FALSE(FileIO::isOwnPart(foreign));
  EXPECT_TRUE(QFileInfo::exists(AppPaths::appSupport() + QStringLiteral("/copies-partielles.json")));
  // Another file that later takes the same name is not ours.
  QFile::remove(own);
  vantel::test::writeFile(own, "someone else's");
  FileIO::setModificationDate(own, now.addSecs(-900'000));
  EXPECT_FALSE(FileIO::isOwnPart(own));
  QFile::remove(own);
  part(own, 900'000, true);
  EXPECT_EQ(VerifiedCopier::cleanStaleParts(ram.point + QStringLiteral("/P-X"), 604'800, now), 1);
  EXPECT_FALSE(QFileInfo::exists(own));
  EXPECT_TRUE(QFileInfo::exists(foreign));
  EXPECT_FALSE(FileIO::isOwnPart(own));

  // A whole copy onto that disk: verified, moved into place, nothing left in the record.
  Card card(base + QStringLiteral("/CARD"));
  card.add(QStringLiteral("C0001.MP4"), 3 * MiB + 7, 2);
  const auto results = copier({Destination{QStringLiteral("UUID-RAM"), ram.point}}, 1 * MiB).run(card.plan, {});
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].verifiedCopies(), 1);
  EXPECT_EQ(xxhsum(ram.point + QStringLiteral("/P-Test/C0001.MP4")), xxhsum(card.plan.copies[0].source.path));
  EXPECT_FALSE(
      vantel::test::readFile(AppPaths::appSupport() + QStringLiteral("/copies-partielles.json")).contains("C0001"));
}

// Partial copies of names too long for ".part" carry a shortened name: they are still found when stale, and still
// kept while a running copy owns them.
TEST(StaleParts, ShortenedNamesAreFoundAndKeptWhileTheirCopyRuns) {
  const QString base = vantel::test::makeTempDir(QStringLiteral("long"));
  const QString longName = QString(250, QLatin1Char('L')) + QStringLiteral(".MOV");
  Card card(base + QStringLiteral("/CARD"));
  card.add(longName, 1000, 1);
  const Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
  const QString project = work.rootPath + QStringLiteral("/P-Test");
  const QString running = VerifiedCopier::partOf(project + QLatin1Char('/') + longName);
  const QString stale =
      VerifiedCopier::partOf(project + QLatin1Char('/') + QString(251, QLatin1Char('S')) + QStringLiteral(".MOV"));
  ASSERT_NE(running, project + QLatin1Char('/') + longName + QStringLiteral(".part"));
  part(running, 1'000'000, true);
  part(stale, 1'000'000, true);

  VerifiedCopier c = copier({work});
  VerifiedCopier::Hooks hooks;
  int deleted = -1;
  bool runningKept = false;
  hooks.beforeFile = [&](int) {
    deleted = VerifiedCopier::cleanStaleParts(project, 0);
    runningKept = QFileInfo::exists(running);
  };
  c.setHooks(hooks);
  EXPECT_EQ(c.run(card.plan, {})[0].verifiedCopies(), 1);
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(runningKept);
  EXPECT_FALSE(QFileInfo::exists(stale));
  EXPECT_TRUE(QFileInfo::exists(project + QLatin1Char('/') + longName));
}

// Builds that marked partial copies with the byte 0x01 left that mark on the copies they moved into place. A card's
// own « notes.part » placed by one of them is a saved copy that looks like an old partial copy in every other way:
// neither sweep may take it, on either disk. What this build marks as its partial copy still goes.
TEST(StaleParts, ACopyPlacedByAnOlderBuildKeepsItsPlaceWhateverItsMark) {
  const QString base = vantel::test::makeTempDir(QStringLiteral("older"));
  Card card(base + QStringLiteral("/CARD"));
  card.add(QStringLiteral("notes.part"), 4000, 3);
  const Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
  const Destination backup = destination(base + QStringLiteral("/SAUVEGARDE"), QStringLiteral("UUID-BACKUP"));
  const auto results = copier({work, backup}).run(card.plan, {});
  ASSERT_EQ(results.size(), 1);
  ASSERT_EQ(results[0].verifiedCopies(), 2);

  const QDateTime eightDaysAgo = QDateTime::currentDateTimeUtc().addDays(-8);
  auto markWith = [](const QString& path, const QByteArray& value) {
    return ::setxattr(QFile::encodeName(path).constData(), FileIO::ownPartAttribute, value.constData(),
                      size_t(value.size()), 0) == 0;
  };
  const struct {
    const char* name;
    QByteArray mark;  // empty: marked by this build
    bool kept;
  } cases[] = {
      {"notes.part", QByteArray(1, '\x01'), true},  // the placed copy, as an older build left it
      {"B002.MOV.part", {}, false},
      {"C003.MOV.part", QByteArray(1, '\x01'), true},  // an older build's partial copy cannot be told from a copy
      {"D004.MOV.part", QByteArrayLiteral("\x02\x02"), true},
  };
  for (const Destination& d : {work, backup}) {
    const QString project = d.rootPath + QStringLiteral("/P-Test");
    for (const auto& t : cases) {
      const QString path = project + QLatin1Char('/') + QLatin1String(t.name);
      if (!QFileInfo::exists(path)) {
        ASSERT_TRUE(vantel::test::writeFile(path, "partial"));
      }
      if (t.mark.isEmpty())
        FileIO::markOwnPart(path);
      else if (!markWith(path, t.mark))
        GTEST_SKIP() << "no extended attributes here";
      ASSERT_TRUE(FileIO::setModificationDate(path, eightDaysAgo));
      EXPECT_TRUE(FileIO::isOwnPart(path)) << t.name;
    }
    EXPECT_EQ(VerifiedCopier::cleanStaleParts(project, 7 * 24 * 3600), 1);
    EXPECT_EQ(VerifiedCopier::cleanLeftParts(project, {QStringLiteral("notes"), QStringLiteral("C003.MOV")},
                                             QDateTime::currentDateTimeUtc()),
              0);
    for (const auto& t : cases)
      EXPECT_EQ(QFileInfo::exists(project + QLatin1Char('/') + QLatin1String(t.name)), t.kept) << t.name;
    EXPECT_EQ(xxhsum(project + QStringLiteral("/notes.part")), xxhsum(card.plan.copies[0].source.path));
  }
}

// A partial copy an older build left, carried on by this build and stopped again, is this build's partial copy: the
// sweep takes it once it is old.
TEST(StaleParts, APartialCopyResumedFromAnOlderBuildIsMarkedAsThisBuilds) {
  const QString base = vantel::test::makeTempDir(QStringLiteral("resumed"));
  Card card(base + QStringLiteral("/CARD"));
  const CardFile file = card.add(QStringLiteral("A001.MOV"), 8 * MiB, 1);
  const Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
  const QString project = work.rootPath + QStringLiteral("/P-Test");
  const QString partial = project + QStringLiteral("/A001.MOV.part");
  ASSERT_TRUE(vantel::test::writeFile(partial, vantel::test::readFile(file.path).left(5 * MiB + 7)));
  const char older = 0x01;
  if (::setxattr(QFile::encodeName(partial).constData(), FileIO::ownPartAttribute, &older, 1, 0) != 0)
    GTEST_SKIP() << "no extended attributes here";

  std::stop_source stop;
  qint64 firstReport = -1;
  VerifiedCopier c = copier({work}, 1 * MiB, true, true, 4 * MiB);
  EXPECT_THROW(c.run(
                   card.plan,
                   [&](const CopyProgress& p) {
                     if (p.phase.kind != CopyProgress::Phase::Kind::copying) return;
                     if (firstReport < 0) firstReport = p.bytesDone;
                     if (p.bytesDone >= 7 * MiB) stop.request_stop();
                   },
                   stop.get_token()),
               CancellationError);
  EXPECT_EQ(firstReport, 5 * MiB);  // carried on, not written again
  ASSERT_EQ(partsUnder(base), QStringList{partial});
  EXPECT_EQ(VerifiedCopier::cleanStaleParts(project, 0, QDateTime::currentDateTimeUtc().addYears(1)), 1);
  EXPECT_TRUE(partsUnder(base).isEmpty());
}

// A disk pulled out right after a partial copy was made, or right before its move into place, leaves the copy
// marked as ours once it is plugged back: a copy taken for someone else's would be written under another name. On a
// disk with extended attributes and on one without (its record), where root may mount one.
TEST(StaleParts, ADiskPulledOutAroundAMarkOrAMoveLeavesTheCopyOurs) {
  const QString base = vantel::test::makeTempDir(QStringLiteral("pulled"));
  QStringList disks{base + QStringLiteral("/TRAVAIL")};
  std::optional<Mount> ram;
  if (vantel::test::isRoot()) {
    ram.emplace(base + QStringLiteral("/EXFAT"), QStringLiteral("ramfs"), QStringLiteral("mode=755"));
    if (ram->ok) disks << ram->point;
  }
  for (const QString& disk : disks) {
    SCOPED_TRACE(disk.toStdString());
    const QString folder = disk + QStringLiteral("/P-Test/J1"), away = disk + QStringLiteral("/P-Test.parti");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString partial = folder + QStringLiteral("/A.MOV.part"), placed = folder + QStringLiteral("/A.MOV");
    {
      FileHandle h = FileHandle::create(partial);
      ASSERT_TRUE(QDir().rename(disk + QStringLiteral("/P-Test"), away));
      FileIO::markOwnPart(h);
      h.close();
      ASSERT_TRUE(QDir().rename(away, disk + QStringLiteral("/P-Test")));
    }
    EXPECT_TRUE(FileIO::isOwnPart(partial));
    EXPECT_FALSE(FileIO::isForeignPart(partial));

    // A move that fails leaves the copy marked; one that succeeds leaves nothing marked.
    ASSERT_TRUE(vantel::test::writeFile(placed, "déjà là"));
    EXPECT_THROW(FileIO::placeOwnPart(partial, placed), FileError);
    EXPECT_TRUE(FileIO::isOwnPart(partial));
    EXPECT_EQ(vantel::test::readFile(placed), "déjà là");
    ASSERT_TRUE(QFile::remove(placed));
    FileIO::placeOwnPart(partial, placed);
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(FileIO::isOwnPart(placed));
    // Its partial copy's name taken again by someone else's file: not ours.
    ASSERT_TRUE(vantel::test::writeFile(partial, "autre"));
    EXPECT_FALSE(FileIO::isOwnPart(partial));
  }
}
