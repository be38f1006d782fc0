#pragma once

#include "tests/support/own_process.h"

#include <QByteArray>
#include <QSize>

// A screen as users have it: its pixels, the scale the desktop gives (QT_SCALE_FACTOR, 2 for 200 %) and, when the
// desktop's fonts are larger, their dots per inch (QT_FONT_DPI).
struct TestScreen {
  QSize pixels;
  double scale = 1;
  int fontDpi = 0;  // 0: the desktop's own
};

// For a case that must hold on such a screen: it runs alone in a new run of this test program whose one screen is
// that one (see tests/support/test_main.cpp). True in the parent, which has checked the child's result; false in the
// child, which goes on with the case.
inline bool ranOnScreen(const TestScreen& screen) {
  const QByteArray was = qgetenv("QT_SCALE_FACTOR");
  qputenv("VANTEL_TEST_SCREEN",
          QByteArray::number(screen.pixels.width()) + 'x' + QByteArray::number(screen.pixels.height()));
  qputenv("QT_SCALE_FACTOR", QByteArray::number(screen.scale));
  if (screen.fontDpi) qputenv("QT_FONT_DPI", QByteArray::number(screen.fontDpi));
  const bool parent = ranInItsOwnProcess(120000);
  if (parent) {
    qunsetenv("VANTEL_TEST_SCREEN");
    qunsetenv("QT_FONT_DPI");
    was.isNull() ? qunsetenv("QT_SCALE_FACTOR") : qputenv("QT_SCALE_FACTOR", was);
  }
  return parent;
}
