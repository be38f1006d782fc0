#pragma once

#include <QList>
#include <QString>

namespace vantel::test {

// Names as their makers may type them on a card, a disk or a teammate's computer, and the line a screen shows for
// each: a direction override, isolate or mark written out, not acted on; a line break or a tab that does not split the
// row; markup that stays text.
struct TrickyName {
  const char* why;
  QString raw;
  QString shown;
};

inline QList<TrickyName> trickyNames() {
  return {
      {"override", QString(QChar(0x202e)) + QStringLiteral("DSS 1"), QStringLiteral("\\u202eDSS 1")},
      {"isolates", QStringLiteral("A") + QChar(0x2066) + QStringLiteral("B") + QChar(0x2067) + QStringLiteral("C"),
       QStringLiteral("A\\u2066B\\u2067C")},
      {"isolate ended", QString(QChar(0x2068)) + QStringLiteral("D") + QChar(0x2069),
       QStringLiteral("\\u2068D\\u2069")},
      {"direction marks", QString(QChar(0x200f)) + QStringLiteral("1_2") + QChar(0x200e),
       QStringLiteral("\\u200f1_2\\u200e")},
      {"line break", QStringLiteral("CARTE\nB"), QStringLiteral("CARTE\\nB")},
      {"tab", QStringLiteral("R\tD"), QStringLiteral("R\\tD")},
      {"markup", QStringLiteral("<b>&amp;"), QStringLiteral("<b>&amp;")},
  };
}

}  // namespace vantel::test
