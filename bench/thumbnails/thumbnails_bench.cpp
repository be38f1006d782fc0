// Thumbnails of 1,000 photos and 100 clips, against the same ffmpeg and QImageReader calls made one by one:
//   card pictures: the card store (at most six at once) against a shell loop of ffmpeg for the clips and a plain
//   loop of QImageReader for the photos, both at 240 × 140;
//   library thumbnails: the generator one file at a time (as an import asks) and four at once (as a disk scan
//   does), HEIC, against the same
//   ffmpeg loop and QImageReader loop at 256 pixels, written as JPEG.
// For each: thumbnails a second, the ratio to its loop, and the processor use (user + system time of the process
// and its children over the wall time, in cores). The fixture lives in the given folder (default: the system's
// temporary folder) and is removed at the end.
// bench_thumbnails [folder] [photos] [clips]
#include "core/database/file_row.h"
#include "core/media/image_files.h"
#include "core/media/thumb_store.h"
#include "core/media/thumbnail_generator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/resource.h>

namespace {

bool sh(const QString& script) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double cpuSeconds() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(self.ru_utime) + s(self.ru_stime) + s(children.ru_utime) + s(children.ru_stime);
}

struct Measure {
  double wall = 0, cpu = 0;
  int made = 0;
};

template <class F>
Measure measure(F work) {
  QElapsedTimer clock;
  const double cpu = cpuSeconds();
  clock.start();
  Measure m;
  m.made = work();
  m.wall = double(clock.nsecsElapsed()) / 1e9;
  m.cpu = cpuSeconds() - cpu;
  return m;
}

void line(const char* what, const Measure& m, const Measure* base) {
  std::printf("%-46s %6d in %7.2f s  %7.1f /s  %5.2f cores", what, m.made, m.wall, m.made / m.wall, m.cpu / m.wall);
  if (base) std::printf("  ×%.2f", (m.made / m.wall) / (base->made / base->wall));
  std::printf("\n");
  std::fflush(stdout);
}

QString ffmpegLoop(const QString& clips, const QString& out, const QString& filter, double at) {
  return QStringLiteral(
             "for f in '%1'/*.mp4; do ffmpeg -nostdin -loglevel error -y -ss %2 -i \"$f\" -frames:v 1 "
             "-vf '%3' -q:v 3 '%4'/\"$(basename \"$f\")\".jpg || exit 1; done")
      .arg(clips)
      .arg(at, 0, 'f', 3)
      .arg(filter, out);
}

int readerLoop(const QStringList& photos, const QString& out, int w, int h, int quality) {
  int made = 0;
  for (const QString& p : photos) {
    QImageReader reader(p);
    reader.setAutoTransform(true);
    reader.setScaledSize(reader.size().scaled(w, h, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (!image.isNull() && ImageFiles::writeJpeg(image, out + QLatin1Char('/') + QFileInfo(p).fileName(), quality))
      ++made;
  }
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
  const int photoCount = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int clipCount = argc > 3 ? std::atoi(argv[3]) : 100;
  QTemporaryDir dir(base + QStringLiteral("/bench-thumbnails-XXXXXX"));
  if (!dir.isValid()) return 1;
  const QString root = dir.path();
  const QString photos = root + QStringLiteral("/photos"), clips = root + QStringLiteral("/clips");
  QDir().mkpath(photos);
  QDir().mkpath(clips);

  // Photos: 1600 × 1067 JPEGs, each drawn differently; clips: 4 s of 1280 × 720 test pattern.
  QStringList photoFiles, clipFiles;
  for (int i = 0; i < photoCount; ++i) {
    QImage image(1600, 1067, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 37 % 360, 160, 200));
    QPainter(&image).fillRect(i % 800, 100, 400, 400, Qt::white);
    photoFiles << photos + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
    if (!ImageFiles::writeJpeg(image, photoFiles.last(), 85)) return 1;
  }
  const QString first = clips + QStringLiteral("/C0000.mp4");
  if (!sh(QStringLiteral("ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=4 -pix_fmt yuv420p "
                         "'%1'")
              .arg(first)))
    return 1;
  clipFiles << first;
  for (int i = 1; i < clipCount; ++i) {
    clipFiles << clips + QStringLiteral("/C%1.mp4").arg(i, 4, 10, QLatin1Char('0'));
    QFile::copy(first, clipFiles.last());
  }
  std::printf("fixture: %d photos, %d clips in %s\n", photoCount, clipCount, qPrintable(root));
  const int total = photoCount + clipCount;

  // Card pictures.
  const QString loop1 = root + QStringLiteral("/loop-card");
  QDir().mkpath(loop1);
  const Measure cardLoop = measure([&] {
    const bool ok =
        sh(ffmpegLoop(clips, loop1, QStringLiteral("scale=240:140:force_original_aspect_ratio=decrease"), 0));
    return (ok ? clipCount : 0) + readerLoop(photoFiles, loop1, 240, 140, 60);
  });
  ThumbStore store(root + QStringLiteral("/Vignettes-cartes"));
  const Measure cardStore = measure([&] {
    int answered = 0, made = 0;
    for (const QString& f : photoFiles + clipFiles)
      store.image(nullptr, f, [&](std::optional<QImage> image) {
        ++answered;
        if (image) ++made;
      });
    while (answered < total) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    return made;
  });

  // Library thumbnails.
  const QString loop2 = root + QStringLiteral("/loop-library");
  QDir().mkpath(loop2);
  const Measure libraryLoop = measure([&] {
    const bool ok = sh(ffmpegLoop(clips, loop2, QStringLiteral("scale=256:-2"), 2));
    return (ok ? clipCount : 0) + readerLoop(photoFiles, loop2, 256, 256, 50);
  });
  QList<FileRow> rows;
  qint64 id = 0;
  for (const QString& f : photoFiles + clipFiles) {
    FileRow r;
    r.file.id = ++id;
    r.volume.uuid = QStringLiteral("BENCH");
    r.file.relativePath = QDir(root).relativeFilePath(f);
    r.file.kind = f.endsWith(QStringLiteral(".mp4")) ? MediaKind::video : MediaKind::photo;
    if (r.file.kind == MediaKind::video) r.file.duration = 4.0;
    rows << r;
  }
  // One by one as an import asks, then four at once as a disk scan does (in a fresh folder each time).
  auto generate = [&](const QString& folder, int atOnce) {
    const ThumbnailGenerator generator(folder);
    std::atomic<int> next = 0, made = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < atOnce; ++w)
      workers.emplace_back([&] {
        for (int i = next++; i < rows.size(); i = next++) {
          try {
            generator.thumbnail(rows[i], root + QLatin1Char('/') + rows[i].file.relativePath);
            ++made;
          } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
          }
        }
      });
    for (auto& w : workers) w.join();
    return made.load();
  };
  const Measure library = measure([&] { return generate(root + QStringLiteral("/Thumbnails"), 1); });
  const Measure scan = measure([&] { return generate(root + QStringLiteral("/Thumbnails-scan"), 4); });

  line("card pictures, ffmpeg + QImageReader loop", cardLoop, nullptr);
  line("card pictures, card store (6 at once)", cardStore, &cardLoop);
  line("library thumbnails, ffmpeg + QImageReader loop", libraryLoop, nullptr);
  line("library thumbnails, generator (HEIC, one by one)", library, &libraryLoop);
  line("library thumbnails, generator (HEIC, 4 at once)", scan, &libraryLoop);
  return 0;
}
