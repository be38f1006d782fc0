// Copies on the disks whose names are not UTF-8, kept as a card of another system had them (Latin-1 « é », a stray
// byte): the planner looks them up by their bytes.
#include "core/ingest/ingest_planner.h"
#include "core/ingest/ingest_renamer.h"
#include "core/ingest/media_kind.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

void writeRaw(const QString& path, qint64 size) {
  const int fd = ::open(FsName::encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const QByteArray bytes(size, 'x');
  ASSERT_EQ(::write(fd, bytes.constData(), size_t(size)), size);
  ::close(fd);
}

CardFile clip(const QByteArray& name, qint64 size) {
  const QString relative = QStringLiteral("DCIM/100CANON/") + FsName::decode(name);
  return CardFile{QStringLiteral("/card/") + relative, relative, size, QDateTime(QDate(2024, 5, 1), QTime(10, 0)),
                  MediaKind::video};
}

struct Case {
  const char* why;
  QByteArray onCard;  // the card file's name
  QByteArray onDisk;  // the name its copy has on both disks
  bool saved;
};

const Case cases[] = {
    {"Latin-1", "\xE9t\xE9.MP4", "\xE9t\xE9.MP4", true},
    {"stray byte", "bad\xFF.MP4", "bad\xFF.MP4", true},
    {"UTF-8", "\xC3\xA9t\xC3\xA9.MP4", "\xC3\xA9t\xC3\xA9.MP4", true},
    // Reads « été » like the card's name, other bytes: another file, not its copy.
    {"look-alike", "\xE9t\xE9.MP4", "\xC3\xA9t\xC3\xA9.MP4", false},
};

}  // namespace

// A card put back after its import: each file whose copies lie on both disks under its own bytes is saved, and one
// whose disks hold only a name that reads alike is copied again.
TEST(PlannerOddNames, AKnownCopyIsLookedForOnTheDisksByItsBytes) {
  const ProjectName project = *ProjectName::existingFolder(QStringLiteral("P-Test"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const QString base = vantel::test::makeTempDir(QStringLiteral("disques"));
    const QList<Destination> disks = {{QStringLiteral("W"), base + QStringLiteral("/travail")},
                                      {QStringLiteral("B"), base + QStringLiteral("/sauvegarde")}};
    const CardFile file = clip(c.onCard, 40);
    const QString target = QStringLiteral("2-RUSHS/2024-05-01_R5C/") + FsName::decode(c.onCard);
    for (const Destination& d : disks) {
      const QString folder = d.rootPath + QStringLiteral("/P-Test/2-RUSHS/2024-05-01_R5C");
      ASSERT_TRUE(QDir().mkpath(folder));
      writeRaw(folder + QLatin1Char('/') + FsName::decode(c.onDisk), file.size);
    }
    KnownCopy known{target, {QStringLiteral("W"), QStringLiteral("B")}};
    known.hashes = {{QStringLiteral("W"), 7}, {QStringLiteral("B"), 7}};
    const IngestPlan plan{project, QStringLiteral("R5C"), {{file, QStringLiteral("2-RUSHS/new/X.MP4")}}, {}, 40, {}};
    const IngestPlan checked = IngestPlanner::applyKnown(plan, {{FileFingerprint::of(file), known}}, disks, true,
                                                         [](const CardFile&) { return std::optional<quint64>(7); });
    EXPECT_EQ(checked.skipped.size(), c.saved ? 1 : 0);
    EXPECT_EQ(checked.copies.size(), c.saved ? 0 : 1);
  }
}

// The renamer's look at the work disk: a file under a name of other bytes is there, with its size; a name that
// reads alike is not it.
TEST(PlannerOddNames, TheRenamerSeesAFileByItsBytes) {
  const QString root = vantel::test::makeTempDir(QStringLiteral("projet"));
  ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("2-RUSHS")));
  writeRaw(root + QStringLiteral("/2-RUSHS/") + FsName::decode("\xE9t\xE9.MP4"), 12);
  writeRaw(root + QStringLiteral("/2-RUSHS/") + FsName::decode("bad\xFF.MP4"), 34);
  const IngestRenamer::ExistingSize sizeAt = IngestRenamer::sizesUnder(root);
  EXPECT_EQ(sizeAt(QStringLiteral("2-RUSHS/") + FsName::decode("\xE9t\xE9.MP4")), 12);
  EXPECT_EQ(sizeAt(QStringLiteral("2-RUSHS/") + FsName::decode("bad\xFF.MP4")), 34);
  EXPECT_EQ(sizeAt(QStringLiteral("2-RUSHS/") + FsName::decode("\xC3\xA9t\xC3\xA9.MP4")), std::nullopt);
  EXPECT_EQ(sizeAt(QStringLiteral("2-RUSHS")), std::nullopt);  // a folder is no file
}
