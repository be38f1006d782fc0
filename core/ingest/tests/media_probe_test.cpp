/*
 * Checks how the facts about a clip or photo are gathered, from the tools' printed answers up to
 * whole batches of files. The first tests feed JSON straight to applyExif, applyFFprobe,
 * BlackmagicRaw::parse and mergeBraw, and so fix which source wins for each fact. The later ones
 * run FFProbeExifToolProbe on generated files, with the real tools or with shell scripts in their
 * place that fail, hang, babble or record their arguments. Most results are compared through
 * describeInfo, which puts a whole record on one line. Expected local times rest on the time zone
 * set below before the tests start.
 */
#include "core/ingest/blackmagic_raw.h"
#include "core/ingest/card_inspector.h"
#include "core/ingest/ffprobe_exiftool_probe.h"
#include "core/ingest/run_tool.h"
#include "core/ingest/tests/card_fixtures.h"
#include "core/ingest/tool_error.h"
#include "core/ingest/tool_paths.h"
#include "platform/fs_name.h"
#include "tests/support/faulty_card.h"
#include "tests/support/long_header_clip.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <unistd.h>
#include <ctime>

using namespace vantel::test;

// GoogleTest finds this through the argument's own namespace, so it stays in the global one beside
// QString and out of the unnamed namespace below. Failed comparisons then show the text in quotes.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Local time here is Zurich's, so that "the local zone" differs from UTC (the child tools inherit it too).
const bool zurich = [] {
  ::setenv("TZ", "Europe/Zurich", 1);
  ::tzset();
  // The value carries nothing: initialising this constant makes the lambda run during start-up,
  // before a test asks for local time. tzset makes the C library take up the new TZ.
  return true;
}();

// Text that is not a JSON object comes out as an empty object, without an error, so a slip in a
// fixture looks like an answer with no keys.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
  // QDateTime compares moments, not zones: midnight on 1 May 2024 here equals 22:00 UTC on 30
  // April.
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::systemTimeZone());
}

// Writes an executable shell script and returns its path, ready to stand in for a tool. The body
// must be plain sh, and its last command gives the exit status unless it calls exit itself.
QString script(const QString& dir, const QString& name, const QByteArray& body) {
  QString path = dir + QLatin1Char('/') + name;
  EXPECT_TRUE(writeFile(path, "#!/bin/sh\n" + body + "\n"));
  // This replaces the whole mode: without the owner's execute bit the file could not be started as
  // a tool.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// A fake tool that writes its arguments, one per line, to <dir>/<name>.args and prints `answer`.
QString recordingTool(const QString& dir, const QString& name, const QByteArray& answer, int status = 0) {
  // The answer sits in a file of its own that the script prints with cat, so quotes, dollars or
  // line breaks in the JSON need no shell escaping.
  writeFile(dir + "/" + name + ".answer", answer);
  // Each run truncates the .args file, so it holds the last call only. The folder and the name go
  // into the script unquoted and must hold nothing the shell treats specially, such as a space.
  return script(dir, name,
                R"(for a in "$@"; do printf '%s\n' "$a"; done > )" + dir.toUtf8() + "/" + name.toUtf8() +
                    ".args\ncat " + dir.toUtf8() + "/" + name.toUtf8() + ".answer\nexit " + QByteArray::number(status));
}

QStringList recorded(const QString& dir, const QString& name) {
  // Dropping empty parts removes the piece after the last line break. It also means that an empty
  // argument would not show here, and that one holding a line break would come out as two.
  return QString::fromUtf8(readFile(dir + "/" + name + ".args")).split('\n', Qt::SkipEmptyParts);
}

// The two empty members leave the raw reader out, so tests that start from these tools and replace
// one of them change only what exiftool or ffprobe answers.
FFProbeExifToolProbe::Tools realTools() { return {ToolPaths::exiftool(), ToolPaths::ffprobe(), {}, {}}; }

}  // namespace

// DateTimeOriginal is tried before CreateDate, and a value that cannot be used hands over to the
// next key. In the first case "2024:13:45" is no date, so CreateDate gives 10:11:12+0200, which is
// 08:11:12 UTC. The third case shows that the first instant of 1970 is itself refused.
TEST(MediaInfoExif, CaptureDateTakesTheFirstKeyThatGivesADateAfter1970) {
  const struct {
    const char* exif;
    // An invalid date here means that no key gives one: too early, a 30 February, a number in
    // place of a string, or a space where the T belongs.
    QDateTime expected;
  } cases[] = {
      {R"({"DateTimeOriginal":"2024:13:45","CreateDate":"2024-05-01T10:11:12+0200"})",
       QDateTime(QDate(2024, 5, 1), QTime(8, 11, 12), QTimeZone::utc())},
      {R"({"DateTimeOriginal":"2024-05-01T10:11:12"})", local(2024, 5, 1, 10, 11, 12)},
      {R"({"DateTimeOriginal":"1970-01-01T00:00:00+0000","CreateDate":"2023-02-03T04:05:06-0800"})",
       QDateTime(QDate(2023, 2, 3), QTime(12, 5, 6), QTimeZone::utc())},
      {R"({"DateTimeOriginal":"1969-12-31T23:00:00+0000","CreateDate":"2024-02-30T10:00:00"})", QDateTime()},
      {R"({"DateTimeOriginal":20240501,"CreateDate":"2024-05-01 10:00:00"})", QDateTime()},
  };
  for (const auto& c : cases) {
    MediaInfo info;
    // None of the cases gives this date, so finding it afterwards proves that applyExif left the
    // field alone instead of clearing it.
    const QDateTime before(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc());
    info.captureDate = before;
    info.applyExif(json(c.exif));
    EXPECT_EQ(*info.captureDate, c.expected.isValid() ? c.expected : before) << c.exif;
  }
}

