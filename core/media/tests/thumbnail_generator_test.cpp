/*
 * Runs ThumbnailGenerator, and the ImageFiles readers and writers, on files in temporary folders
 * and checks what appears on disk. The helpers at the top build rows, tool paths, a logging ffmpeg
 * script and a hand-assembled HEIC. A typical test makes a source, asks for a thumbnail or
 * filmstrip, then checks the file name, pixel size or error text, and that no temporary file
 * remains. Results are shared between generators through the cache folder alone, so a test needs a
 * new id or folder to avoid a cache hit. The last two tests call ChildProcess::endAll, which
 * affects the whole process, and therefore run in a child process.
 */
#include "core/media/thumbnail_generator.h"

#include "core/copy/cancellation_error.h"
#include "core/ingest/tool_error.h"
#include "core/media/image_files.h"
#include "core/media/tests/media_fixtures.h"
#include "core/media/thumbnail_error.h"
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <thread>

using namespace vantel::test;
using namespace media_test;

namespace {

// The default row has id 7, disk VOL-1 and no duration. A video row without a duration makes the
// generator ask ffprobe, so tests that must not depend on ffprobe pass one. The disk identity goes
// into both the volume and the file so that the two agree.
FileRow row(MediaKind kind, std::optional<qint64> id = 7, std::optional<double> duration = std::nullopt,
            const QString& uuid = QStringLiteral("VOL-1")) {
  FileRow r;
  r.file.id = id;
  r.file.kind = kind;
  r.file.duration = duration;
  r.volume.uuid = uuid;
  r.file.volumeUUID = uuid;
  return r;
}

ThumbnailGenerator::Tools realTools() {
  ThumbnailGenerator::Tools t;
  t.ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
  t.ffprobe = QStringLiteral("/usr/bin/ffprobe");
  t.exiftool = QStringLiteral("/usr/bin/exiftool");
  return t;
}

// Hidden files are included, so a temporary file whose name starts with a dot is found as well.
QStringList leftovers(const QString& dir) {
  return QDir(dir).entryList({QStringLiteral("*tmp*")}, QDir::Files | QDir::Hidden);
}

// Turns a thrown exception into its text, so that a test can compare the exact message. When
// nothing is thrown the fixed text returned matches no expected message, and the comparison fails
// with a readable reason.
std::string errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// A stand-in ffmpeg that logs its "-ss" time and writes a real JPEG to its last argument.
QString loggingFfmpeg(const QString& dir, const QString& jpeg, const QString& log, const QByteArray& failAt = {}) {
  // The loop remembers the previous argument: when that was "-ss", the current one is the time.
  // After the loop "out" holds the last argument, which is the output file.
  QByteArray body =
      "t=''; prev=''; for a in \"$@\"; do [ \"$prev\" = -ss ] && t=\"$a\"; prev=\"$a\"; out=\"$a\"; "
      "done\necho \"$t\" >> '" +
      log.toUtf8() + "'\n";
  // The failure comes after the time is logged and before the copy, so a failing frame shows in
  // the log but writes no output. The comparison is on text: "18.750" matches, "18.75" would not.
  if (!failAt.isEmpty()) body += "[ \"$t\" = '" + failAt + "' ] && exit 3\n";
  body += "cp '" + jpeg.toUtf8() + "' \"$out\"";
  return script(dir, QStringLiteral("ffmpeg"), body);
}

// A HEIC whose primary picture is a grid of `columns` × `rows` copies of one 512-pixel tile: every tile points at
// the same few bytes, so the file stays small whatever size the grid claims.
QByteArray be(quint64 value, int bytes) {
  // Writes the number with its highest byte first, as HEIF boxes require: be(0x0102, 2) gives the
  // bytes 01 02.
  QByteArray out;
  for (int i = bytes - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xff));
  return out;
}

// The size field counts its own four bytes and the four of the type, so a body of 4 bytes gives a
// box that announces 12.
QByteArray box(const char* type, const QByteArray& body) { return be(8 + body.size(), 4) + type + body; }

// A full box starts its body with one version byte and three flag bytes, here always zero.
QByteArray fullBox(const char* type, int version, const QByteArray& body) {
  return box(type, be(version, 1) + be(0, 3) + body);
}

// The payload of the first box of that type found in `file` (a plain search: enough for libheif's own output).
QByteArray payloadOf(const QByteArray& file, const char* type, bool whole = false) {
  // The search lands on the type, which the four size bytes precede. Not found gives -1, and a
  // match before offset 4 has no room for a size, so both return an empty array.
  const qsizetype at = file.indexOf(type);
  if (at < 4) return {};
  const qsizetype size = qsizetype(quint32(uchar(file[at - 4])) << 24 | quint32(uchar(file[at - 3])) << 16 |
                                   quint32(uchar(file[at - 2])) << 8 | quint32(uchar(file[at - 1])));
  // With `whole` the eight header bytes are kept, so the box can be pasted unchanged into another
  // file; without it only the body is returned.
  return whole ? file.mid(at - 4, size) : file.mid(at + 4, size - 8);
}

