#include "app/disks/shared_index.h"

#include "app/disks/disk_scans.h"
#include "app/disks/tests/disks_fixture.h"
#include "core/database/index_share.h"
#include "core/ingest/media_probe.h"

#include <QDir>

#include <thread>

using vantel::test::makeTempDir;
using vantel::test::waitUntil;
using vantel::test::writeFile;

namespace {

class PlainProbe : public MediaProbe {
 public:
  MediaInfo probe(const QString&) const override { return {}; }
};

// The central computer's library, with the clips of one disk.
void scanDisk(DisksRecorder& host, const QString& name, int clips) {
  const QString root = makeTempDir(QStringLiteral("Volumes")) + QLatin1Char('/') + name;
  for (int i = 0; i < clips; ++i) writeFile(root + QStringLiteral("/RUSHS/C%1.MP4").arg(i), QByteArray(10 + i, 'x'));
  DiskScans scans(host.inputs(), [] { return std::make_unique<PlainProbe>(); });
  scans.startScan(host.addDisk(root, QStringLiteral("UUID-") + name));
  ASSERT_TRUE(waitUntil([&] { return scans.scans().isEmpty(); }));
  settle();
}

}  // namespace

// The central computer publishes at every call; another computer takes in a publication once, and tells the user
// only when files were added.
TEST(SharedIndex, CentralPublishesOthersReceiveEachPublicationOnce) {
  const QString folder = makeTempDir(QStringLiteral("partage"));
  DisksRecorder central;
  central.settings_.studioMode = true;
  central.settings_.sharedIndexFolder = folder;
  scanDisk(central, QStringLiteral("CENTRAL"), 3);
  SharedIndex publisher(central.inputs());
  publisher.findSharedFolder();  // the central computer never looks
  publisher.shareIndex();
  EXPECT_TRUE(publisher.sharingIndex());
  publisher.shareIndex();  // one runs: ignored
  settle();
  EXPECT_FALSE(publisher.sharingIndex());
  ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Vantel-Partage/vantel.sqlite")));
  ASSERT_TRUE(central.settings().lastSharedIndex);

  DisksRecorder station;
  station.settings_.sharedIndexFolder = folder;
  SharedIndex receiver(station.inputs());
  receiver.shareIndex();
  settle();
  ASSERT_EQ(station.notices.size(), 1);
  EXPECT_EQ(station.notices.first().title, QStringLiteral("Inventaire de l'ordinateur central reçu"));
  EXPECT_EQ(station.notices.first().body, QStringLiteral("3 fichier(s) ajouté(s) à la recherche."));
  EXPECT_EQ(station.notices.first().sound, QStringLiteral("Glass"));
  EXPECT_EQ(station.indexVersion, 1);
  EXPECT_EQ(station.settings().lastSharedIndex,
            QFileInfo(folder + QStringLiteral("/Vantel-Partage/vantel.sqlite")).lastModified().toUTC());

  receiver.shareIndex();  // nothing new published
  settle();
  EXPECT_EQ(station.indexVersion, 1);

  // Published again with nothing new: taken in, no notice.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  publisher.shareIndex();
  settle();
  receiver.shareIndex();
  settle();
  EXPECT_EQ(station.indexVersion, 2);
  EXPECT_EQ(station.notices.size(), 1);

  // A folder that is not reachable: nothing, silently.
  station.settings_.sharedIndexFolder = folder + QStringLiteral("/absent");
  receiver.shareIndex();
  settle();
  EXPECT_EQ(station.indexVersion, 2);
  EXPECT_TRUE(station.reports.isEmpty());
}

