#include "app/disks/disk_health_watch.h"

#include "app/disks/tests/disks_fixture.h"

#include <QMutex>

namespace {

QString failingText(const QString& name) {
  return QStringLiteral("Le disque ") + name +
         QStringLiteral(
             " annonce une panne (SMART). Copie ce qu'il contient ailleurs et ne t'en sers plus comme seule copie.");
}

}  // namespace

// Each local disk is asked once per mount; a failing one is told at once, and told again after it was plugged back.
TEST(DiskHealthWatch, OncePerMountFailingDisksToldNetworkVolumesNeverAsked) {
  DisksRecorder host;
  QMutex lock;
  QStringList asked;
  DiskHealthWatch watch(host.inputs(), [&](const QString& mountPoint) {
    QMutexLocker hold(&lock);
    asked.append(mountPoint);
    return mountPoint.endsWith(QLatin1String("VIEUX")) ? DiskHealth::Status::failing : DiskHealth::Status::verified;
  });
  const VolumeIdentity good = host.addDisk(QStringLiteral("/media/u/NEUF"), QStringLiteral("UUID-NEUF"));
  const VolumeIdentity old = host.addDisk(QStringLiteral("/media/u/VIEUX"), QStringLiteral("UUID-VIEUX"));
  host.volumes_.append({QStringLiteral("net:nas/rushs"), QStringLiteral("rushs"), true, QStringLiteral("/mnt/rushs")});
  host.volumes_.append({QStringLiteral("UUID-SANS"), QStringLiteral("SANS"), true, std::nullopt});

  watch.checkDiskHealth();  // the setting is off
  settle();
  EXPECT_TRUE(watch.diskHealth().isEmpty());

  host.settings_.diskHealthOn = true;
  watch.checkDiskHealth();
  EXPECT_EQ(watch.diskHealth().value(good.uuid), DiskHealth::Status::unknown);  // asked, no answer yet
  watch.checkDiskHealth();                                                      // a refresh meanwhile asks nothing more
  settle();
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(watch.diskHealth(), (QMap<QString, DiskHealth::Status>{{good.uuid, DiskHealth::Status::verified},
                                                                   {old.uuid, DiskHealth::Status::failing}}));
  EXPECT_EQ(host.reports, QStringList{failingText(QStringLiteral("VIEUX"))});
  ASSERT_EQ(host.notices.size(), 1);
  EXPECT_EQ(host.notices.first().title, QStringLiteral("⚠️ Disque VIEUX en danger"));
  EXPECT_EQ(host.notices.first().body,
            QStringLiteral("Son état SMART annonce une panne. Copie son contenu ailleurs dès que possible."));
  EXPECT_EQ(host.notices.first().sound, QStringLiteral("Glass"));

  // Unplugged and plugged back: asked and told again.
  host.unplug(old.uuid);
  watch.checkDiskHealth();
  EXPECT_FALSE(watch.diskHealth().contains(old.uuid));
  host.volumes_.append(old);
  watch.checkDiskHealth();
  settle();
  EXPECT_EQ(asked.size(), 3);
  EXPECT_EQ(host.reports.size(), 2);

  // The setting switched: every disk again, even the verified one.
  watch.clear();
  watch.checkDiskHealth();
  settle();
  EXPECT_EQ(asked.size(), 5);
}

// Two disks both named « SAUVEGARDE » plugged in, one failing: what is said names the failing one with the beginning
// of its UUID, so the sound one is not the one put aside.
TEST(DiskHealthWatch, OfTwoDisksOfOneNameTheFailingOneIsNamedApart) {
  DisksRecorder host;
  host.settings_.diskHealthOn = true;
  DiskHealthWatch watch(host.inputs(), [](const QString& mountPoint) {
    return mountPoint.endsWith(QLatin1String("/b")) ? DiskHealth::Status::failing : DiskHealth::Status::verified;
  });
  for (const auto& [root, uuid] : {std::pair(QStringLiteral("/media/u/a"), QStringLiteral("3f2a91c0-1111")),
                                   std::pair(QStringLiteral("/media/u/b"), QStringLiteral("77d0e5b2-2222"))})
    host.volumes_.append({uuid, QStringLiteral("SAUVEGARDE"), true, root});
  watch.checkDiskHealth();
  settle();
  EXPECT_EQ(host.reports, QStringList{failingText(QStringLiteral("SAUVEGARDE · 77d0"))});
  ASSERT_EQ(host.notices.size(), 1);
  EXPECT_EQ(host.notices.first().title, QStringLiteral("⚠️ Disque SAUVEGARDE · 77d0 en danger"));
}
