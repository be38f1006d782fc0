/*
 * Checks how pictures of a clip, photo or thumbnail set become a French description and a keyword
 * list. The smaller tests take one step at a time: choosing frame times, loading pictures, looking
 * at them, composing the text, adding the server's words. The later ones run describe over the
 * whole path, with a local fake server standing in for the model. ScriptedAnalysis replaces real
 * image analysis where exact findings matter, and it recognises a picture only by its width, so
 * helpers and tests must agree on widths after any scaling. Clips are made on the spot by running
 * ffmpeg, while tests that use the real analysis draw their own text and figures.
 */
#include "app/ai/clip_describer.h"

#include "app/ai/tests/fake_model_server.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QFont>
#include <QImageWriter>
#include <QPainter>

#include "app/ai/tests/lettered_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace ClipDescriber;

// GoogleTest finds this by argument-dependent lookup, so it must stay in the global namespace,
// where QString is declared; inside the unnamed namespace below it would not be found. Failed
// comparisons then show the string as quoted text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Answers what each picture was made to hold: pictures are told apart by their width.
class ScriptedAnalysis final : public ImageAnalysis {
 public:
  // The defaults mean a request that succeeded and found nothing. A request that failed is
  // std::nullopt, which a test has to set explicitly.
  struct Answer {
    std::optional<QList<Label>> labels = QList<Label>();
    std::optional<QStringList> text = QStringList();
    std::optional<int> people = 0;
  };
  // Keyed by the width of the picture as the analysis receives it, after any downscaling. Two
  // pictures of equal width get the same answer, so tests that need different answers use
  // different widths.
  QHash<int, Answer> byWidth;
  // value() returns a default Answer for an unlisted width and inserts nothing, which keeps these
  // methods const and makes an unexpected picture look empty rather than failed.
  std::optional<QList<Label>> classify(const QImage& i) const override { return byWidth.value(i.width()).labels; }
  std::optional<QStringList> text(const QImage& i) const override { return byWidth.value(i.width()).text; }
  std::optional<int> people(const QImage& i) const override { return byWidth.value(i.width()).people; }
};

// The fill is required because a new QImage has uninitialised pixels. The height can be anything
// for ScriptedAnalysis, which looks only at the width.
QImage plain(int width, int height = 200) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkGray);
  return image;
}

QImage lettered(const QString& words, int width = 900, int height = 300) { return letteredImage(words, width, height); }

// Dark upright figures on a light ground, one every 200 pixels, tall enough for the people detector.
QImage silhouettes(int people) {
  // One figure gives a picture 300 pixels wide, three give 700, so the last figure keeps the same
  // margin on the right as the first has on the left.
  QImage image(200 * people + 100, 400, QImage::Format_RGB32);
  image.fill(QColor(200, 200, 200));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 40, 40));
  for (int i = 0; i < people; ++i) {
    // Centres fall at 100, 300, 500 and so on. A figure reaches 44 pixels to either side with its
    // arms, which leaves 112 pixels of ground between neighbours so that they do not merge into
    // one shape.
    const int x = 100 + i * 200;
    p.drawEllipse(QPointF(x, 110), 18, 22);                   // head
    p.drawRoundedRect(QRectF(x - 30, 135, 60, 110), 12, 12);  // torso
    p.drawRoundedRect(QRectF(x - 44, 140, 14, 95), 7, 7);     // arms
    p.drawRoundedRect(QRectF(x + 30, 140, 14, 95), 7, 7);
    p.drawRoundedRect(QRectF(x - 28, 240, 24, 110), 8, 8);  // legs
    p.drawRoundedRect(QRectF(x + 4, 240, 24, 110), 8, 8);
  }
  return image;
}

// JPEG is lossy in its pixels but keeps the dimensions, so a picture decoded from these bytes
// still matches its entry in ScriptedAnalysis::byWidth.
QByteArray encoded(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpeg").write(image);
  return bytes;
}

