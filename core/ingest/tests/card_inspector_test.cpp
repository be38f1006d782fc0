#include "core/ingest/camera_search.h"
#include "core/ingest/card_inspector.h"
#include "core/ingest/card_read_error.h"
#include "core/ingest/clip_camera.h"
#include "core/ingest/ffprobe_exiftool_probe.h"
#include "core/ingest/tests/card_fixtures.h"
#include "core/ingest/tool_error.h"
#include "core/ingest/tool_paths.h"
#include "core/ingest/volume_kind.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"
#include "tests/support/faulty_card.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

using namespace vantel::test;

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Answers from a table by file name: a model, an empty record (no entry), or a failure (an empty optional).
class ScriptedProbe : public MediaProbe {
 public:
  QHash<QString, std::optional<QString>> models;
  MediaInfo probe(const QString& path) const override {
    const QString name = QFileInfo(path).fileName();
    {
      std::lock_guard lock(mutex_);
      probed_ << name;
    }
    MediaInfo info;
    if (!models.contains(name)) return info;
    if (!models.value(name)) throw ToolError::exited(QStringLiteral("exiftool"), 1);
    info.cameraModel = models.value(name);
    return info;
  }
  QStringList probed() const {
    std::lock_guard lock(mutex_);
    return probed_;
  }

 private:
  mutable std::mutex mutex_;
  mutable QStringList probed_;
};

QStringList pathsOf(const CardInspection& inspection) {
  QStringList out;
  for (const auto& f : inspection.files) out << f.relativePath;
  return out;
}

// Runs `fn` on a thread that lacks root's right to read any folder, so that folder permissions apply to it.
// False when this thread still reads `unreadable` (the capabilities could not be dropped).
template <class F>
bool withFolderPermissions(const QString& unreadable, F fn) {
  bool enforced = false;
  std::thread([&] {
    if (::geteuid() == 0) {
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct data[2] = {};
      if (::syscall(SYS_capget, &header, data) != 0) return;
      for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
      if (::syscall(SYS_capset, &header, data) != 0) return;
    }
    const int fd = ::open(QFile::encodeName(unreadable).constData(), O_RDONLY | O_DIRECTORY);
    enforced = fd < 0;
    if (fd >= 0) ::close(fd);
    if (enforced) fn();
  }).join();
  return enforced;
}

}  // namespace

TEST(CardInspector, EveryCameraFamilyIsRecognisedListedProbedAndNamed) {
  const FFProbeExifToolProbe probe;
  for (CardFamily family : cardFamilies()) {
    SCOPED_TRACE(familyName(family).toStdString());
    CardOptions options;
    options.systemJunk = true;
    const FixtureCard card = makeCard(family, makeTempDir(), options);
    const CardInspection inspection = CardInspector::inspect(card.root, probe, CardInspector::defaultShortNames());
    EXPECT_TRUE(inspection.isCameraCard);
    EXPECT_EQ(pathsOf(inspection), card.paths());
    EXPECT_EQ(inspection.suggestedCamera, card.expectedCamera);

    QStringList media;
    for (qsizetype i = 0; i < std::min(inspection.files.size(), card.files.size()); ++i) {
      const CardFile& f = inspection.files[i];
      const FixtureFile& expected = card.files[i];
      EXPECT_EQ(f.kind, expected.kind) << f.relativePath.toStdString();
      EXPECT_EQ(f.path, card.root + "/" + f.relativePath);
      EXPECT_EQ(f.size, QFileInfo(f.path).size());
      EXPECT_EQ(f.modified, expected.modified) << f.relativePath.toStdString();
      if (f.kind == MediaKind::video || f.kind == MediaKind::photo) media << f.path;
    }

    const auto probed = probe.probeAll(media);
    EXPECT_TRUE(probed.failures.isEmpty()) << probed.failures.keys().join(", ").toStdString();
    for (const FixtureFile& f : card.files) {
      if (f.kind != MediaKind::video && f.kind != MediaKind::photo) continue;
      const MediaInfo info = probed.infos.value(card.path(f.relativePath));
      EXPECT_EQ(info.captureDate, f.shotAt) << f.relativePath.toStdString();
      if (!card.model.isEmpty()) {
        EXPECT_TRUE(info.cameraModel && info.cameraModel->endsWith(card.model));
      }
      if (f.kind == MediaKind::video) {
        EXPECT_EQ(info.width, 64) << f.relativePath.toStdString();
      }
    }
  }
}