// Encodes one tile with the real encoder, takes its decoder configuration and coded data, and
// writes a new container around them. Returns false when the encoder, a file access or the search
// for either box fails, which callers report as a missing encoder.
bool makeGridHeic(const QString& path, int columns, int rows) {
  constexpr int side = 512;
  const QString tileFile = path + QStringLiteral(".tile.heic");
  if (!ImageFiles::writeHeic(halves(side, side), tileFile, 30)) return false;
  QFile in(tileFile);
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray tile = in.readAll();
  in.close();
  QFile::remove(tileFile);
  // The configuration is taken as a whole box because it goes straight into the property list; the
  // coded data is taken bare because it gets a new mdat header.
  const QByteArray hvcC = payloadOf(tile, "hvcC", true);
  const QByteArray data = payloadOf(tile, "mdat");
  if (hvcC.isEmpty() || data.isEmpty()) return false;

  const int count = columns * rows;
  const QByteArray ftyp = box("ftyp", QByteArray("heic") + be(0, 4) + "mif1heic");
  // Item 1 is the grid and items 2 to count + 1 are the tiles. A 2 × 2 grid therefore has five
  // items, which is why the item tables announce count + 1 entries.
  auto meta = [&](quint32 dataOffset) {
    QByteArray infe = fullBox("infe", 2, be(1, 2) + be(0, 2) + "grid" + QByteArray(1, '\0'));
    // 0x44 declares four-byte offsets and four-byte lengths, and the zero after it declares no
    // base offset and no index. The entries below must keep exactly these widths.
    QByteArray iloc = be(0x44, 1) + be(0, 1) + be(count + 1, 2);
    // Construction method 1 places the item's data in the idat box, and the length 8 must equal
    // the size of the `grid` payload built further down.
    iloc += be(1, 2) + be(1, 2) + be(0, 2) + be(1, 2) + be(0, 4) + be(8, 4);  // the grid, from idat
    QByteArray refs;
    // The grid has one property, number 3, which is the size of the whole picture. Properties are
    // numbered from 1 in the order they stand in `ipco`.
    QByteArray ipma = be(count + 1, 4) + be(1, 2) + be(1, 1) + be(3, 1);
    for (int id = 2; id <= count + 1; ++id) {
      infe += fullBox("infe", 2, be(id, 2) + be(0, 2) + "hvc1" + QByteArray(1, '\0'));
      // Each tile gets the same offset and length, so 576 tiles add only table entries and no
      // further picture data.
      iloc += be(id, 2) + be(0, 2) + be(0, 2) + be(1, 2) + be(dataOffset, 4) + be(data.size(), 4);
      refs += be(id, 2);
      // Each tile has two properties: 0x81 is property 1, the decoder configuration, with the top
      // bit marking it essential, and 2 is the tile's own size.
      ipma += be(id, 2) + be(2, 1) + be(0x81, 1) + be(2, 1);
    }
    // Rows and columns are stored minus one, and the zero flags select 16-bit output sizes. A grid
    // of 24 columns gives 24 × 512 = 12288, which fits.
    const QByteArray grid =
        be(0, 1) + be(0, 1) + be(rows - 1, 1) + be(columns - 1, 1) + be(columns * side, 2) + be(rows * side, 2);
    // The order here is what the property numbers in `ipma` refer to: configuration, tile size,
    // full size. Moving one means renumbering the associations.
    const QByteArray ipco = box("ipco", hvcC + fullBox("ispe", 0, be(side, 4) + be(side, 4)) +
                                            fullBox("ispe", 0, be(columns * side, 4) + be(rows * side, 4)));
    return fullBox("meta", 0,
                   fullBox("hdlr", 0, be(0, 4) + "pict" + be(0, 12) + QByteArray(1, '\0')) +
                       fullBox("pitm", 0, be(1, 2)) + fullBox("iinf", 0, be(count + 1, 2) + infe) +
                       fullBox("iloc", 1, iloc) + box("idat", grid) +
                       fullBox("iref", 0, box("dimg", be(1, 2) + be(count, 2) + refs)) +
                       box("iprp", ipco + fullBox("ipma", 0, ipma)));
  };
  // The tiles need their absolute position in the file, which depends on the length of meta
  // itself. Offsets are always four bytes wide, so a first build with 0 has the final length; the
  // added 8 skips the mdat header.
  const quint32 offset = quint32(ftyp.size() + meta(0).size() + 8);
  return writeFile(path, ftyp + meta(offset) + box("mdat", data));
}

}  // namespace

