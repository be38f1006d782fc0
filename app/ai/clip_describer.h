#pragma once

#include "app/ai/image_analysis.h"
#include "app/state/keyword_rules.h"
#include "core/ingest/media_kind.h"
#include "core/integrations/local_ai.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <utility>

// A short French description and keywords of one clip, made without sending anything off the local network: what
// the pictures show (ImageAnalysis) and, when one is given, the sentence of a local model server, filtered through
// the user's keyword rules. No state: any number of calls may run at once, each blocking its worker thread (it
// runs ffmpeg, Tesseract, the detector and the server's request). The French words of labels live in
// OnDeviceDescriber.
namespace ClipDescriber {

// What the analysis found in a set of pictures.
struct Seen {
  QStringList labels;  // classifier identifiers, most confident first, at most 10
  QStringList text;    // strings read, first found first, no repeats, at most 6, each of 3 characters or more
  int people = 0;      // the most people in any one picture
  friend bool operator==(const Seen&, const Seen&) = default;
};

struct Result {
  QString description;
  QStringList keywords;
  QString model;  // which analysis made it
  friend bool operator==(const Result&, const Result&) = default;
};

// The word of a provisional description in its model label.
inline const QString provisional = QStringLiteral("provisoire");
inline const QString visionModel = QStringLiteral("Vision");
inline const QString thumbnailsModel = QStringLiteral("Vision (vignettes, provisoire)");
inline const QString serverModelPrefix = QStringLiteral("Vision + Ollama ");

constexpr int maxSide = 768;              // largest side of a picture analysed
constexpr float defaultThreshold = 0.3f;  // classifier confidence without keyword rules
constexpr int picturesAnalysed = 3;       // of thumbnails or received pictures
// A received picture larger than this is never decoded.
constexpr qsizetype maxReceivedBytes = qsizetype(8) * 1024 * 1024;

// How the pictures are analysed and how long the model server may take.
struct Engines {
  const ImageAnalysis* analysis = nullptr;  // the system's when none
  int modelTimeoutMs = 180'000;
  const std::atomic<bool>* stop = nullptr;  // set: the model server is no longer waited for
  const ImageAnalysis& get() const { return analysis ? *analysis : ImageAnalysis::system(); }
};

// Times in seconds: 10, 50 and 90 % of a duration above 0.5 s, else the one time 0.
QList<double> frameTimes(double duration);
// A photo at most 768 pixels on its longer side, its orientation applied (HEIC through libheif, raw stills through
// their embedded preview); or the frames of a clip at frameTimes (ffmpeg), each within 768 by 768. Frames that cannot
// be made are left out: an audio file gives none.
QList<QImage> images(const QString& path, MediaKind kind);
Seen look(const QList<QImage>& at, float minConfidence, const ImageAnalysis& analysis = ImageAnalysis::system());
// The description (sentence, "Mots-clés : …." and "Texte : …" pieces) and the keywords, at most 12.
std::pair<QString, QStringList> compose(const std::optional<QString>& sentence, const Seen& seen,
                                        const std::optional<KeywordRules>& rules);
// The model server's keywords added after the composed ones, as far as the rules let them.
QStringList withServerKeywords(QStringList keywords, const QStringList& server,
                               const std::optional<KeywordRules>& rules);
// No on-device language model exists here: always none. The prompt one would be asked is below.
std::optional<QString> appleSentence(const Seen& seen, const QStringList& hints);
QString sentencePrompt(const Seen& seen, const QStringList& hints);
// JPEG at quality 70; none when the picture cannot be encoded.
std::optional<QByteArray> jpeg(const QImage& image);

// The clip form: the clip's own file on a mounted disk. A server that fails leaves the description made here.
std::optional<Result> describe(const QString& path, MediaKind kind, const std::optional<LocalAI>& ollama,
                               const QStringList& hints, const std::optional<KeywordRules>& rules,
                               const Engines& engines = {});
// The thumbnail form: cached filmstrip images, the first 3 readable ones; a provisional result.
std::optional<Result> describe(const QStringList& thumbnails, const std::optional<KeywordRules>& rules,
                               const Engines& engines = {});
// The remote-team form: pictures received from a teammate, only the first 3 and none above maxReceivedBytes
// decoded; no result without the server's answer.
std::optional<Result> describe(const QList<QByteArray>& received, const LocalAI& ollama, const QStringList& hints,
                               const std::optional<KeywordRules>& rules, const Engines& engines = {});

}  // namespace ClipDescriber
