// QR codes read back from pictures made with libqrencode: the texts come out as written, in order, and a picture
// without a code gives nothing.
#include "platform/camera/qr_decoder.h"

#include <gtest/gtest.h>

#include <qrencode.h>

#include <QPainter>

namespace {

// The code of `text` drawn black on white, `scale` pixels a module, with a quiet zone of four modules.
QImage qr(const QString& text, int scale = 6) {
  const QByteArray bytes = text.toUtf8();
  QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
  EXPECT_TRUE(code);
  if (!code) return {};
  const int side = (code->width + 8) * scale;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1) p.fillRect((x + 4) * scale, (y + 4) * scale, scale, scale, Qt::black);
  QRcode_free(code);
  return image;
}

}  // namespace

TEST(QrDecoder, TheTextsOfTheCodesInAPictureComeOut) {
  const QStringList texts{QStringLiteral("vantel://equipe?c=ABCD-EFGH-JKMN"), QStringLiteral("https://exemple.fr/a#b"),
                          QStringLiteral("Équipe « Gala » 2026")};
  for (const QString& t : texts) EXPECT_EQ(QrDecoder::decode(qr(t)), QStringList{t}) << t.toStdString();

  // Grey camera frames of odd widths are read too.
  const QImage odd = qr(texts[0], 5).convertToFormat(QImage::Format_Grayscale8);
  QImage frame(odd.width() + 37, odd.height() + 21, QImage::Format_ARGB32);
  frame.fill(QColor(230, 230, 230));
  QPainter(&frame).drawImage(17, 9, odd);
  EXPECT_EQ(QrDecoder::decode(frame), QStringList{texts[0]});
}

TEST(QrDecoder, APictureWithoutACodeGivesNothing) {
  QImage plain(320, 240, QImage::Format_RGB32);
  plain.fill(Qt::white);
  QPainter(&plain).fillRect(40, 40, 100, 60, Qt::black);
  EXPECT_TRUE(QrDecoder::decode(plain).isEmpty());
  EXPECT_TRUE(QrDecoder::decode(QImage()).isEmpty());
}
