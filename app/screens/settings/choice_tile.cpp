/*
 * Draws a tile whose height depends on its width, because title and subtitle wrap to at most two
 * lines. lines() does the wrapping and cutting for both; heightForWidth() counts its lines to
 * reserve the room and paintEvent() calls it again to draw them, so the two agree as long as they
 * use the same fonts, gaps and inner width. The tile keeps no checked state of its own: on_ and
 * dashed_ are set at construction and choose the fill, the outline and the check mark.
 */
#include "app/screens/settings/choice_tile.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {
constexpr int kPadV = 8, kPadH = 6, kGap = 5, kSymbol = 22, kMinHeight = 80;
QFont titleFont() { return Theme::font(12, QFont::DemiBold); }
QFont subtitleFont() { return Theme::font(10); }
}  // namespace

ChoiceTile::ChoiceTile(QString icon, const QString& title, QString subtitle, bool on, bool dashed, QWidget* parent)
    : QAbstractButton(parent),
      icon_(std::move(icon)),
      title_(title),
      subtitle_(std::move(subtitle)),
      on_(on),
      dashed_(dashed) {
  // A disk's name as its title: heard as it is, and no shortcut made of a letter after a "&".
  setText(MenuText::literal(title));
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this flag a layout would not ask heightForWidth(), and a title on two lines could lack
  // room.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// At most two lines, the second cut with "…" when the text goes on. With `keepMark`, what follows the last " · " (a
// disk's mark beside its namesake) is cut from the name before it, never from itself.
QStringList ChoiceTile::lines(const QString& text, const QFont& font, int width, bool keepMark) const {
  QStringList out;
  // An empty text gives no lines, which is how a tile without a subtitle takes no room for one.
  if (text.isEmpty() || width <= 0) return out;
  QTextLayout layout(text, font);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // One line is already out, so this is the second and last. It takes the whole remaining text,
    // not just what the layout put on this line, so that the cut shows when more follows.
    if (out.size() == 1) {
      const QString rest = text.mid(line.textStart());
      const QFontMetrics fm(font);
      const qsizetype dot = keepMark ? rest.lastIndexOf(QStringLiteral(" · ")) : -1;
      // The mark keeps its " · " separator. With dot at 0 there would be no name before it to
      // shorten, so it counts as no mark.
      const QString mark = dot > 0 ? rest.mid(dot) : QString();
      // The mark is kept whole when the rest is too wide and the mark takes at most half the
      // width. In 100 pixels, a mark of 40 leaves 60 for the name; a mark of 60 fails the test and
      // the rest is cut at its end as one text.
      if (!mark.isEmpty() && fm.horizontalAdvance(rest) > width && fm.horizontalAdvance(mark) * 2 <= width)
        out << fm.elidedText(rest.left(dot), Qt::ElideRight, width - fm.horizontalAdvance(mark)) + mark;
      else
        out << fm.elidedText(rest, Qt::ElideRight, width);
      break;
    }
    // Trimmed because a wrapped line still holds the space it broke at, which would shift the
    // centred text.
    out << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return out;
}

QStringList ChoiceTile::titleLines(int width) const { return lines(title_, titleFont(), width - 2 * kPadH, true); }

// With title lines of 15 and subtitle lines of 12, two of each give 8 + 22 + 5 + 30 + 5 + 24 + 8 =
// 102. A single title line alone gives 58, raised to the minimum of 80.
int ChoiceTile::heightForWidth(int width) const {
  const int inner = width - 2 * kPadH;
  int h = kPadV + kSymbol;
  const QFontMetrics tm(titleFont());
  h += kGap + int(titleLines(width).size()) * tm.lineSpacing();
  if (!subtitle_.isEmpty())
    h += kGap + int(lines(subtitle_, subtitleFont(), inner).size()) * QFontMetrics(subtitleFont()).lineSpacing();
  h += kPadV;
  return qMax(kMinHeight, h);
}

QSize ChoiceTile::sizeHint() const { return QSize(150, heightForWidth(150)); }
QSize ChoiceTile::minimumSizeHint() const { return QSize(60, kMinHeight); }

void ChoiceTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // One pixel in, so the 2-pixel outline stays inside the widget.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath shape;
  shape.addRoundedRect(box, 11, 11);
  QColor accentFill = Theme::accent();
  accentFill.setAlphaF(0.12f);
  if (on_)
    p.fillPath(shape, accentFill);
  else if (!dashed_)
    p.fillPath(shape, Theme::field());
  QPen pen(on_ ? Theme::accent() : Theme::border(), on_ ? 2 : 1);
  // Qt counts dash lengths in pen widths, hence the division: a pen of 2 gets 2.5 and 2, which
  // draw as 5 and 4 pixels.
  if (dashed_) pen.setDashPattern({5.0 / pen.widthF(), 4.0 / pen.widthF()});
  p.setPen(pen);
  p.drawPath(shape);
  // The keyboard's place, once it has moved in the window: a whole accent outline, light on a tile already outlined
  // in the accent.
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    p.setPen(QPen(on_ ? Theme::text() : Theme::accent(), 2));
    p.drawPath(shape);
  }
  if (underMouse() || isDown()) p.fillPath(shape, QColor(255, 255, 255, isDown() ? 22 : 10));

  const int inner = width() - 2 * kPadH;
  const QStringList title = titleLines(width());
  const QStringList subLines = lines(subtitle_, subtitleFont(), inner);
  const QFontMetrics tm(titleFont()), sm(subtitleFont());
  int content = kSymbol + kGap + int(title.size()) * tm.lineSpacing();
  if (!subLines.isEmpty()) content += kGap + int(subLines.size()) * sm.lineSpacing();
  // Centres the content in a tile taller than it needs; in a shorter one it starts at the top
  // padding rather than above it.
  int y = qMax(kPadV, (height() - content) / 2);
  p.drawPixmap(QRect((width() - kSymbol) / 2, y, kSymbol, kSymbol),
               Icons::pixmap(icon_, kSymbol, on_ ? Theme::accent() : Theme::secondary(), devicePixelRatioF()));
  y += kSymbol + kGap;
  p.setFont(titleFont());
  p.setPen(isEnabled() ? Theme::text() : Theme::secondary());
  for (const QString& l : title) {
    p.drawText(QRect(kPadH, y, inner, tm.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop, l);
    y += tm.lineSpacing();
  }
  if (!subLines.isEmpty()) {
    y += kGap;
    p.setFont(subtitleFont());
    p.setPen(Theme::secondary());
    for (const QString& l : subLines) {
      p.drawText(QRect(kPadH, y, inner, sm.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop, l);
      y += sm.lineSpacing();
    }
  }
  if (on_)
    p.drawPixmap(QRect(width() - 6 - 16, 6, 16, 16),
                 Icons::pixmap(QStringLiteral("checkmark.circle.fill"), 16, Theme::accent(), devicePixelRatioF()));
}
