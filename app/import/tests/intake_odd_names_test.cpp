// A card whose file names are not UTF-8 (written by another system) brought back to a nearly full work disk: what its
// clips already have there, by their names' bytes, asks for no room again.
#include "app/import/card_intake_controller.h"
#include "platform/fake_volume_source.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

using namespace vantel::test;

namespace {

bool writeRaw(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(FsName::encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
  ::close(fd);
  return written;
}

}  // namespace

// One clip of 600 bytes, « été » in Latin-1, on a disk with 700 free beside another clip of 400: the card fits only
// once the clip's copy or partial copy already there is counted.
TEST(IntakeOddNames, ACopyAlreadyOnANearlyFullDiskIsFoundByItsNamesBytes) {
  const QString root = makeTempDir(QStringLiteral("travail"));
  const QString rushes = root + QStringLiteral("/FORE/2-RUSHS/");
  ASSERT_TRUE(QDir().mkpath(rushes));
  FakeVolumeSource fake;
  VolumeInfo v;
  v.mountPoint = root;
  v.uuid = QStringLiteral("W-1");
  v.label = QStringLiteral("TRAVAIL");
  v.source = QStringLiteral("/dev/fake");
  fake.mount(v, {700, 70000});
  VolumeSource::install(&fake);
  const QString card = makeTempDir(QStringLiteral("carte"));
  const auto clip = [&](const QByteArray& name, qint64 size) {
    CardFile f{card + u'/' + FsName::decode(name), FsName::decode(name), size, {}, MediaKind::video};
    EXPECT_TRUE(writeRaw(f.path, QByteArray(size, 'x')));
    return PlannedCopy{f, QStringLiteral("2-RUSHS/") + f.relativePath};
  };
  IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("FORE")), QStringLiteral("R5C"), {}, {}, 1000, {}};
  plan.copies = {clip("\xE9t\xE9.MP4", 600), clip("B.MP4", 400)};
  const QString target = rushes + FsName::decode("\xE9t\xE9.MP4");
  const struct {
    const char* name;
    QString path;  // what the disk holds of the clip
    qint64 bytes;
    std::optional<qint64> needed;
  } cases[] = {
      {"the clip's copy", target, 600, std::nullopt},
      {"half its partial copy", target + QStringLiteral(".part"), 300, 735},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(FsName::encode(target).constData());
    ::unlink(FsName::encode(target + QStringLiteral(".part")).constData());
    ASSERT_TRUE(writeRaw(c.path, QByteArray(c.bytes, 'x')));
    const std::optional<DestinationProblem> problem =
        CardIntakeController::destinationProblem({QStringLiteral("W-1"), root}, plan);
    EXPECT_EQ(problem ? std::optional<qint64>(problem->needed) : std::nullopt, c.needed);
  }
  VolumeSource::install(nullptr);
}
