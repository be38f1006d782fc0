/*
 * Turns the pictures of a clip into a description, a keyword list and the name of the model behind
 * them. Each entry point gathers pictures, from the clip's own file, cached thumbnails or received
 * bytes, has them analysed locally for labels, text and people, and merges what was seen into one
 * text. Where a model server is given, one middle picture goes to it, and its sentence and
 * keywords are added to the local findings. No state is kept between calls. An empty result means
 * that no description could be made, and AIDescriber then skips the clip for the rest of its life.
 */
#include "app/ai/clip_describer.h"

#include "core/ingest/run_tool.h"
#include "core/ingest/tool_paths.h"
#include "core/integrations/on_device_describer.h"
#include "core/media/image_files.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ClipDescriber {

namespace {

constexpr double kToolTimeout = 60;  // seconds, for one ffprobe or ffmpeg run
constexpr int kLabelsKept = 10;
constexpr int kTextKept = 6;
// Cut after the people word is added and the rules have picked. Ten labels and that word make at
// most 11, so without rules this drops nothing.
constexpr int kKeywordsKept = 12;
// Checked on the size the picture declares, before its pixels are decoded: 12000 x 8000 (96
// million) passes, 12000 x 9000 (108 million) is refused.
constexpr qint64 kMaxPixels = 100'000'000;

// An encoded picture, read within maxSide on its longer side; a null image when it does not decode.
QImage decode(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // A small file may still claim a huge picture.
  if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels) return {};
  // Scaling while reading avoids holding the full picture in memory. The box is square, so the
  // limit also holds once the orientation is applied.
  if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
    reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
  QImage image = reader.read();
  // Still needed when the reader could not tell the size beforehand and so decoded at full scale.
  if (!image.isNull() && (image.width() > maxSide || image.height() > maxSide))
    image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

// One picture at the given time, passed as PNG through ffmpeg's standard output, so no temporary
// file is made. A failed run gives a null image, which costs the caller this frame and not the
// whole clip.
QImage frame(const QString& ffmpeg, const QString& path, double seconds) {
  try {
    // Rotation metadata is applied by ffmpeg itself; the picture is never enlarged.
    const QByteArray png = runTool(
        ffmpeg,
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-ss"),
         toolSeconds(seconds), QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"),
         QStringLiteral("-vf"),
         QStringLiteral("scale=w='min(%1,iw)':h='min(%1,ih)':force_original_aspect_ratio=decrease").arg(maxSide),
         QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-c:v"), QStringLiteral("png"),
         QStringLiteral("-")},
        kToolTimeout);
    return decode(png);
  } catch (const std::exception&) {
    return {};
  }
}

// A raw still's own preview, as the thumbnails read it.
QImage rawPreview(const QString& path) {
  const std::optional<QString>& exiftool = ToolPaths::exiftool();
  if (!exiftool) return {};
  // The second tag is tried when the first is missing, fails to decode or makes the tool fail.
  for (const char* tag : {"-PreviewImage", "-JpgFromRaw"}) {
    try {
      const QByteArray preview = runTool(*exiftool, {QStringLiteral("-b"), QLatin1String(tag), path}, kToolTimeout);
      QImage image = decode(preview);
      if (!image.isNull()) return image;
    } catch (const std::exception&) {
    }
  }
  return {};
}

// The first n user-perceived characters.
QString firstCharacters(const QString& text, int n) {
  // Cutting at grapheme boundaries keeps an accent or a joined emoji whole, which a cut by UTF-16
  // units could split.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  qsizetype at = 0;
  while (count < n) {
    const qsizetype next = finder.toNextBoundary();
    // The text ends before n characters: all of it is returned.
    if (next < 0) return text;
    at = next;
    ++count;
  }
  return text.left(at);
}

float thresholdOf(const std::optional<KeywordRules>& rules) { return rules ? rules->minConfidence : defaultThreshold; }

Result finish(const std::optional<QString>& sentence, const Seen& seen, const std::optional<KeywordRules>& rules,
              QString model) {
  auto [description, keywords] = compose(sentence, seen, rules);
  return Result{std::move(description), std::move(keywords), std::move(model)};
}

}  // namespace

// A 10-second clip gives 1, 5 and 9 seconds, away from both ends. An unknown, non-finite or very
// short duration gives the first frame alone; NaN would pass the comparison, hence the separate
// test.
QList<double> frameTimes(double d) {
  if (!std::isfinite(d) || d <= 0.5) return {0};
  return {0.1 * d, 0.5 * d, 0.9 * d};
}

