#include "platform/app_paths.h"
#include "platform/mount_watcher.h"
#include "platform/volume_info.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

TEST(VolumeInfo, GvfsShareFolderNamesGiveTheShareAndItsServer) {
  const struct {
    const char* folder;
    const char* server;  // nullptr: not a share
    const char* share;
  } cases[] = {
      {"smb-share:server=127.0.0.1,share=ev,user=vtest", "127.0.0.1", "ev"},
      {"smb-share:server=nas.local,share=rushs", "nas.local", "rushs"},
      {"smb-share:port=4450,server=nas,share=ev", "nas", "ev"},
      {"smb-share:domain=STUDIO,server=nas,share=ev,user=u", "nas", "ev"},
      // GVfs escapes blanks, commas and equal signs, and keeps UTF-8 as it is.
      {"smb-share:server=127.0.0.1,share=rushs%202%20é%2Cx%3Dy,user=vtest", "127.0.0.1", "rushs 2 é,x=y"},
      {"smb-share:server=nas,share=a%2Fb", nullptr, nullptr},
      {"smb-share:server=nas", nullptr, nullptr},
      {"smb-share:share=ev", nullptr, nullptr},
      {"smb-share:server=nas,share=", nullptr, nullptr},
      {"smb-share:server=nas,share=ev,garbage", nullptr, nullptr},
      {"smb-server:server=nas", nullptr, nullptr},
      {"sftp:host=studio,user=u", nullptr, nullptr},
      {"google-drive:host=gmail.com,user=u", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const QString folder = QString::fromUtf8(c.folder);
    const std::optional<VolumeInfo> v = VolumeInfo::gvfsShare(QStringLiteral("/run/user/7/gvfs"), folder);
    if (!c.server) {
      EXPECT_FALSE(v.has_value()) << c.folder;
      continue;
    }
    ASSERT_TRUE(v.has_value()) << c.folder;
    const QString share = QString::fromUtf8(c.share);
    EXPECT_EQ(v->mountPoint, QStringLiteral("/run/user/7/gvfs/") + folder);
    EXPECT_EQ(v->fsType, QStringLiteral("network"));
    // The same source, host and path a CIFS mount of //server/share gives, hence the same identity.
    EXPECT_EQ(v->source, QStringLiteral("//") + QString::fromUtf8(c.server) + QLatin1Char('/') + share);
    EXPECT_EQ(v->remountHost, QString::fromUtf8(c.server)) << c.folder;
    EXPECT_EQ(v->remountPath, QLatin1Char('/') + share) << c.folder;
    EXPECT_EQ(v->label, share);
    EXPECT_FALSE(v->uuid.has_value());
    VolumeInfo again = *v;
    VolumeInfo::identify(again);
    EXPECT_EQ(again, *v) << c.folder;
  }
}

// A disk is named by its label and its computer when GVfs mounted it from the network, never by GVfs's folder.
TEST(VolumeInfo, ADiskIsNamedByItsLabelAndItsComputerNeverByGvfsFolder) {
  const struct {
    const char* path;
    std::optional<QString> label;
    const char* name;
  } cases[] = {
      {"/run/user/1000/gvfs/smb-share:server=10.77.0.2,share=montage,user=vantelstudio", std::nullopt,
       "montage (10.77.0.2)"},
      {"/run/user/1000/gvfs/smb-share:server=montage-1.local,share=montage", std::nullopt, "montage (montage-1.local)"},
      {"/run/user/1000/gvfs/smb-share:server=10.77.0.2,share=montage,user=vantelstudio/", std::nullopt,
       "montage (10.77.0.2)"},
      // Its folder's name says which share it is, whatever label the caller had for it.
      {"/run/user/1000/gvfs/smb-share:server=nas,share=rushs%202",
       QStringLiteral("smb-share:server=nas,share=rushs%202"), "rushs 2 (nas)"},
      {"/media/camille/MONTAGE", std::nullopt, "MONTAGE"},
      {"/media/camille/MONTAGE/", std::nullopt, "MONTAGE"},
      {"/media/camille/disque", QStringLiteral("MONTAGE"), "MONTAGE"},
      {"/run/user/1000/gvfs/sftp:host=studio,user=u", std::nullopt, "sftp:host=studio,user=u"},
      {"/", std::nullopt, "/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VolumeInfo::diskName(QString::fromUtf8(c.path), c.label), QString::fromUtf8(c.name)) << c.path;
  EXPECT_EQ(VolumeInfo::computerDiskName(QStringLiteral("MONTAGE"), QStringLiteral("Montage 1")),
            QStringLiteral("MONTAGE (Montage 1)"));
}

// GVfs's FUSE mount stands here as a plain folder: the table names it, its folders are listed.
TEST(MountWatcher, TheUsersOwnGvfsMountGivesOneVolumePerShareFolder) {
  const QString runtime = vantel::test::makeTempDir(QStringLiteral("runtime"));
  const QString gvfs = runtime + QStringLiteral("/gvfs");
  const QString share = QStringLiteral("smb-share:server=nas,share=rushs%202024,user=u");
  for (const QString& folder : {share, QStringLiteral("sftp:host=studio"), QStringLiteral("smb-share:broken")})
    ASSERT_TRUE(QDir().mkpath(gvfs + QLatin1Char('/') + folder));
  const QByteArray table =
      "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
      "60 28 0:50 / " +
      QFile::encodeName(gvfs) +
      " rw,nosuid - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=0\n"
      "61 28 0:51 / /run/user/4321/gvfs rw,nosuid - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=4321\n"
      "62 28 0:52 / /media/u/Rushs rw - cifs //nas/Rushs rw\n";
  qputenv("VANTEL_MOUNT_ROOTS", "/media/u");
  const std::optional<QByteArray> savedRuntime =
      qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR")) : std::nullopt;
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime + QStringLiteral("/")));
  const QList<VolumeInfo> found = MountWatcher::externalMounts(table);
  if (savedRuntime)
    qputenv("XDG_RUNTIME_DIR", *savedRuntime);
  else
    qunsetenv("XDG_RUNTIME_DIR");
  qunsetenv("VANTEL_MOUNT_ROOTS");

  // The CIFS mount as before; of the GVfs folders only the share, and nothing of another user's GVfs.
  ASSERT_EQ(found.size(), 2);
  EXPECT_EQ(found[0].mountPoint, QStringLiteral("/media/u/Rushs"));
  EXPECT_EQ(found[0].fsType, QStringLiteral("cifs"));
  EXPECT_EQ(found[1].mountPoint, gvfs + QLatin1Char('/') + share);
  EXPECT_EQ(found[1].source, QStringLiteral("//nas/rushs 2024"));
  EXPECT_EQ(found[1].label, QStringLiteral("rushs 2024"));
}

// Without them, the shares GVfs mounts would be no disk the application copies to.
TEST(AppPaths, TheUsersGvfsFolderIsAMountRoot) {
  const QByteArray savedRoots = qgetenv("VANTEL_MOUNT_ROOTS");
  const std::optional<QByteArray> savedRuntime =
      qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR")) : std::nullopt;
  qunsetenv("VANTEL_MOUNT_ROOTS");
  qputenv("XDG_RUNTIME_DIR", "/run/user/1000/");
  const QStringList roots = AppPaths::mountRoots();
  qputenv("VANTEL_MOUNT_ROOTS", savedRoots);
  if (savedRoots.isEmpty()) qunsetenv("VANTEL_MOUNT_ROOTS");
  if (savedRuntime)
    qputenv("XDG_RUNTIME_DIR", *savedRuntime);
  else
    qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(roots.contains(QStringLiteral("/run/user/1000/gvfs"))) << roots.join(u' ').toStdString();
  EXPECT_TRUE(roots.contains(QStringLiteral("/mnt")));
}