// Makes a white clip at 5 frames per second, with the words centred in black if there are some.
// Returns the path, or an empty string when ffmpeg fails, so callers assert on the result before
// using it. The words go between single quotes unescaped and must not contain a quote themselves.
QString ffmpegClip(const QString& dir, const QString& name, double seconds, const QString& words,
                   const QString& size = QStringLiteral("1280x720")) {
  const QString path = dir + u'/' + name;
  QString filter = QStringLiteral("color=c=white:size=%1:rate=5:duration=%2").arg(size).arg(seconds);
  // Without words the drawtext filter is left out, so such clips do not depend on the font file
  // being installed.
  if (!words.isEmpty())
    filter += QStringLiteral(
                  ",drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text='%1':"
                  "fontsize=72:fontcolor=black:x=(w-text_w)/2:y=(h-text_h)/2")
                  .arg(words);
  // The -y option overwrites an existing file instead of stopping to ask, and -v error keeps the
  // output down to real errors.
  const int status = vantel::test::runProgram(QStringLiteral("ffmpeg"),
                                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                               QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                               filter, QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
  return status == 0 ? path : QString();
}

KeywordRules rules(qint64 maxWords, QStringList blocked = {}, float minConfidence = 0.6f) {
  KeywordRules r;
  r.maxWords = maxWords;
  r.blocked = std::move(blocked);
  r.minConfidence = minConfidence;
  return r;
}

TEST(ClipDescriber, ComposeBuildsTheDescriptionFromItsPieces) {
  // The limit is tested in UTF-8 bytes but the cut is counted in characters: é takes two bytes, so
  // 999 letters plus é are 1000 characters and 1001 bytes, just over. The ASCII string below has
  // 1000 of both and stays whole.
  const QString long1001 = QString(1001 - 2, u'a') + QStringLiteral("é");  // 1000 characters, 1001 bytes
  const QString exact1000 = QString(1000, u'b');
  struct Case {
    const char* what;
    std::optional<QString> sentence;
    Seen seen;
    std::optional<KeywordRules> rules;
    QString description;
    QStringList keywords;
  };
  const QList<Case> cases{
      {"the worked example",
       QStringLiteral("Un couple danse sous des guirlandes lumineuses."),
       {{QStringLiteral("danse"), QStringLiteral("fête")}, {}, 0},
       std::nullopt,
       QStringLiteral("Un couple danse sous des guirlandes lumineuses. Mots-clés : danse, fête."),
       {QStringLiteral("danse"), QStringLiteral("fête")}},
      {"labels in French, repeats once, text with middle dots",
       std::nullopt,
       {{QStringLiteral("dog"), QStringLiteral("beach"), QStringLiteral("Dog")}, {"PARC", "Sortie"}, 0},
       std::nullopt,
       QStringLiteral("Mots-clés : chien, plage. Texte : PARC · Sortie"),
       {QStringLiteral("chien"), QStringLiteral("plage")}},
      {"one person",
       std::nullopt,
       {{}, {}, 1},
       std::nullopt,
       QStringLiteral("Mots-clés : une personne."),
       {QStringLiteral("une personne")}},
      {"three people",
       std::nullopt,
       {{}, {}, 3},
       std::nullopt,
       QStringLiteral("Mots-clés : 3 personnes."),
       {QStringLiteral("3 personnes")}},
      {"twelve people counted as nine",
       std::nullopt,
       {{}, {}, 12},
       std::nullopt,
       QStringLiteral("Mots-clés : 9 personnes."),
       {QStringLiteral("9 personnes")}},
      {"a blank sentence is no piece",
       QStringLiteral(" \n\t "),
       {{}, {"Quai"}, 0},
       std::nullopt,
       QStringLiteral("Texte : Quai"),
       {}},
      {"the sentence trimmed", QStringLiteral("\n Une rue. \n"), {}, std::nullopt, QStringLiteral("Une rue."), {}},
      {"nothing at all", std::nullopt, {}, std::nullopt, QString(), {}},
      {"the rules pick, scene words first, blocked words out",
       std::nullopt,
       {{QStringLiteral("beach"), QStringLiteral("machine"), QStringLiteral("dog")}, {}, 1},
       rules(2, {QStringLiteral("Machine")}),
       QStringLiteral("Mots-clés : une personne, plage."),
       {QStringLiteral("une personne"), QStringLiteral("plage")}},
      {"1001 bytes are cut to 900 characters",
       long1001,
       {},
       std::nullopt,
       QString(900, u'a') + QStringLiteral("…"),
       {}},
      {"1000 bytes stay whole", exact1000, {}, std::nullopt, exact1000, {}},
  };
  // The rules case shows three effects at once: "machine" goes although the rule spells it
  // "Machine", the limit of two then leaves no room for "chien", and the description lists the
  // same picked words as the keyword list.
  for (const Case& c : cases) {
    const auto [description, keywords] = compose(c.sentence, c.seen, c.rules);
    EXPECT_EQ(description, c.description) << c.what;
    EXPECT_EQ(keywords, c.keywords) << c.what;
  }
  // Without rules the list is cut at twelve, while the description keeps every word.
  Seen many;
  // Ten labels and the people count make eleven words, still under the limit. The two labels added
  // below bring the total to thirteen, of which the list keeps twelve.
  for (int i = 0; i < 10; ++i) many.labels << QStringLiteral("mot%1").arg(i);
  many.people = 2;
  const auto [text, twelve] = compose(std::nullopt, many, std::nullopt);
  EXPECT_EQ(twelve.size(), 11);
  many.labels << QStringLiteral("mot10") << QStringLiteral("mot11");
  EXPECT_EQ(compose(std::nullopt, many, std::nullopt).second.size(), 12);
  EXPECT_TRUE(compose(std::nullopt, many, std::nullopt).first.contains(QStringLiteral("2 personnes")));
  // A cut never splits a character made of several code points.
  const QString accents = QString(899, u'x') + QStringLiteral("e\u0301") + QString(200, u'y');
  // The e and its combining accent are two code points but count as one character, the 900th here.
  // Cutting by code units would leave a bare e before the ellipsis.
  EXPECT_EQ(compose(accents, {}, std::nullopt).first, QString(899, u'x') + QStringLiteral("e\u0301…"));
}

TEST(ClipDescriber, NoOnDeviceSentenceIsEverAskedForHere) {
  const Seen crowd{{QStringLiteral("wedding"), QStringLiteral("church")},
                   {QStringLiteral("Mairie"), QStringLiteral("1999")},
                   12};
  QStringList hints;
  for (int i = 0; i < 12; ++i) hints << QStringLiteral("h%1").arg(i);
  // The input has labels, text, people and hints, so the missing sentence cannot be put down to
  // having nothing to describe.
  EXPECT_FALSE(appleSentence(crowd, hints));
  // What such a model would be asked: the labels untranslated, the people not capped, ten hints.
  EXPECT_EQ(sentencePrompt(crowd, hints),
            QStringLiteral("Dans ce plan on voit : wedding, church, 12 personne(s). Texte visible : Mairie / 1999. "
                           "Contexte donné par le vidéaste : h0, h1, h2, h3, h4, h5, h6, h7, h8, h9 (à utiliser "
                           "seulement si l'image le confirme). Décris le plan en une phrase."));
  // With no text, no people and no hints, the matching parts of the prompt disappear completely
  // instead of being left as empty phrases.
  EXPECT_EQ(sentencePrompt({{QStringLiteral("dog")}, {}, 0}, {}),
            QStringLiteral("Dans ce plan on voit : dog. Décris le plan en une phrase."));
}

TEST(ClipDescriber, TheServersKeywordsJoinAsFarAsTheRulesLet) {
  const QStringList five{"a", "b", "c", "d", "e"};
  struct Case {
    const char* what;
    QStringList composed;
    QStringList server;
    std::optional<KeywordRules> rules;
    QStringList expected;
  };
  // In the first case the blocked "pluie" does not use up one of the three extra places: f, g and
  // h are added, and i is the word left over.
  const QList<Case> cases{
      {"five picked: three more at most, none blocked",
       five,
       {"f", "pluie", "g", "h", "i"},
       rules(5, {QStringLiteral("Pluie")}),
       {"a", "b", "c", "d", "e", "f", "g", "h"}},
      {"exact repeats are passed over, other cases are not", {"mer"}, {"mer", "Mer"}, rules(5), {"mer", "Mer"}},
      {"words are kept as the server wrote them", {}, {" Plage "}, rules(5), {" Plage "}},
  };
  for (const Case& c : cases) EXPECT_EQ(withServerKeywords(c.composed, c.server, c.rules), c.expected) << c.what;
  QStringList twenty;
  for (int i = 0; i < 20; ++i) twenty << QStringLiteral("w%1").arg(i);
  EXPECT_EQ(withServerKeywords({}, twenty, std::nullopt), twenty.mid(0, 16)) << "without rules: sixteen words";
}

TEST(ClipDescriber, FramesAreTakenAtATenthHalfAndNineTenths) {
  struct Case {
    double duration;
    QList<double> times;
  };
  // A duration up to and including 0.5 s gives only the first frame, and so does one that is zero,
  // negative, NaN or infinite. Just above, 0.51 s gives three: 0.051, 0.255 and 0.459.
  for (const Case& c : {Case{10, {1, 5, 9}}, Case{0.4, {0}}, Case{0.5, {0}}, Case{0.51, {0.051, 0.255, 0.459}},
                        Case{0, {0}}, Case{-3, {0}}, Case{std::nan(""), {0}}, Case{INFINITY, {0}}}) {
    const QList<double> got = frameTimes(c.duration);
    // This must be an ASSERT, since the loop after it indexes both lists by the size of the first.
    ASSERT_EQ(got.size(), c.times.size()) << c.duration;
    for (qsizetype i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.times[i], 1e-9) << c.duration;
  }
}

TEST(ClipDescriber, LookKeepsTheStrongestLabelsTheFirstTextsAndTheMostPeople) {
  ScriptedAnalysis analysis;
  analysis.byWidth[100] = {QList<ImageAnalysis::Label>{{"tree", 0.6f}, {"sky", 0.9f}, {"road", 0.5f}},
                           QStringList{"QUAI", "ab", "Gare"}, 1};
  analysis.byWidth[101] = {QList<ImageAnalysis::Label>{{"tree", 0.95f}, {"cloud", 0.31f}}, QStringList{"Gare", "Nord"},
                           3};
  // A picture whose requests all fail leaves the others' findings alone.
  analysis.byWidth[102] = {std::nullopt, std::nullopt, std::nullopt};
  // "tree" scores 0.6 in one picture and 0.95 in another; its best score counts, which puts it
  // ahead of "sky" at 0.9. "road" sits exactly at 0.5 and is dropped because the comparison is
  // strict. People are the highest count of a single picture, 3, not the sum of 4.
  const Seen seen = look({plain(100), plain(101), plain(102)}, 0.5f, analysis);
  EXPECT_EQ(seen.labels, (QStringList{"tree", "sky"})) << "0.5 is not above the threshold; 0.31 is below it";
  EXPECT_EQ(seen.text, (QStringList{"QUAI", "Gare", "Nord"})) << "a repeat once, two letters never";
  EXPECT_EQ(seen.people, 3);
  EXPECT_EQ(look({}, 0.3f, analysis), Seen{});

  ScriptedAnalysis crowded;
  QList<ImageAnalysis::Label> twelveLabels;
  QStringList eightTexts;
  // Confidence rises with the index, from 0.40 for l0 to 0.51 for l11, so the strongest label
  // comes last in the input. Finding l11 first proves the labels are sorted before they are cut to
  // ten.
  for (int i = 0; i < 12; ++i)
    twelveLabels << ImageAnalysis::Label{QStringLiteral("l%1").arg(i), 0.4f + float(i) * 0.01f};
  for (int i = 0; i < 8; ++i) eightTexts << QStringLiteral("texte %1").arg(i);
  crowded.byWidth[100] = {twelveLabels, eightTexts, 0};
  const Seen many = look({plain(100)}, 0.3f, crowded);
  EXPECT_EQ(many.labels.size(), 10);
  EXPECT_EQ(many.labels.first(), QStringLiteral("l11"));
  EXPECT_EQ(many.text, eightTexts.mid(0, 6));
}

TEST(ClipDescriber, TextInAPictureIsReadInFrenchAndEnglish) {
  // No analysis is passed here, so the real one runs and has to recognise the drawn letters,
  // accents and apostrophe included.
  const Seen seen =
      look({lettered(QStringLiteral("Fête à l'église")), lettered(QStringLiteral("Happy birthday"))}, 0.3f);
  EXPECT_TRUE(seen.text.contains(QStringLiteral("Fête à l'église"))) << seen.text.join(u'|').toStdString();
  EXPECT_TRUE(seen.text.contains(QStringLiteral("Happy birthday"))) << seen.text.join(u'|').toStdString();
  EXPECT_TRUE(seen.labels.isEmpty()) << "no classifier is shipped";
  EXPECT_EQ(seen.people, 0);
  EXPECT_TRUE(look({plain(640, 360)}, 0.3f).text.isEmpty()) << "a plain picture holds no text";
}

TEST(ClipDescriber, PeopleAreCountedInTheBusiestPicture) {
  struct Case {
    const char* what;
    QList<QImage> pictures;
    int people;
    QString keyword;
  };
  const QList<Case> cases{
      {"nobody", {plain(640, 400)}, 0, {}},
      {"one person", {silhouettes(1)}, 1, QStringLiteral("une personne")},
      {"three in one picture, one in another", {silhouettes(1), silhouettes(3)}, 3, QStringLiteral("3 personnes")},
  };
  for (const Case& c : cases) {
    const Seen seen = look(c.pictures, 0.3f);
    EXPECT_EQ(seen.people, c.people) << c.what;
    // An empty keyword must become an empty list, because QStringList{QString()} would hold one
    // empty entry and never equal the result for a picture with nobody in it.
    EXPECT_EQ(compose(std::nullopt, seen, std::nullopt).second,
              c.keyword.isEmpty() ? QStringList() : QStringList{c.keyword})
        << c.what;
  }
}

TEST(ClipDescriber, PicturesOfAClipOrAPhoto) {
  const QString dir = vantel::test::makeTempDir();
  const QString clip = ffmpegClip(dir, QStringLiteral("A001.mov"), 10, {});
  const QString tiny = ffmpegClip(dir, QStringLiteral("A002.mov"), 0.4, {}, QStringLiteral("320x240"));
  ASSERT_FALSE(clip.isEmpty());
  ASSERT_FALSE(tiny.isEmpty());
  const QList<QImage> frames = images(clip, MediaKind::video);
  ASSERT_EQ(frames.size(), 3);
  // The 1280x720 frames are scaled by 0.6 to 768x432. The 2000x1000 photo further down comes out
  // at 768x384 in the same way, so proportions are kept.
  for (const QImage& f : frames) EXPECT_EQ(f.size(), QSize(768, 432));
  const QList<QImage> one = images(tiny, MediaKind::video);
  ASSERT_EQ(one.size(), 1) << "a clip of 0.4 s gives its first frame";
  EXPECT_EQ(one.first().size(), QSize(320, 240)) << "never enlarged";

  const QString photo = dir + QStringLiteral("/IMG_1.jpg");
  ASSERT_TRUE(plain(2000, 1000).save(photo, "JPEG"));
  const QList<QImage> still = images(photo, MediaKind::photo);
  ASSERT_EQ(still.size(), 1);
  EXPECT_EQ(still.first().size(), QSize(768, 384));

  const QString wav = dir + QStringLiteral("/SON.wav");
  ASSERT_EQ(vantel::test::runProgram(QStringLiteral("ffmpeg"),
                                     {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", wav}),
            0);
  const QString broken = dir + QStringLiteral("/IMG_2.jpg");
  ASSERT_TRUE(vantel::test::writeFile(broken, "pas une image"));
  struct Case {
    QString path;
    MediaKind kind;
  };
  // A sound file, a file that is not an image and a missing path all end alike: no pictures, and
  // therefore no description rather than an empty one.
  for (const Case& c : {Case{wav, MediaKind::audio}, Case{broken, MediaKind::photo},
                        Case{dir + QStringLiteral("/absent.mov"), MediaKind::video}}) {
    EXPECT_TRUE(images(c.path, c.kind).isEmpty()) << c.path.toStdString();
    EXPECT_FALSE(describe(c.path, c.kind, std::nullopt, {}, std::nullopt)) << c.path.toStdString();
  }
}

TEST(ClipDescriber, TheClipFormTakesTheServersSentenceOrFallsBackToWhatItSaw) {
  const QString dir = vantel::test::makeTempDir();
  const QString clip = ffmpegClip(dir, QStringLiteral("MARIAGE.mov"), 2, QStringLiteral("Mairie de Lyon"));
  ASSERT_FALSE(clip.isEmpty());
  ai_test::FakeModelServer server;
  const std::optional<LocalAI> ollama = LocalAI::make(server.address(), QStringLiteral("llava:7b"));
  ASSERT_TRUE(ollama);
  ScriptedAnalysis analysis;  // frames of 768 pixels
  // The clip is 1280 pixels wide, but the analysis sees its frames after scaling, hence the key
  // 768. With another key the script would answer that nothing was found.
  analysis.byWidth[768] = {QList<ImageAnalysis::Label>{{"wedding", 0.9f}}, QStringList{"Mairie de Lyon"}, 2};
  // Engines holds a pointer to the analysis, which must outlive it. The second value is the server
  // time-out in milliseconds.
  const Engines engines{&analysis, 2000};

  const std::optional<Result> told = describe(clip, MediaKind::video, ollama, {"Lyon"}, rules(5), engines);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->model, QStringLiteral("Vision + Ollama llava:7b"));
  EXPECT_EQ(told->description, QStringLiteral("Un couple danse sous des guirlandes. Mots-clés : mariage, "
                                              "2 personnes. Texte : Mairie de Lyon"));
  // The server's words "danse" and "fête" join the keyword list after the composed ones, but the
  // description lists only the words composed from the pictures.
  EXPECT_EQ(told->keywords, (QStringList{"mariage", "2 personnes", "danse", "fête"}));
  // The clip gives three frames for analysis, yet the server gets a single request. This is
  // checked before the later calls, which use the same server.
  EXPECT_EQ(server.generated, 1) << "one picture is sent";

  server.status = 500;
  // A server error does not lose the result: the description is composed from labels, people and
  // text alone, and the model name no longer mentions the server.
  const std::optional<Result> failed = describe(clip, MediaKind::video, ollama, {}, rules(5), engines);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->model, QStringLiteral("Vision"));
  EXPECT_EQ(failed->description, QStringLiteral("Mots-clés : mariage, 2 personnes. Texte : Mairie de Lyon"));

  server.status = 200;
  server.delayMs = 1500;
  // The time-out has to be shorter than the delay for this case to mean anything. The shared
  // engines allow 2000 ms, so an answer after 1500 ms would still arrive in time; 300 ms makes it
  // late.
  const std::optional<Result> slow = describe(clip, MediaKind::video, ollama, {}, rules(5), Engines{&analysis, 300});
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->model, QStringLiteral("Vision")) << "a server past its time-out is not waited for";

  // The real analysis reads the words burnt into the frames.
  const std::optional<Result> read = describe(clip, MediaKind::video, std::nullopt, {}, std::nullopt);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->description, QStringLiteral("Texte : Mairie de Lyon"));
  EXPECT_EQ(read->model, QStringLiteral("Vision"));
}

