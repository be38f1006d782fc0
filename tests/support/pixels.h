#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace vantel::test {

// How many pixels two pictures of one widget differ by, a change too faint to see left out: a focus mark drawn or not.
inline int pixelsChanged(const QImage& a, const QImage& b) {
  int changed = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 90) ++changed;
    }
  return changed;
}

}  // namespace vantel::test
