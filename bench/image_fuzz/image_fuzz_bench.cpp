// Hostile picture files, as a card or a disk from elsewhere may hold, read the way thumbnails are: small JPEG, PNG,
// TIFF, BMP and HEIC files damaged at random, their sizes set to absurd values, cut short, under their own or
// another extension. Counts the files, the ones that gave a picture and the pictures larger than asked (must be
// 0); prints the slowest read and the peak memory. Usage: bench_image_fuzz [files] [seed]

#include "bench/bench_support.h"
#include "core/media/image_files.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <random>

#include <sys/resource.h>

namespace {

struct Seed {
  QByteArray bytes;
  QString extension;
};

QImage picture() {
  QImage image(320, 200, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(0, 0, 160, 200, Qt::red);
  p.fillRect(160, 0, 160, 200, Qt::blue);
  p.drawEllipse(40, 40, 120, 120);
  return image;
}

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, format).write(image);
  return bytes;
}

QList<Seed> seeds(const QString& dir) {
  const QImage image = picture();
  QList<Seed> out;
  for (const char* format : {"jpeg", "png", "tiff", "bmp"}) {
    const QByteArray bytes = encoded(image, format);
    if (!bytes.isEmpty()) out.append({bytes, QString::fromLatin1(format)});
  }
  const QString heic = dir + QStringLiteral("/seed.heic");
  if (ImageFiles::writeHeic(image, heic, 50)) {
    QFile f(heic);
    if (f.open(QIODevice::ReadOnly)) out.append({f.readAll(), QStringLiteral("heic")});
  }
  return out;
}

// Where the width and height of each format lie, found by their markers: the damage that claims huge pictures.
QList<qsizetype> sizeFields(const QByteArray& b) {
  QList<qsizetype> at;
  for (const char* marker : {"IHDR", "ispe"}) {
    const qsizetype i = b.indexOf(marker);
    if (i >= 0) at << i + 4 << i + 8 << i + 12;
  }
  for (const char* sof : {"\xff\xc0", "\xff\xc2"}) {
    const qsizetype i = b.indexOf(QByteArray(sof, 2));
    if (i >= 0) at << i + 5 << i + 7;
  }
  if (b.startsWith("BM")) at << 18 << 22;
  return at;
}

QByteArray damaged(std::mt19937_64& rng, QByteArray b) {
  const int steps = 1 + int(rng() % 6);
  for (int s = 0; s < steps && !b.isEmpty(); ++s) {
    switch (rng() % 6) {
      case 0: b[qsizetype(rng() % quint64(b.size()))] = char(rng()); break;
      case 1: {
        const QList<qsizetype> fields = sizeFields(b);
        if (fields.isEmpty()) break;
        const qsizetype at = fields[qsizetype(rng() % quint64(fields.size()))];
        static const quint32 big[] = {0xffff, 0xfffe, 60000, 0x7fffffff, 0xffffffff, 32768, 0};
        const quint32 v = big[rng() % std::size(big)];
        for (int k = 0; k < 4 && at + k < b.size(); ++k) b[at + k] = char(v >> (8 * (3 - k)));
        break;
      }
      case 2: b.truncate(qsizetype(rng() % quint64(b.size()))); break;
      case 3: {
        QByteArray noise(qsizetype(rng() % 64), Qt::Uninitialized);
        for (char& c : noise) c = char(rng());
        b.insert(qsizetype(rng() % quint64(b.size())), noise);
        break;
      }
      case 4: b.remove(qsizetype(rng() % quint64(b.size())), qsizetype(rng() % 32)); break;
      default: b += b.mid(qsizetype(rng() % quint64(b.size()))); break;
    }
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const QString home = QString::fromStdString(BenchSupport::isolate("image-fuzz"));
  // The readers' own complaints about each damaged file would bury the one line of results.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QGuiApplication app(argc, argv);
  const qint64 total = argc > 1 ? std::atoll(argv[1]) : 100000;
  std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
  const QList<Seed> all = seeds(home);
  static const char* extensions[] = {"jpg", "png", "tif", "bmp", "heic", "hif", "cr3"};
  qint64 tried = 0, pictures = 0, oversized = 0, slowest = 0;
  QElapsedTimer clock;
  clock.start();
  for (; tried < total; ++tried) {
    const Seed& seed = all[qsizetype(rng() % quint64(all.size()))];
    const QString extension = rng() % 4 ? seed.extension : QString::fromLatin1(extensions[rng() % 7]);
    const QString path = home + QStringLiteral("/f.") + extension;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
    f.write(damaged(rng, seed.bytes));
    f.close();
    QElapsedTimer one;
    one.start();
    const QImage side = ImageFiles::read(path, 256);
    const QImage box = ImageFiles::readFitting(path, 240, 140);
    slowest = std::max(slowest, one.elapsed());
    if (!side.isNull()) ++pictures;
    if (side.width() > 256 || side.height() > 256 || box.width() > 240 || box.height() > 140) ++oversized;
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("fichiers %lld, images %lld, trop grandes %lld, la plus lente %lld ms, mémoire %ld Mo, %.0f fichiers/s\n",
              tried, pictures, oversized, slowest, usage.ru_maxrss / 1024,
              double(tried) * 1000.0 / double(std::max<qint64>(1, clock.elapsed())));
  QDir(home).removeRecursively();
  return oversized == 0 ? 0 : 1;
}
