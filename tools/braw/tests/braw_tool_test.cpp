/*
 * Runs the built tool as a separate process and checks its exit status, both output streams and
 * the JPEG it leaves; the last test calls frameIndex and json directly. A clip is a small text
 * file that the fake decoder reads, so each case spells out its size, rate, frame count and the
 * step that is to fail. The fake decoder puts the frame number into the red channel, which is how
 * the image test knows which frame was taken.
 */
#include "tools/braw/braw_tool.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>

using namespace vantel::test;

namespace {

struct ToolRun {
  // Stays -1 when the process does not start, crashes or runs past the minute allowed, a value
  // that no test expects.
  int status = -1;
  QByteArray out, err;
};

ToolRun braw(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(BRAW_TOOL), args);
  ToolRun r;
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return r;
  r.status = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

const QString sdk = QStringLiteral(FAKE_RAW_SDK);

QString clip(const QByteArray& text) {
  // Numbers the clips so that each call writes a file of its own name.
  static int n = 0;
  QString path = makeTempDir() + QStringLiteral("/A%1.braw").arg(++n);
  writeFile(path, text);
  return path;
}

// Ends with a line break, so a case can append a line such as fail=read. lens_type is present but
// empty, which is not the same to the decoder as a missing entry.
const QByteArray plain =
    "width=1920\nheight=1080\nfps=25\nframes=250\ncamera_type=Pocket 6K\nlens_type=\n"
    "date_recorded=2024:05:01\nmanufacturer=Blackmagic Design\n";

}  // namespace

TEST(BrawTool, MissingArgumentsGiveTheUsageLineOrNothingAndTwo) {
  const QByteArray usage = "usage : vantel-braw <dossier-bibliothèque> info|image <clip.braw> [seconde sortie.jpg]\n";
  // Counts bytes, not characters: the è takes two in UTF-8, so 87 characters make 88 bytes.
  EXPECT_EQ(usage.size(), 88);
  // With the program's own name these make argc 1, 2 and 3, all below the 4 that run asks for.
  for (const QStringList& args : {QStringList{}, QStringList{sdk}, QStringList{sdk, QStringLiteral("info")}}) {
    const ToolRun r = braw(args);
    EXPECT_EQ(r.status, 2) << args.join(u' ').toStdString();
    EXPECT_EQ(r.err, usage);
    EXPECT_TRUE(r.out.isEmpty());
  }
  // "image" without its time and output: 2, nothing written, nothing loaded (the folder need not exist).
  const QString c = clip(plain);
  // These make argc 4 and 5, enough for "info" but short of the 6 that "image" needs. Had the tool
  // tried to load the folder first, the status would be 1 and not 2.
  for (const QStringList& args :
       {QStringList{QStringLiteral("/nowhere"), QStringLiteral("image"), c},
        QStringList{QStringLiteral("/nowhere"), QStringLiteral("image"), c, QStringLiteral("1")}}) {
    const ToolRun r = braw(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.isEmpty());
  }
}

TEST(BrawTool, WhatCannotBeOpenedOrAskedExitsOne) {
  const QString good = clip(plain);
  const QString out = makeTempDir() + QStringLiteral("/f.jpg");
  // The cases fail at different points: loading, opening, choosing the mode, reading, setting the
  // format, decoding and writing. Modes are compared exactly, so INFO is as unknown as frame.
  struct Case {
    const char* what;
    QStringList args;
  } cases[] = {
      {"no decoder in the folder", {makeTempDir(), QStringLiteral("info"), good}},
      {"clip that does not open", {sdk, QStringLiteral("info"), clip("fail=open\nwidth=8\n")}},
      {"missing clip", {sdk, QStringLiteral("info"), QStringLiteral("/nowhere/x.braw")}},
      {"mode in capitals", {sdk, QStringLiteral("INFO"), good}},
      {"unknown mode", {sdk, QStringLiteral("frame"), good, QStringLiteral("1"), out}},
      {"read fails", {sdk, QStringLiteral("image"), clip(plain + "fail=read\n"), QStringLiteral("1"), out}},
      {"decode fails", {sdk, QStringLiteral("image"), clip(plain + "fail=decode\n"), QStringLiteral("1"), out}},
      {"format refused", {sdk, QStringLiteral("image"), clip(plain + "fail=format\n"), QStringLiteral("1"), out}},
      {"clip without frames",
       {sdk, QStringLiteral("image"), clip("width=64\nheight=32\nfps=25\nframes=0\n"), QStringLiteral("4"), out}},
      {"output folder missing",
       {sdk, QStringLiteral("image"), good, QStringLiteral("1"), QStringLiteral("/nowhere/f.jpg")}},
  };
  for (const Case& c : cases) {
    const ToolRun r = braw(c.args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_TRUE(r.out.isEmpty()) << c.what;
    EXPECT_TRUE(r.err.isEmpty()) << c.what;
    // The cases that name this path fail before writeJPEG opens its file, so not even an empty one
    // may appear.
    EXPECT_FALSE(QFile::exists(out)) << c.what;
  }
}

TEST(BrawTool, InfoPrintsOneLineByteForByte) {
  // The second clip holds \t and \n as two characters each. The fake decoder turns them into
  // control bytes and json drops them, giving Zeiss50mm. In the third, a text of 1023 bytes is
  // kept and one of 1024 comes out empty.
  struct Case {
    const char* what;
    QByteArray clip;
    QByteArray line;
  } cases[] = {
      {"plain", plain,
       R"({"largeur":1920,"hauteur":1080,"images_par_seconde":25,"images":250,"camera":"Pocket 6K","objectif":"","date":"2024:05:01","fabricant":"Blackmagic Design"})"
       "\n"},
      {"odd rate, quote, backslash, control bytes, accents, missing entries",
       "width=4096\nheight=2160\nfps=23.976\nframes=18446744073709551615\ncamera_type=URSA \"Mini\" \\ Pro\n"
       "lens_type=Zeiss\\t50\\nmm é\n",
       R"({"largeur":4096,"hauteur":2160,"images_par_seconde":23.976,"images":18446744073709551615,"camera":"URSA \"Mini\" \\ Pro","objectif":"Zeiss50mm é","date":"","fabricant":""})"
       "\n"},
      {"rate that cannot be read, too long a text",
       "width=8\nheight=8\nframes=3\nfps=29.97\nmanufacturer=" + QByteArray(1024, 'x') +
           "\ncamera_type=" + QByteArray(1023, 'y') + "\n",
       R"({"largeur":8,"hauteur":8,"images_par_seconde":29.97,"images":3,"camera":")" + QByteArray(1023, 'y') +
           R"(","objectif":"","date":"","fabricant":""})"
           "\n"},
      {"no rate at all", "width=8\nheight=8\nframes=3\n",
       R"({"largeur":8,"hauteur":8,"images_par_seconde":0,"images":3,"camera":"","objectif":"","date":"","fabricant":""})"
       "\n"},
  };
  for (const Case& c : cases) {
    const QString path = clip(c.clip);
    const ToolRun r = braw({sdk, QStringLiteral("info"), path});
    EXPECT_EQ(r.status, 0) << c.what;
    // The rate is a float printed with %g, whose six significant digits give 23.976 and not the
    // longer expansion of the stored value. A rate that the decoder refuses to give prints as 0.
    EXPECT_EQ(r.out, c.line) << c.what;
    EXPECT_TRUE(r.err.isEmpty());
    // Extra arguments change nothing.
    EXPECT_EQ(braw({sdk, QStringLiteral("info"), path, QStringLiteral("3"), QStringLiteral("x.jpg"),
                    QStringLiteral("more")})
                  .out,
              c.line)
        << c.what;
  }
}

