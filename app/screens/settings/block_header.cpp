/*
 * Lays out the heading of a settings block as one row: a painted symbol square, then a column with
 * the title above its line. Colours come from Theme: the square reads them at each paint, while
 * the line's label takes its colour once, in the constructor.
 */
#include "app/screens/settings/block_header.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

class SymbolSquare : public QWidget {
 public:
  // The size is fixed because paintEvent() centres the 22-pixel symbol with constants: 11 + 22 +
  // 11 = 44.
  SymbolSquare(QString icon, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) { setFixedSize(44, 44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath r;
    r.addRoundedRect(QRectF(rect()), 11, 11);
    QColor fill = Theme::accent();
    fill.setAlphaF(0.12f);
    p.fillPath(r, fill);
    p.drawPixmap(QRect(11, 11, 22, 22), Icons::pixmap(icon_, 22, Theme::accent(), devicePixelRatioF()));
  }

 private:
  QString icon_;
};

}  // namespace

BlockHeader::BlockHeader(const QString& icon, const QString& title, const QString& line, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(12);
  row->addWidget(new SymbolSquare(icon, this), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new QLabel(title, this);
  title_->setFont(Theme::font(15, QFont::Bold));
  line_ = new QLabel(line, this);
  line_->setFont(Theme::font(11));
  line_->setWordWrap(true);
  QPalette p = line_->palette();
  p.setColor(QPalette::WindowText, Theme::secondary());
  line_->setPalette(p);
  texts->addWidget(title_);
  texts->addWidget(line_);
  // The stretch of 1 gives the texts the width left beside the square, and the line wraps within
  // it.
  row->addLayout(texts, 1);
}
