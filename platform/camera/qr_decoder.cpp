#include "platform/camera/qr_decoder.h"

#include <zbar.h>

#include <cstring>

using namespace zbar;  // the C interface lives in this namespace when read from C++

QStringList QrDecoder::decode(const QImage& image) {
  if (image.isNull()) return {};
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  const int width = grey.width();
  const int height = grey.height();
  // zbar reads one block of rows without padding.
  QByteArray data(qsizetype(width) * height, Qt::Uninitialized);
  for (int y = 0; y < height; ++y)
    std::memcpy(data.data() + qsizetype(y) * width, grey.constScanLine(y), size_t(width));

  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  // The payload as its bytes, never re-read in a guessed character set.
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  zbar_image_t* picture = zbar_image_create();
  zbar_image_set_format(picture, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(picture, unsigned(width), unsigned(height));
  zbar_image_set_data(picture, data.constData(), unsigned(data.size()), nullptr);

  QStringList out;
  if (zbar_scan_image(scanner, picture) > 0)
    for (const zbar_symbol_t* s = zbar_image_first_symbol(picture); s; s = zbar_symbol_next(s))
      if (zbar_symbol_get_type(s) == ZBAR_QRCODE)
        out << QString::fromUtf8(zbar_symbol_get_data(s), int(zbar_symbol_get_data_length(s)));
  zbar_image_destroy(picture);
  zbar_image_scanner_destroy(scanner);
  return out;
}
