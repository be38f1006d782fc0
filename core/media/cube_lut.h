#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// A 3D colour look-up table read from a ".cube" text: `size` points along each axis, four floats a point (red,
// green, blue, then 1.0) in the file's order, red varying fastest. One-dimensional tables are refused.
struct CubeLUT {
  int size = 0;
  QList<float> rgba;

  // Nothing when the text is not an acceptable 3D table.
  static std::optional<CubeLUT> parse(const QString& text);
  // The floats as they lie in memory: size³ × 16 bytes.
  QByteArray data() const;

  // The colour at (r, g, b) in 0..1, interpolated between the eight lattice points around it.
  void lookup(float r, float g, float b, float out[3]) const;
  // Every pixel through the table; the alpha is kept. Values outside 0..1 are clamped on the way out.
  QImage apply(const QImage& image) const;

  friend bool operator==(const CubeLUT&, const CubeLUT&) = default;
};
