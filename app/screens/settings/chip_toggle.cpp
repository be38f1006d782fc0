/*
 * Paints a checkable button as a capsule sized to its text. QAbstractButton keeps the checked
 * state and flips it on a click; paintEvent() just reads it. The measures in sizeHint() and
 * paintEvent() are written out twice, so a change to one has to be made in the other.
 */
#include "app/screens/settings/chip_toggle.h"

#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"

#include <QPainter>
#include <QPainterPath>

ChipToggle::ChipToggle(const QString& title, bool on, const QString& help, QWidget* parent) : QAbstractButton(parent) {
  setText(title);
  setCheckable(true);
  setChecked(on);
  setFont(Theme::font(12, QFont::Medium));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  helpAide(this, help);
}

QSize ChipToggle::sizeHint() const {
  const QFontMetrics fm(font());
  // Across: 10 padding, 11 symbol, 4 gap, the text, 10 padding, so a text 50 wide gives 85. Down:
  // the taller of text and symbol, plus 5 above and below.
  return QSize(10 + 11 + 4 + fm.horizontalAdvance(text()) + 10, 5 + qMax(fm.height(), 11) + 5);
}

void ChipToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool on = isChecked();
  // Half a pixel in from the edge, so the 1-pixel outline falls on whole pixels and is not cut.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath capsule;
  capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
  QColor fill = Theme::accent();
  fill.setAlphaF(0.14f);
  p.fillPath(capsule, on ? fill : Theme::field());
  QColor outline = Theme::accent();
  outline.setAlphaF(0.6f);
  p.setPen(QPen(on ? outline : Theme::border(), 1));
  p.drawPath(capsule);
  const QColor colour = on ? Theme::accent() : Theme::secondary();
  const QFontMetrics fm(font());
  const int contentWidth = 11 + 4 + fm.horizontalAdvance(text());
  int x = (width() - contentWidth) / 2;
  p.drawPixmap(QRect(x, (height() - 11) / 2, 11, 11),
               Icons::pixmap(on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 11, colour,
                             devicePixelRatioF()));
  p.setPen(colour);
  // 15 is the symbol's 11 plus the gap of 4.
  p.drawText(QRect(x + 15, 0, width() - x - 15, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