TEST(ThumbnailGenerator, NamesFromDiskIdAndIndex) {
  const QString dir = makeTempDir();
  ThumbnailGenerator g(dir, realTools());
  // The stem is disk, id and index joined by "_", and a row without an id is named with 0.
  EXPECT_EQ(ThumbnailGenerator::stem(row(MediaKind::photo, 42), 0), "VOL-1_42_0");
  EXPECT_EQ(ThumbnailGenerator::stem(row(MediaKind::photo, std::nullopt), 3), "VOL-1_0_3");
  // A slash in a network disk's identity would otherwise split the file name into folders, so it
  // becomes %2F; the colon stays as it is.
  EXPECT_EQ(ThumbnailGenerator::safe(QStringLiteral("net:nas.local/Share/A")), "net:nas.local%2FShare%2FA");
  const FileRow r = row(MediaKind::video, 9);
  EXPECT_FALSE(g.cached(r, 0));
  EXPECT_TRUE(g.cachedFilmstrip(r, 8).isEmpty());
  // A JPEG counts when no HEIC is there; the HEIC wins when both are.
  writeFile(dir + QStringLiteral("/VOL-1_9_0.jpg"), "x");
  EXPECT_EQ(g.cached(r, 0), dir + QStringLiteral("/VOL-1_9_0.jpg"));
  writeFile(dir + QStringLiteral("/VOL-1_9_0.heic"), "x");
  EXPECT_EQ(g.cached(r, 0), dir + QStringLiteral("/VOL-1_9_0.heic"));
  // A present thumbnail is returned without reading the source.
  EXPECT_EQ(g.thumbnail(r, QStringLiteral("/nowhere.mov")), dir + QStringLiteral("/VOL-1_9_0.heic"));
  for (int i = 1; i <= 8; ++i) writeFile(dir + QStringLiteral("/VOL-1_9_%1.heic").arg(i), "x");
  // Asking for 8 frames can return 9 files, because index 0, the thumbnail, comes before frames 1
  // to 8.
  EXPECT_EQ(g.cachedFilmstrip(r, 8).size(), 9);
  const FileRow gaps = row(MediaKind::video, 10);
  writeFile(dir + QStringLiteral("/VOL-1_10_2.heic"), "x");
  writeFile(dir + QStringLiteral("/VOL-1_10_5.jpg"), "x");
  // Missing indexes are skipped without leaving empty entries, and the order stays that of the
  // indexes whatever the extension.
  EXPECT_EQ(g.cachedFilmstrip(gaps, 8),
            (QList<QString>{dir + QStringLiteral("/VOL-1_10_2.heic"), dir + QStringLiteral("/VOL-1_10_5.jpg")}));
  // The files that have images, from the names alone: a disk's identity may hold "_"; other names are passed over.
  for (const char* other : {"net:nas%2FA_B_7_3.jpg", "junk.jpg", "X_abc_1.jpg", "_5_1.jpg"})
    writeFile(dir + u'/' + QLatin1String(other), "x");
  using Cached = QSet<std::pair<QString, qint64>>;
  Cached seen;
  // The callback is asked about each file with a valid name until it returns true, so one that
  // returns false sees them all. Id and index are the last two parts: "net:nas%2FA_B_7_3" is disk
  // "net:nas%2FA_B", id 7, index 3.
  EXPECT_FALSE(g.anyCachedFile([&](const QString& disk, qint64 id) {
    seen.insert({disk, id});
    return false;
  }));
  EXPECT_TRUE(g.anyCachedFile([](const QString& disk, qint64 id) { return disk == u"VOL-1" && id == 10; }));
  // The disk comes back in its file-name form, with %2F still in place. A caller comparing it with
  // a row must put the row's identity through `safe` first.
  EXPECT_EQ(seen, (Cached{{QStringLiteral("VOL-1"), 9},
                          {QStringLiteral("VOL-1"), 10},
                          {QStringLiteral("net:nas%2FA_B"), 7}}));
}

TEST(ThumbnailGenerator, VideoThumbnailAndFilmstripFromAClip) {
  const QString src = makeTempDir();
  const QString clip = src + QStringLiteral("/A001.mov");
  ASSERT_TRUE(makeClip(clip, 4, QStringLiteral("testsrc"), QStringLiteral("320x180")));
  // Made on demand; a « % » in a user's folder names stays a character (ffmpeg reads « %d » as a frame number).
  const QString dir = makeTempDir() + QStringLiteral("/Vignettes 100%d");
  ThumbnailGenerator g(dir, realTools());
  // The disk's identity brings a percent sign of its own into the file name, on top of the one in
  // the folder.
  const FileRow r = row(MediaKind::video, 5, std::nullopt, QStringLiteral("net:host/vol"));  // ffprobe's duration
  const QString thumb = g.thumbnail(r, clip);
  EXPECT_TRUE(thumb == dir + "/net:host%2Fvol_5_0.heic" || thumb == dir + "/net:host%2Fvol_5_0.jpg")
      << thumb.toStdString();
  const QImage image = ImageFiles::read(thumb, 1000);
  ASSERT_FALSE(image.isNull());
  // 320 × 180 reduced to a width of 256 is a factor of 0.8, hence a height of 144. The limit of
  // 1000 given to `read` is larger than the thumbnail, so the stored size is what gets measured.
  EXPECT_EQ(image.width(), 256);
  EXPECT_EQ(image.height(), 144);
  const QList<QString> strip = g.filmstrip(r, clip, 8);
  // Unlike `cachedFilmstrip`, `filmstrip` returns only frames 1 to 8, so position i - 1 in the
  // list holds index i. The thumbnail made above is the ninth cached file.
  ASSERT_EQ(strip.size(), 8);
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(QFileInfo(strip[i - 1]).completeBaseName(), QStringLiteral("net:host%2Fvol_5_%1").arg(i));
  EXPECT_EQ(g.cachedFilmstrip(r, 8).size(), 9);
  EXPECT_TRUE(leftovers(dir).isEmpty()) << leftovers(dir).join(u' ').toStdString();
  // A local disk's names have no « % » of their own to keep ffmpeg from reading the folder's.
  EXPECT_FALSE(ImageFiles::read(g.thumbnail(row(MediaKind::video, 11, 4.0), clip), 1000).isNull());
  // A photo's filmstrip is its thumbnail alone.
  const QString photo = src + QStringLiteral("/P.jpg");
  ASSERT_TRUE(writeJpeg(halves(600, 400), photo));
  const auto one = g.filmstrip(row(MediaKind::photo, 6), photo, 8);
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(QFileInfo(one[0]).completeBaseName(), "VOL-1_6_0");
}