TEST(ClipDescriber, ThumbnailsGiveAProvisionalDescriptionFromTheirFirstThree) {
  const QString dir = vantel::test::makeTempDir();
  // The missing file is put first on purpose. The limit of three counts pictures that could be
  // loaded, so f0, f1 and f2 are used, and f3 and f4 are left out.
  QStringList files{dir + QStringLiteral("/absent.jpg")};
  for (int i = 0; i < 5; ++i) {
    files << dir + QStringLiteral("/f%1.jpg").arg(i);
    ASSERT_TRUE(plain(200 + i).save(files.last(), "JPEG"));
  }
  ScriptedAnalysis analysis;
  // Only the text is set; the Answer inserted by operator[] keeps its empty labels and zero
  // people, so the description has no keyword part.
  for (int i = 0; i < 5; ++i) analysis.byWidth[200 + i].text = QStringList{QStringLiteral("vue %1").arg(i)};
  const std::optional<Result> r = describe(files, rules(5), Engines{&analysis});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->model, QStringLiteral("Vision (vignettes, provisoire)"));
  EXPECT_TRUE(r->model.contains(provisional));
  EXPECT_EQ(r->description, QStringLiteral("Texte : vue 0 · vue 1 · vue 2")) << "an unreadable file is passed over";
  EXPECT_FALSE(describe(QStringList{dir + QStringLiteral("/absent.jpg")}, rules(5), Engines{&analysis}));
}

