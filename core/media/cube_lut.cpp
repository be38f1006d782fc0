/*
 * Reads a ".cube" text into a flat list of floats and maps colours through it by trilinear
 * interpolation. parse returns a table only when the number of colour rows matches the declared
 * size; lookup depends on that, as it indexes the list without checking. apply calls lookup for
 * each pixel of a converted copy.
 */
#include "core/media/cube_lut.h"
#include "common/text_fold.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

std::optional<CubeLUT> CubeLUT::parse(const QString& text) {
  static const QRegularExpression lineBreaks(QStringLiteral("\r\n|[\n\r\u000B\u000C\u0085\u2028\u2029]"));
  static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
  CubeLUT lut;
  for (const QString& raw : text.split(lineBreaks, Qt::SkipEmptyParts)) {
    const QString line = TextFold::trimmedBlanks(raw);
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(QStringLiteral("LUT_1D_SIZE"))) return std::nullopt;
    if (line.startsWith(QStringLiteral("LUT_3D_SIZE"))) {
      // Only spaces separate here: a tab before the number leaves it glued to the keyword.
      const QStringList pieces = line.split(u' ', Qt::SkipEmptyParts);
      if (pieces.isEmpty()) return std::nullopt;
      bool ok = false;
      const int size = pieces.last().toInt(&ok);
      // Interpolation needs two points on an axis, and the upper limit keeps the reservation below
      // to about 1.1 million floats.
      if (!ok || size < 2 || size > 65) return std::nullopt;
      lut.size = size;
      lut.rgba.reserve(qsizetype(size) * size * size * 4);
      continue;
    }
    // Has to come after the size tests, since "LUT_" would swallow those lines too.
    if (line.startsWith(QStringLiteral("TITLE")) || line.startsWith(QStringLiteral("DOMAIN_")) ||
        line.startsWith(QStringLiteral("LUT_")))
      continue;
    float values[3];
    int count = 0;
    for (const QString& piece : line.split(blanks, Qt::SkipEmptyParts)) {
      bool ok = false;
      const float v = piece.toFloat(&ok);
      // Pieces that are not numbers are passed over, but a line must still give exactly three
      // numbers.
      if (!ok) continue;
      if (count < 3) values[count] = v;
      ++count;
    }
    // A colour row ahead of the size line is refused as well.
    if (count != 3 || lut.size == 0) return std::nullopt;
    lut.rgba.append({values[0], values[1], values[2], 1.0f});
  }
  // A size of 2 needs 8 rows, hence 32 floats.
  if (lut.size == 0 || lut.rgba.size() != qsizetype(lut.size) * lut.size * lut.size * 4) return std::nullopt;
  return lut;
}

QByteArray CubeLUT::data() const {
  return QByteArray(reinterpret_cast<const char*>(rgba.constData()), rgba.size() * qsizetype(sizeof(float)));
}

void CubeLUT::lookup(float r, float g, float b, float out[3]) const {
  const int n = size;
  auto axis = [n](float v, int& i0, float& f) {
    const float x = std::clamp(v, 0.0f, 1.0f) * float(n - 1);
    // Held at n - 2 so that the next point exists: with 33 points, v = 1 gives x = 32, i0 = 31 and
    // f = 1.
    i0 = std::min(int(x), n - 2);
    f = x - float(i0);
  };
  int ri, gi, bi;
  float rf, gf, bf;
  axis(r, ri, rf);
  axis(g, gi, gf);
  axis(b, bi, bf);
  const float* p = rgba.constData();
  auto at = [&](int dr, int dg, int db) {
    // With 2 points an axis, red 1, green 0, blue 1 is point (1 * 2 + 0) * 2 + 1 = 5, starting at
    // float 20.
    return p + ((size_t(bi + db) * n + size_t(gi + dg)) * n + size_t(ri + dr)) * 4;
  };
  for (int c = 0; c < 3; ++c) {
    // Blends along red, then green, then blue: eight points become four, two and one.
    const float c00 = at(0, 0, 0)[c] * (1 - rf) + at(1, 0, 0)[c] * rf;
    const float c10 = at(0, 1, 0)[c] * (1 - rf) + at(1, 1, 0)[c] * rf;
    const float c01 = at(0, 0, 1)[c] * (1 - rf) + at(1, 0, 1)[c] * rf;
    const float c11 = at(0, 1, 1)[c] * (1 - rf) + at(1, 1, 1)[c] * rf;
    const float c0 = c00 * (1 - gf) + c10 * gf;
    const float c1 = c01 * (1 - gf) + c11 * gf;
    out[c] = c0 * (1 - bf) + c1 * bf;
  }
}

QImage CubeLUT::apply(const QImage& source) const {
  if (source.isNull() || size < 2) return source;
  QImage image = source.convertToFormat(QImage::Format_RGBA8888);
  // Clamped before the cast, so that a table value above 1 gives 255 and does not wrap.
  auto byte = [](float v) { return uchar(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (int y = 0; y < image.height(); ++y) {
    // This format stores red, green, blue and alpha as bytes in that order; px[3] is left alone.
    uchar* px = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x, px += 4) {
      float out[3];
      lookup(float(px[0]) / 255.0f, float(px[1]) / 255.0f, float(px[2]) / 255.0f, out);
      px[0] = byte(out[0]);
      px[1] = byte(out[1]);
      px[2] = byte(out[2]);
    }
  }
  return image;
}