TEST(ThumbnailGenerator, FrameTimesAndTheProgramsAsked) {
  const QString tools = makeTempDir();
  const QString jpeg = tools + QStringLiteral("/frame.jpg");
  ASSERT_TRUE(writeJpeg(halves(256, 144), jpeg));
  const QString log = tools + QStringLiteral("/times.log");
  ThumbnailGenerator::Tools t;
  t.ffmpeg = loggingFfmpeg(tools, jpeg, log);
  t.ffprobe = script(tools, QStringLiteral("ffprobe"), "echo ''");  // an answer that is no number
  const QString dir = makeTempDir();
  ThumbnailGenerator g(dir, t);
  // The clips under /card do not exist, and need not: the script never opens its input, so only
  // the requested times matter here.
  g.thumbnail(row(MediaKind::video, 1, 60.0), QStringLiteral("/card/a.mov"));
  g.filmstrip(row(MediaKind::video, 1, 60.0), QStringLiteral("/card/a.mov"), 8);
  g.thumbnail(row(MediaKind::video, 2, 0.0), QStringLiteral("/card/b.mov"));
  g.filmstrip(row(MediaKind::video, 3), QStringLiteral("/card/c.mov"), 2);
  // A thumbnail is taken at the middle, 60 / 2 = 30 s. Frame i of n is taken at the middle of its
  // share, (i - 0.5) × 60 / 8, so 3.75 s for the first and 56.25 s for the last. A duration of
  // zero or one that ffprobe cannot tell gives 0.000, once for the second clip and twice for the
  // two frames of the third.
  EXPECT_EQ(QString::fromUtf8(readFile(log)).split(u'\n', Qt::SkipEmptyParts),
            (QStringList{"30.000", "3.750", "11.250", "18.750", "26.250", "33.750", "41.250", "48.750", "56.250",
                         "0.000", "0.000", "0.000"}));
  EXPECT_TRUE(leftovers(dir).isEmpty());

  // In a French locale (as the application starts for its users) the times still reach ffmpeg with a point.
  const std::string was = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    // The locale belongs to the whole process, so the guard also restores it when the ASSERT below
    // leaves the test early.
    const auto restore = qScopeGuard([&] { std::setlocale(LC_NUMERIC, was.c_str()); });
    // If this locale wrote a point, the check that follows would pass without proving anything.
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    QFile::remove(log);
    g.thumbnail(row(MediaKind::video, 4, 5.0), QStringLiteral("/card/d.mov"));
    EXPECT_EQ(QString::fromUtf8(readFile(log)).trimmed(), QStringLiteral("2.500"));
  } else {
    ADD_FAILURE() << "the fr_FR.UTF-8 locale is not installed (scripts/install-deps makes it)";
  }

  // Programs that are missing, by what each request needs.
  ThumbnailGenerator none(dir, ThumbnailGenerator::Tools{});
  // With a known duration the first program needed is ffmpeg; without one, ffprobe is asked before
  // it and is the one reported.
  EXPECT_EQ(errorOf([&] { none.thumbnail(row(MediaKind::video, 20, 10.0), "/card/x.mov"); }),
            "ffmpeg introuvable (inclus normalement dans l'app ; sinon apt install ffmpeg)");
  EXPECT_EQ(errorOf([&] { none.thumbnail(row(MediaKind::video, 21), "/card/x.mov"); }),
            "ffprobe introuvable (inclus normalement dans l'app ; sinon apt install ffmpeg)");
  // The kind is refused before any program is looked for, so the message does not mention a
  // missing tool.
  EXPECT_EQ(errorOf([&] { none.thumbnail(row(MediaKind::audio, 22), "/card/x.wav"); }),
            "Pas de vignette pour ce type de fichier");
  // The extension alone picks the raw tool, in capitals too, so this clip does not report ffmpeg
  // as missing.
  EXPECT_EQ(errorOf([&] { none.thumbnail(row(MediaKind::video, 23, 10.0), "/card/X.BRAW"); }),
            "Blackmagic RAW non installé");
  std::stop_source stop;
  // The stop is requested before the call, so cancellation must win over the error that the
  // missing photo would give.
  stop.request_stop();
  EXPECT_THROW(none.thumbnail(row(MediaKind::photo, 24), "/card/x.jpg", stop.get_token()), CancellationError);
}

TEST(ThumbnailGenerator, RawClipsGoToTheRawTool) {
  const QString dir = makeTempDir();
  const QString clip = makeTempDir() + QStringLiteral("/A001.BRAW");
  // The file is plain text giving the values the decoder built for this test reports, with no
  // picture data in it.
  writeFile(clip, "width=1024\nheight=512\nfps=25\nframes=100\n");
  ThumbnailGenerator::Tools t;  // neither ffmpeg nor ffprobe
  t.rawTool = QStringLiteral(BRAW_TOOL);
  t.rawLibrary = QStringLiteral(FAKE_RAW_SDK);
  ThumbnailGenerator g(dir, t);
  const QString thumb = g.thumbnail(row(MediaKind::video, 3, 4.0), clip);
  const QImage image = ImageFiles::read(thumb, 1000);
  // 1024 × 512 is divided by 4 to reach the width of 256.
  EXPECT_EQ(image.size(), QSize(256, 128));
  // The middle of a 4 s clip is 2 s, and at 25 frames a second that is frame 50, whose red value
  // is also 50. The margin of 6 allows for lossy compression.
  EXPECT_NEAR(image.pixelColor(10, 10).red(), 50, 6);  // frame 50 of the stand-in decoder, at 2 s
  EXPECT_TRUE(leftovers(dir).isEmpty());
}

