/*
 * Encodes the bytes with libqrencode, then paints each dark module as a square on a white image.
 */
#include "platform/qr_image.h"

#include <qrencode.h>

#include <algorithm>

namespace QrImage {

QImage make(const QString& text, int scale, int quiet) {
  const QByteArray bytes = text.toUtf8();
  QRcode* code =
      QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M);
  if (!code) return {};
  // The quiet zone counts on both sides: 21 modules, quiet 4 and scale 3 give (21 + 8) * 3 = 87
  // pixels.
  const int side = (code->width + 2 * quiet) * scale;
  QImage image(side, side, QImage::Format_Grayscale8);
  image.fill(255);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x) {
      // The lowest bit alone holds the colour.
      if (!(code->data[y * code->width + x] & 1)) continue;
      for (int dy = 0; dy < scale; ++dy) {
        uchar* line = image.scanLine((y + quiet) * scale + dy);
        std::fill_n(line + qsizetype(x + quiet) * scale, scale, uchar(0));
      }
    }
  QRcode_free(code);
  return image;
}

}  // namespace QrImage
