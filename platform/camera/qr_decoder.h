#pragma once

#include <QImage>
#include <QStringList>

// The texts of the QR codes in a picture, in the order the decoder finds them (codes of other kinds are not read).
// Pure work on one image: any thread, never the main one for camera frames.
namespace QrDecoder {
QStringList decode(const QImage& image);
}
