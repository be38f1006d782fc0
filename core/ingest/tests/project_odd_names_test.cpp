// A project folder holding copies whose names are not UTF-8, kept as the card had them.
#include "core/ingest/project_match.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

// A card put back after its import finds its copies in the project under their own bytes: none is taken for a new
// clip. Hidden files and links stay out, as for any name.
TEST(ProjectOddNames, CopiesNamedInOtherBytesAreFoundInTheProject) {
  const QString project = vantel::test::makeTempDir(QStringLiteral("projet"));
  ASSERT_TRUE(QDir(project).mkpath(QStringLiteral("2-RUSHS/2024-05-01_CAM")));
  const QByteArray names[] = {"caf\xE9.MP4", "bad\xFF.MP4", "caf\xC3\xA9.MP4", ".cach\xE9.MP4"};
  for (const QByteArray& raw : names) {
    const QByteArray path = FsName::encode(project) + "/2-RUSHS/2024-05-01_CAM/" + raw;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, raw.constData(), size_t(raw.size())), raw.size());
    ::close(fd);
  }
  ASSERT_EQ(::symlink("caf\xE9.MP4", (FsName::encode(project) + "/2-RUSHS/li\xE9n.MP4").constData()), 0);
  const ProjectMatch::Index index = ProjectMatch::index(project);
  ProjectMatch::Index expected;
  for (const QByteArray& raw : names) {
    if (raw.startsWith('.')) continue;
    const QString name = FsName::decode(raw);
    expected.insert(ProjectMatch::Key{FsName::toUpper(name), raw.size()},
                    QStringLiteral("2-RUSHS/2024-05-01_CAM/") + name);
  }
  EXPECT_EQ(index, expected);
}
