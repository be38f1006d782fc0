#pragma once

// Media made by the tests themselves: clips from ffmpeg's lavfi sources, photos written here, small scripts that
// stand in for outside programs.
#include "tests/support/test_support.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace media_test {

inline bool makeClip(const QString& path, double seconds = 4, const QString& source = QStringLiteral("testsrc"),
                     const QString& size = QStringLiteral("320x240")) {
  return vantel::test::runProgram(QStringLiteral("ffmpeg"),
                                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   source + QStringLiteral("=size=") + size + QStringLiteral(":rate=25:duration=") +
                                       QString::number(seconds),
                                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path}) == 0;
}

// Left half red, right half blue.
inline QImage halves(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(0, 0, w / 2, h, Qt::red);
  p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
  return image;
}

inline bool writeJpeg(const QImage& image, const QString& path, int quality = 90) {
  QImageWriter w(path, "jpeg");
  w.setQuality(quality);
  return w.write(image);
}

// A JPEG whose EXIF orientation says "turn 90° clockwise to view".
inline bool makeTurnedJpeg(const QString& path, int w, int h) {
  return writeJpeg(halves(w, h), path) &&
         vantel::test::runProgram(QStringLiteral("exiftool"),
                                  {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                   QStringLiteral("-Orientation=6"), QStringLiteral("-n"), path}) == 0;
}

// A raw-like file no image reader opens, carrying a JPEG preview that exiftool hands out.
inline bool makeRawWithPreview(const QString& path, const QString& previewJpeg) {
  const QString mie = path + QStringLiteral(".mie");
  const bool ok =
      vantel::test::runProgram(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-o"), mie,
                                                            QStringLiteral("-PreviewImage<=") + previewJpeg}) == 0 &&
      QFile::rename(mie, path);
  return ok;
}

// A shell script standing in for a program; "$@" holds its arguments.
inline QString script(const QString& dir, const QString& name, const QByteArray& body) {
  QString path = dir + QLatin1Char('/') + name;
  vantel::test::writeFile(path, "#!/bin/sh\n" + body + "\n");
  QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
  return path;
}

}  // namespace media_test