// An empty list means nothing could be read, and describe() then gives no result. Without ffprobe
// the duration counts as 0, so a video still yields its first frame.
QList<QImage> images(const QString& path, MediaKind kind) {
  if (kind == MediaKind::photo) {
    QImage image = ImageFiles::read(path, maxSide);
    if (image.isNull()) image = rawPreview(path);
    if (image.isNull()) return {};
    return {image};
  }
  const std::optional<QString>& ffmpeg = ToolPaths::ffmpeg();
  if (!ffmpeg) return {};
  const std::optional<QString>& ffprobe = ToolPaths::ffprobe();
  const double d = ffprobe ? containerSeconds(*ffprobe, path, kToolTimeout).value_or(0) : 0;
  QList<QImage> frames;
  for (double t : frameTimes(d)) {
    QImage f = frame(*ffmpeg, path, t);
    if (!f.isNull()) frames << f;
  }
  return frames;
}

// Merges all pictures of one clip. A label seen at 0.6 in one frame and 0.9 in another counts
// once, at 0.9. People take the highest count of any single picture, not the sum, since the same
// person may appear in several frames. An analysis that returns nothing simply adds nothing.
Seen look(const QList<QImage>& at, float minConfidence, const ImageAnalysis& analysis) {
  QHash<QString, float> best;
  QStringList order;  // first seen first: a stable tie order
  Seen seen;
  for (const QImage& image : at) {
    if (const auto labels = analysis.classify(image))
      for (const ImageAnalysis::Label& l : *labels) {
        if (!(l.confidence > minConfidence)) continue;
        if (!best.contains(l.identifier)) order << l.identifier;
        best[l.identifier] = std::max(best.value(l.identifier, 0.f), l.confidence);
      }
    if (const auto lines = analysis.text(image))
      for (const QString& line : *lines)
        if (line.size() >= 3 && !seen.text.contains(line)) seen.text << line;
    if (const auto people = analysis.people(image)) seen.people = std::max(seen.people, *people);
  }
  // Must sort before the cut below, so that the most confident labels are the ones kept.
  std::stable_sort(order.begin(), order.end(),
                   [&](const QString& a, const QString& b) { return best.value(a) > best.value(b); });
  seen.labels = order.mid(0, kLabelsKept);
  seen.text = seen.text.mid(0, kTextKept);
  return seen;
}

std::pair<QString, QStringList> compose(const std::optional<QString>& sentence, const Seen& seen,
                                        const std::optional<KeywordRules>& rules) {
  QStringList words;
  for (const QString& label : seen.labels) {
    // Two labels may share one French word, which is then kept once.
    const QString w = OnDeviceDescriber::french(label);
    if (!words.contains(w)) words << w;
  }
  if (seen.people == 1)
    words << QStringLiteral("une personne");
  else if (seen.people > 1)
    words << QString::number(std::min(seen.people, 9)) + QStringLiteral(" personnes");
  // Runs after the people word is added, so the rules apply to it too.
  if (rules) words = rules->pick(words);

  QStringList pieces;
  const QString said = sentence ? sentence->trimmed() : QString();
  if (!said.isEmpty()) pieces << said;
  if (!words.isEmpty()) pieces << QStringLiteral("Mots-clés : ") + words.join(QStringLiteral(", ")) + u'.';
  if (!seen.text.isEmpty()) pieces << QStringLiteral("Texte : ") + seen.text.join(QStringLiteral(" · "));
  QString description = pieces.join(u' ');
  // The test counts UTF-8 bytes, while the cut counts characters.
  if (description.toUtf8().size() > 1000) description = firstCharacters(description, 900) + QStringLiteral("…");
  return {description, words.mid(0, kKeywordsKept)};
}

// Local keywords come first and are never dropped; server words only fill the room left. With
// maxWords at 8, they are added until the list holds 11. They go through the block list but not
// through pick().
QStringList withServerKeywords(QStringList keywords, const QStringList& server,
                               const std::optional<KeywordRules>& rules) {
  for (const QString& word : server) {
    if (keywords.contains(word)) continue;
    if (rules) {
      if (keywords.size() < rules->maxWords + 3 && !rules->isBlocked(word)) keywords << word;
    } else if (keywords.size() < 16) {
      keywords << word;
    }
  }
  return keywords;
}

std::optional<QString> appleSentence(const Seen&, const QStringList&) { return std::nullopt; }

