/*
 * Checks the XML that lists clips in nested bins, with their rates, frame counts, notes and file
 * addresses. The document tests build a map from bin path to clips and compare the result with an
 * exact text, or read single tags back with an XML reader, so that escaping is judged by what a
 * reader gets. Rates and addresses are also tested by direct calls. Three tests run xmllint, which
 * must be installed for them to pass.
 */
#include "core/ingest/premiere_xml.h"

#include "core/ingest/tests/report_fixture.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cmath>

using namespace vantel::test;
using PremiereXML::Clip;

namespace {

const QString kHead =
    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n");

// xmllint's verdict on a document written to a file.
int xmllint(const QString& text) {
  const QString path = makeTempDir(QStringLiteral("xml")) + QStringLiteral("/doc.xml");
  if (!writeFile(path, text.toUtf8())) return -2;
  QByteArray out;
  const int rc = runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &out);
  if (rc != 0) ADD_FAILURE() << out.toStdString();
  return rc;
}

// The texts of every element with this tag, in document order, as an XML reader sees them.
QStringList texts(const QString& xml, const QString& tag) {
  QStringList found;
  QXmlStreamReader r(xml);
  // readElementText reports an error on a child element, so the tag must name an element that
  // holds text only. A parse error also ends this loop, which is why hasError is checked
  // afterwards: the list could be cut short.
  while (!r.atEnd())
    if (r.readNext() == QXmlStreamReader::StartElement && r.name() == tag) found.append(r.readElementText());
  EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
  return found;
}

}  // namespace

TEST(PremiereXML, EmptyMapGivesTheTopBinAlone) {
  EXPECT_EQ(PremiereXML::document(QStringLiteral("Carte"), {}),
            kHead + QStringLiteral("<bin><name>Carte</name><children>\n</children></bin>\n</xmeml>\n"));
}

TEST(PremiereXML, BinsNestClipsSortAndNumbersRunDepthFirst) {
  const QString root = QStringLiteral("/Volumes/TRAVAIL A/P-X/");
  // A.mov gets number 1 although it is given after b.mov, and a bin's own clips precede its
  // sub-bins. 0.01 s at 25 is a quarter of a frame and is raised to 1; b.mov has no fps, so its 2
  // s count at 25 as 50 frames. A width without a height writes no size, and no keywords means no
  // note. In the address the space is percent-encoded, while & stays and is escaped for the XML.
  const QMap<QString, QList<Clip>> bins{
      {QString(),
       {Clip{root + QStringLiteral("b.mov"), 2.0, std::nullopt, std::nullopt, std::nullopt, {}},
        Clip{root + QStringLiteral("A.mov"), 0.01, 25.0, 1920, std::nullopt, {}}}},
      {QStringLiteral("2-RUSHS/2024-05-01_FX6"),
       {Clip{root + QStringLiteral("2-RUSHS/2024-05-01_FX6/c&d é.mov"),
             10.0,
             29.97,
             1920,
             1080,
             {QStringLiteral("FX6"), QStringLiteral("forêt")}}}},
  };
  const QString expected =
      kHead + QStringLiteral("<bin><name>T &amp; &quot;x&quot; l'été</name><children>\n") +
      QStringLiteral(
          "<clip id=\"clip-1\"><name>A.mov</name><duration>1</duration><rate><timebase>25</timebase><ntsc>FALSE</ntsc>"
          "</rate><media><video><track><clipitem id=\"clipitem-1\"><name>A.mov</name><file id=\"file-1\">"
          "<name>A.mov</name><pathurl>file://localhost/Volumes/TRAVAIL%20A/P-X/A.mov</pathurl><rate><timebase>25"
          "</timebase><ntsc>FALSE</ntsc></rate><duration>1</duration></file></clipitem></track></video></media>"
          "</clip>\n") +
      QStringLiteral(
          "<clip id=\"clip-2\"><name>b.mov</name><duration>50</duration><rate><timebase>25</timebase><ntsc>FALSE"
          "</ntsc></rate><media><video><track><clipitem id=\"clipitem-2\"><name>b.mov</name><file id=\"file-2\">"
          "<name>b.mov</name><pathurl>file://localhost/Volumes/TRAVAIL%20A/P-X/b.mov</pathurl><rate><timebase>25"
          "</timebase><ntsc>FALSE</ntsc></rate><duration>50</duration></file></clipitem></track></video></media>"
          "</clip>\n") +
      QStringLiteral("<bin><name>2-RUSHS</name><children>\n<bin><name>2024-05-01_FX6</name><children>\n") +
      QStringLiteral(
          "<clip id=\"clip-3\"><name>c&amp;d é.mov</name><duration>300</duration><rate><timebase>30</timebase>"
          "<ntsc>TRUE</ntsc></rate><media><video><track><clipitem id=\"clipitem-3\"><name>c&amp;d é.mov</name>"
          "<file id=\"file-3\"><name>c&amp;d é.mov</name><pathurl>file://localhost/Volumes/TRAVAIL%20A/P-X/"
          "2-RUSHS/2024-05-01_FX6/c&amp;d%20%C3%A9.mov</pathurl><rate><timebase>30</timebase><ntsc>TRUE</ntsc>"
          "</rate><duration>300</duration><media><video><samplecharacteristics><width>1920</width><height>1080"
          "</height></samplecharacteristics></video></media></file></clipitem></track></video></media>"
          "<logginginfo><lognote>FX6, forêt</lognote></logginginfo></clip>\n") +
      QStringLiteral("</children></bin>\n</children></bin>\n</children></bin>\n</xmeml>\n");
  const QString doc = PremiereXML::document(QStringLiteral("T & \"x\" l'été"), bins);
  EXPECT_EQ(doc.toStdString(), expected.toStdString());
  EXPECT_EQ(xmllint(doc), 0);
}