TEST(ThumbnailGenerator, PhotosTurnedHeicAndRaw) {
  const QString src = makeTempDir();
  const QString dir = makeTempDir();
  ThumbnailGenerator g(dir, realTools());

  const QString turned = src + QStringLiteral("/IMG_1.JPG");
  ASSERT_TRUE(makeTurnedJpeg(turned, 800, 400));
  QImage image = ImageFiles::read(g.thumbnail(row(MediaKind::photo, 1), turned), 1000);
  // 800 × 400 becomes 400 × 800 once turned, and the longer side, now the height, is reduced to
  // 256. Measuring before turning would give 256 × 128.
  ASSERT_EQ(image.size(), QSize(128, 256));
  EXPECT_GT(image.pixelColor(64, 20).red(), 200);  // the left (red) half is on top once turned
  EXPECT_GT(image.pixelColor(64, 236).blue(), 200);

  const QString heic = src + QStringLiteral("/IMG_2.HEIC");
  ASSERT_TRUE(ImageFiles::writeHeic(halves(640, 480), heic, 80)) << "no HEIC encoder";
  image = ImageFiles::read(g.thumbnail(row(MediaKind::photo, 2), heic), 1000);
  // 640 × 480 times 0.4. The preview of the raw photo below reaches the same size from 1024 × 768,
  // times 0.25.
  EXPECT_EQ(image.size(), QSize(256, 192));

  const QString preview = src + QStringLiteral("/preview.jpg");
  ASSERT_TRUE(writeJpeg(halves(1024, 768), preview, 95));
  const QString raw = src + QStringLiteral("/IMG_3.CR3");
  ASSERT_TRUE(makeRawWithPreview(raw, preview));
  image = ImageFiles::read(g.thumbnail(row(MediaKind::photo, 3), raw), 1000);
  EXPECT_EQ(image.size(), QSize(256, 192));
  EXPECT_TRUE(leftovers(dir).isEmpty());
}

TEST(ThumbnailGenerator, BrokenFilesGiveTheirErrorAndLeaveNothing) {
  const QString src = makeTempDir();
  const QString dir = makeTempDir();
  ThumbnailGenerator g(dir, realTools());
  const QString badPhoto = src + QStringLiteral("/bad.jpg");
  writeFile(badPhoto, QByteArray(5000, 'z'));
  // The message carries the file name without its folder.
  EXPECT_EQ(errorOf([&] { g.thumbnail(row(MediaKind::photo, 1), badPhoto); }), "Aperçu illisible : bad.jpg");
  // An embedded preview of 1000 bytes or fewer does not count.
  const QString tiny = src + QStringLiteral("/tiny.jpg");
  ASSERT_TRUE(writeJpeg(QImage(8, 8, QImage::Format_RGB32), tiny, 10));
  // Checks the test's own premise: a larger preview would count, and the raw file below would then
  // get a thumbnail.
  ASSERT_LE(QFileInfo(tiny).size(), 1000);
  const QString raw = src + QStringLiteral("/small.nef");
  ASSERT_TRUE(makeRawWithPreview(raw, tiny));
  EXPECT_EQ(errorOf([&] { g.thumbnail(row(MediaKind::photo, 2), raw); }), "Aperçu illisible : small.nef");

  const QString badClip = src + QStringLiteral("/bad.mov");
  writeFile(badClip, QByteArray(5000, 'z'));
  const std::string clipError = errorOf([&] { g.thumbnail(row(MediaKind::video, 3, 10.0), badClip); });
  EXPECT_TRUE(clipError.starts_with("ffmpeg a échoué (")) << clipError;
  // The same clip without a duration fails one step earlier, at ffprobe, and the message names
  // that program.
  EXPECT_TRUE(errorOf([&] { g.thumbnail(row(MediaKind::video, 4), badClip); }).starts_with("ffprobe a échoué ("));
  EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());

  // A program that hangs is stopped at the time-out.
  ThumbnailGenerator::Tools t = realTools();
  // "exec" replaces the shell by sleep, so ending the child ends the sleep itself and leaves no
  // orphan running for a minute.
  t.ffmpeg = script(src, QStringLiteral("ffmpeg"), "exec sleep 60");
  t.timeout = 1;
  ThumbnailGenerator hung(dir, t);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(errorOf([&] { hung.thumbnail(row(MediaKind::video, 5, 10.0), badClip); }), "ffmpeg : délai dépassé (1 s)");
  // Well below the 60 s of the sleep, so waiting for it would fail the test, yet far above the 1 s
  // limit to leave room on a slow machine.
  EXPECT_LT(clock.elapsed(), 20000);
  EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

