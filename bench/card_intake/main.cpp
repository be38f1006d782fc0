// The intake's reading of a card of 60 clips that name no camera, the case where the camera search reads every clip.
// Before: the search probes the clips one at a time, then the intake probes every file again, six at once, one
// exiftool per file. Now: each file is probed once, six at once with exiftool kept running in each probing thread,
// and the camera search reads those same answers. Both must find the same metadata.
#include "core/ingest/camera_search.h"
#include "core/ingest/card_inspector.h"
#include "core/ingest/ffprobe_exiftool_probe.h"
#include "core/ingest/tests/card_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

using namespace vantel::test;

namespace {

constexpr int clipCount = 60;

QString generateCard(const QString& dir) {
  const QString root = dir + "/SANS_MODELE";
  makeClip(dir + "/template.MP4", QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc()));
  const QByteArray clip = readFile(dir + "/template.MP4");
  for (int i = 1; i <= clipCount; ++i) {
    const QString name = QStringLiteral("%1/PRIVATE/M4ROOT/CLIP/C%2").arg(root).arg(i, 4, 10, QLatin1Char('0'));
    writeFile(name + ".MP4", clip);
    writeFile(name + "M01.XML", "<NonRealTimeMeta/>");
  }
  return root;
}

struct Run {
  double seconds = 0;
  CardInspection inspection;
  MediaProbe::Results results;
};

QStringList probedFiles(const CardInspection& inspection) {
  QStringList files;
  for (const CardFile& f : inspection.files)
    if (f.kind != MediaKind::sidecar) files << f.path;
  return files;
}

Run before(const QString& root, const FFProbeExifToolProbe& probe) {
  QElapsedTimer timer;
  timer.start();
  Run run;
  run.inspection = CardInspector::inspect(root, probe, CardInspector::defaultShortNames());
  run.results = probe.MediaProbe::probeAll(probedFiles(run.inspection));
  run.seconds = timer.nsecsElapsed() / 1e9;
  return run;
}

// `batched`: exiftool kept running in each probing thread, as the intake does; otherwise one exiftool per file.
Run now(const QString& root, const FFProbeExifToolProbe& probe, bool batched) {
  QElapsedTimer timer;
  timer.start();
  Run run;
  run.inspection = CardInspector::list(root);
  CameraSearch search(run.inspection.files, CardInspector::defaultShortNames());
  const MediaProbe::Progress read = [&](const QString& file, const MediaInfo* info, qsizetype, qsizetype) {
    search.probed(file, info);
  };
  const QStringList files = probedFiles(run.inspection);
  run.results = batched ? probe.probeAll(files, read) : probe.MediaProbe::probeAll(files, read);
  run.inspection.suggestedCamera = search.camera();
  run.seconds = timer.nsecsElapsed() / 1e9;
  return run;
}

bool sameMetadata(const Run& a, const Run& b) {
  if (!(a.inspection == b.inspection) || a.results.failures != b.results.failures ||
      a.results.infos.size() != b.results.infos.size())
    return false;
  for (auto it = a.results.infos.begin(); it != a.results.infos.end(); ++it)
    if (!b.results.infos.contains(it.key()) || describeInfo(*it) != describeInfo(b.results.infos.value(it.key())))
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/vantel-bench-XXXXXX";
  const QString home = QString::fromLocal8Bit(::mkdtemp(pattern));
  ::setenv("HOME", QFile::encodeName(home).constData(), 1);  // the fixture helpers work below HOME
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);

  const QString root = generateCard(makeTempDir("card"));
  std::printf("card: %d clips naming no camera, %d sidecars; %d probes at once\n", clipCount, clipCount,
              MediaProbe::parallelism());
  const FFProbeExifToolProbe probe;
  const Run old = before(root, probe);
  const Run once = now(root, probe, false);
  const Run ours = now(root, probe, true);
  const bool same = sameMetadata(old, ours) && sameMetadata(old, once);
  std::printf("before (search one file at a time, then every file again): %.2f s\n", old.seconds);
  std::printf("each file once, six at once, one exiftool per file: %.2f s\n", once.seconds);
  std::printf("now (each file once, six at once, exiftool kept running): %.2f s\n", ours.seconds);
  std::printf("ratio: %.3f, same metadata: %s, probed %lld, failed %lld\n", ours.seconds / old.seconds,
              same ? "yes" : "NO", static_cast<long long>(ours.results.infos.size()),
              static_cast<long long>(ours.results.failures.size()));
  QDir(home).removeRecursively();
  return same ? 0 : 1;
}