// The make goes before the model unless the model already opens with it, whatever the case of its
// letters. Blanks around the model are trimmed, and a make without a usable model gives no camera
// at all.
TEST(MediaInfoExif, CameraLensSizeGpsAndColourProfile) {
  const struct {
    const char* exif;
    const char* camera;  // nullptr: absent
  } cameras[] = {
      {R"({"Make":"Canon","Model":"Canon EOS R5"})", "Canon EOS R5"},
      {R"({"Make":"SONY","Model":"ILCE-7M4"})", "SONY ILCE-7M4"},
      {R"({"Make":"DJI","Model":"FC3582"})", "DJI FC3582"},
      {R"({"Make":"canon","Model":"Canon EOS R7"})", "Canon EOS R7"},
      {R"({"Model":"  X100VI\t"})", "X100VI"},
      {R"({"Make":"FUJIFILM"})", nullptr},
      {R"({"Make":"FUJIFILM","Model":"  "})", nullptr},
  };
  for (const auto& c : cameras) {
    MediaInfo info;
    info.applyExif(json(c.exif));
    EXPECT_EQ(info.cameraModel, c.camera ? std::optional<QString>(QString::fromUtf8(c.camera)) : std::nullopt)
        << c.exif;
  }

  MediaInfo info;
  info.lens = QStringLiteral("earlier");
  // Numbers are taken from JSON numbers and from strings alike, as the two sizes and the two
  // coordinates show. An empty gamma equation counts as absent, so GammaCurve gives the colour
  // profile, ahead of PictureProfile.
  info.applyExif(json(R"({"Lens":"RF24-70mm F2.8 L IS USM","ImageWidth":3840,"ImageHeight":"2160",
                          "GPSLatitude":46.2044,"GPSLongitude":"-6.1432","Duration":"12.5","VideoFrameRate":25,
                          "CaptureGammaEquation":"","GammaCurve":"S-Log3","PictureProfile":"PP8"})"));
  EXPECT_EQ(info.lens, QStringLiteral("RF24-70mm F2.8 L IS USM"));
  EXPECT_EQ(info.width, 3840);
  EXPECT_EQ(info.height, 2160);
  EXPECT_EQ(info.gps, std::make_pair(46.2044, -6.1432));
  EXPECT_EQ(info.duration, 12.5);
  EXPECT_EQ(info.fps, 25.0);
  EXPECT_EQ(info.colorProfile, QStringLiteral("S-Log3"));

  // Lens, size, duration and rate are replaced by what this object says, absent included; GPS and profile are not.
  info.applyExif(json(R"({"GPSLatitude":1.5,"ImageWidth":" 3840","ImageHeight":1e400,"PictureProfile":7})"));
  EXPECT_EQ(info.lens, std::nullopt);
  EXPECT_EQ(info.width, std::nullopt);
  EXPECT_EQ(info.height, std::nullopt);
  EXPECT_EQ(info.duration, std::nullopt);
  EXPECT_EQ(info.gps, std::make_pair(46.2044, -6.1432));
  EXPECT_EQ(info.colorProfile, QStringLiteral("S-Log3"));
}

TEST(MediaInfoFFprobe, FirstVideoStreamRateFallbackHlgAndDuration) {
  MediaInfo info;
  // These stand for facts found before ffprobe is asked, to show which of them its answer
  // replaces.
  info.fps = 50;
  info.width = 48;
  info.applyFFprobe(json(R"({"streams":[{"codec_type":"audio","codec_name":"aac","width":1},
      {"codec_type":"video","codec_name":"hevc","width":3840,"height":2160.5,"avg_frame_rate":"0/0",
       "r_frame_rate":"24000/1001","color_transfer":"arib-std-b67"},
      {"codec_type":"video","codec_name":"mjpeg"}],"format":{"duration":"10.000000"}})"));
  // The audio stream in front is passed over, its width of 1 included, and the second video stream
  // does not replace what the first one gave.
  EXPECT_EQ(info.codec, QStringLiteral("hevc"));
  EXPECT_EQ(info.width, 3840);
  EXPECT_EQ(info.height, std::nullopt);  // not an integer: left as it was
  // An average rate of "0/0" says nothing, so r_frame_rate is used: 24000 / 1001 is about 23.976.
  EXPECT_NEAR(*info.fps, 23.976, 0.001);
  // ffprobe writes the HLG transfer curve as "arib-std-b67".
  EXPECT_EQ(info.colorProfile, QStringLiteral("HLG"));
  EXPECT_EQ(info.duration, 10.0);

  MediaInfo profiled;
  profiled.colorProfile = QStringLiteral("S-Log3");
  profiled.fps = 50;
  profiled.applyFFprobe(json(R"({"streams":[{"codec_type":"video","avg_frame_rate":"0/0","r_frame_rate":"0/0",
      "color_transfer":"arib-std-b67"}]})"));
  // The curve that ffprobe reports only fills an empty profile; one already known is more precise
  // and stays.
  EXPECT_EQ(profiled.colorProfile, QStringLiteral("S-Log3"));
  // With both rates at "0/0" there is nothing to divide, and the earlier rate is kept.
  EXPECT_EQ(profiled.fps, 50.0);

  MediaInfo audioOnly;
  audioOnly.applyFFprobe(json(R"({"streams":[{"codec_type":"audio","codec_name":"pcm_s24le"}],
      "format":{"duration":"3.5"}})"));
  // describeInfo joins the facts with bars in a fixed order, "-" for an absent one: date in UTC,
  // camera, seconds, width, height, rate, codec, colour profile, lens, then a tenth. A sound file
  // has its length but no codec, as that is read from a video stream only.
  EXPECT_EQ(describeInfo(audioOnly), QStringLiteral("- | - | 3.5 | - | - | - | - | - | - | -"));
}

// A container header may claim far more than the streams hold; the length is what the streams hold then, and the
// container's whenever a stream's own length is unknown or the streams run to its end.
TEST(MediaInfoFFprobe, DurationIsNoLongerThanTheStreamsHold) {
  const struct {
    const char* what;
    const char* answer;
    // The streams' span runs from the earliest start to the latest end, and the smaller of it and
    // the container's length wins. Streams starting apart: ends at 1 + 2 = 3 and 0.5 + 2 = 2.5,
    // earliest start 0.5, so 3 - 0.5 = 2.5 seconds. Without a container length there is no
    // duration, even when a stream has one.
    std::optional<double> seconds;
  } cases[] = {
      {"header claiming 30 hours", R"({"streams":[{"start_time":"0.000000","duration":"4.000000"}],
        "format":{"duration":"108000.000000"}})",
       4.0},
      {"streams starting apart", R"({"streams":[{"start_time":"1.000000","duration":"2.000000"},
        {"start_time":"0.500000","duration":"2.000000"}],"format":{"duration":"50.0"}})",
       2.5},
      {"a stream of unknown length", R"({"streams":[{"duration":"4.0"},{"duration":"N/A"}],
        "format":{"duration":"9.0"}})",
       9.0},
      {"a stream without a length", R"({"streams":[{"duration":"4.0"},{}],"format":{"duration":"9.0"}})", 9.0},
      {"streams longer than the header", R"({"streams":[{"duration":"12.0"}],"format":{"duration":"10.0"}})", 10.0},
      {"streams of no length", R"({"streams":[{"duration":"0"}],"format":{"duration":"10.0"}})", 10.0},
      {"no streams", R"({"format":{"duration":"3.5"}})", 3.5},
      {"no container length", R"({"streams":[{"duration":"4.0"}],"format":{}})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MediaInfo info;
    info.applyFFprobe(json(c.answer));
    const std::optional<double> seconds = info.duration;
    // This has to stop the test on a mismatch: the comparison below dereferences the expected
    // value once the found one is known to exist.
    ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
    if (seconds) {
      EXPECT_DOUBLE_EQ(*seconds, *c.seconds);
    }
  }
}

