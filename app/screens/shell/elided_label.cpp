#include "app/screens/shell/elided_label.h"

#include "common/shown_name.h"

#include <QPainter>

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(text, parent), mode_(mode) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

// Its texts name cards, disks, folders and files: a break would split the line, an override turn the rest round.
QString ElidedLabel::shownText() const { return ShownName::of(text()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  const QRect r = contentsRect();
  p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(shownText(), mode_, r.width()));
}