TEST(ThumbnailGenerator, AHeicGridClaimingMorePixelsThanAnyCameraIsRefusedAndOthersStillRead) {
  const QString src = makeTempDir();
  const QString dir = makeTempDir();
  ThumbnailGenerator g(dir, realTools());
  struct Case {
    int columns, rows;
    bool read;
  };
  // 1024 × 1024; 11776 × 8704, the size of the largest cameras' own HEIF; 12288 × 12288 from a file of a few
  // kilobytes, which libheif would decode whole.
  const Case cases[] = {{2, 2, true}, {23, 17, true}, {24, 24, false}};
  qint64 id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    const QString name = QStringLiteral("GRID_%1x%2.HEIC").arg(c.columns).arg(c.rows);
    const QString path = src + QLatin1Char('/') + name;
    ASSERT_TRUE(makeGridHeic(path, c.columns, c.rows)) << "no HEIC encoder";
    // The files stay small in each case, so a refusal can only come from the size the grid claims
    // and not from the bytes on disk.
    ASSERT_LT(QFileInfo(path).size(), 64 * 1024);
    const QImage direct = ImageFiles::read(path, ThumbnailGenerator::width);
    if (c.read) {
      // The expected size is the full grid fitted into 256 × 256: 11776 × 8704 gives 256 × 189.
      EXPECT_EQ(direct.size(), QSize(c.columns * 512, c.rows * 512).scaled(256, 256, Qt::KeepAspectRatio));
      EXPECT_EQ(ImageFiles::read(g.thumbnail(row(MediaKind::photo, ++id), path), 1000).size(), direct.size());
    } else {
      EXPECT_TRUE(direct.isNull());
      EXPECT_EQ(errorOf([&] { g.thumbnail(row(MediaKind::photo, ++id), path); }),
                "Aperçu illisible : " + name.toStdString());
    }
  }
  // One thumbnail for each of the two grids that can be read; the refused one adds no file.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);
  EXPECT_TRUE(leftovers(dir).isEmpty());
}

TEST(ThumbnailGenerator, AnImageWrittenToAFullDiskIsAFailedWrite) {
  // /dev/full takes the file open and refuses every byte with "no space left", as a full cache disk does.
  const QImage image = halves(64, 48);
  EXPECT_FALSE(ImageFiles::writeHeic(image, QStringLiteral("/dev/full"), 50));
  EXPECT_FALSE(ImageFiles::writeJpeg(image, QStringLiteral("/dev/full"), 50));
  const QString dir = makeTempDir();
  // The same image written to an ordinary folder shows that the failures above come from the disk
  // and not from the encoder.
  EXPECT_TRUE(ImageFiles::writeHeic(image, dir + QStringLiteral("/a.heic"), 50));
  EXPECT_TRUE(ImageFiles::writeJpeg(image, dir + QStringLiteral("/a.jpg"), 50));
  EXPECT_EQ(ImageFiles::read(dir + QStringLiteral("/a.heic"), 100).size(), QSize(64, 48));
  EXPECT_EQ(ImageFiles::read(dir + QStringLiteral("/a.jpg"), 100).size(), QSize(64, 48));
}

TEST(ThumbnailGenerator, AThumbnailLeftEmptyByAPowerCutIsMadeAgain) {
  // A file renamed into place just before the power went can come back empty: it is no thumbnail.
  const QString src = makeTempDir();
  const QString dir = makeTempDir();
  ThumbnailGenerator g(dir, realTools());
  const QString photo = src + QStringLiteral("/IMG_1.JPG");
  ASSERT_TRUE(writeJpeg(halves(640, 480), photo));
  const QString clip = src + QStringLiteral("/C0001.MP4");
  ASSERT_TRUE(makeClip(clip, 2));
  struct Case {
    MediaKind kind;
    qint64 id;
    int index;
    const char* extension;
  };
  // Covers both extensions a thumbnail may have, and a filmstrip frame in the middle of its strip.
  const Case cases[] = {{MediaKind::photo, 1, 0, ".heic"},
                        {MediaKind::photo, 2, 0, ".jpg"},
                        {MediaKind::video, 3, 2, ".heic"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const FileRow r = row(c.kind, c.id, 2.0);
    writeFile(dir + u'/' + ThumbnailGenerator::stem(r, c.index) + QLatin1String(c.extension), {});
    EXPECT_FALSE(g.cached(r, c.index));
    // Index 2 is at position 1 of the strip. `value` returns an empty string when the strip is too
    // short, so the read below fails the test instead of going out of range.
    const QString made = c.index == 0 ? g.thumbnail(r, photo) : g.filmstrip(r, clip, 4).value(c.index - 1);
    EXPECT_FALSE(ImageFiles::read(made, 1000).isNull()) << made.toStdString();
    // The new file may have another extension than the empty one, so the lookup must skip the
    // empty file and return exactly what was just made.
    EXPECT_EQ(g.cached(r, c.index), made);
  }
  EXPECT_TRUE(leftovers(dir).isEmpty());
}

TEST(ThumbnailGenerator, AFailingFrameKeepsTheEarlierOnesAndOnlyTheMissingAreMadeNext) {
  const QString tools = makeTempDir();
  const QString jpeg = tools + QStringLiteral("/frame.jpg");
  ASSERT_TRUE(writeJpeg(halves(256, 144), jpeg));
  const QString log = tools + QStringLiteral("/times.log");
  const QString dir = makeTempDir();
  ThumbnailGenerator::Tools t;
  // 18.750 is the third of eight frames over 60 s, so two frames are finished before the script
  // exits with 3.
  t.ffmpeg = loggingFfmpeg(tools, jpeg, log, "18.750");
  const FileRow r = row(MediaKind::video, 8, 60.0);
  EXPECT_TRUE(
      errorOf([&] { ThumbnailGenerator(dir, t).filmstrip(r, "/card/a.mov", 8); }).starts_with("ffmpeg a échoué (3)"));
  // A new generator sees the two finished frames, so they were kept in the folder and not in the
  // object that failed.
  ThumbnailGenerator g(dir, t);
  EXPECT_EQ(g.cachedFilmstrip(r, 8).size(), 2);
  // Starting an empty log makes the comparison below show the second run alone.
  QFile::remove(log);
  t.ffmpeg = loggingFfmpeg(makeTempDir(), jpeg, log);
  EXPECT_EQ(ThumbnailGenerator(dir, t).filmstrip(r, "/card/a.mov", 8).size(), 8);
  // Six times for a result of eight files: the first two frames come from the cache and ffmpeg is
  // not run for them.
  EXPECT_EQ(QString::fromUtf8(readFile(log)).split(u'\n', Qt::SkipEmptyParts),
            (QStringList{"18.750", "26.250", "33.750", "41.250", "48.750", "56.250"}));
  EXPECT_TRUE(leftovers(dir).isEmpty());
}

TEST(ThumbnailGenerator, TwoRequestsForOneFileAtOnceNeverShareTheirFiles) {
  const QString src = makeTempDir();
  const QString clip = src + QStringLiteral("/A.mov");
  ASSERT_TRUE(makeClip(clip, 2));
  const QString dir = makeTempDir();
  for (int round = 0; round < 3; ++round) {
    // Each round has its own id, so the threads start with nothing cached and really make the same
    // file at the same time.
    const FileRow r = row(MediaKind::video, 100 + round, 2.0);
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&] {
        // An exception leaving a thread's function would end the whole test program, so it is
        // counted here and checked after the join.
        try {
          ThumbnailGenerator(dir, realTools()).thumbnail(r, clip);
        } catch (const std::exception&) {
          ++failures;
        }
      });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(ThumbnailGenerator(dir, realTools()).cached(r, 0));
  }
  EXPECT_TRUE(leftovers(dir).isEmpty());
}