// A 2-second clip whose header says 30 hours is probed, and its length read for pictures and proxies, as 2 seconds.
TEST(FFProbeExifToolProbe, AClipWhoseHeaderClaimsHoursLastsWhatItHolds) {
  const QString clip = makeTempDir() + "/C0001.MP4";
  ASSERT_TRUE(makeClipClaimingHours(clip, 2, 30));
  // The path is dereferenced below, so a machine without ffprobe must stop here.
  ASSERT_TRUE(ToolPaths::ffprobe());
  const MediaInfo info = FFProbeExifToolProbe(realTools()).probe(clip);
  ASSERT_TRUE(info.duration);
  EXPECT_NEAR(*info.duration, 2, 0.1);
  const std::optional<double> read = containerSeconds(*ToolPaths::ffprobe(), clip, 30);
  ASSERT_TRUE(read);
  EXPECT_NEAR(*read, 2, 0.1);
}

// The length is the number of frames over the rate: 250 / 25 = 10 seconds. A date without a time
// is midnight in the local zone, hence 22:00 UTC on the day before.
TEST(BlackmagicRaw, ParsesTheToolsAnswer) {
  const struct {
    const char* answer;
    const char* described;
  } cases[] = {
      {R"({"largeur":6144,"hauteur":3456,"images_par_seconde":25,"images":250,"camera":"Pocket 6K",
          "objectif":"EF 24mm","date":"2024:05:01","fabricant":"Blackmagic Design"})",
       "2024-04-30T22:00:00.000Z | Pocket 6K | 10 | 6144 | 3456 | 25 | Blackmagic RAW | - | EF 24mm | -"},
      {R"({"largeur":0,"hauteur":-3,"images_par_seconde":0,"images":250,"camera":"","objectif":"","date":"1er mai"})",
       "- | - | - | - | - | - | Blackmagic RAW | - | - | -"},
      {R"({"largeur":"6144","images_par_seconde":23.976,"images":0,"date":"2024:02:30"})",
       "- | - | - | - | - | 23.976 | Blackmagic RAW | - | - | -"},
  };
  // Values that cannot be true are left out one by one and do not spoil the rest: zero or negative
  // sizes, a rate of 0, empty names, a size given as a string, a 30 February. With 0 frames there
  // is a rate but no length.
  for (const auto& c : cases)
    EXPECT_EQ(describeInfo(BlackmagicRaw::parse(json(c.answer))), QString::fromUtf8(c.described)) << c.answer;

  // Only the last extension counts, in either case of letters: a .mov with "braw" inside its name
  // is an ordinary clip.
  EXPECT_TRUE(BlackmagicRaw::isBraw("/card/CLIP.BRAW"));
  EXPECT_FALSE(BlackmagicRaw::isBraw("/card/CLIP.braw.mov"));
}