TEST(PremiereXML, RateGivesTimebaseAndNtsc) {
  // The timebase is the nearest whole rate, so 24.5 gives 25. The ntsc flag says that fps is off
  // that number by more than a small tolerance: 24.005 still counts as 24, 23.976 does not. A
  // missing, zero, negative or NaN fps falls back to 25 without the flag.
  const struct {
    std::optional<double> fps;
    int timebase;
    bool ntsc;
  } cases[] = {
      {std::nullopt, 25, false}, {0.0, 25, false},  {-30.0, 25, false}, {std::nan(""), 25, false},
      {25.0, 25, false},         {29.97, 30, true}, {23.976, 24, true}, {59.94, 60, true},
      {24.005, 24, false},       {24.5, 25, true},  {50.0, 50, false},
  };
  for (const auto& c : cases) {
    const PremiereXML::Rate r = PremiereXML::rate(c.fps);
    EXPECT_EQ(r.timebase, c.timebase) << (c.fps ? *c.fps : -1);
    EXPECT_EQ(r.ntsc, c.ntsc) << (c.fps ? *c.fps : -1);
  }
}

TEST(PremiereXML, FrameCountIsAtLeastOneForAnyDuration) {
  // An absent duration gives 0 frames; a given one is rounded and gives at least 1. 2 s at 29.97
  // is 59.94, hence 60. A missing fps counts as 25, but a given 0 leaves 1 frame for 3 s, not 75.
  const struct {
    std::optional<double> duration;
    std::optional<double> fps;
    const char* frames;
  } cases[] = {
      {std::nullopt, 25.0, "0"}, {2.0, std::nullopt, "50"}, {0.01, 25.0, "1"}, {0.0, 25.0, "1"}, {0.1, 10.0, "1"},
      {0.3, 10.0, "3"},          {2.0, 29.97, "60"},        {3.0, 0.0, "1"},   {1.0, 2.5, "3"},
  };
  for (const auto& c : cases) {
    const QString doc =
        PremiereXML::document(QStringLiteral("t"),
                              {{QString(), {Clip{QStringLiteral("/a.mov"), c.duration, c.fps, {}, {}, {}}}}});
    // The count is written twice, for the clip and for its file.
    EXPECT_EQ(texts(doc, QStringLiteral("duration")), QStringList({c.frames, c.frames}))
        << (c.duration ? *c.duration : -1) << " s at " << (c.fps ? *c.fps : -1);
  }
}

TEST(PremiereXML, HostileNamesKeepTheDocumentWellFormed) {
  // Every control character, markup characters, a non-character and an unpaired surrogate.
  QString name;
  for (char16_t u = 1; u < 0x20; ++u) name += QChar(u);
  name += QStringLiteral("<&>\"'\x7f");
  name += QChar(0xFFFE);
  name += QChar(0xD800);
  name += QStringLiteral("é.mov");
  const QString folder = QStringLiteral("bin <&>\n\"1\"");
  const QList<Clip> clips{Clip{QStringLiteral("/Volumes/D/") + name, 4.0, 25.0, 1, 1, {name, QStringLiteral("ok")}}};
  const QString doc = PremiereXML::document(name, {{folder, clips}});
  ASSERT_EQ(xmllint(doc), 0);

  QString expected;
  // XML 1.0 allows tab, line feed and carriage return but no other character below 0x20, so the
  // others become U+FFFD. A reader turns a bare carriage return into a line feed, so getting it
  // back here means that it was written as a character reference.
  for (char16_t u = 1; u < 0x20; ++u) expected += (u == '\t' || u == '\n' || u == '\r') ? QChar(u) : QChar(0xFFFD);
  expected += QStringLiteral("<&>\"'\x7f");
  expected += QChar(0xFFFD);
  expected += QChar(0xFFFD);
  expected += QStringLiteral("é.mov");
  // The top bin, the sub-bin and the clip's three names.
  EXPECT_EQ(texts(doc, QStringLiteral("name")),
            QStringList({expected, QStringLiteral("bin <&>\n\"1\""), expected, expected, expected}));
  EXPECT_EQ(texts(doc, QStringLiteral("lognote")), QStringList({expected + QStringLiteral(", ok")}));
  const QStringList urls = texts(doc, QStringLiteral("pathurl"));
  ASSERT_EQ(urls.size(), 1);
  // The address keeps the real control characters, percent-encoded, where the names show U+FFFD:
  // it has to lead to the file.
  EXPECT_TRUE(urls[0].startsWith(QStringLiteral("file://localhost/Volumes/D/%01%02%03"))) << urls[0].toStdString();
  EXPECT_FALSE(urls[0].contains(QRegularExpression(QStringLiteral("[\\x00-\\x20<>\"]"))));
  // Each clip stays on one line.
  EXPECT_EQ(doc.count(QRegularExpression(QStringLiteral("^<clip id=.*</clip>$"), QRegularExpression::MultilineOption)),
            1);
}

