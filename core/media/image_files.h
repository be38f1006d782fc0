#pragma once

#include <QImage>
#include <QString>

// Reading and writing the small images of media files. Blocks on the disk: worker threads only.
namespace ImageFiles {

// The image of a file, its orientation applied, scaled down so that its longer side is at most `maxSide` pixels
// (never up). HEIC and HIF files are read through libheif, everything else through QImageReader. A null image
// when the file cannot be read as an image.
QImage read(const QString& path, int maxSide);
// Fitting inside a box, never enlarged.
QImage readFitting(const QString& path, int maxWidth, int maxHeight);

// HEIC with the HEVC encoder at a lossy quality of 0..100; false when no encoder is there or it fails.
bool writeHeic(const QImage& image, const QString& path, int quality);
// JPEG at a quality of 0..100, no alpha.
bool writeJpeg(const QImage& image, const QString& path, int quality);

// A name beside `path` that no other request uses: the stem of `path`, a dot, a random token, then `suffix`
// (for example "tmp.jpg"). Nothing is created.
QString uniqueSibling(const QString& path, const QString& suffix);

}  // namespace ImageFiles
