/*
 * Checks that the text of a colour table becomes a lattice of RGBA floats, that malformed tables
 * are refused, and that applying a table interpolates between lattice points. Well-formed text
 * comes from identity(), whose swapped form exchanges red and blue so that a mix-up of axes or
 * channels shows in the result. The refusals mainly vary one valid eight-line body of size 2.
 */
#include "core/media/cube_lut.h"

#include <gtest/gtest.h>

namespace {

// The identity lattice of size n, red fastest, with a header and the given line end.
QString identity(int n, const QString& end = QStringLiteral("\n"), bool swap = false) {
  QString text = QStringLiteral("TITLE \"test\"") + end + QStringLiteral("# comment") + end +
                 QStringLiteral("LUT_3D_SIZE %1").arg(n) + end + QStringLiteral("DOMAIN_MIN 0 0 0") + end;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        // Dividing by n - 1 puts the first point at 0 and the last at 1, so n must be at least 2;
        // for n = 17 the step is 1/16.
        const double R = double(r) / (n - 1), G = double(g) / (n - 1), B = double(b) / (n - 1);
        text +=
            swap ? QStringLiteral("%1 %2 %3").arg(B).arg(G).arg(R) : QStringLiteral("%1 %2 %3").arg(R).arg(G).arg(B);
        text += end;
      }
  return text;
}

}  // namespace

TEST(CubeLUT, ParsesTheThreeDimensionalForm) {
  const auto lut = CubeLUT::parse(identity(2));
  ASSERT_TRUE(lut);
  EXPECT_EQ(lut->size, 2);
  // 2 × 2 × 2 points of four floats: the text gives three values a line, and the parser adds an
  // alpha of 1.
  ASSERT_EQ(lut->rgba.size(), 32);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lut->rgba[i * 4 + 3], 1.0f);
  // Floats 4 to 7 are the second point. Red runs fastest, so it is pure red; a blue-fastest
  // reading would give 0 0 1.
  EXPECT_EQ((QList<float>(lut->rgba.begin() + 4, lut->rgba.begin() + 8)), (QList<float>{1, 0, 0, 1}));
  const QByteArray data = lut->data();
  ASSERT_EQ(data.size(), 2 * 2 * 2 * 16);
  float second;
  // One point takes 16 bytes, so offset 16 is the red value of the second point.
  memcpy(&second, data.constData() + 16, 4);
  EXPECT_EQ(second, 1.0f);
  // The whole tables are compared, so a line end may change neither the values nor their number.
  EXPECT_EQ(CubeLUT::parse(identity(2, QStringLiteral("\r\n"))), lut);
  EXPECT_EQ(CubeLUT::parse(identity(2, QStringLiteral("\r"))), lut);
  EXPECT_TRUE(CubeLUT::parse(identity(65)));
}

TEST(CubeLUT, RefusesWhatIsNotAnAcceptableTable) {
  const QString body = QStringLiteral("0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  struct Case {
    const char* what;
    QString text;
    bool ok;
  } cases[] = {
      {"size 1", QStringLiteral("LUT_3D_SIZE 1\n0 0 0\n"), false},
      {"size 66", QStringLiteral("LUT_3D_SIZE 66\n") + body, false},
      {"size with a tab", QStringLiteral("LUT_3D_SIZE\t2\n") + body, false},
      {"size without number", QStringLiteral("LUT_3D_SIZE x\n") + body, false},
      {"data before the size", QStringLiteral("0 0 0\nLUT_3D_SIZE 2\n") + body, false},
      {"two numbers", QStringLiteral("LUT_3D_SIZE 2\n") + body + QStringLiteral("1 1\n"), false},
      {"one line too many", QStringLiteral("LUT_3D_SIZE 2\n") + body + QStringLiteral("1 1 1\n"), false},
      {"one line too few", QStringLiteral("LUT_3D_SIZE 2\n") + body.section(u'\n', 1), false},
      {"a 1D section", QStringLiteral("LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n") + body, false},
      {"no size", body, false},
      {"trailing word kept out",
       QStringLiteral("LUT_3D_SIZE 2\n") +
           QString(body).replace(QStringLiteral("1 1 1\n"), QStringLiteral("1 1 1 white\n")),
       true},
      {"indented, tabs between values, other keywords",
       QStringLiteral("  LUT_3D_INPUT_RANGE 0 1\n\tLUT_3D_SIZE 2  \n") + QString(body).replace(u' ', u'\t'), true},
      {"values kept as read",
       QStringLiteral("LUT_3D_SIZE 2\n") +
           QString(body).replace(QStringLiteral("1 1 1\n"), QStringLiteral("2.5 -1 1e1\n")),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(CubeLUT::parse(c.text).has_value(), c.ok) << c.what;
  // Index 12 is the last row, "values kept as read"; a row inserted before it shifts this index.
  // Values outside 0..1 must come through unclamped, 1e1 as 10.
  const auto kept = CubeLUT::parse(cases[12].text);
  EXPECT_EQ((QList<float>(kept->rgba.end() - 4, kept->rgba.end())), (QList<float>{2.5f, -1, 10, 1}));
}

TEST(CubeLUT, AppliesTrilinearly) {
  const auto swap = CubeLUT::parse(identity(17, QStringLiteral("\n"), true));
  ASSERT_TRUE(swap);
  QImage image(3, 1, QImage::Format_RGB32);
  image.setPixelColor(0, 0, QColor(255, 0, 0));
  image.setPixelColor(1, 0, QColor(10, 128, 240));
  image.setPixelColor(2, 0, QColor(33, 77, 99));
  const QImage out = swap->apply(image);
  EXPECT_EQ(out.pixelColor(0, 0), QColor(0, 0, 255));
  EXPECT_EQ(out.pixelColor(1, 0), QColor(240, 128, 10));
  // 33 / 255 × 16 is about 2.07, so red falls between points 2 and 3 of the 17.
  EXPECT_EQ(out.pixelColor(2, 0), QColor(99, 77, 33));  // between lattice points too
  const auto id = CubeLUT::parse(identity(2));
  EXPECT_EQ(id->apply(image).pixelColor(2, 0), QColor(33, 77, 99));
}