// A series makes the same thumbnails and says the same failures as photos made one by one, with one exiftool for
// all of them where each lone photo starts its own.
TEST(ThumbnailGenerator, ASeriesReadsEveryPreviewThroughOneExifTool) {
  const QString src = makeTempDir();
  const QString tools = makeTempDir();
  const QString starts = tools + QStringLiteral("/starts");
  ThumbnailGenerator::Tools t = realTools();
  // Logs one line for each launch and then becomes the real exiftool with the same arguments, so
  // the log counts processes and not photos.
  t.exiftool = script(tools, QStringLiteral("exiftool"),
                      "echo start >> '" + starts.toUtf8() + "'\nexec /usr/bin/exiftool \"$@\"");

  const QString preview = src + QStringLiteral("/preview.jpg");
  ASSERT_TRUE(writeJpeg(halves(1024, 768), preview, 95));
  const QString tiny = src + QStringLiteral("/tiny.jpg");
  ASSERT_TRUE(writeJpeg(QImage(8, 8, QImage::Format_RGB32), tiny, 10));
  struct Photo {
    QString name;
    std::string error;  // empty: a thumbnail 256 wide
  };
  // Failing photos stand between good ones, so the list also shows that a failure does not disturb
  // the photo after it in a series.
  const QList<Photo> photos{{QStringLiteral("A.CR3"), {}},
                            {QStringLiteral("bad.jpg"), "Aperçu illisible : bad.jpg"},
                            {QStringLiteral("B.NEF"), {}},
                            {QStringLiteral("small.nef"), "Aperçu illisible : small.nef"},
                            {QStringLiteral("missing.ARW"), "Aperçu illisible : missing.ARW"},
                            {QStringLiteral("C.CR3"), {}}};
  const auto make = [&](const QString& name) {
    const QString path = src + u'/' + name;
    // This photo is deliberately not created: a missing file must give the same message as an
    // unreadable one.
    if (name == QStringLiteral("missing.ARW")) return true;
    if (name == QStringLiteral("bad.jpg")) return writeFile(path, QByteArray(5000, 'z')), true;
    return makeRawWithPreview(path, name == QStringLiteral("small.nef") ? tiny : preview);
  };
  for (const Photo& p : photos) ASSERT_TRUE(make(p.name)) << p.name.toStdString();

  for (const bool inSeries : {false, true}) {
    SCOPED_TRACE(inSeries ? "series" : "one by one");
    // The log and the cache folder are both renewed for each pass. With the old folder the second
    // pass would find its thumbnails ready and start nothing.
    QFile::remove(starts);
    const QString dir = makeTempDir();
    const ThumbnailGenerator g(dir, t);
    std::optional<ThumbnailGenerator::Series> series;
    if (inSeries) series.emplace();
    qint64 id = 0;
    for (const Photo& p : photos) {
      std::string error;
      QString made;
      try {
        made = g.thumbnail(row(MediaKind::photo, ++id), src + u'/' + p.name, {}, series ? &*series : nullptr);
      } catch (const std::exception& e) {
        error = e.what();
      }
      EXPECT_EQ(error, p.error) << p.name.toStdString();
      if (p.error.empty()) {
        EXPECT_EQ(ImageFiles::read(made, 1000).size(), QSize(256, 192)) << p.name.toStdString();
      }
    }
    // Closes the series before its launches are counted.
    series.reset();
    const qsizetype started = QString::fromUtf8(readFile(starts)).count(QStringLiteral("start"));
    // One by one, all six photos start an exiftool, the damaged JPEG and the missing file
    // included, since each falls back to looking for an embedded preview.
    EXPECT_EQ(started, inSeries ? 1 : photos.size());
    EXPECT_TRUE(leftovers(dir).isEmpty());
  }
}

