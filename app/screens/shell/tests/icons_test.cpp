#include "app/screens/shell/icons.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

namespace {

// Symbol names the application's screens use: passed straight to Icons:: or marked "…"_sym in a table.
QMap<QString, QString> symbolsUsedInSources() {
  static const QRegularExpression direct(
      QStringLiteral(R"re(Icons::(?:icon|pixmap|resource)\(\s*(?:QStringLiteral\(\s*)?u?"([^"]+)")re"));
  static const QRegularExpression marked(QStringLiteral(R"re("([^"]+)"_sym)re"));
  // Views whose first argument is a symbol, and a block's symbol kept in a constant of its class.
  static const QRegularExpression viewArgument(QStringLiteral(
      R"re((?:BlockHeader|SetupGate|DiagnosticsBlocks::header)\(\s*(?:QStringLiteral\(\s*)?u?"([^"]+)")re"));
  static const QRegularExpression constant(
      QStringLiteral(R"re(const QString \w+::icon\s*=\s*QStringLiteral\(\s*"([^"]+)")re"));
  QMap<QString, QString> used;  // symbol → first file using it
  QDirIterator it(vantel::test::sourceDir() + QStringLiteral("/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.contains(QStringLiteral("/tests/"))) continue;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString source = QString::fromUtf8(f.readAll());
    for (const QRegularExpression* re : {&direct, &marked, &viewArgument, &constant}) {
      auto matches = re->globalMatch(source);
      while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        if (!used.contains(name)) used.insert(name, path);
      }
    }
  }
  return used;
}

}  // namespace

TEST(Icons, EverySymbolTheScreensUseIsMapped) {
  const QMap<QString, QString> used = symbolsUsedInSources();
  // The scan must see the shell's own symbols, or it proves nothing.
  ASSERT_TRUE(used.contains(QStringLiteral("questionmark.circle.fill")));
  ASSERT_TRUE(used.contains(QStringLiteral("gauge.with.dots.needle.67percent")));
  ASSERT_TRUE(used.contains(QStringLiteral("moon.zzz")));  // a setup gate's
  ASSERT_TRUE(used.contains(QStringLiteral("ladybug")));   // a diagnostics block's
  ASSERT_GE(used.size(), 15);
  for (auto it = used.cbegin(); it != used.cend(); ++it)
    EXPECT_FALSE(Icons::resource(it.key()).isEmpty())
        << "symbol \"" << it.key().toStdString() << "\" has no icon (" << it.value().toStdString() << ")";
}

TEST(Icons, EveryMappedIconIsBundledAndDrawsInItsColour) {
  const QStringList names = Icons::symbols();
  ASSERT_FALSE(names.isEmpty());
  for (const QString& name : names) {
    ASSERT_TRUE(QFile::exists(Icons::resource(name))) << name.toStdString();
    const QImage image = Icons::pixmap(name, 24, QColor(255, 0, 0)).toImage();
    ASSERT_EQ(image.size(), QSize(24, 24)) << name.toStdString();
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.alpha() > 200) {
          ++painted;
          EXPECT_EQ(c.rgb(), qRgb(255, 0, 0)) << name.toStdString();
        }
      }
    EXPECT_GT(painted, 10) << name.toStdString() << " draws nothing";
  }
  // An icon at any size, in the colour asked for; the disabled form is fainter.
  const QIcon icon = Icons::icon(QStringLiteral("sdcard"), QColor(0, 0, 255));
  const QImage big = icon.pixmap(QSize(64, 64)).toImage();
  EXPECT_EQ(big.size(), QSize(64, 64));
  const QImage faded = icon.pixmap(QSize(64, 64), QIcon::Disabled).toImage();
  int maxAlpha = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) maxAlpha = qMax(maxAlpha, faded.pixelColor(x, y).alpha());
  EXPECT_LT(maxAlpha, 128);
}

TEST(Icons, UnmappedSymbolGivesNoIcon) {
  EXPECT_TRUE(Icons::resource(QStringLiteral("pas.un.symbole")).isEmpty());
  EXPECT_TRUE(Icons::icon(QStringLiteral("pas.un.symbole")).isNull());
}
