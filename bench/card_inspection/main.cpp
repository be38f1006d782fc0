// Inspection of a generated card of 300 clips and 1,000 photos: listing, camera search and the probe of every
// clip and photo. Baseline: the same probe with one exiftool process per file; ours keeps one exiftool running
// per probing thread. Both run here, on the same files, and must find the same metadata.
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

constexpr int clipCount = 300;
constexpr int photoCount = 1000;

// Copies of one clip and one photo, then one exiftool run per folder writes each file's own date and camera.
QString generateCard(const QString& dir) {
  const QString root = dir + "/EOS_DIGITAL";
  const QDateTime start(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc());
  // The template gives every copied clip its camera; exiftool later changes only the date in a
  // clip, but the date and the model in a photo.
  makeClip(dir + "/template.MP4", start, "Canon", "Canon EOS R5 C");
  makePhotos({{dir + "/template.JPG", start, "Canon", "Canon EOS R5 C"}});
  const QByteArray clip = readFile(dir + "/template.MP4");
  const QByteArray photo = readFile(dir + "/template.JPG");
  QStringList args;
  // Dates are seven seconds apart, so no two files share one: file 1 gets 08:00:07 and file 1300,
  // 9100 seconds after the start, gets 10:31:40.
  auto date = [&](int n) { return start.addSecs(7 * n).toString("yyyy:MM:dd HH:mm:ss"); };
  // One counter numbers both kinds: 1 to 300 are clips, 301 to 1300 photos.
  for (int i = 1; i <= clipCount + photoCount; ++i) {
    const bool isClip = i <= clipCount;
    // Integer division puts 250 numbers in each folder: 250 still goes to 100CANON, 251 opens
    // 101CANON and 1300 lands in 105CANON. Clips 251 to 300 therefore share 101CANON with the
    // first photos.
    const QString folder = QStringLiteral("%1/DCIM/%2CANON").arg(root).arg(100 + (i - 1) / 250);
    const QString path = QStringLiteral("%1/%2_%3.%4")
                             .arg(folder, isClip ? "MVI" : "IMG")
                             .arg(i, 4, 10, QLatin1Char('0'))
                             .arg(isClip ? "MP4" : "JPG");
    writeFile(path, isClip ? clip : photo);
    writeFile(folder + (isClip ? "/MVI_" : "/IMG_") + QString("%1.THM").arg(i, 4, 10, QLatin1Char('0')), "thm");
    // The options are repeated for each file because -execute ends a command and the next one
    // starts without them.
    args << "-q"
         << "-overwrite_original"
         << "-api"
         << "QuickTimeUTC";
    // Photos alternate between two cameras by parity: 301 is an R5 C, 302 an R7.
    if (isClip)
      args << "-QuickTime:CreateDate=" + date(i);
    else
      args << "-DateTimeOriginal=" + date(i) << "-Model=" + QString(i % 2 ? "Canon EOS R5 C" : "Canon EOS R7");
    args << path << "-execute";
  }
  // exiftool reads one argument per line here, so the spaces in a model name need no quoting.
  writeFile(dir + "/args.txt", args.join('\n').toUtf8() + '\n');
  if (runProgram("exiftool", {"-@", dir + "/args.txt"}, nullptr, 600000) != 0) {
    std::fprintf(stderr, "exiftool could not write the card's metadata\n");
    std::exit(1);
  }
  return root;
}

struct Run {
  double seconds = 0;
  CardInspection inspection;
  MediaProbe::Results results;
};

// Only probeAll differs between the two runs; it takes the list of paths and returns
// MediaProbe::Results. The time also covers the listing and the camera search, which both runs do
// alike, so the ratio is that of the whole inspection.
template <class ProbeAll>
Run inspectCard(const QString& root, const FFProbeExifToolProbe& probe, ProbeAll probeAll) {
  QElapsedTimer timer;
  timer.start();
  Run run;
  run.inspection = CardInspector::inspect(root, probe, CardInspector::defaultShortNames());
  QStringList media;
  for (const CardFile& f : run.inspection.files)
    if (f.kind == MediaKind::video || f.kind == MediaKind::photo) media << f.path;
  run.results = probeAll(media);
  run.seconds = timer.nsecsElapsed() / 1e9;
  return run;
}

bool sameMetadata(const Run& a, const Run& b) {
  // With equal counts checked here, finding each key of a in b below is enough to prove that both
  // hold the same files.
  if (!(a.inspection == b.inspection) || a.results.failures != b.results.failures ||
      a.results.infos.size() != b.results.infos.size())
    return false;
  // The key is looked up first because value() returns a default entry for an absent key, which
  // could pass for a file with empty metadata.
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
  // Built after the environment is set, since Qt chooses its platform plugin at construction.
  QGuiApplication app(argc, argv);

  QElapsedTimer timer;
  timer.start();
  const QString root = generateCard(makeTempDir("card"));
  std::printf("card: %d clips, %d photos, %d sidecars, generated in %.1f s; %d probing threads\n", clipCount,
              photoCount, clipCount + photoCount, timer.elapsed() / 1000.0, MediaProbe::parallelism());

  const FFProbeExifToolProbe probe;
  // The qualified call selects the base class's probeAll on the same object; the plain call in the
  // next run selects the derived one.
  const Run baseline = inspectCard(root, probe, [&](const QStringList& media) {
    return probe.MediaProbe::probeAll(media);  // one exiftool process per file
  });
  const Run batched = inspectCard(root, probe, [&](const QStringList& media) { return probe.probeAll(media); });

  const bool same = sameMetadata(baseline, batched);
  // Below 1 means the kept-running exiftool is faster: 12 s against 40 s gives 0.3. The goal is
  // only printed; the exit code depends on the metadata alone.
  const double ratio = batched.seconds / baseline.seconds;
  std::printf("baseline (one exiftool per file): %.2f s\n", baseline.seconds);
  std::printf("card inspection (exiftool kept running): %.2f s\n", batched.seconds);
  std::printf("ratio: %.3f (goal <= 0.3), same metadata: %s, probed %lld, failed %lld, camera %s\n", ratio,
              same ? "yes" : "NO", static_cast<long long>(batched.results.infos.size()),
              static_cast<long long>(batched.results.failures.size()),
              batched.inspection.suggestedCamera.value_or("-").toUtf8().constData());
  QDir(home).removeRecursively();
  return same ? 0 : 1;
}
