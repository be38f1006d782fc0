#include "app/library/clip_detail_controller.h"
#include "app/library/tests/clip_rows.h"
#include "app/library/tests/clip_stand_ins.h"
#include "core/copy/xxh64.h"
#include "core/database/disk_check_files.h"
#include "core/library/library.h"
#include "core/volumes/disk_verifier.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace vantel::test;

// The clip's detail, under « Où il est », after a check of one disk found its copy there damaged: that copy says
// « abîmé » and never « vérifié », plugged in or not; the sound copy on the other disk keeps its word.
TEST(DamagedCopyDetail, TheCopyACheckFoundBadSaysSoAndIsNeverCalledVerified) {
  ClipStandIns stand;
  stand.database = Library::inMemory();
  const QString path = QStringLiteral("P-Noces/2-RUSHS/A001.MP4");
  const QString root = makeTempDir(QStringLiteral("secours"));
  ASSERT_TRUE(writeFile(root + QLatin1Char('/') + path, "les octets d'avant"));
  XXH64Hasher h;
  h.update(QByteArray("les octets d'avant"));
  const QString digest = xxh64Hex(h.finalize());
  FileRow good = clips::addFile(*stand.database, "TRAVAIL", path, 18);
  FileRow bad = clips::addFile(*stand.database, "SECOURS", path, 18);
  stand.database->queue().write(
      [&](DatabaseConnection& c) { c.prepare("UPDATE file SET xxh64 = ? WHERE size = 18").bind(digest).run(); });
  good.file.xxh64 = bad.file.xxh64 = digest;
  ASSERT_TRUE(writeFile(root + QLatin1Char('/') + path, "les octets changés"));
  ASSERT_EQ(DiskVerifier::verify(DiskCheckFiles::of(stand.database, "SECOURS"), root, {}, {}).damaged,
            QStringList{path});

  const struct {
    const char* name;
    bool plugged;
    QStringList states;  // SECOURS's line, then TRAVAIL's: by disk name
  } cases[] = {
      {"unplugged", false, {"débranché, abîmé", "débranché, vérifié"}},
      {"plugged in", true, {"branché, abîmé", "branché"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stand.mountedVolumes.clear();
    if (c.plugged)
      for (const QString& disk : {QStringLiteral("TRAVAIL"), QStringLiteral("SECOURS")})
        stand.mountedVolumes << VolumeIdentity{disk, disk, true, root};
    ClipDetailController detail(stand.services());
    detail.show(good, {good});
    ASSERT_TRUE(waitUntil([&] { return detail.copyLines().size() == 2; }));
    QStringList states;
    for (const ClipDetailTexts::CopyLine& line : detail.copyLines()) states << line.state;
    EXPECT_EQ(states, c.states);
  }
}
