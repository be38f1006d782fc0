#include "core/integrations/proxy_maker.h"

#include "common/vantel_error.h"
#include "core/integrations/tests/proxy_clips.h"
#include "tests/support/absent_disk.h"
#include "tests/support/long_header_clip.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <thread>

using namespace vantel::test;

TEST(ProxyMaker, ProxyPathMirrorsTheFootageFolder) {
  const struct {
    const char* relative;
    std::optional<QString> proxy;
  } cases[] = {
      {"2-RUSHS/2024-05-02_A/A001C002.MP4", "/P/8-PROXY/2024-05-02_A/A001C002.mov"},
      {"SP1/2-RUSHS/J1/C0001.MXF", "/P/SP1/8-PROXY/J1/C0001.mov"},
      {"2-RUSHS/J1/A001.MOV", "/P/8-PROXY/J1/A001.mov"},
      {"2-RUSHS//J1/clip.tar.mp4", "/P/8-PROXY/J1/clip.tar.mov"},   // only the last extension goes
      {"2-RUSHS/J1/2-RUSHS/A.mp4", "/P/8-PROXY/J1/2-RUSHS/A.mov"},  // the first footage folder only
      {"2-RUSHS/J1/NOEXT", "/P/8-PROXY/J1/NOEXT.mov"},
      {"2-RUSHS", std::nullopt},
      {"J1/2-RUSHS/", std::nullopt},
      {"2-rushs/J1/A001.MP4", std::nullopt},
      {"3-SON/J1/A001.WAV", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProxyMaker::proxyPath(QStringLiteral("/P/"), QString::fromUtf8(c.relative)), c.proxy) << c.relative;
}

TEST(ProxyMaker, RawFormatsAreNotEncoded) {
  for (const char* raw : {"a.crm", "a.R3D", "a.Braw", "a.ARI", "a.mxf_raw"})
    EXPECT_FALSE(ProxyMaker::canEncode(QString::fromUtf8(raw))) << raw;
  for (const char* clip : {"a.mp4", "a.MXF", "a.mov", "braw", "a.braw.mov"})
    EXPECT_TRUE(ProxyMaker::canEncode(QString::fromUtf8(clip))) << clip;
}

// The real ffmpeg: ProRes Proxy, never taller than 1080 lines, the sound kept, no partial file left, and a second
// call leaves the finished proxy alone.
TEST(ProxyMaker, RealProxyPlaysAsProResProxy) {
  const QString dir = makeTempDir();
  const struct {
    int width, height;
    int expectedHeight;
  } sizes[] = {{1440, 1440, 1080}, {640, 360, 360}};
  for (const auto& s : sizes) {
    const QString source = dir + QStringLiteral("/2-RUSHS/J1/C%1.MP4").arg(s.height);
    ASSERT_TRUE(makeClip(source, s.width, s.height));
    const QString proxy = *ProxyMaker::proxyPath(dir, QStringLiteral("2-RUSHS/J1/C%1.MP4").arg(s.height));
    ASSERT_TRUE(ProxyMaker::make(source, proxy));
    const Probed p = probe(proxy);
    EXPECT_EQ(p.videoCodec, "prores");
    EXPECT_EQ(p.profile, "Proxy");
    EXPECT_EQ(p.height, s.expectedHeight);
    EXPECT_EQ(p.width % 2, 0);
    EXPECT_EQ(p.audioCodec, "pcm_s16le");
    EXPECT_FALSE(QFileInfo::exists(proxy + ".part"));
    EXPECT_EQ(ProxyMaker::madeFrom(proxy), source);

    const QByteArray made = readFile(proxy);
    EXPECT_FALSE(ProxyMaker::make(source, proxy));
    EXPECT_EQ(readFile(proxy), made);
  }
}

// A clip cut short on the card decodes without an error up to its cut: its proxy would hold only its start. It is
// refused, nothing stands under the proxy's name, and the reason names the clip; a whole clip of that kind is made.
TEST(ProxyMaker, AClipThatCannotBeReadWholeGetsNoProxy) {
  const QString dir = makeTempDir();
  const QString whole = dir + "/2-RUSHS/J1/A001.MXF";
  const QString cut = dir + "/2-RUSHS/J1/A002.MXF";
  ASSERT_TRUE(makeCutMxf(whole, cut, 10, 0.4));
  const struct {
    const char* what;
    QString source;
    bool made;
  } cases[] = {{"whole", whole, true}, {"cut", cut, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString proxy = *ProxyMaker::proxyPath(dir, QStringLiteral("2-RUSHS/J1/") + QFileInfo(c.source).fileName());
    if (c.made) {
      EXPECT_TRUE(ProxyMaker::make(c.source, proxy));
      EXPECT_EQ(probe(proxy).videoCodec, "prores");
    } else {
      try {
        ProxyMaker::make(c.source, proxy);
        ADD_FAILURE() << "a proxy of the cut clip was counted made";
      } catch (const ProxyMaker::ClipNotWhole& e) {
        EXPECT_TRUE(e.description().startsWith("A002.MXF ne se lit pas en entier (")) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(" lues sur 10 s) : pas de proxy.")) << e.description().toStdString();
      }
      EXPECT_FALSE(QFileInfo::exists(proxy));
    }
    EXPECT_FALSE(QFileInfo::exists(proxy + ".part"));
  }
}

// A whole clip whose header claims 30 hours is no clip cut short: its proxy holds all its seconds and is made.
TEST(ProxyMaker, AClipWhoseHeaderClaimsHoursGetsItsProxy) {
  const QString dir = makeTempDir();
  const QString source = dir + "/2-RUSHS/J1/C0001.MP4";
  ASSERT_TRUE(makeClipClaimingHours(source, 2, 30));
  const QString proxy = *ProxyMaker::proxyPath(dir, QStringLiteral("2-RUSHS/J1/C0001.MP4"));
  try {
    EXPECT_TRUE(ProxyMaker::make(source, proxy, 2));
  } catch (const VantelError& e) {
    ADD_FAILURE() << e.description().toStdString();
  }
  EXPECT_EQ(probe(proxy).videoCodec, "prores");
  EXPECT_FALSE(QFileInfo::exists(proxy + ".part"));
}

// The encoders are tried in order: a first one that fails leaves no partial file, and the last one's error is
// what the caller gets, with nothing under the proxy's name.
TEST(ProxyMaker, EncoderFallbackAndFailure) {
  const QString dir = makeTempDir();
  const QString source = dir + "/2-RUSHS/J1/A001.MP4";
  ASSERT_TRUE(makeClip(source, 320, 240));
  const QString ffmpeg = *standardOutputOf("sh", {"-c", "command -v ffmpeg"});
  const QString bin = ffmpeg.trimmed();

  const QString proxy = dir + "/8-PROXY/J1/A001.mov";
  ASSERT_TRUE(ProxyMaker::make(source, proxy, bin, {"prores_absent", "prores_ks"}));
  EXPECT_EQ(probe(proxy).videoCodec, "prores");
  EXPECT_FALSE(QFileInfo::exists(proxy + ".part"));

  const QString failing = dir + "/8-PROXY/J1/B001.mov";
  EXPECT_THROW(ProxyMaker::make(source, failing, bin, {"prores_absent", "also_absent"}), VantelError);
  EXPECT_FALSE(QFileInfo::exists(failing));

  // A partial file left by an earlier attempt is replaced, not taken for a proxy.
  ASSERT_TRUE(writeFile(failing + ".part", "debris"));
  ASSERT_TRUE(ProxyMaker::make(source, failing, bin, {"prores_ks"}));
  EXPECT_EQ(probe(failing).videoCodec, "prores");
  EXPECT_FALSE(QFileInfo::exists(failing + ".part"));
}

// A001.MP4 and A001.MXF map to one proxy. Made at the same moment from two threads, one ffmpeg run writes it and
// the other caller waits and finds it: never two runs into one partial file, and the proxy is known to be made
// from the clip of the run that wrote it.
TEST(ProxyMaker, TwoCallersNeverWriteOnePartialFile) {
  const QString dir = makeTempDir();
  const QString log = dir + "/runs.log";
  // Stands for ffmpeg: notes each start and end with the partial file, slowly enough for the two to meet.
  const QString fake = dir + "/ffmpeg";
  ASSERT_TRUE(writeFile(fake, QStringLiteral("#!/bin/sh\n"
                                             "for last; do :; done\n"
                                             "echo \"start $last\" >> '%1'\n"
                                             "sleep 0.4\n"
                                             "printf proxy > \"$last\"\n"
                                             "echo \"end $last\" >> '%1'\n")
                                  .arg(log)
                                  .toUtf8()));
  QFile(fake).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString mp4 = dir + "/2-RUSHS/J1/A001.MP4";
  const QString mxf = dir + "/2-RUSHS/J1/A001.MXF";
  ASSERT_TRUE(writeFile(mp4, "mp4"));
  ASSERT_TRUE(writeFile(mxf, "mxf"));
  const QString proxy = *ProxyMaker::proxyPath(dir, "2-RUSHS/J1/A001.MP4");
  ASSERT_EQ(proxy, *ProxyMaker::proxyPath(dir, "2-RUSHS/J1/A001.MXF"));

  bool madeMp4 = false, madeMxf = false;
  QStringList errors;
  std::mutex lock;
  const auto making = [&](const QString& source, bool& made) {
    return std::thread([&, source] {
      try {
        made = ProxyMaker::make(source, proxy, fake, {"prores_ks"});
      } catch (const VantelError& e) {
        std::lock_guard guard(lock);
        errors << e.description();
      }
    });
  };
  std::thread a = making(mp4, madeMp4);
  std::thread b = making(mxf, madeMxf);
  a.join();
  b.join();

  EXPECT_EQ(errors, QStringList());

  EXPECT_NE(madeMp4, madeMxf);
  EXPECT_EQ(QString::fromUtf8(readFile(log)), QStringLiteral("start %1.part\nend %1.part\n").arg(proxy));
  EXPECT_EQ(ProxyMaker::madeFrom(proxy), madeMp4 ? mp4 : mxf);
  EXPECT_EQ(readFile(proxy), "proxy");
}

namespace {

// An ext4 disk whose image lies in a small memory folder: the file system takes more than the room behind it, so a
// write is accepted into the cache and fails when it is written back, as on a disk pulled out or failing.
class ShortDisk {
 public:
  explicit ShortDisk(const QString& dir) : room_(dir + "/room"), disk_(dir + "/disk") {
    QDir().mkpath(room_);
    QDir().mkpath(disk_);
    if (runProgram("mount", {"-t", "tmpfs", "-o", "size=6m", "tmpfs", room_}) != 0) return;
    roomMounted_ = true;
    const QString image = room_ + "/disk.img";
    ok_ = runProgram("truncate", {"-s", "64M", image}) == 0 &&
          runProgram("mkfs.ext4", {"-q", "-F", "-O", "^has_journal", image}) == 0 &&
          runProgram("mount", {"-o", "loop", image, disk_}) == 0;
  }
  ~ShortDisk() {
    if (ok_) runProgram("umount", {disk_});
    if (roomMounted_) runProgram("umount", {room_});
  }
  ShortDisk(const ShortDisk&) = delete;
  ShortDisk& operator=(const ShortDisk&) = delete;

  bool ok() const { return ok_; }
  const QString& path() const { return disk_; }

 private:
  QString room_, disk_;
  bool roomMounted_ = false;
  bool ok_ = false;
};

}  // namespace

// ffmpeg ends well once its writes are in the cache. A proxy whose bytes then fail to reach the disk is no proxy:
// the error is the caller's, and nothing stands under the proxy's name for a later run to take as made.
TEST(ProxyMaker, AProxyThatDoesNotReachTheDiskIsNotMade) {
  if (!isRoot()) GTEST_SKIP() << "needs root to mount the disk";
  const QString dir = makeTempDir();
  ShortDisk disk(dir);
  ASSERT_TRUE(disk.ok());
  const QString fake = dir + "/ffmpeg";
  ASSERT_TRUE(writeFile(fake,
                        "#!/bin/sh\nfor last; do :; done\nexec dd if=/dev/zero of=\"$last\" bs=1M count=16 "
                        "status=none\n"));
  QFile(fake).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString source = disk.path() + "/2-RUSHS/J1/A001.MP4";
  ASSERT_TRUE(writeFile(source, "clip"));
  const QString proxy = *ProxyMaker::proxyPath(disk.path(), "2-RUSHS/J1/A001.MP4");

  EXPECT_THROW(ProxyMaker::make(source, proxy, fake, {"prores_ks"}), VantelError);
  EXPECT_FALSE(QFileInfo::exists(proxy));
  EXPECT_EQ(ProxyMaker::madeFrom(proxy), std::nullopt);
}

// The work disk pulled out in the middle of a batch, its empty folder left under the mount root: the next clip's
// proxy fails without a folder made there, on this computer's own disk.
TEST(ProxyMaker, NothingIsMadeInTheEmptyFolderOfAnUnpluggedDisk) {
  AbsentDisk away;
  ASSERT_TRUE(away.ok());
  const QString project = away.diskFolder() + "/P-Film";
  const QString proxy = *ProxyMaker::proxyPath(project, "2-RUSHS/J1/A001.MP4");
  EXPECT_THROW(ProxyMaker::make(project + "/2-RUSHS/J1/A001.MP4", proxy, "/bin/true", {"prores_ks"}), VantelError);
  EXPECT_EQ(away.written(), QStringList());
}

// A software encode of a long clip outlasts the least limit: the clip's length gives its run the time it needs, and
// a run that hangs is still ended. Here the least limit is half a second and the stand-in takes a second and a half.
TEST(ProxyMaker, ALongClipGetsTimeForItsEncode) {
  const QString dir = makeTempDir();
  const QString source = dir + "/2-RUSHS/J1/A001.MP4";
  ASSERT_TRUE(writeFile(source, "clip"));
  const auto standIn = [&](const QString& name, const QString& wait) {
    const QString path = dir + "/" + name;
    EXPECT_TRUE(writeFile(
        path,
        QStringLiteral("#!/bin/sh\nfor last; do :; done\nsleep %1\nprintf proxy > \"$last\"\n").arg(wait).toUtf8()));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  };
  const QString slow = standIn("ffmpeg-slow", "1.5");
  const QString hung = standIn("ffmpeg-hung", "60");
  const struct {
    const char* name;
    QString ffmpeg;
    std::optional<double> clipSeconds;
    bool made;
  } cases[] = {
      {"length known", slow, 2.0, true},
      {"length unknown", slow, std::nullopt, false},
      {"length too short for the encode", slow, 0.1, false},
      {"encode that hangs", hung, 0.5, false},
  };
  for (const auto& c : cases) {
    const QString proxy = dir + "/8-PROXY/" + c.name + "/A001.mov";
    QElapsedTimer clock;
    clock.start();
    bool made = false;
    try {
      made = ProxyMaker::make(source, proxy, c.ffmpeg, {"prores_ks"}, ProxyMaker::runLimit(c.clipSeconds, 0.5));
    } catch (const VantelError&) {
    }
    EXPECT_EQ(made, c.made) << c.name;
    EXPECT_EQ(QFileInfo::exists(proxy), c.made) << c.name;
    EXPECT_LT(clock.elapsed(), 10'000) << c.name;
  }
  // Never less than the least limit, never more than four hours.
  EXPECT_EQ(ProxyMaker::runLimit(1.0), 120);
  EXPECT_EQ(ProxyMaker::runLimit(20 * 60.0), 4 * 20 * 60.0);
  EXPECT_EQ(ProxyMaker::runLimit(10 * 3600.0), 4 * 3600.0);
}
