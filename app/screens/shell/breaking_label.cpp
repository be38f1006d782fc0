#include "app/screens/shell/breaking_label.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace BreakingText {

namespace {

// No line ends or starts on a middle dot: a disk's name, « · » and the beginning of its UUID that tells it from its
// twin (« SAUVEGARDE · 3f2a ») stay together. Same length, so the lines keep the text's positions.
QString dotsKept(QString text) {
  for (qsizetype i = text.indexOf(QChar(0x00B7)); i >= 0; i = text.indexOf(QChar(0x00B7), i + 1)) {
    if (i > 0 && text.at(i - 1) == QLatin1Char(' ')) text[i - 1] = QChar::Nbsp;
    if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char(' ')) text[i + 1] = QChar::Nbsp;
  }
  return text;
}

}  // namespace

// At spaces first: the painter's flags, once told to break a long word, break a sentence anywhere ("la c" / "arte").
QTextOption option(Qt::Alignment alignment) {
  QTextOption o(alignment);
  o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return o;
}

qreal layOut(QTextLayout& layout, int width) {
  layout.setText(dotsKept(layout.text()));
  layout.setTextOption(option());
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1, width));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

int height(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  return int(std::ceil(layOut(layout, width)));
}

void draw(QPainter& painter, const QRect& r, const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layOut(layout, r.width());
  layout.draw(&painter, r.topLeft());
}

}  // namespace BreakingText

BreakingLabel::BreakingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
}

QString BreakingLabel::lineText() const {
  QString t = text();
  t.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return t;
}

int BreakingLabel::naturalWidth() const {
  return fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::AlignLeft, text()).width();
}

int BreakingLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return BreakingText::height(lineText(), font(), width - m.left() - m.right()) + m.top() + m.bottom();
}

QSize BreakingLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  const int width = std::min(naturalWidth(), fontMetrics().averageCharWidth() * 60) + m.left() + m.right();
  return {width, heightForWidth(width)};
}

// As narrow as a few letters: the text goes on to more lines rather than widen what holds it.
QSize BreakingLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return {std::min(naturalWidth(), fontMetrics().averageCharWidth() * 8) + m.left() + m.right(),
          fontMetrics().height() + m.top() + m.bottom()};
}

void BreakingLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  BreakingText::draw(p, contentsRect(), lineText(), font());
}