// An exiftool of a series that hangs is stopped at each photo's limit, and the next photo starts a fresh one.
TEST(ThumbnailGenerator, AHungExifToolOfASeriesCostsEachPhotoItsLimit) {
  const QString src = makeTempDir();
  const QString tools = makeTempDir();
  ThumbnailGenerator::Tools t = realTools();
  // This script swallows its input and never answers, so a request is accepted but its reply does
  // not come. It ends by itself when its input is closed.
  t.exiftool =
      script(tools, QStringLiteral("exiftool"), "echo start >> '" + tools.toUtf8() + "/starts'\ncat > /dev/null");
  t.timeout = 1;
  writeFile(src + QStringLiteral("/A.CR3"), QByteArray(5000, 'z'));
  const ThumbnailGenerator g(makeTempDir(), t);
  ThumbnailGenerator::Series series;
  QElapsedTimer clock;
  clock.start();
  // The same file is asked for under two ids. The error is the usual one for an unreadable
  // preview, not a time-out message.
  for (qint64 id = 1; id <= 2; ++id)
    EXPECT_EQ(errorOf([&] { g.thumbnail(row(MediaKind::photo, id), src + QStringLiteral("/A.CR3"), {}, &series); }),
              "Aperçu illisible : A.CR3");
  EXPECT_LT(clock.elapsed(), 20000);
  // Two lines show that the second photo did not wait on the process stopped for the first.
  EXPECT_EQ(readFile(tools + QStringLiteral("/starts")), QByteArray("start\nstart\n"));
}

// The application quitting ends the exiftool a photo's preview waits on: the photo's end is told as that stop, which
// the logs leave out, never as an unreadable preview.
TEST(ThumbnailGeneratorDeathTest, AnExifToolEndedByTheQuittingApplicationIsNoUnreadablePreview) {
  // This style runs the test program again for the child, so the statement starts in a fresh
  // process without threads inherited from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The main thread waits at most 500 × 10 ms for the script to log its start, then 100 ms more,
  // so that endAll meets a running exiftool. Exit code 0 requires the reason `stopped`; another
  // exception, or none, leaves `reason` empty and gives 1.
  EXPECT_EXIT(
      {
        const QString src = makeTempDir();
        const QString tools = makeTempDir();
        ThumbnailGenerator::Tools t = realTools();
        t.exiftool =
            script(tools, QStringLiteral("exiftool"), "echo start >> '" + tools.toUtf8() + "/starts'\nexec sleep 30");
        writeFile(src + QStringLiteral("/A.CR3"), QByteArray(5000, 'z'));
        const ThumbnailGenerator g(makeTempDir(), t);
        std::optional<ToolError::Reason> reason;
        std::thread photo([&] {
          try {
            g.thumbnail(row(MediaKind::photo), src + QStringLiteral("/A.CR3"), {});
          } catch (const ToolError& e) {
            // Written by the photo's thread and read only after the join, so it needs no lock.
            reason = e.reason();
          } catch (const std::exception&) {
          }
        });
        for (int i = 0; i < 500 && !QFile::exists(tools + QStringLiteral("/starts")); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ChildProcess::endAll();
        photo.join();
        std::_Exit(reason == ToolError::Reason::stopped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The cases of the test below that do not end as the quit's stop, one bit each.
int picturesNotStoppedOnceQuitting() {
  // Returns 0 when all is well, and the caller uses the result as the exit status. The bits are 1
  // for ffprobe, 2 for ffmpeg, 4 for a lone exiftool and 8 for one in a series, so a status of 5
  // means that the first and third cases went wrong.
  const QString src = makeTempDir();
  writeFile(src + QStringLiteral("/C0001.MP4"), QByteArray(5000, 'v'));
  writeFile(src + QStringLiteral("/A.CR3"), QByteArray(5000, 'z'));
  const ThumbnailGenerator g(makeTempDir(), realTools());
  ThumbnailGenerator::Series series;
  const struct {
    MediaKind kind;
    std::optional<double> duration;  // none: ffprobe is asked first
    const char* file;
    ThumbnailGenerator::Series* series;
  } cases[] = {{MediaKind::video, std::nullopt, "C0001.MP4", nullptr},
               {MediaKind::video, 2.0, "C0001.MP4", nullptr},
               {MediaKind::photo, std::nullopt, "A.CR3", nullptr},
               {MediaKind::photo, std::nullopt, "A.CR3", &series}};
  // Comes before the first request, so each helper is refused at its launch; the test above covers
  // a helper that is already running.
  ChildProcess::endAll();
  int wrong = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    std::optional<ToolError::Reason> reason;
    try {
      g.thumbnail(row(c.kind, qint64(i + 1), c.duration), src + QLatin1Char('/') + QLatin1String(c.file), {}, c.series);
    } catch (const ToolError& e) {
      reason = e.reason();
    } catch (const std::exception&) {
    }
    // An empty reason also counts as wrong, so a thumbnail that succeeds or throws another type of
    // exception sets the bit.
    if (reason != ToolError::Reason::stopped) wrong |= 1 << i;
  }
  return wrong;
}

// Once the application is quitting, a helper a picture still needs is not started: the clip or photo ends as the
// quit's stop, which the logs leave out, never as a helper that could not be launched or an unreadable preview.
TEST(ThumbnailGeneratorDeathTest, AHelperRefusedAsTheApplicationQuitsIsTheQuitsStop) {
  // endAll keeps later helpers from starting in its process, so running it in the child leaves the
  // other tests unaffected.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(picturesNotStoppedOnceQuitting()), ::testing::ExitedWithCode(0), "");
}
