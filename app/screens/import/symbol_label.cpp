/*
 * Shows a small symbol beside a text and keeps both in one colour. The constructor builds the two
 * labels once, and the setters then change them in place. The symbol is a pixmap that drawSymbol()
 * makes anew from the stored symbol, colour and size, so a setter stores its value before calling
 * it.
 */
#include "app/screens/import/symbol_label.h"

#include "app/screens/import/screen_widgets.h"
#include "app/screens/shell/breaking_label.h"
#include "app/screens/shell/icons.h"
#include "common/shown_name.h"

#include <QHBoxLayout>
#include <QLabel>

#include <utility>

SymbolLabel::SymbolLabel(QString symbol, const QString& text, int size, QFont::Weight weight, const QColor& colour,
                         bool wrap, QWidget* parent)
    : SymbolLabel(std::move(symbol), text, size, weight, colour, wrap ? Lines::atSpaces : Lines::one, parent) {}

SymbolLabel::SymbolLabel(QString symbol, const QString& text, int size, QFont::Weight weight, const QColor& colour,
                         Lines lines, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), colour_(colour), size_(size) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  icon_ = new QLabel(this);
  if (lines == Lines::anywhere) {
    text_ = new BreakingLabel(ShownName::inText(text), this);
    text_->setFont(Theme::font(size, weight));
    ScreenWidgets::setColour(text_, colour);
  } else {
    text_ = lines == Lines::atSpaces ? ScreenWidgets::wrappingLabel(text, size, weight, colour, this)
                                     : ScreenWidgets::label(text, size, weight, colour, this);
  }
  // The symbol sits on the text's first line.
  const int line = text_->fontMetrics().height();
  // The box is one text line high, so with the top alignment below the symbol is centred on the
  // first line, not on the whole wrapped text. At size 13 it is 17 wide for a pixmap asked at 15.
  // The height is read after the label has its font.
  icon_->setFixedSize(size + 4, line);
  icon_->setAlignment(Qt::AlignCenter);
  row->addWidget(icon_, 0, Qt::AlignTop);
  row->addWidget(text_, 1);
  drawSymbol();
}

void SymbolLabel::setSymbol(const QString& symbol) {
  if (symbol == symbol_) return;
  symbol_ = symbol;
  drawSymbol();
}

void SymbolLabel::setText(const QString& text) { ScreenWidgets::setText(text_, text); }

void SymbolLabel::setColour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  ScreenWidgets::setColour(text_, colour);
  drawSymbol();
}

QString SymbolLabel::text() const { return text_->text(); }

void SymbolLabel::drawSymbol() { icon_->setPixmap(Icons::pixmap(symbol_, size_ + 2, colour_, devicePixelRatioF())); }