// The central computer's describer may have written English keywords; the station's search finds them in French as
// soon as the inventory arrives, not after a restart.
TEST(SharedIndex, KeywordsOfAReceivedInventoryAreFrenchAtOnce) {
  const QString folder = makeTempDir(QStringLiteral("partage"));
  DisksRecorder central;
  central.settings_.studioMode = true;
  central.settings_.sharedIndexFolder = folder;
  scanDisk(central, QStringLiteral("CENTRAL"), 2);
  const QList<FileRow> clips = central.db()->search(QString());
  ASSERT_EQ(clips.size(), 2);
  central.db()->saveAIDescription(*clips[0].file.id, QStringLiteral("Un cheval. Mots-clés : horse, grass."),
                                  {QStringLiteral("horse"), QStringLiteral("grass")}, "Vision");
  SharedIndex publisher(central.inputs());
  publisher.shareIndex();
  settle();
  ASSERT_TRUE(central.db()->allKeywords().contains(QStringLiteral("horse"))) << "published as written";

  DisksRecorder station;
  station.settings_.sharedIndexFolder = folder;
  SharedIndex receiver(station.inputs());
  receiver.shareIndex();
  settle();
  ASSERT_EQ(station.indexVersion, 1);
  QStringList words = station.db()->allKeywords();
  words.sort();
  EXPECT_EQ(words, (QStringList{QStringLiteral("cheval"), QStringLiteral("herbe")}));
  const QList<FileRow> found = station.db()->search(QStringLiteral("cheval"));
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(station.db()->aiDescription(*found[0].file.id), QStringLiteral("Un cheval. Mots-clés : cheval, herbe."));
  EXPECT_TRUE(station.db()->search(QStringLiteral("horse")).isEmpty());
}

// A "Vantel-Partage" folder on a network volume is asked about unless the user put it off; once a folder is
// chosen, or on the central computer, nothing is looked for.
TEST(SharedIndex, AFoundFolderIsAskedAboutUnlessPutOffOrChosen) {
  const QString share = makeTempDir(QStringLiteral("nas"));
  QDir().mkpath(share + QStringLiteral("/Production/Vantel-Partage"));
  DisksRecorder host;
  SharedIndex index(host.inputs());
  index.findSharedFolder();  // no network volume
  settle();
  EXPECT_TRUE(host.asked.isEmpty());

  host.volumes_.append({QStringLiteral("net:nas/prod"), QStringLiteral("prod"), true, share});
  index.findSharedFolder();
  settle();
  EXPECT_EQ(host.asked, QStringList{share + QStringLiteral("/Production")});

  host.declined.insert(share + QStringLiteral("/Production"));
  index.findSharedFolder();
  settle();
  EXPECT_EQ(host.asked.size(), 1) << "put off for this run";

  host.declined.clear();
  host.settings_.studioMode = true;
  index.findSharedFolder();
  settle();
  host.settings_.studioMode = false;
  host.settings_.sharedIndexFolder = share + QStringLiteral("/Production");
  index.findSharedFolder();
  settle();
  EXPECT_EQ(host.asked.size(), 1);
}

// While a shoot runs the others look at every call; the central computer publishes every ten minutes at most.
TEST(SharedIndex, ShootInventoryOnlyDuringAnEventAndCentralEveryTenMinutes) {
  const QString folder = makeTempDir(QStringLiteral("partage"));
  DisksRecorder central;
  central.settings_.studioMode = true;
  central.settings_.sharedIndexFolder = folder;
  SharedIndex index(central.inputs());
  const QString published = folder + QStringLiteral("/Vantel-Partage/vantel.sqlite");

  index.shootInventory();
  settle();
  EXPECT_FALSE(QFileInfo::exists(published)) << "no event: nothing";
  central.event_ = EventRecord{};
  index.shootInventory();
  settle();
  ASSERT_TRUE(QFileInfo::exists(published)) << "never published: at once";
  const QDateTime last = *central.settings().lastSharedIndex;
  index.shootInventory(last.addSecs(500));
  settle();
  EXPECT_EQ(central.settings().lastSharedIndex, last);
  index.shootInventory(last.addSecs(601));
  settle();
  EXPECT_GT(*central.settings().lastSharedIndex, last);
}