TEST(ClipDescriber, ATeammatesPicturesAreBoundedBeforeTheyAreDecoded) {
  ai_test::FakeModelServer server;
  const std::optional<LocalAI> ollama = LocalAI::make(server.address(), QStringLiteral("llava:7b"));
  ASSERT_TRUE(ollama);
  ScriptedAnalysis analysis;
  // Width 300 also has a text, so if the heavy picture were decoded after all, "image 300" would
  // appear in the description and the case would fail.
  for (int w = 300; w < 306; ++w) analysis.byWidth[w].text = QStringList{QStringLiteral("image %1").arg(w)};
  const Engines engines{&analysis, 2000};
  // A valid picture made heavier than allowed: decoders read up to its end marker and ignore the rest.
  QByteArray heavy = encoded(plain(300));
  // The padding alone is as large as the limit, so together with the JPEG data the total is above
  // it whatever the limit's value.
  heavy.append(QByteArray(maxReceivedBytes, '\0'));
  struct Case {
    const char* what;
    QList<QByteArray> received;
    std::optional<QString> description;
  };
  const QList<Case> cases{
      {"only the first three are read",
       {encoded(plain(301)), encoded(plain(302)), encoded(plain(303)), encoded(plain(304)), encoded(plain(305))},
       QStringLiteral("Un couple danse sous des guirlandes. Texte : image 301 · image 302 · image 303")},
      {"one above the size limit is never decoded",
       {heavy, encoded(plain(302))},
       QStringLiteral("Un couple danse sous des guirlandes. Texte : image 302")},
      {"what does not decode is passed over",
       {QByteArray("rien"), encoded(plain(304))},
       QStringLiteral("Un couple danse sous des guirlandes. Texte : image 304")},
      {"nothing readable, nothing asked", {QByteArray("rien")}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Result> r = describe(c.received, *ollama, {}, rules(5), engines);
    // Both sides must agree on whether there is a result, so after this line a missing r means
    // none was expected, and dereferencing c.description below is valid.
    ASSERT_EQ(r.has_value(), c.description.has_value()) << c.what;
    if (!r) continue;
    EXPECT_EQ(r->description, *c.description) << c.what;
    EXPECT_EQ(r->model, QStringLiteral("Vision + Ollama llava:7b")) << c.what;
  }
  // Unlike the clip form, which falls back to what it saw, this one returns nothing when the
  // server fails, even though the picture decodes and has a scripted text.
  server.status = 500;
  EXPECT_FALSE(describe(QList<QByteArray>{encoded(plain(301))}, *ollama, {}, rules(5), engines))
      << "this form has no description without the server";
}

}  // namespace
