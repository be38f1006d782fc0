// The proxies still missing for recent imports are made again by the model: at start-up and whenever a disk is
// mounted, only for the imports of the last seven days whose work disk is there, with one notice at the end.
#include "app/cards/user_notices.h"
#include "app/root/tests/model_fixture.h"
#include "core/copy/xxh64.h"
#include "core/ingest/tests/string_printers.h"
#include "core/integrations/tests/proxy_clips.h"

#include <QMutex>

namespace {

class ProxiesModelTest : public ModelTest {
 protected:
  void TearDown() override {
    UserNotices::setSink({});
    ModelTest::TearDown();
  }
  // An import of one clip of P-Film into the work disk's root, started `daysAgo` days ago.
  void recordImport(const QString& root, const QString& relative, int daysAgo) {
    CardFile f;
    f.path = QStringLiteral("/card/") + QFileInfo(relative).fileName();
    f.relativePath = QFileInfo(relative).fileName();
    f.size = 1000;
    f.modified = QDateTime::currentDateTimeUtc();
    f.kind = MediaKind::video;
    IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Film")), QStringLiteral("CAM"), {}, {}, 0, {}};
    const CopyResult result(PlannedCopy{f, relative}, 1, {{QStringLiteral("W1"), true}});
    plan.copies.append(result.file);
    const QDateTime when = QDateTime::currentDateTime().addDays(-daysAgo);
    model().db()->recordIngest(plan, {result}, 1, IngestRecord::Status::single, std::nullopt, when, when,
                               Destination{QStringLiteral("W1"), root}, std::nullopt);
  }
  QStringList notices() {
    QMutexLocker lock(&lock_);
    return notices_;
  }

  QMutex lock_;
  QStringList notices_;
};

}  // namespace

TEST_F(ProxiesModelTest, MissingProxiesOfRecentImportsAreMadeWhenTheirDiskIsMounted) {
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{QStringLiteral("W1"), QString()}};
    s.launchProxyGenerator = true;
  });
  UserNotices::setSink([this](const UserNotice& n) {
    QMutexLocker lock(&lock_);
    notices_ << n.title + QStringLiteral(" | ") + n.body + QStringLiteral(" | ") + n.sound.value_or(QString());
  });
  const QString root = volumeFolder(QStringLiteral("TRAVAIL"), false);
  const QString film = root + QStringLiteral("/P-Film");
  for (const char* clip : {"2-RUSHS/J1/NEW.MP4", "2-RUSHS/J1/OLD.MP4", "SP1/2-RUSHS/J1/SUB.MP4"})
    ASSERT_TRUE(vantel::test::makeClip(film + "/" + clip, 160, 90));
  recordImport(root, QStringLiteral("2-RUSHS/J1/NEW.MP4"), 1);
  recordImport(root, QStringLiteral("SP1/2-RUSHS/J1/SUB.MP4"), 2);
  recordImport(root, QStringLiteral("2-RUSHS/J1/OLD.MP4"), 8);
  settle();
  EXPECT_FALSE(QFileInfo::exists(film + "/8-PROXY"));  // the work disk is not mounted

  mount(root, QStringLiteral("W1"), 2'000'000'000'000);
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        settle();
        return !notices().isEmpty();
      },
      120000));
  EXPECT_EQ(notices(), QStringList{"Proxys repris | 2 proxy(s) terminé(s) dans 8-PROXY. | Glass"});
  EXPECT_EQ(vantel::test::probe(film + "/8-PROXY/J1/NEW.mov").videoCodec, QStringLiteral("prores"));
  EXPECT_EQ(vantel::test::probe(film + "/SP1/8-PROXY/J1/SUB.mov").videoCodec, QStringLiteral("prores"));
  EXPECT_FALSE(QFileInfo::exists(film + "/8-PROXY/J1/OLD.mov"));

  // Nothing left to make: another mount makes nothing and says nothing.
  fake_.unmount(root);
  settle();
  mount(root, QStringLiteral("W1"), 2'000'000'000'000);
  settle();
  EXPECT_FALSE(m.proxiesModel().jobs().resuming());
  EXPECT_EQ(notices().size(), 1);
}