QString sentencePrompt(const Seen& seen, const QStringList& hints) {
  QString prompt = QStringLiteral("Dans ce plan on voit : ") + seen.labels.join(QStringLiteral(", "));
  if (seen.people >= 1) prompt += QStringLiteral(", ") + QString::number(seen.people) + QStringLiteral(" personne(s)");
  if (!seen.text.isEmpty()) prompt += QStringLiteral(". Texte visible : ") + seen.text.join(QStringLiteral(" / "));
  if (!hints.isEmpty())
    prompt += QStringLiteral(". Contexte donné par le vidéaste : ") + hints.mid(0, 10).join(QStringLiteral(", ")) +
              QStringLiteral(" (à utiliser seulement si l'image le confirme)");
  return prompt + QStringLiteral(". Décris le plan en une phrase.");
}

std::optional<QByteArray> jpeg(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(70);
  // JPEG has no transparency, so the picture is first converted to a format without an alpha
  // channel.
  if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) return std::nullopt;
  return bytes;
}

std::optional<Result> describe(const QString& path, MediaKind kind, const std::optional<LocalAI>& ollama,
                               const QStringList& hints, const std::optional<KeywordRules>& rules,
                               const Engines& engines) {
  const QList<QImage> pictures = images(path, kind);
  if (pictures.isEmpty()) return std::nullopt;
  // Done before the server is asked, so that a failed request can still fall back on what was
  // seen.
  const Seen seen = look(pictures, thresholdOf(rules), engines.get());
  if (ollama) {
    // Index size / 2 is the middle frame of three, the second of two, or the only one.
    if (const std::optional<QByteArray> picture = jpeg(pictures[pictures.size() / 2])) {
      try {
        const LocalAI::Description said = ollama->describe(*picture, hints, engines.modelTimeoutMs, engines.stop);
        Result r = finish(said.description, seen, rules, serverModelPrefix + ollama->model());
        r.keywords = withServerKeywords(r.keywords, said.keywords, rules);
        return r;
      } catch (const std::exception&) {
        // Given up because the app goes: the clip waits for the server at the next launch.
        if (engines.stop && *engines.stop) return std::nullopt;
        // What was seen here still makes a description.
      }
    }
  }
  // appleSentence() gives none, so the text is built from labels, people and visible text, under
  // visionModel.
  const std::optional<QString> sentence = appleSentence(seen, hints);
  return finish(sentence, seen, rules, sentence ? QStringLiteral("Vision + Apple Intelligence") : visionModel);
}

std::optional<Result> describe(const QStringList& thumbnails, const std::optional<KeywordRules>& rules,
                               const Engines& engines) {
  QList<QImage> pictures;
  for (const QString& file : thumbnails) {
    const QImage image = ImageFiles::read(file, maxSide);
    if (!image.isNull()) pictures << image;
  }
  if (pictures.isEmpty()) return std::nullopt;
  // Unreadable files were dropped before this cut, so a later frame takes their place. No server
  // is asked on this path.
  const Seen seen = look(pictures.mid(0, picturesAnalysed), thresholdOf(rules), engines.get());
  return finish(appleSentence(seen, {}), seen, rules, thumbnailsModel);
}

std::optional<Result> describe(const QList<QByteArray>& received, const LocalAI& ollama, const QStringList& hints,
                               const std::optional<KeywordRules>& rules, const Engines& engines) {
  // A teammate's task is read from the network: only so many pictures of bounded size are ever decoded.
  QList<QImage> pictures;
  // The cut comes before the size test: an oversized picture uses up its place and is not replaced
  // by a later one.
  for (const QByteArray& bytes : received.mid(0, picturesAnalysed)) {
    if (bytes.size() > maxReceivedBytes) continue;
    const QImage image = decode(bytes);
    if (!image.isNull()) pictures << image;
  }
  if (pictures.isEmpty()) return std::nullopt;
  const std::optional<QByteArray> picture = jpeg(pictures[pictures.size() / 2]);
  if (!picture) return std::nullopt;
  LocalAI::Description said;
  try {
    said = ollama.describe(*picture, hints, engines.modelTimeoutMs, engines.stop);
  } catch (const std::exception&) {
    // Unlike the version that reads a file, a server failure ends here without a local
    // description. The local analysis runs only after an answer, so a failure does not cost that
    // work.
    return std::nullopt;
  }
  const Seen seen = look(pictures, thresholdOf(rules), engines.get());
  Result r = finish(said.description, seen, rules, serverModelPrefix + ollama.model());
  r.keywords = withServerKeywords(r.keywords, said.keywords, rules);
  return r;
}

}  // namespace ClipDescriber
