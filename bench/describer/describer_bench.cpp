// Clips described per minute, one after another as the background describer does them, and where the time goes:
// ffmpeg (duration and the three frames), text recognition (Tesseract), people (HOG) and the model server (the
// JPEG, the request and its reply). The model server is the one on this computer when it answers with an image
// model, else a stand-in on loopback that answers at once (its share is then only the request's own cost).
// bench_describer [clips]
#include "app/ai/clip_describer.h"
#include "app/ai/tests/fake_model_server.h"
#include "bench/bench_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <cstdio>
#include <mutex>

namespace {

// The system's analysis, with the time of each request added up.
class TimedAnalysis final : public ImageAnalysis {
 public:
  mutable double textSeconds = 0, peopleSeconds = 0;
  std::optional<QList<Label>> classify(const QImage& i) const override { return system().classify(i); }
  std::optional<QStringList> text(const QImage& i) const override {
    QElapsedTimer t;
    t.start();
    auto r = system().text(i);
    textSeconds += double(t.nsecsElapsed()) / 1e9;
    return r;
  }
  std::optional<int> people(const QImage& i) const override {
    QElapsedTimer t;
    t.start();
    auto r = system().people(i);
    peopleSeconds += double(t.nsecsElapsed()) / 1e9;
    return r;
  }
};

bool makeClip(const QString& path, int i) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QStringLiteral("ffmpeg"),
          {"-v", "error", "-y", "-f", "lavfi", "-i",
           QStringLiteral("testsrc=size=1920x1080:rate=25:duration=%1,drawtext=fontfile=/usr/share/fonts/truetype/"
                          "dejavu/DejaVuSans.ttf:text='Plan %2 Mairie de Lyon':fontsize=80:fontcolor=white:"
                          "box=1:boxcolor=black:x=(w-text_w)/2:y=h-200")
               .arg(20 + i % 10)
               .arg(i),
           "-pix_fmt", "yuv420p", path});
  return p.waitForFinished(-1) && p.exitCode() == 0;
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
  const std::string home = BenchSupport::isolate("describer");
  QGuiApplication app(argc, argv);
  const int clips = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
  const QString dir = QString::fromStdString(home) + QStringLiteral("/clips");
  QDir().mkpath(dir);
  QStringList paths;
  for (int i = 0; i < clips; ++i) {
    paths << dir + QStringLiteral("/C%1.mp4").arg(i, 4, 10, QLatin1Char('0'));
    if (!makeClip(paths.last(), i)) {
      std::fprintf(stderr, "ffmpeg could not make the clips\n");
      return 1;
    }
  }
  ai_test::FakeModelServer standIn;
  std::optional<LocalAI> ollama = VisionModels::find(QString());
  const bool real = ollama.has_value();
  if (!ollama) ollama = LocalAI::make(standIn.address(), QStringLiteral("llava:7b"));

  // Step by step, each step timed.
  TimedAnalysis timed;
  double ffmpegSeconds = 0, modelSeconds = 0, composeSeconds = 0;
  int read = 0;
  for (const QString& path : paths) {
    QElapsedTimer t;
    t.start();
    const QList<QImage> frames = ClipDescriber::images(path, MediaKind::video);
    ffmpegSeconds += seconds(t);
    const ClipDescriber::Seen seen = ClipDescriber::look(frames, 0.3f, timed);
    if (!seen.text.isEmpty()) ++read;
    t.restart();
    LocalAI::Description said;
    if (const auto jpeg = ClipDescriber::jpeg(frames.value(frames.size() / 2))) {
      try {
        said = ollama->describe(*jpeg, {});
      } catch (const std::exception&) {
      }
    }
    modelSeconds += seconds(t);
    t.restart();
    ClipDescriber::compose(said.description, seen, KeywordRules());
    composeSeconds += seconds(t);
  }
  const double steps = ffmpegSeconds + timed.textSeconds + timed.peopleSeconds + modelSeconds + composeSeconds;

  // The whole description, as a pass asks for it.
  QElapsedTimer whole;
  whole.start();
  int described = 0;
  for (const QString& path : paths)
    if (ClipDescriber::describe(path, MediaKind::video, ollama, {}, KeywordRules())) ++described;
  const double wall = seconds(whole);

  std::printf("clips: %d (1920x1080, 20-29 s), text read in %d, model server: %s\n", clips, read,
              real ? qPrintable(ollama->model()) : "stand-in on loopback");
  std::printf("described one after another: %d in %.1f s, %.1f clips a minute\n", described, wall,
              60.0 * described / wall);
  auto share = [&](const char* what, double s) {
    std::printf("  %-22s %6.2f s  %5.1f %%\n", what, s, 100.0 * s / steps);
  };
  share("ffmpeg (frames)", ffmpegSeconds);
  share("text (Tesseract)", timed.textSeconds);
  share("people (HOG)", timed.peopleSeconds);
  share("model server", modelSeconds);
  share("composition", composeSeconds);
  QDir(QString::fromStdString(home)).removeRecursively();
  return 0;
}
