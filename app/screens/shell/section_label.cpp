/*
 * Styles a QLabel once, at construction.
 */
#include "app/screens/shell/section_label.h"

#include "app/screens/shell/theme.h"

// Capitals are applied here only; a later setText shows its text as given.
SectionLabel::SectionLabel(const QString& text, QWidget* parent) : QLabel(text.toUpper(), parent) {
  QFont f = Theme::font(11, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Theme::secondary());
  setPalette(p);
}