// A card's name that is not UTF-8 keeps its bytes on the disk: the clip's address leads to those bytes, never to a
// name with "?" in their place, which is another file or none.
TEST(PremiereXML, AClipsAddressIsTheBytesOfItsNameOnTheDisk) {
  // A lone E9 byte is not valid UTF-8 yet must come out as %E9, distinct from a proper é and from
  // a real question mark. In a new case, a digit or a letter from a to f right after \xe9 would be
  // read as part of the escape.
  const struct {
    QByteArray name;
    const char* url;
  } cases[] = {
      {QByteArrayLiteral("caf\xe9.MP4"), "file://localhost/Volumes/D/caf%E9.MP4"},
      {QByteArrayLiteral("caf?.MP4"), "file://localhost/Volumes/D/caf%3F.MP4"},
      {QByteArrayLiteral("caf\xc3\xa9.MP4"), "file://localhost/Volumes/D/caf%C3%A9.MP4"},
      {QByteArrayLiteral("\xff\xfe-\xe9t\xe9"), "file://localhost/Volumes/D/%FF%FE-%E9t%E9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PremiereXML::pathURL(QStringLiteral("/Volumes/D/") + FsName::decode(c.name)), QString::fromLatin1(c.url))
        << c.url;
}

TEST(PremiereXML, BinPathsWithEmptyPiecesLoseNoClip) {
  // Empty pieces are dropped, so a//b and /a/b/ are one bin and a/ is its parent: three with the
  // top bin. The clips of both keys are sorted together, as 1.mov comes before 2.mov although the
  // map holds /a/b/ first.
  const QMap<QString, QList<Clip>> bins{
      {QStringLiteral("a//b"), {Clip{QStringLiteral("/x/1.mov"), {}, {}, {}, {}, {}}}},
      {QStringLiteral("/a/b/"), {Clip{QStringLiteral("/x/2.mov"), {}, {}, {}, {}, {}}}},
      {QStringLiteral("a/"), {Clip{QStringLiteral("/x/3.mov"), {}, {}, {}, {}, {}}}},
  };
  const QString doc = PremiereXML::document(QStringLiteral("t"), bins);
  EXPECT_EQ(texts(doc, QStringLiteral("name")), QStringList({"t", "a", "3.mov", "3.mov", "3.mov", "b", "1.mov", "1.mov",
                                                             "1.mov", "2.mov", "2.mov", "2.mov"}));
  EXPECT_EQ(doc.count(QStringLiteral("<bin>")), 3);
}

TEST(PremiereXML, CardImportMatchesGolden) {
  // Built as the import does: verified media files only, grouped by the folder of their target.
  QMap<QString, QList<Clip>> bins;
  int n = 0;
  for (const CopyResult& r : report_fixture::results()) {
    // Counted before the filter, so a clip's length, rate and keywords depend on its place among
    // all results. The third result, if a video, lasts 10 + 3 * 0.52 = 11.56 s at 25 fps, as 3 % 3
    // is 0. Adding even a skipped result ahead of others shifts their values away from the golden
    // file.
    ++n;
    // One verified copy is enough for a file to be listed.
    const bool verified = std::any_of(r.verified.cbegin(), r.verified.cend(), [](bool ok) { return ok; });
    if (!verified || r.file.source.kind == MediaKind::sidecar) continue;
    Clip clip{QStringLiteral("/media/TRAVAIL A/P-ForetDeSapins/") + r.file.relativeTarget, {}, {}, {}, {}, {}};
    if (r.file.source.kind == MediaKind::video) {
      clip.duration = 10 + n * 0.52;
      clip.fps = std::array{25.0, 23.976, 50.0}[n % 3];
      clip.width = 3840;
      clip.height = 2160;
      // Results 21 to 30 get no keywords and so no note; later videos carry characters that XML
      // must escape.
      if (n <= 20) clip.keywords = {QStringLiteral("FX6"), QStringLiteral("forêt")};
      if (n > 30) clip.keywords = {QStringLiteral("nuit & jour"), QStringLiteral("<b>")};
    } else {
      clip.duration = 63.5;
    }
    // The key is the target without its file name, so the bins mirror the project's folders.
    bins[r.file.relativeTarget.section(u'/', 0, -2)].append(clip);
  }
  const QString doc = PremiereXML::document(QStringLiteral("P-ForetDeSapins · FX6_A001"), bins);
  EXPECT_EQ(doc.toStdString(),
            readFile(sourceDir() + QStringLiteral("/core/ingest/tests/golden/premiere.xml")).toStdString());
  EXPECT_EQ(doc.count(QStringLiteral("<clip id=")), 33);
  EXPECT_EQ(xmllint(doc), 0);
}