TEST(CardInspector, CameraFoldersAndTheCardOrDiskDecision) {
  const QString base = makeTempDir();
  const struct {
    const char* dirs;  // ","-separated folders to make
    const char* file;  // a regular file to make, or ""
    bool card;
  } cases[] = {
      {"DCIM", "", true},
      {"", "DCIM", false},
      {"PRIVATE/M4ROOT", "", true},
      {"PRIVATE", "", false},
      {"PRIVATE/AVCHD", "", true},
      {"PRIVATE/XDROOT", "", true},
      {"XDROOT", "", true},
      {"CLIP", "", true},
      {"CONTENTS", "", true},
      {"Photos,Vidéos", "", false},
      {"PRIVATE", "PRIVATE/M4ROOT", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const QString root = base + "/v" + QString::number(n++);
    QDir().mkpath(root);
    for (const QString& d : QString::fromUtf8(c.dirs).split(',', Qt::SkipEmptyParts)) QDir().mkpath(root + "/" + d);
    if (*c.file) writeFile(root + "/" + c.file, "x");
    EXPECT_EQ(CardInspector::hasCardFolders(root), c.card) << c.dirs << " " << c.file;
  }
  EXPECT_FALSE(CardInspector::hasCardFolders(base + "/absent"));

  using VK = VolumeKind;
  EXPECT_TRUE(VolumeKinds::isCard(false, true, VK::card));
  EXPECT_FALSE(VolumeKinds::isCard(true, false, VK::disk));
  EXPECT_TRUE(VolumeKinds::isCard(true, false, std::nullopt));
  EXPECT_FALSE(VolumeKinds::isCard(true, true, std::nullopt));
  EXPECT_FALSE(VolumeKinds::isCard(false, false, std::nullopt));
  EXPECT_EQ(volumeKindFromString("disk"), VK::disk);
  EXPECT_EQ(volumeKindFromString("Card"), std::nullopt);
  EXPECT_EQ(toString(VK::card), "card");
}

TEST(CardInspector, ListingOrderRootsLinksAndHiddenEntries) {
  const QString root = makeTempDir() + "/CARD";
  // Hidden files and folders are the card's; only the systems' clutter is left out, with all it holds.
  for (const char* f :
       {"DCIM/100CANON/IMG_0002.CR3", "DCIM/100CANON/IMG_0001.CR3", "A.txt", "b.mov", "C.mov", ".Trashes/x.mov",
        ".Spotlight-V100/Store-V2/a", "._C0001.MP4", ".cache/a.mov", "DCIM/.hidden/IMG_9999.JPG",
        "Spotlight-V100/kept.bin", ".DS_Store", "DCIM/100CANON/._IMG_0001.CR3", ".TemporaryItems/folders.501/x.mov",
        ".fseventsd/0000", "System Volume Information/IndexerVolumeGuid", "DCIM/100CANON/.IMG_0007.JPG"})
    writeFile(root + "/" + f, "data");
  QFile::link(root + "/C.mov", root + "/link.mov");
  QFile::link(root + "/DCIM", root + "/DCIM-link");
  ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/DCIM/100CANON/fifo").constData(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray sockPath = QFile::encodeName(root + "/DCIM/sock");
  ASSERT_LT(size_t(sockPath.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, sockPath.constData(), size_t(sockPath.size()));
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(sock);
  ScriptedProbe probe;
  const QStringList expected{".cache/a.mov",
                             "A.txt",
                             "C.mov",
                             "DCIM/.hidden/IMG_9999.JPG",
                             "DCIM/100CANON/.IMG_0007.JPG",
                             "DCIM/100CANON/IMG_0001.CR3",
                             "DCIM/100CANON/IMG_0002.CR3",
                             "Spotlight-V100/kept.bin",
                             "b.mov"};
  const auto plain = CardInspector::inspect(root, probe, {});
  EXPECT_EQ(pathsOf(plain), expected);
  const auto slashed = CardInspector::inspect(root + "/", probe, {});
  EXPECT_EQ(pathsOf(slashed), expected);
  EXPECT_EQ(slashed.files[1].path, root + "/A.txt");
  EXPECT_EQ(plain.files.last().kind, MediaKind::video);
  EXPECT_EQ(plain.files[1].kind, MediaKind::sidecar);
  EXPECT_EQ(plain.files[0].kind, MediaKind::video);
  EXPECT_EQ(plain.files[4].kind, MediaKind::photo);
  EXPECT_TRUE(plain.isCameraCard);
  EXPECT_EQ(plain.suggestedCamera, std::nullopt);
  // What is neither a file nor a folder is named, never followed; the clutter is not.
  EXPECT_EQ(plain.leftAside, QStringList({"DCIM-link", "DCIM/100CANON/fifo", "DCIM/sock", "link.mov"}));
  EXPECT_TRUE(plain.unreadFolders.isEmpty());
  // A card's paths are held for as long as it is shown, tens of thousands of them: none keeps room to grow.
  for (const CardFile& f : plain.files) {
    EXPECT_EQ(f.path.capacity(), f.path.size()) << f.path.toStdString();
    EXPECT_EQ(f.relativePath.capacity(), f.relativePath.size()) << f.path.toStdString();
  }
}

TEST(CardInspector, TheCameraSearchStopsAtTheFirstFileNamingACamera) {
  const QString root = makeTempDir() + "/CARD";
  for (const char* f : {"DCIM/100CANON/A.WAV", "DCIM/100CANON/B.XML", "DCIM/100CANON/C0001.MP4",
                        "DCIM/100CANON/C0002.MP4", "DCIM/100CANON/C0003.MP4", "DCIM/100CANON/D.JPG"})
    writeFile(root + "/" + f, "data");
  ScriptedProbe failsThenCanon;
  failsThenCanon.models = {{"C0001.MP4", std::nullopt}, {"C0002.MP4", "Canon EOS R5 C"}, {"C0003.MP4", "DJI FC3582"}};
  EXPECT_EQ(CardInspector::inspect(root, failsThenCanon, CardInspector::defaultShortNames()).suggestedCamera, "R5C");
  EXPECT_EQ(failsThenCanon.probed(), QStringList({"C0001.MP4", "C0002.MP4"}));

  ScriptedProbe unknownModel;
  unknownModel.models = {{"C0001.MP4", "SONY ILCE-7M4"}, {"C0002.MP4", "SONY ILCE-7M5"}};
  EXPECT_EQ(CardInspector::inspect(root, unknownModel, CardInspector::defaultShortNames()).suggestedCamera,
            std::nullopt);
  EXPECT_EQ(unknownModel.probed(), QStringList({"C0001.MP4"}));

  ScriptedProbe nothingNamed;
  EXPECT_EQ(CardInspector::inspect(root, nothingNamed, CardInspector::defaultShortNames()).suggestedCamera,
            std::nullopt);
  EXPECT_EQ(nothingNamed.probed(), QStringList({"C0001.MP4", "C0002.MP4", "C0003.MP4", "D.JPG"}));

  const QString sound = makeTempDir() + "/ZOOM";
  for (const char* f : {"ZOOM0001.WAV", "ZOOM0001.XML", "README"}) writeFile(sound + "/" + f, "data");
  ScriptedProbe untouched;
  EXPECT_EQ(CardInspector::inspect(sound, untouched, CardInspector::defaultShortNames()).files.size(), 3);
  EXPECT_TRUE(untouched.probed().isEmpty());
}

// A clip no tool could read still names its card's camera by its XML or its folder: on a computer without exiftool
// and ffprobe, or with an exiftool failing on every file, as with tools that find no camera in the clip itself.
TEST(CardInspector, AClipNoToolReadNamesTheCameraItsXmlNames) {
  const QString dir = makeTempDir();
  const QString sony = dir + "/A7V";
  writeFile(sony + "/PRIVATE/M4ROOT/CLIP/C0001.MP4", "not read");
  writeFile(sony + "/PRIVATE/M4ROOT/CLIP/C0001M01.XML",
            R"(<NonRealTimeMeta><Device manufacturer="Sony" modelName="ILCE-7M5"/></NonRealTimeMeta>)");
  const QString drone = dir + "/DJI";
  writeFile(drone + "/DCIM/DJI_001/DJI_0001.MP4", "not read");
  const QString unnamed = dir + "/SD";
  writeFile(unnamed + "/DCIM/100MEDIA/C0001.MP4", "not read");
  writeFile(unnamed + "/DCIM/100MEDIA/C0001M01.XML", "<NonRealTimeMeta/>");

  const FFProbeExifToolProbe noTool({std::nullopt, std::nullopt, {}, {}});
  ScriptedProbe failing;
  failing.models = {{"C0001.MP4", std::nullopt}, {"DJI_0001.MP4", std::nullopt}};
  const struct {
    const char* what;
    const MediaProbe& probe;
  } probes[] = {{"no tool", noTool}, {"every probe failing", failing}};
  const struct {
    QString root;
    std::optional<QString> camera;
  } cards[] = {{sony, QStringLiteral("A7V")}, {drone, QStringLiteral("DRONE")}, {unnamed, std::nullopt}};
  for (const auto& p : probes)
    for (const auto& c : cards) {
      SCOPED_TRACE(std::string(p.what) + " " + c.root.toStdString());
      EXPECT_EQ(CardInspector::inspect(c.root, p.probe, CardInspector::defaultShortNames()).suggestedCamera, c.camera);
      // As the card intake searches, several probes at once.
      const CardInspection listed = CardInspector::list(c.root);
      CameraSearch search(listed.files, CardInspector::defaultShortNames());
      const auto results =
          p.probe.probeAll(search.candidates(), [&](const QString& file, const MediaInfo* info, qsizetype, qsizetype) {
            search.probed(file, info);
          });
      EXPECT_TRUE(results.infos.isEmpty());  // still nothing read of the clip itself
      EXPECT_TRUE(search.settled());
      EXPECT_EQ(search.camera(), c.camera);
    }
}

TEST(CardInspector, ShortCameraNames) {
  const auto& table = CardInspector::defaultShortNames();
  const struct {
    const char* model;
    const char* shortName;  // nullptr: none
  } cases[] = {
      {"FUJIFILM X100VI", "X100VI"}, {"DJI FC3582", "DRONE"},    {"Canon EOS R5", nullptr},
      {"Canon EOS R5 C", "R5C"},     {"SONY ILCE-7M5", "A7V"},   {"Sony α7 V (a7v)", "A7V"},
      {"Canon EOS R7", "R7"},        {"SONY ILCE-7M4", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CardInspector::shortCameraName(QString::fromUtf8(c.model), table),
              c.shortName ? std::optional<QString>(c.shortName) : std::nullopt)
        << c.model;
  EXPECT_EQ(CardInspector::shortCameraName("Canon EOS R5 C", {}), std::nullopt);
  // Keys are used as written and the first matching row wins.
  EXPECT_EQ(CardInspector::shortCameraName("DJI Ronin 4D", {{"DJI", "X"}, {"ronin", "R4D"}, {"dji", "DRONE"}}), "R4D");
}

TEST(CardInspector, FoldersThatAreNotCardsEmptyCardsAndMissingRoots) {
  const QString base = makeTempDir();
  writeFile(base + "/Exports/final.mov", "x");
  ScriptedProbe probe;
  const auto folder = CardInspector::inspect(base + "/Exports", probe, CardInspector::defaultShortNames());
  EXPECT_FALSE(folder.isCameraCard);
  EXPECT_EQ(pathsOf(folder), QStringList({"final.mov"}));

  QDir().mkpath(base + "/EMPTY/DCIM");
  const auto empty = CardInspector::inspect(base + "/EMPTY", probe, CardInspector::defaultShortNames());
  EXPECT_EQ(empty, (CardInspection{true, {}, std::nullopt, {}, {}}));

  const auto gone = CardInspector::inspect(base + "/ejected", probe, CardInspector::defaultShortNames());
  EXPECT_EQ(gone, (CardInspection{false, {}, std::nullopt, {}, {}}));
}

TEST(CardInspector, AnUnreadableFolderIsNamedAndTheRestListed) {
  CardOptions options;
  options.photos = 1;
  options.rawPair = false;
  const FixtureCard card = makeCard(CardFamily::canonDcim, makeTempDir(), options);
  writeFile(card.path("DCIM/101CANON/IMG_0100.JPG"), "x");
  QFile::setPermissions(card.path("DCIM/101CANON"), QFileDevice::Permissions());
  // An unreadable file is still listed: only its probe fails.
  writeFile(card.path("DCIM/100CANON/AAA_0000.JPG"), "x");
  QFile::setPermissions(card.path("DCIM/100CANON/AAA_0000.JPG"), QFileDevice::Permissions());

  std::optional<CardInspection> inspection;
  const bool enforced = withFolderPermissions(card.path("DCIM/101CANON"), [&] {
    inspection = CardInspector::inspect(card.root, FFProbeExifToolProbe(), CardInspector::defaultShortNames());
  });
  QFile::setPermissions(card.path("DCIM/101CANON"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (!enforced) GTEST_SKIP() << "folder permissions cannot be enforced here";
  ASSERT_TRUE(inspection);
  QStringList expected = card.paths();
  expected.insert(0, "DCIM/100CANON/AAA_0000.JPG");
  EXPECT_EQ(pathsOf(*inspection), expected);
  EXPECT_EQ(inspection->suggestedCamera, "R5C");
  EXPECT_EQ(inspection->unreadFolders, QStringList{"DCIM/101CANON"});  // never passed over in silence
}

TEST(CardInspector, FilesTheToolsCannotReadAndHangingOrMissingToolsLeaveTheListingWhole) {
  CardOptions options;
  options.clips = 1;
  options.photos = 1;
  options.rawPair = false;
  const FixtureCard card = makeCard(CardFamily::sonyXavc, makeTempDir(), options);
  writeFile(card.path("PRIVATE/M4ROOT/CLIP/A0000.MP4"), noiseBytes());  // probed first, unreadable
  QStringList expected = card.paths();
  expected.insert(0, "PRIVATE/M4ROOT/CLIP/A0000.MP4");

  const auto noisy = CardInspector::inspect(card.root, FFProbeExifToolProbe(), CardInspector::defaultShortNames());
  EXPECT_EQ(pathsOf(noisy), expected);
  EXPECT_EQ(noisy.suggestedCamera, "A7V");

  const QString dir = makeTempDir();
  writeFile(dir + "/exiftool", "#!/bin/sh\nsleep 60\n");
  QFile::setPermissions(dir + "/exiftool", QFile::ReadOwner | QFile::ExeOwner);
  QElapsedTimer timer;
  timer.start();
  const auto hanging =
      CardInspector::inspect(card.root, FFProbeExifToolProbe({dir + "/exiftool", ToolPaths::ffprobe(), {}, {}}, 1),
                             CardInspector::defaultShortNames());
  EXPECT_EQ(pathsOf(hanging), expected);
  EXPECT_EQ(hanging.suggestedCamera, std::nullopt);
  // Two media files, each stopped at the one-second limit: by default the first alone would have 30 s.
  EXPECT_LT(timer.elapsed(), 30000);

  const auto noExifTool =
      CardInspector::inspect(card.root, FFProbeExifToolProbe({std::nullopt, ToolPaths::ffprobe(), {}, {}}),
                             CardInspector::defaultShortNames());
  EXPECT_EQ(pathsOf(noExifTool), expected);
  EXPECT_EQ(noExifTool.suggestedCamera, std::nullopt);
}

TEST(CardInspector, ListingsThatBreakOffAreNamedAndUnreadableEntriesStopTheInspection) {
  if (!isRoot()) GTEST_SKIP() << "mounting a card needs root";
  FaultyCard card(makeTempDir() + "/CARTE");
  card.addFile("DCIM/100CANON/C0001.MP4", "clip");
  for (int i = 1; i <= 6; ++i) card.addFile(QByteArray("DCIM/101CANON/C010") + QByteArray::number(i) + ".MP4", "clip");
  card.breakListing("DCIM/101CANON", 2);  // two entries, then a read error
  card.addFile("DCIM/102CANON/C0201.MP4", "clip");
  card.breakListing("DCIM/102CANON", 0);
  ASSERT_TRUE(card.mount());

  const CardInspection inspection = CardInspector::list(card.mountPoint());
  EXPECT_TRUE(inspection.isCameraCard);
  EXPECT_EQ(pathsOf(inspection),
            QStringList({"DCIM/100CANON/C0001.MP4", "DCIM/101CANON/C0101.MP4", "DCIM/101CANON/C0102.MP4"}));
  EXPECT_EQ(inspection.unreadFolders, QStringList({"DCIM/101CANON", "DCIM/102CANON"}));

  // A root that cannot be listed is an unread folder too, not an empty card.
  card.breakListing("", 0);
  EXPECT_EQ(CardInspector::list(card.mountPoint()).unreadFolders, QStringList{""});
  card.brokenListings.remove("/");

  // An entry whose properties cannot be read ends the inspection with that error.
  card.breakProperties("DCIM/100CANON/C0001.MP4");
  try {
    CardInspector::list(card.mountPoint());
    ADD_FAILURE() << "no error";
  } catch (const CardReadError& e) {
    EXPECT_EQ(e.relativePath(), "DCIM/100CANON/C0001.MP4");
    EXPECT_EQ(e.code(), EIO);
  }
}

// A card whose camera folder itself does not answer is held up before its walk begins, while it is told from a
// disk: the message names that folder, and the root as the root, never an empty name.
TEST(CardInspector, ACameraFolderThatDoesNotAnswerIsNamed) {
  if (!isRoot()) GTEST_SKIP() << "mounting a card needs root";
  const struct {
    const char* file;
    const char* held;
    const char* named;
  } cases[] = {
      {"DCIM/100CANON/C0001.MP4", "DCIM", "DCIM"},
      {"PRIVATE/M4ROOT/CLIP/C0001.MP4", "PRIVATE", "PRIVATE/M4ROOT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    FaultyCard card(makeTempDir() + "/CARTE");
    card.addFile(c.file, "clip");
    card.holdProperties(c.held);
    ASSERT_TRUE(card.mount());
    const auto threads = [] {
      return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    const qsizetype before = threads();
    auto answer = std::async(std::launch::async, [&card]() -> QString {
      try {
        CardInspector::list(card.mountPoint(), std::chrono::seconds(1));
      } catch (const CardReadError& e) {
        return e.description();
      }
      return {};
    });
    const bool answered = answer.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    card.release();
    ASSERT_TRUE(answered) << "the listing waited on the card for ever";
    EXPECT_EQ(answer.get(), QStringLiteral("Impossible de lire « ") + c.named +
                                QStringLiteral(" » sur la carte : la carte ne répond plus."));
    // The walk given up ends on the card answering again, before the card is unmounted.
    QElapsedTimer waited;
    waited.start();
    while (threads() > before && waited.elapsed() < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(CardReadError(QString(), ETIMEDOUT).description(),
            QStringLiteral("Impossible de lire la racine de la carte : la carte ne répond plus."));
}

TEST(CardInspector, NamesThatAreNotUtf8KeepTheirBytesAndStayApart) {
  const QString root = makeTempDir() + "/CARD";
  writeFile(root + "/DCIM/100CANON/good.MP4", "good");
  const QByteArray base = QFile::encodeName(root) + "/DCIM/";
  ASSERT_EQ(::mkdir((base + "\xe9t\xe9").constData(), 0755), 0);  // a Latin-1 folder name
  const QList<QByteArray> names{"100CANON/bad\xff.MP4", "100CANON/bad\xfe.MP4", "100CANON/bad\xfd.MP4",
                                "\xe9t\xe9/C0001.MP4"};
  for (const QByteArray& name : names) {
    const int fd = ::open((base + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name.toHex().toStdString();
    ASSERT_EQ(::write(fd, name.constData(), size_t(name.size())), name.size());
    ::close(fd);
  }

  const CardInspection inspection = CardInspector::list(root);
  ASSERT_EQ(inspection.files.size(), 5);
  QSet<QByteArray> found;
  for (const CardFile& f : inspection.files) {
    const QByteArray relative = FsName::encode(f.relativePath);
    found.insert(relative);
    EXPECT_EQ(f.path, root + "/" + f.relativePath);
    EXPECT_EQ(f.kind, MediaKind::video);
    // The file opens at the path the listing gave, and it is that file.
    const int fd = ::open(FsName::encode(f.path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0) << relative.toHex().toStdString();
    char content[64] = {};
    const ssize_t n = ::read(fd, content, sizeof content);
    ::close(fd);
    const QByteArray expected = relative == "DCIM/100CANON/good.MP4" ? "good" : relative.mid(5);
    EXPECT_EQ(QByteArray(content, int(n)), expected);
  }
  EXPECT_EQ(found.size(), 5);  // no two names share one text
  // The same card listed again comes in the same order.
  EXPECT_EQ(pathsOf(CardInspector::list(root)), pathsOf(inspection));
}

// The camera a clip's XML names is found wherever a name on the way is not UTF-8: a card copied into a folder
// named in Latin-1, a clip renamed on another system, a P2 card's folder beside it.
TEST(ClipCamera, TheXmlBesideAClipIsReadThroughNamesThatAreNotUtf8) {
  const QByteArray sony = R"(<NonRealTimeMeta><Device manufacturer="Sony" modelName="ILCE-7M5"/></NonRealTimeMeta>)";
  const struct {
    const char* what;
    QByteArray clip, xml;  // below the test's folder
  } cases[] = {
      {"the card's folder", "\xe9t\xe9/PRIVATE/M4ROOT/CLIP/C0001.MP4", "\xe9t\xe9/PRIVATE/M4ROOT/CLIP/C0001M01.XML"},
      {"the clip and its XML",
       "A/PRIVATE/M4ROOT/CLIP/Mari\xe9"
       "e.MP4",
       "A/PRIVATE/M4ROOT/CLIP/Mari\xe9"
       "eM01.XML"},
      {"a folder beside the clip's", "B/CONTENTS/VIDEO/0001AB.MXF", "B/CONTENTS/CLIP\xff/0001AB.XML"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray root = FsName::encode(makeTempDir()) + '/';
    for (const QByteArray& file : {c.clip, c.xml}) {
      FileIO::makeFolders(FsName::decode(root + file.left(file.lastIndexOf('/'))));
      FileHandle out = FileHandle::create(FsName::decode(root + file));
      const QByteArray content = file == c.xml ? sony : QByteArray("clip");
      out.write(content.constData(), content.size());
      out.close();
    }
    EXPECT_EQ(ClipCamera::find(FsName::decode(root + c.clip)), QStringLiteral("SONY ILCE-7M5"));
  }
}

TEST(CameraSearch, SettlesOnceEveryFileBeforeTheFirstNamingACameraHasAnswered) {
  auto file = [](const char* name, MediaKind kind) {
    return CardFile{QStringLiteral("/c/") + name, name, 1, QDateTime(), kind};
  };
  const QList<CardFile> files{file("A.WAV", MediaKind::audio), file("B.MP4", MediaKind::video),
                              file("C.MP4", MediaKind::video), file("D.JPG", MediaKind::photo),
                              file("E.THM", MediaKind::sidecar)};
  const struct {
    const char* what;
    QList<QPair<const char*, const char*>> ends;  // (file, its model; "" no model, "!" a failed probe), in order
    int settledAt;                                // the end that settles the search
    std::optional<QString> camera;
  } cases[] = {
      {"the first file names it", {{"B.MP4", "Canon EOS R5 C"}}, 0, "R5C"},
      {"a later file answers first", {{"C.MP4", "Canon EOS R5 C"}, {"D.JPG", "DJI FC3582"}, {"B.MP4", "!"}}, 2, "R5C"},
      {"the photo names it", {{"D.JPG", "DJI FC3582"}, {"B.MP4", ""}, {"C.MP4", "!"}}, 2, "DRONE"},
      {"a model the table does not know", {{"B.MP4", "SONY ILCE-7M4"}}, 0, std::nullopt},
      {"no file names a camera",
       {{"C.MP4", ""}, {"A.WAV", "Canon EOS R5 C"}, {"B.MP4", ""}, {"D.JPG", "!"}},
       3,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CameraSearch search(files, CardInspector::defaultShortNames());
    EXPECT_EQ(search.candidates(), QStringList({"/c/B.MP4", "/c/C.MP4", "/c/D.JPG"}));
    for (int i = 0; i < c.ends.size(); ++i) {
      MediaInfo info;
      if (*c.ends[i].second) info.cameraModel = QString::fromUtf8(c.ends[i].second);
      const bool failed = QByteArray(c.ends[i].second) == "!";
      EXPECT_EQ(search.probed(QStringLiteral("/c/") + c.ends[i].first, failed ? nullptr : &info), i == c.settledAt)
          << i;
      EXPECT_EQ(search.settled(), i >= c.settledAt) << i;
    }
    EXPECT_EQ(search.camera(), c.camera);
  }
  EXPECT_TRUE(CameraSearch({files[0], files[4]}, {}).settled());  // nothing to read
}

// ext4 and its kin keep a "lost+found" at their root that only root may read: it is the file system's, not the
// card's, and must not make every such card "never formatable". Anywhere else it is a folder like any other.
TEST(CardInspector, TheFileSystemsOwnLostAndFoundIsNotPartOfTheCard) {
  if (!isRoot()) GTEST_SKIP() << "mounting a card needs root";
  FaultyCard card(makeTempDir() + "/CARTE");
  card.addFile("DCIM/100CANON/C0001.MP4", "clip");
  card.addFile("lost+found/#12", "x");
  card.breakListing("lost+found", 0);
  card.addFile("DCIM/lost+found/#13", "x");
  card.breakListing("DCIM/lost+found", 0);
  ASSERT_TRUE(card.mount());

  const CardInspection inspection = CardInspector::list(card.mountPoint());
  EXPECT_EQ(pathsOf(inspection), QStringList{"DCIM/100CANON/C0001.MP4"});
  EXPECT_EQ(inspection.unreadFolders, QStringList{"DCIM/lost+found"});

  // A folder chosen as a card is no file system root: its own "lost+found" is one of its folders.
  EXPECT_EQ(CardInspector::list(card.mountPoint() + "/DCIM").unreadFolders, QStringList{"lost+found"});
}

// A card whose reader stops answering in the middle of its listing: the listing ends once nothing more has been read
// for its stillness, naming the entry that does not answer, instead of keeping the card's reading going for ever.
TEST(CardInspector, AListingThatStopsAnsweringEndsNamingTheEntryItWaitsFor) {
  if (!isRoot()) GTEST_SKIP() << "mounting a card needs root";
  FaultyCard card(makeTempDir() + "/CARTE");
  for (const char* name : {"C0001", "C0002", "C0003"})
    card.addFile(QByteArray("DCIM/100CANON/") + name + ".MP4", "clip");
  card.holdProperties("DCIM/100CANON/C0002.MP4");
  ASSERT_TRUE(card.mount());
  // The walk given up ends once the card answers again; the card is unmounted only after it.
  const auto threads = [] {
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
  };
  const qsizetype before = threads();

  QElapsedTimer clock;
  clock.start();
  auto answer = std::async(std::launch::async, [&card]() -> std::pair<QString, int> {
    try {
      CardInspector::list(card.mountPoint(), std::chrono::seconds(1));
    } catch (const CardReadError& e) {
      return {e.description(), e.code()};
    }
    return {};
  });
  const bool answered = answer.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
  if (!answered) card.release();
  EXPECT_TRUE(answered) << "the listing waited on the card for ever";
  EXPECT_EQ(answer.get(),
            std::make_pair(QStringLiteral("Impossible de lire « DCIM/100CANON/C0002.MP4 » sur la carte : la carte ne "
                                          "répond plus."),
                           int(ETIMEDOUT)));
  EXPECT_LT(clock.elapsed(), 10000);

  card.release();
  QElapsedTimer waited;
  waited.start();
  while (threads() > before && waited.elapsed() < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(threads(), before);
}
