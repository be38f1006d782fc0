// Proxies of 10 clips (1080p H.264 with sound, 4 s each) made by the proxy jobs as an import queues them, against the
// same ffmpeg commands run one after another by a plain loop, in the same run, on the same clips; the two alternate
// over the passes. Prints each pass's times and the ratio jobs / loop, then the median ratio. The fixture lives in
// the given folder (default: the system's temporary folder) and is removed at the end.
// bench_proxies [folder] [passes] [clips]
#include "app/editing/proxy_jobs.h"
#include "bench/bench_support.h"
#include "core/ingest/run_tool.h"
#include "core/ingest/tool_paths.h"
#include "core/integrations/proxy_maker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

bool makeClip(const QString& ffmpeg, const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  try {
    runTool(ffmpeg, {"-nostdin", "-loglevel", "error",   "-y",
                     "-f",       "lavfi",     "-i",      "testsrc2=size=1920x1080:rate=25:duration=4",
                     "-f",       "lavfi",     "-i",      "sine=frequency=440:duration=4",
                     "-c:v",     "libx264",   "-preset", "veryfast",
                     "-pix_fmt", "yuv420p",   "-c:a",    "aac",
                     "-f",       "mp4",       path},
            300);
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "clip: %s\n", e.what());
    return false;
  }
}

double seconds(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
  const std::string home = BenchSupport::isolate("proxies");
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString base = args.size() > 1 ? args[1] : QDir::tempPath();
  const int passes = args.size() > 2 ? args[2].toInt() : 3;
  const int clips = args.size() > 3 ? args[3].toInt() : 10;
  const std::optional<QString>& ffmpeg = ToolPaths::ffmpeg();
  if (!ffmpeg) {
    std::fprintf(stderr, "ffmpeg introuvable\n");
    return 1;
  }
  QTemporaryDir dir(base + QStringLiteral("/vantel-proxies-XXXXXX"));
  const QString project = dir.path() + QStringLiteral("/P-Bench");
  QStringList relative;
  for (int i = 1; i <= clips; ++i) {
    relative << QStringLiteral("2-RUSHS/J1/C%1.MP4").arg(i, 3, 10, QLatin1Char('0'));
    if (!makeClip(*ffmpeg, project + QLatin1Char('/') + relative.last())) return 1;
  }

  AppSettings settings;
  settings.launchProxyGenerator = true;
  settings.proxyEngine = ProxyEngine::ffmpeg;
  ProxyJobs::Host host;
  host.settings = [&settings] { return settings; };
  host.proxyDiskHint = [] { return QString(); };
  host.report = [](const QString&) {};
  ProxyJobs jobs(host);

  std::vector<double> ratios;
  for (int pass = 1; pass <= passes; ++pass) {
    QDir(project + QStringLiteral("/8-PROXY")).removeRecursively();
    QDir(dir.path() + QStringLiteral("/loop")).removeRecursively();
    const auto loop = [&] {
      QElapsedTimer clock;
      clock.start();
      for (const QString& r : relative) {
        const QString out =
            dir.path() + QStringLiteral("/loop/") + QFileInfo(r).completeBaseName() + QStringLiteral(".mov");
        QDir().mkpath(QFileInfo(out).path());
        runTool(*ffmpeg, ProxyMaker::arguments(project + QLatin1Char('/') + r, out, QStringLiteral("prores_ks")), 120);
      }
      return seconds(clock);
    };
    const auto batch = [&] {
      QString summary;
      QElapsedTimer clock;
      clock.start();
      QEventLoop wait;
      QObject::connect(&jobs, &ProxyJobs::batchFinished, &wait, &QEventLoop::quit, Qt::SingleShotConnection);
      jobs.queue(project, relative, std::nullopt, [&summary](const QString& text) { summary = text; });
      wait.exec();
      const double t = seconds(clock);
      if (summary != QStringLiteral("Proxys prêts dans 8-PROXY : %1").arg(clips))
        std::fprintf(stderr, "résumé inattendu : %s\n", qPrintable(summary));
      return t;
    };
    double tLoop = 0, tJobs = 0;
    if (pass % 2) {
      tLoop = loop();
      tJobs = batch();
    } else {
      tJobs = batch();
      tLoop = loop();
    }
    ratios.push_back(tJobs / tLoop);
    std::printf("pass %d: proxy jobs %.2f s, ffmpeg loop %.2f s, ratio %.3f\n", pass, tJobs, tLoop, tJobs / tLoop);
    std::fflush(stdout);
  }
  std::printf("median ratio jobs / loop: %.3f over %d passes of %d clips\n", BenchSupport::percentile(ratios, 0.5),
              passes, clips);
  QDir(QString::fromStdString(home)).removeRecursively();
  return 0;
}
