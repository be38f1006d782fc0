#pragma once

// Hostile picture files, as a card or a disk from elsewhere may hold, read the way thumbnails are: small JPEG, PNG,
// TIFF, BMP and HEIC files damaged at random, their sizes set to absurd values, cut short, under their own or another
// extension. A read gives a picture within the size asked, or none; never a crash, never one larger.

#include "core/media/image_files.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <iterator>
#include <random>

namespace image_fuzz {

struct Seed {
  QByteArray bytes;
  QString extension;
};

inline QImage picture() {
  QImage image(320, 200, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(0, 0, 160, 200, Qt::red);
  p.fillRect(160, 0, 160, 200, Qt::blue);
  p.drawEllipse(40, 40, 120, 120);
  return image;
}

inline QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, format).write(image);
  return bytes;
}

inline QList<Seed> seeds(const QString& dir) {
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
inline QList<qsizetype> sizeFields(const QByteArray& b) {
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

inline QByteArray damaged(std::mt19937_64& rng, QByteArray b) {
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

struct Tally {
  qint64 tried = 0;
  qint64 pictures = 0;
  qint64 oversized = 0;
  qint64 slowestMs = 0;
};

// One damaged file written in `dir` and read as the thumbnails read it. False when the file cannot be written.
inline bool one(std::mt19937_64& rng, const QList<Seed>& all, const QString& dir, Tally& tally) {
  static const char* extensions[] = {"jpg", "png", "tif", "bmp", "heic", "hif", "cr3"};
  const Seed& seed = all[qsizetype(rng() % quint64(all.size()))];
  const QString extension = rng() % 4 ? seed.extension : QString::fromLatin1(extensions[rng() % std::size(extensions)]);
  const QString path = dir + QStringLiteral("/f.") + extension;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  f.write(damaged(rng, seed.bytes));
  f.close();
  ++tally.tried;
  QElapsedTimer one;
  one.start();
  const QImage side = ImageFiles::read(path, 256);
  const QImage box = ImageFiles::readFitting(path, 240, 140);
  tally.slowestMs = std::max(tally.slowestMs, one.elapsed());
  if (!side.isNull()) ++tally.pictures;
  if (side.width() > 256 || side.height() > 256 || box.width() > 240 || box.height() > 140) ++tally.oversized;
  QFile::remove(path);
  return true;
}

}  // namespace image_fuzz
