#pragma once

#include <QImage>
#include <QString>

// QR codes through libqrencode.
namespace QrImage {

// The code of the text's UTF-8 bytes (level M), black on white, `scale` pixels per module and a quiet zone of
// `quiet` modules around it; a null image when the text does not fit in a code.
QImage make(const QString& text, int scale, int quiet = 4);

}  // namespace QrImage