TEST(BlackmagicRaw, MergedOverExifToolAndFFprobe) {
  MediaInfo info;
  info.applyExif(json(R"({"Make":"Canon","Model":"Canon EOS R5","CreateDate":"2024-05-03T09:00:00+0200",
      "GammaCurve":"Film"})"));
  // Copied before the merge, so that the second half starts again from exiftool's facts alone.
  MediaInfo withDate = info;
  info.mergeBraw(BlackmagicRaw::parse(json(R"({"largeur":6144,"hauteur":3456,"images_par_seconde":25,"images":250,
      "camera":"Pocket 6K","objectif":"","date":"2024:05:01"})")));
  // The raw reader wins for camera, size, rate, length and codec. The date stays exiftool's,
  // 09:00+0200 being 07:00 UTC, because it has a time of day, and the profile stays because the
  // raw answer has none.
  EXPECT_EQ(describeInfo(info),
            "2024-05-03T07:00:00.000Z | Pocket 6K | 10 | 6144 | 3456 | 25 | Blackmagic RAW | Film | - | -");
  // An empty camera leaves exiftool's; a missing capture date is filled.
  withDate.captureDate.reset();
  withDate.mergeBraw(BlackmagicRaw::parse(json(R"({"camera":"","date":"2024:05:01"})")));
  EXPECT_EQ(withDate.cameraModel, QStringLiteral("Canon EOS R5"));
  EXPECT_EQ(withDate.captureDate, local(2024, 5, 1, 0, 0));
}

TEST(BlackmagicRaw, SdkFolderIsLookedUpInOrderAndIsAbsentHere) {
  const QString base = makeTempDir();
  const QString resolve = base + "/resolve", player = base + "/player", sdk = base + "/sdk";
  // The first folder gets no marker yet, so the search has to go past it and stop at the second,
  // although the third would do as well.
  for (const QString& d : {player, sdk}) writeFile(d + "/" + BlackmagicRaw::sdkMarker(), "so");
  EXPECT_EQ(BlackmagicRaw::libraryIn({resolve, player, sdk}), player);
  writeFile(resolve + "/" + BlackmagicRaw::sdkMarker(), "so");
  // The order of the list decides: once the first folder holds the marker it wins over the one
  // found a moment ago.
  EXPECT_EQ(BlackmagicRaw::libraryIn({resolve, player, sdk}), resolve);
  EXPECT_EQ(BlackmagicRaw::libraryIn({base + "/none"}), std::nullopt);

  // These three look in the real places of the machine, so they hold only where the library is not
  // installed.
  EXPECT_EQ(BlackmagicRaw::library(), std::nullopt);
  EXPECT_FALSE(BlackmagicRaw::available());
  EXPECT_EQ(FFProbeExifToolProbe::Tools::installed().brawLibrary, std::nullopt);
}

TEST(FFProbeExifToolProbe, TimeLimitGrowsOnlyAbove20GB) {
  const QString dir = makeTempDir();
  auto sparse = [&](const QString& name, qint64 size) {
    QFile f(dir + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Growing an empty file writes no data, so on a file system with holes the 25 GB take almost
    // no room on the disk.
    EXPECT_TRUE(f.resize(size));
    return f.fileName();
  };
  EXPECT_EQ(FFProbeExifToolProbe::timeout(sparse("big.MXF", 25'000'000'000LL)), 120.0);
  // Exactly 20 000 000 000 bytes still has the ordinary limit; the longer one starts above it. A
  // file that is absent gets the ordinary limit too, not an error.
  EXPECT_EQ(FFProbeExifToolProbe::timeout(sparse("edge.MXF", 20'000'000'000LL)), 30.0);
  EXPECT_EQ(FFProbeExifToolProbe::timeout(dir + "/absent.MXF"), 30.0);
}

TEST(FFProbeExifToolProbe, ReadsTheFixtureCardsClipsAndPhotos) {
  const QString dir = makeTempDir();
  CardOptions one;
  one.clips = 1;
  one.photos = 1;
  const auto canon = makeCard(CardFamily::canonDcim, dir, one);
  const auto xdcam = makeCard(CardFamily::xdcam, dir, one);
  const auto avchd = makeCard(CardFamily::avchd, dir, one);
  const QDateTime t0 = one.firstShot;
  // The fixture's shots are 60 seconds apart: the clip at firstShot, the JPG one minute later, the
  // CR2 two minutes later. describeInfo prints UTC with milliseconds, so the expected texts are
  // made the same way.
  const QString at0 = t0.toUTC().toString(Qt::ISODateWithMs), at1 = t0.addSecs(60).toUTC().toString(Qt::ISODateWithMs),
                at2 = t0.addSecs(120).toUTC().toString(Qt::ISODateWithMs);
  // Photos have no length, rate or codec. The last two clips carry no camera, and the MTS no date
  // either, which the probe reports as absent and not as a failure.
  const struct {
    QString path;
    QString described;
  } cases[] = {
      {canon.path("DCIM/100CANON/MVI_0001.MP4"), at0 + " | Canon EOS R5 C | 1 | 64 | 36 | 25 | h264 | - | - | -"},
      {canon.path("DCIM/100CANON/IMG_0002.JPG"), at1 + " | Canon EOS R5 C | - | 64 | 36 | - | - | - | - | -"},
      {canon.path("DCIM/100CANON/IMG_0003.CR2"), at2 + " | Canon EOS R5 C | - | 64 | 36 | - | - | - | - | -"},
      // exiftool sees 64x48 in the MXF; ffprobe's 64x36 wins.
      {xdcam.path("XDROOT/Clip/C0001.MXF"), at0 + " | - | 1 | 64 | 36 | 25 | mpeg2video | - | - | -"},
      {avchd.path("PRIVATE/AVCHD/BDMV/STREAM/00000.MTS"), "- | - | 1 | 64 | 36 | 25 | h264 | - | - | -"},
  };
  const FFProbeExifToolProbe probe;
  for (const auto& c : cases) EXPECT_EQ(describeInfo(probe.probe(c.path)), c.described) << c.path.toStdString();
}

TEST(FFProbeExifToolProbe, ExifToolFailuresFailTheProbeFFprobeFailuresDoNot) {
  const QString dir = makeTempDir();
  writeFile(dir + "/noise.JPG", noiseBytes());
  writeFile(dir + "/noise.MP4", noiseBytes());
  makeClip(dir + "/C0001.MP4", QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()), "SONY", "ILCE-7M5");
  const FFProbeExifToolProbe probe;
  for (const char* name : {"noise.JPG", "noise.MP4"}) {
    // Caught by hand because the wording is checked as well as the type; the line after the call
    // is reached only if nothing was thrown.
    try {
      probe.probe(dir + "/" + name);
      ADD_FAILURE() << name;
    } catch (const ToolError& e) {
      EXPECT_EQ(e.description(), QStringLiteral("exiftool a échoué (1)")) << name;
    }
  }

  auto tools = realTools();
  // Only ffprobe is swapped for a script, so whatever is missing from the result is what ffprobe
  // alone supplies.
  tools.ffprobe = script(dir, "ffprobe", "exit 1");
  // exiftool already gives date, camera, length, size and rate; the codec comes from ffprobe alone
  // and is the one fact lost.
  EXPECT_EQ(describeInfo(FFProbeExifToolProbe(tools).probe(dir + "/C0001.MP4")),
            "2024-05-01T10:00:00.000Z | SONY ILCE-7M5 | 1 | 64 | 36 | 25 | - | - | - | -");
  // The limit is short, so exiftool answers what it answered before at once: a busy machine can take longer than
  // that to start it.
  auto quickExif = tools;
  const QStringList exifArguments = FFProbeExifToolProbe::exiftoolArguments(dir + "/C0001.MP4");
  writeFile(dir + "/exif.json", runTool(*tools.exiftool, exifArguments, 30));
  quickExif.exiftool = script(dir, "exiftool-answers", "cat '" + dir.toUtf8() + "/exif.json'");
  quickExif.ffprobe = script(dir, "ffprobe-hangs", "sleep 60");
  // The script sleeps for 60 seconds and is given up after 5; the clip keeps what exiftool said,
  // just as when ffprobe fails at once.
  EXPECT_EQ(describeInfo(FFProbeExifToolProbe(quickExif, 5).probe(dir + "/C0001.MP4")),
            "2024-05-01T10:00:00.000Z | SONY ILCE-7M5 | 1 | 64 | 36 | 25 | - | - | - | -");
  tools.ffprobe = script(dir, "ffprobe-babbles", "echo not json");
  // An exit status of 0 is not enough: an answer that is not JSON is passed over like a failure.
  EXPECT_EQ(FFProbeExifToolProbe(tools).probe(dir + "/C0001.MP4").codec, std::nullopt);

  auto babbling = realTools();
  babbling.exiftool = script(dir, "exiftool", "echo not json");
  // The same babble from exiftool fails the probe, since its answer is the one the probe cannot do
  // without once it has been run.
  EXPECT_THROW(FFProbeExifToolProbe(babbling).probe(dir + "/C0001.MP4"), VantelError);
}

TEST(FFProbeExifToolProbe, AHangingExifToolFailsTheProbeAtItsLimit) {
  const QString dir = makeTempDir();
  makeClip(dir + "/C0001.MP4", QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()));
  auto tools = realTools();
  tools.exiftool = script(dir, "exiftool", "sleep 60");
  QElapsedTimer timer;
  timer.start();
  try {
    // The second argument is the time limit in seconds, the same figure that the message below
    // repeats.
    FFProbeExifToolProbe(tools, 1).probe(dir + "/C0001.MP4");
    ADD_FAILURE() << "no time-out";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.description(), QStringLiteral("exiftool : délai dépassé (1 s)"));
  }
  // Stopped at the limit given, not at the 30 s a probe gives by default, nor at the end of its 60 s sleep.
  EXPECT_LT(timer.elapsed(), 30000);
}

TEST(FFProbeExifToolProbe, WithoutExifToolOnlyFFprobeSpeaks) {
  const QString dir = makeTempDir();
  makeClip(dir + "/C0001.MP4", QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()), "SONY", "ILCE-7M5");
  makePhotos({{dir + "/DSC0001.JPG", QDateTime(QDate(2024, 5, 1), QTime(10, 0)), "SONY", "ILCE-7M5"}});
  // With no exiftool given, date and camera stay empty even though the clip carries both. The
  // photo is not handed to ffprobe at all, so it has an empty record and no error.
  const FFProbeExifToolProbe probe({std::nullopt, ToolPaths::ffprobe(), {}, {}});
  EXPECT_EQ(describeInfo(probe.probe(dir + "/C0001.MP4")), "- | - | 1 | 64 | 36 | 25 | h264 | - | - | -");
  EXPECT_EQ(describeInfo(probe.probe(dir + "/DSC0001.JPG")), "- | - | - | - | - | - | - | - | - | -");
}

// Without a tool that runs, nothing is read from the file: that is no probe, alone or batched, whatever the folder
// or the clip's XML could name.
TEST(FFProbeExifToolProbe, AProbeThatNoToolCouldRunIsNoProbe) {
  const QString dir = makeTempDir();
  const QDateTime at(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
  // This folder's name is enough to name a camera, as a later test shows. If the probe went on
  // without its tools, the clip would come out as a record holding just that name.
  makeClip(dir + "/dji/DCIM/DJI_001/DJI_0001.MP4", at, "SONY", "ILCE-7M5");
  makePhotos({{dir + "/DSC0001.JPG", at, "SONY", "ILCE-7M5"}});
  const QString gone = dir + "/removed/exiftool";
  const QString notExecutable = dir + "/exiftool-not-executable";
  // If this script were run, it would answer with an empty record and the probe would pass; it
  // must count as a tool that did not run.
  writeFile(notExecutable, "#!/bin/sh\necho '[{}]'\n");
  const struct {
    const char* what;
    FFProbeExifToolProbe::Tools tools;
  } cases[] = {
      {"no tool at all", {std::nullopt, std::nullopt, {}, {}}},
      {"an exiftool that is gone, no ffprobe", {gone, std::nullopt, {}, {}}},
      {"an exiftool that is not executable, ffprobe there", {notExecutable, ToolPaths::ffprobe(), {}, {}}},
      {"no exiftool, an ffprobe that is gone", {std::nullopt, dir + "/removed/ffprobe", {}, {}}},
  };
  const QStringList files = {dir + "/dji/DCIM/DJI_001/DJI_0001.MP4", dir + "/DSC0001.JPG"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FFProbeExifToolProbe probe(c.tools);
    const bool photoHasOnlyFFprobe = !c.tools.exiftool && c.tools.ffprobe;
    for (const QString& file : files) {
      // A photo is not for ffprobe: without exiftool it has an empty record, as any photo then has.
      if (photoHasOnlyFFprobe && file.endsWith(".JPG")) continue;
      EXPECT_THROW(probe.probe(file), ProbeNotRun) << file.toStdString();
      // Alone, the probe throws; in a batch the same refusal is noted under the file's path, so
      // that one file does not end the run for the others.
      const MediaProbe::Results batched = probe.probeAll({file});
      EXPECT_TRUE(batched.infos.isEmpty()) << file.toStdString();
      EXPECT_TRUE(batched.failures.contains(file)) << file.toStdString();
    }
  }
}

TEST(FFProbeExifToolProbe, RawClipsGetTheirOwnCommandLinesAndTheRawReader) {
  const QString dir = makeTempDir();
  const QString clip = dir + "/A001_05011200_C001.braw";
  writeFile(clip, "raw");
  FFProbeExifToolProbe::Tools tools;
  // Each of the three tools gives a different camera, size, rate or length, so the merged record
  // shows which one each fact came from.
  tools.exiftool = recordingTool(dir, "exiftool", R"([{"Model":"EXIF CAM","CreateDate":"2024-05-01T10:11:12+0200"}])");
  tools.ffprobe = recordingTool(dir, "ffprobe", R"({"streams":[{"codec_type":"video","codec_name":"braw",
      "width":1,"height":1,"avg_frame_rate":"24/1"}],"format":{"duration":"3"}})");
  tools.brawTool = recordingTool(dir, "vantel-braw", R"({"largeur":6144,"hauteur":3456,"images_par_seconde":25,
      "images":250,"camera":"Blackmagic Pocket Cinema Camera 6K","objectif":"","date":"2024:05:02","fabricant":"BMD"})");
  tools.brawLibrary = dir + "/sdk";

  // The time is exiftool's, 10:11:12+0200 being 08:11:12 UTC, over the raw reader's bare date.
  // Camera, size, rate and codec are the raw reader's, and its 250 / 25 = 10 seconds replace
  // ffprobe's 3.
  EXPECT_EQ(describeInfo(FFProbeExifToolProbe(tools).probe(clip)),
            "2024-05-01T08:11:12.000Z | Blackmagic Pocket Cinema Camera 6K | 10 | 6144 | 3456 | 25 | Blackmagic RAW | "
            "- | - | -");
  // The list is compared whole and in order. A raw clip adds -fast2 in front; the # after a tag
  // asks exiftool for the plain number instead of its formatted text.
  EXPECT_EQ(recorded(dir, "exiftool"), QStringList({"-fast2",
                                                    "-json",
                                                    "-d",
                                                    "%Y-%m-%dT%H:%M:%S%z",
                                                    "-api",
                                                    "QuickTimeUTC",
                                                    "-DateTimeOriginal",
                                                    "-CreateDate",
                                                    "-Make",
                                                    "-Model",
                                                    "-LensModel",
                                                    "-Lens",
                                                    "-ImageWidth#",
                                                    "-ImageHeight#",
                                                    "-Duration#",
                                                    "-VideoFrameRate#",
                                                    "-GPSLatitude#",
                                                    "-GPSLongitude#",
                                                    "-ColorSpaceTransferFunction",
                                                    "-GammaCurve",
                                                    "-CaptureGammaEquation",
                                                    "-PictureProfile",
                                                    clip}));
  // The two limits on how much ffprobe reads of the file are there for raw clips only; the
  // ordinary clip below goes from "error" straight to -print_format.
  EXPECT_EQ(recorded(dir, "ffprobe"), QStringList({"-v", "error", "-probesize", "5000000", "-analyzeduration", "0",
                                                   "-print_format", "json", "-show_streams", "-show_format", clip}));
  EXPECT_EQ(recorded(dir, "vantel-braw"), QStringList({dir + "/sdk", "info", clip}));

  // An ordinary clip gets neither the raw options nor the raw reader.
  const QString mov = dir + "/A001C001.MOV";
  writeFile(mov, "mov");
  // Removed so that, if the file is there again later, a new run of the raw reader must have
  // written it.
  QFile::remove(dir + "/vantel-braw.args");
  FFProbeExifToolProbe(tools).probe(mov);
  EXPECT_EQ(recorded(dir, "exiftool").first(), "-json");
  EXPECT_EQ(recorded(dir, "ffprobe").mid(2, 2), QStringList({"-print_format", "json"}));
  EXPECT_FALSE(QFile::exists(dir + "/vantel-braw.args"));

  // Without the SDK folder the raw reader is not run; a failing raw reader changes nothing.
  auto noSdk = tools;
  noSdk.brawLibrary.reset();
  // "braw" is ffprobe's name for the codec; the raw reader would have replaced it with its own.
  EXPECT_EQ(FFProbeExifToolProbe(noSdk).probe(clip).codec, QStringLiteral("braw"));
  EXPECT_FALSE(QFile::exists(dir + "/vantel-braw.args"));
  auto failing = tools;
  // The answer is valid JSON but the exit status is 1, so its camera "X" must not reach the
  // record. Every fact then comes from exiftool or ffprobe.
  failing.brawTool = recordingTool(dir, "vantel-braw-fails", R"({"camera":"X"})", 1);
  EXPECT_EQ(describeInfo(FFProbeExifToolProbe(failing).probe(clip)),
            "2024-05-01T08:11:12.000Z | EXIF CAM | 3 | 1 | 1 | 24 | braw | - | - | -");
}

TEST(FFProbeExifToolProbe, ProbingManyFilesAtOnceGivesWhatProbingEachGives) {
  const QString dir = makeTempDir();
  CardOptions options;
  options.clips = 3;
  options.photos = 4;
  const auto canon = makeCard(CardFamily::canonDcim, dir, options);
  const auto p2 = makeCard(CardFamily::p2, dir, options);
  writeFile(dir + "/noise.JPG", noiseBytes());
  // A line break is legal in a file name but would split it in any list that holds one name per
  // line.
  writeFile(dir + "/odd\nname.MP4", readFile(canon.path("DCIM/100CANON/MVI_0001.MP4")));
  // Names that are not UTF-8 reach both tools with their own bytes, on the command line and in exiftool's batch.
  const QString clip = canon.path("DCIM/100CANON/MVI_0001.MP4");
  const QString photo = canon.path("DCIM/100CANON/IMG_0004.JPG");
  QStringList badNames;
  for (const char* name : {"bad\xff.MP4", "bad\xfe.MP4", "caf\xe9.JPG"}) {
    const QByteArray bytes = QFile::encodeName(dir) + '/' + name;
    const QByteArray source = QFile::encodeName(QByteArray(name).endsWith(".JPG") ? photo : clip);
    // A hard link gives the same content a name made of exact bytes, without passing that name
    // through QString. It works because both names are on one file system, under the same
    // temporary folder.
    ASSERT_EQ(::link(source.constData(), bytes.constData()), 0) << name;
    // FsName::decode gives a QString that keeps the odd bytes, which is the form the probe expects
    // its paths in.
    badNames << dir + QLatin1Char('/') + FsName::decode(QByteArray(name));
  }
  QStringList paths{dir + "/noise.JPG", dir + "/odd\nname.MP4", dir + "/absent.JPG"};
  paths += badNames;
  for (const auto& card : {canon, p2})
    for (const auto& f : card.files) paths << card.path(f.relativePath);

  const FFProbeExifToolProbe probe;
  qsizetype lastDone = 0;
  QHash<QString, bool> told;  // path -> the callback had facts for it
  const auto all =
      probe.probeAll(paths, [&](const QString& path, const MediaInfo* info, qsizetype done, qsizetype total) {
        EXPECT_EQ(total, paths.size());
        lastDone = done;
        told.insert(path, info != nullptr);
      });
  EXPECT_EQ(lastDone, paths.size());
  // With distinct paths, this and the loop below show that each file ends up in one of the two
  // results, and that the callback was told which.
  EXPECT_EQ(all.infos.size() + all.failures.size(), paths.size());
  ASSERT_EQ(told.size(), paths.size());
  for (const QString& path : paths) EXPECT_EQ(told.value(path), all.infos.contains(path)) << path.toStdString();
  for (const QString& bad : badNames) {
    ASSERT_TRUE(all.infos.contains(bad)) << all.failures.value(bad).toStdString();
    EXPECT_TRUE(all.infos.value(bad).cameraModel) << bad.toStdString();
    if (bad.endsWith(QLatin1String(".MP4"))) {
      EXPECT_EQ(all.infos.value(bad).width, 64);  // ffprobe read it too
    }
  }
  // Probing alone is the yardstick: a record must match the batch's record, and an exception's
  // text must match the batch's failure for the same path.
  for (const QString& path : paths) {
    try {
      const MediaInfo one = probe.probe(path);
      ASSERT_TRUE(all.infos.contains(path)) << path.toStdString() << ": " << all.failures.value(path).toStdString();
      EXPECT_EQ(describeInfo(all.infos.value(path)), describeInfo(one)) << path.toStdString();
    } catch (const VantelError& e) {
      EXPECT_EQ(all.failures.value(path), e.description()) << path.toStdString();
    }
  }
  EXPECT_EQ(all.failures.value(dir + "/noise.JPG"), QStringLiteral("exiftool a échoué (1)"));

  std::stop_source stopped;
  stopped.request_stop();
  const auto none = probe.probeAll(paths, {}, stopped.get_token());
  // A run stopped before it starts reports nothing: a file that was not reached is not a failed
  // file.
  EXPECT_TRUE(none.infos.isEmpty());
  EXPECT_TRUE(none.failures.isEmpty());
}

TEST(FFProbeExifToolProbe, AClipWithoutCameraTakesTheOneItsXmlOrItsFoldersName) {
  const QString dir = makeTempDir();
  const QDateTime at(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
  // Sony: the model only in the clip's own XML, the photo of the same card in its EXIF.
  makeClip(dir + "/sony/PRIVATE/M4ROOT/CLIP/C0001.MP4", at);
  // The clip C0001 has its XML beside it, under its own name followed by M01.
  writeFile(dir + "/sony/PRIVATE/M4ROOT/CLIP/C0001M01.XML",
            "<?xml version=\"1.0\"?>\n<NonRealTimeMeta xmlns=\"urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.00\">"
            "<Device manufacturer=\"Sony\" modelName=\"ILCE-7M5\" serialNo=\"1\"/></NonRealTimeMeta>\n");
  makePhotos({{dir + "/sony/DCIM/100MSDCF/DSC0001.JPG", at, "SONY", "ILCE-7M5"}});
  // P2: the XML of the same name in CLIP, beside the clip's VIDEO folder.
  makeClip(dir + "/p2/CONTENTS/VIDEO/0001AB.MXF", at);
  writeFile(dir + "/p2/CONTENTS/CLIP/0001AB.XML",
            "<P2Main><ClipContent><ClipMetadata><Access><Device><Manufacturer>Panasonic</Manufacturer>"
            "<ModelName>AJ-PX270</ModelName></Device></Access></ClipMetadata></ClipContent></P2Main>");
  // A drone folder named by the camera table; a clip with an empty XML outside any camera folder names nothing.
  makeClip(dir + "/dji/DCIM/DJI_001/DJI_0001.MP4", at);
  makeClip(dir + "/DJI_001/clips/C0002.MP4", at);
  writeFile(dir + "/DJI_001/clips/C0002M01.XML", "<NonRealTimeMeta/>");
  // A clip whose own facts name its camera keeps them, whatever its XML says.
  makeClip(dir + "/own/PRIVATE/M4ROOT/CLIP/C0003.MP4", at, "SONY", "ILCE-7M4");
  writeFile(dir + "/own/PRIVATE/M4ROOT/CLIP/C0003M01.XML", R"(<Device manufacturer="Sony" modelName="FX3"/>)");
  // Clips whose names hold what a name pattern reads as wildcards never take another clip's XML.
  for (const char* name : {"C[0]1.MP4", "*.MP4", "C?1.MP4"}) makeClip(dir + "/odd/PRIVATE/M4ROOT/CLIP/" + name, at);
  // Read as patterns, C[0]1 and C?1 would both match C01, and * would match any name, so this XML
  // would wrongly name their camera.
  writeFile(dir + "/odd/PRIVATE/M4ROOT/CLIP/C01M01.XML", R"(<Device manufacturer="Sony" modelName="FX3"/>)");

  // The first XML spells its make in mixed case, but the expected name has it in capitals, as the
  // photos' EXIF does. The second make keeps the spelling of its XML.
  const struct {
    QString path;
    std::optional<QString> camera;
  } cases[] = {
      {dir + "/sony/PRIVATE/M4ROOT/CLIP/C0001.MP4", QStringLiteral("SONY ILCE-7M5")},
      {dir + "/p2/CONTENTS/VIDEO/0001AB.MXF", QStringLiteral("Panasonic AJ-PX270")},
      {dir + "/dji/DCIM/DJI_001/DJI_0001.MP4", QStringLiteral("DJI_001")},
      {dir + "/DJI_001/clips/C0002.MP4", std::nullopt},
      {dir + "/own/PRIVATE/M4ROOT/CLIP/C0003.MP4", QStringLiteral("SONY ILCE-7M4")},
      {dir + "/odd/PRIVATE/M4ROOT/CLIP/C[0]1.MP4", std::nullopt},
      {dir + "/odd/PRIVATE/M4ROOT/CLIP/*.MP4", std::nullopt},
      {dir + "/odd/PRIVATE/M4ROOT/CLIP/C?1.MP4", std::nullopt},
  };
  const FFProbeExifToolProbe probe;
  for (const auto& c : cases) EXPECT_EQ(probe.probe(c.path).cameraModel, c.camera) << c.path.toStdString();
  const auto many = probe.probeAll({cases[0].path, cases[2].path});
  EXPECT_EQ(many.infos.value(cases[0].path).cameraModel, cases[0].camera);
  EXPECT_EQ(many.infos.value(cases[2].path).cameraModel, cases[2].camera);

  // The clip then names its camera as the card's photo does, and the library's camera is the same.
  EXPECT_EQ(probe.probe(cases[0].path).cameraModel, probe.probe(dir + "/sony/DCIM/100MSDCF/DSC0001.JPG").cameraModel);
  // A clip without a camera stays without a short name, so a missing model shows up as a mismatch
  // below instead of a bad dereference.
  const auto shortName = [](const std::optional<QString>& model) {
    return model ? CardInspector::shortCameraName(*model, CardInspector::defaultShortNames()) : std::nullopt;
  };
  // Clip and photo must end with the same short name, or one camera would count as two. The model
  // read from the XML therefore has to be written just as the EXIF writes it.
  EXPECT_EQ(shortName(probe.probe(cases[0].path).cameraModel), QStringLiteral("A7V"));
  EXPECT_EQ(shortName(probe.probe(dir + "/sony/DCIM/100MSDCF/DSC0001.JPG").cameraModel), QStringLiteral("A7V"));
  EXPECT_EQ(shortName(probe.probe(cases[2].path).cameraModel), QStringLiteral("DRONE"));
}

// A card's file can carry a tag as large as itself: what exiftool or ffprobe print of it is not read back whole.
// ffprobe's answer is then passed over; exiftool's fails the probe, alone or batched.
TEST(FFProbeExifToolProbe, AFileWhoseMetadataRunsToMegabytesIsNotReadBackWhole) {
  const QString dir = makeTempDir();
  const QDateTime at(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
  // Nine million bytes is over the 8 MB limit whichever way a megabyte is counted, since 8 x 1 048
  // 576 is 8 388 608.
  writeFile(dir + "/tag.txt", QByteArray(9'000'000, 'M'));
  struct Case {
    const char* name;
    const char* tag;  // written with exiftool, from tag.txt
    QString info;     // what the probe finds, when it does
    QString failure;
  };
  // The comment tag is not among those asked of exiftool, but ffprobe prints it with the
  // container's tags, so only ffprobe's answer grows too long and only the codec is lost. The make
  // is asked of exiftool, so there the probe itself fails.
  const QList<Case> cases{
      {"C0001.MP4",
       "-ItemList:Comment<=",
       "2024-05-01T10:00:00.000Z | SONY ILCE-7M5 | 1 | 64 | 36 | 25 | - | - | - | -",
       {}},
      {"C0002.MP4", "-XMP-tiff:Make<=", {}, QStringLiteral("exiftool : réponse trop longue (plus de 8 Mo)")},
  };
  QStringList paths;
  for (const Case& c : cases) {
    const QString path = dir + "/" + c.name;
    makeClip(path, at, "SONY", "ILCE-7M5");
    // The "<=" at the end of the tag makes exiftool take the value from the file named after it,
    // so the nine megabytes never pass through the command line.
    runTool(*ToolPaths::exiftool(), {"-q", "-overwrite_original", c.tag + dir + "/tag.txt", path}, 60);
    paths << path;
  }
  const FFProbeExifToolProbe probe;
  const auto all = probe.probeAll(paths);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir + "/" + c.name;
    // Both start empty and each case expects only one of them, so the two comparisons also prove
    // that the other outcome did not happen.
    QString info, failure;
    try {
      info = describeInfo(probe.probe(path));
    } catch (const ToolError& e) {
      failure = e.description();
    }
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(all.infos.contains(path) ? describeInfo(all.infos.value(path)) : QString(), c.info);
    EXPECT_EQ(all.failures.value(path), c.failure);
  }
}

// A card whose reader stops answering on one clip's XML: the probe gives up that read at its limit, keeps what the
// tools read of the clip and says which file does not answer; the card's other files are read all the same.
TEST(FFProbeExifToolProbe, AnXmlWhoseReadNeverAnswersEndsTheProbeAtItsLimitKeepingWhatWasRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a card needs root";
  const QString dir = makeTempDir();
  const QDateTime at(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
  makeClip(dir + "/C0001.MP4", at);
  FaultyCard card(dir + "/CARTE");
  const QByteArray clip = readFile(dir + "/C0001.MP4");
  for (const char* name : {"C0001", "C0002", "C0003"})
    card.addFile(QByteArray("PRIVATE/M4ROOT/CLIP/") + name + ".MP4", clip);
  card.addFile("PRIVATE/M4ROOT/CLIP/C0001M01.XML", R"(<Device manufacturer="Sony" modelName="FX3"/>)");
  card.addFile("PRIVATE/M4ROOT/CLIP/C0002M01.XML", R"(<Device manufacturer="Sony" modelName="FX3"/>)");
  // The three clips differ only in their XML: the first one's does not answer, the second one's
  // does, and the third clip has none.
  card.holdReads("PRIVATE/M4ROOT/CLIP/C0001M01.XML", 0);
  ASSERT_TRUE(card.mount());
  // The reads given up end once the card answers again; the card is unmounted only after them.
  const auto threads = [] {
    // Linux lists one entry per thread of the process in this folder, which makes reads left
    // behind visible from outside the probe.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
  };
  // Counted after the mount, so threads that the mounted card needs are part of the figure and are
  // not waited for at the end.
  const qsizetype before = threads();
  const QString folder = card.mountPoint() + "/PRIVATE/M4ROOT/CLIP/";
  const QStringList paths{folder + "C0001.MP4", folder + "C0002.MP4", folder + "C0003.MP4"};
  // The limit of 2 seconds is far below the 20 seconds allowed further down, so a busy machine
  // does not look like a probe that hangs.
  const FFProbeExifToolProbe probe(realTools(), 2);

  // Run aside, so that a probe waiting on the card for ever fails the test instead of holding it.
  auto ask = [&card](auto call) {
    auto answer = std::async(std::launch::async, call);
    const bool answered = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The card has to answer again before the result is fetched: get() waits for the call to end,
    // and so does the future's destructor, so a stuck read would hold the test for ever.
    if (!answered) card.release();
    EXPECT_TRUE(answered) << "the probe waited on the card past its limit";
    return answer.get();
  };
  const QString why = QStringLiteral(
      "La lecture de « C0001M01.XML » ne répond pas : la carte ou son lecteur a cessé de répondre. Rebranche la "
      "carte, ou essaie un autre lecteur, puis réessaie ; ne la formate pas.");
  const QString read = QStringLiteral("2024-05-01T10:00:00.000Z | - | 1 | 64 | 36 | 25 | h264 | - | - | -");

  const MediaProbe::Results all = ask([&] { return probe.probeAll(paths); });
  EXPECT_EQ(describeInfo(all.infos.value(paths[0])), read);
  // The whole table is compared, so the first clip is the only failure. It is in both results
  // here: what the tools read is kept in infos, and the reason the XML is missing goes to
  // failures.
  EXPECT_EQ(all.failures, (QHash<QString, QString>{{paths[0], why}}));
  EXPECT_EQ(all.infos.value(paths[1]).cameraModel, QStringLiteral("SONY FX3"));
  EXPECT_EQ(describeInfo(all.infos.value(paths[2])), read);

  const auto one = ask([&]() -> std::pair<QString, QString> {
    try {
      probe.probe(paths[0]);
    } catch (const ProbePartlyRead& e) {
      // Alone, the exception itself carries the record, so the caller loses nothing that the tools
      // had read.
      return {describeInfo(e.info), e.description()};
    } catch (const std::exception&) {
    }
    // Reached when nothing was thrown or something else was; the empty pair then fails the
    // comparison below.
    return {};
  });
  EXPECT_EQ(one, std::make_pair(read, why));
  card.release();
  QElapsedTimer waited;
  waited.start();
  while (threads() > before && waited.elapsed() < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Back at the earlier count, no read given up by the probe is still waiting on the card, which
  // can then be unmounted when it goes out of scope.
  EXPECT_EQ(threads(), before);
}