TEST(BrawTool, ImageWritesTheAskedFrameAsJpegAtQuarterSize) {
  const QString path = clip(plain);  // 25 images a second, 250 frames
  const QString dir = makeTempDir();
  // The frame is seconds × 25, truncated: 2.5 gives 62.5 and so 62, 9.99 gives 249.75 and so 249,
  // 4.03 gives 100.75 and so 100. A million seconds is capped at the last frame, 249.
  struct Case {
    QString seconds;
    int frame;
  } cases[] = {{QStringLiteral("2.5"), 62},   {QStringLiteral("0"), 0},      {QStringLiteral("-3"), 0},
               {QStringLiteral("abc"), 0},    {QStringLiteral("9.99"), 249}, {QStringLiteral("1e6"), 249},
               {QStringLiteral("4.03x"), 100}};
  for (const Case& c : cases) {
    const QString out = dir + QStringLiteral("/f.jpg");
    writeFile(out, "old content");  // replaced
    const ToolRun r = braw({sdk, QStringLiteral("image"), path, c.seconds, out});
    ASSERT_EQ(r.status, 0) << c.seconds.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(readFile(out).startsWith("\xFF\xD8\xFF"));
    QImage image(out, "JPEG");
    ASSERT_FALSE(image.isNull()) << c.seconds.toStdString();
    // A quarter of 1920 × 1080 on each side.
    EXPECT_EQ(image.size(), QSize(480, 270));
    EXPECT_FALSE(image.hasAlphaChannel());
    const QColor px = image.pixelColor(100, 100);
    // JPEG is lossy, hence the tolerance of 3. The image is one flat colour, so the pixel chosen
    // does not matter.
    EXPECT_NEAR(px.red(), c.frame % 256, 3) << c.seconds.toStdString();
    EXPECT_NEAR(px.blue(), 77, 3);
  }
  // A clip whose frame rate reads 0 decodes frame 0.
  const QString still = clip("width=64\nheight=32\nfps=0\nframes=9\n");
  const QString out = dir + QStringLiteral("/s.jpg");
  ASSERT_EQ(braw({sdk, QStringLiteral("image"), still, QStringLiteral("5"), out}).status, 0);
  EXPECT_EQ(QImage(out).size(), QSize(16, 8));
  EXPECT_NEAR(QImage(out).pixelColor(1, 1).red(), 0, 3);
}

TEST(BrawTool, FrameIndexAndJsonRules) {
  EXPECT_EQ(BrawTool::frameIndex(1.0, 23.976f, 100), 23u);
  // NaN is not above 0 in a comparison, so it takes the same path as a rate of 0.
  EXPECT_EQ(BrawTool::frameIndex(1.0, std::nanf(""), 100), 0u);
  EXPECT_EQ(BrawTool::frameIndex(1.0, -25.0f, 100), 0u);
  EXPECT_EQ(BrawTool::frameIndex(100.0, 25.0f, 0), 0u);  // a count of 0 never lets an index through
  EXPECT_EQ(BrawTool::frameIndex(100.0, 25.0f, 1), 0u);
  // The product is far beyond 64 bits: it is held at UINT64_MAX first and then capped at 99, the
  // last of 100 frames.
  EXPECT_EQ(BrawTool::frameIndex(1e30, 25.0f, 100), 99u);
  // The byte 0x01 is dropped while 0x7F passes, since only bytes below 0x20 are left out.
  EXPECT_EQ(BrawTool::json("a\"b\\c\x01\x7F"), "\"a\\\"b\\\\c\x7F\"");
}
