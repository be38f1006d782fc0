/*
 * Draws small diagrams of computers and the links between them, and gives the status lights their
 * colours. The widgets take their state in the constructor and have no setters, so a change of
 * state means building new ones. Text sits in Qt labels placed by a layout, while paintEvent()
 * draws symbols and lines in room that margins and fixed sizes keep free. Sizes and offsets
 * therefore belong together: a new height for a tile, box or line needs matching numbers in its
 * neighbours.
 */
#include "app/screens/linking/flow_views.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/status_light.h"
#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

namespace {

// The opacity replaces the colour's own alpha instead of being multiplied with it, so a colour
// that is already translucent ends at exactly the value given.
QColor faded(QColor c, qreal opacity) {
  c.setAlphaF(float(opacity));
  return c;
}

constexpr int kTileWidth = 44;
constexpr int kTileHeight = 40;
constexpr int kTileOverlap = 6;
constexpr int kLinkBelow = 18;  // the link's line meets the nodes at their tiles, not at their labels

}  // namespace

// --- FlowNode

FlowNode::FlowNode(QString icon, const QString& label, int count, bool on, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), count_(count), on_(on) {
  setObjectName(QStringLiteral("flowNode"));
  auto* column = new QVBoxLayout(this);
  // The layout knows the label but not the painted tiles. The top margin keeps their area free: 40
  // for a tile and 6 of gap put the text at y = 46.
  column->setContentsMargins(0, kTileHeight + 6, 0, 0);
  column->setSpacing(0);
  label_ = Theme::label(label, {.size = 11, .weight = QFont::Medium, .colour = Theme::secondary(), .plain = true});
  label_->setAlignment(Qt::AlignHCenter);
  column->addWidget(label_, 0, Qt::AlignHCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString FlowNode::label() const { return label_->text(); }

// The layout's own hint would be as narrow as the label and cut the tiles, so their width is
// worked out here. Neighbours overlap by 6: one tile takes 44, two take 82 (88 - 6), three take
// 120 (132 - 12). A wider label wins.
QSize FlowNode::sizeHint() const {
  const int n = tiles();
  const int width = n * kTileWidth - (n - 1) * kTileOverlap;
  const QSize text = label_->sizeHint();
  return {std::max(width, text.width()), kTileHeight + 6 + text.height()};
}

void FlowNode::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int n = tiles();
  const int total = n * kTileWidth - (n - 1) * kTileOverlap;
  // Centres the tiles under a label wider than they are: with a width of 100, two tiles (82) start
  // at x = 9.
  int x = (width() - total) / 2;
  const QPixmap symbol = Icons::pixmap(icon_, 22, on_ ? Theme::accent() : Theme::secondary(), devicePixelRatioF());
  for (int i = 0; i < n; ++i) {
    const QRectF tile(x, 0, kTileWidth, kTileHeight);
    QPainterPath path;
    path.addRoundedRect(tile, 10, 10);
    p.fillPath(path, Theme::field());
    // The tile before shows through the overlap as the row's edge.
    p.setPen(QPen(Theme::bg(), 1.5));
    p.drawPath(path);
    // Half of the symbol's 22 is taken off the tile's centre on both axes.
    p.drawPixmap(QPointF(tile.center().x() - 11, tile.center().y() - 11), symbol);
    x += kTileWidth - kTileOverlap;
  }
}

// --- FlowLink

FlowLink::FlowLink(const QString& label, std::optional<bool> ok, QWidget* parent) : QWidget(parent), ok_(ok) {
  setObjectName(QStringLiteral("flowLink"));
  auto* column = new QVBoxLayout(this);
  // Leaves 30 at the bottom, so the label ends 6 above the line that paintEvent() draws 24 from
  // the bottom. Both use kLinkBelow and must move together.
  column->setContentsMargins(0, 0, 0, kLinkBelow + 12);
  column->setSpacing(4);
  label_ = Theme::label(label, {.size = 10, .colour = Theme::secondary(), .wrap = true, .plain = true});
  label_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  column->addWidget(label_);
  setMinimumWidth(70);
  setMaximumWidth(150);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString FlowLink::label() const { return label_->text(); }

QColor FlowLink::colour() const {
  // The unknown state goes first, since *ok_ may not be read while the optional is empty.
  if (!ok_) return faded(Theme::secondary(), 0.6);
  return *ok_ ? Theme::greenDot() : Theme::orange();
}

QSize FlowLink::sizeHint() const { return {110, 60}; }
QSize FlowLink::minimumSizeHint() const { return {70, 50}; }

void FlowLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // At the hinted height of 60 the line lies at y = 36.
  const qreal y = height() - kLinkBelow - 6;
  QPen pen(colour(), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  // Unknown and failing are both dashed, as an empty optional also differs from true; the colour
  // tells them apart.
  if (dashed()) pen.setDashPattern({2, 2});  // in units of the pen's width: 4 on, 4 off
  p.setPen(pen);
  // Stops 9 short of the right edge, where the chevron of that size begins; starting the chevron
  // at y - 4.5 centres it on the line.
  p.drawLine(QPointF(0, y), QPointF(width() - 9, y));
  const QPixmap chevron = Icons::pixmap(QStringLiteral("chevron.right"), 9, colour(), devicePixelRatioF());
  p.drawPixmap(QPointF(width() - 9, y - 4.5), chevron);
}

// --- FlowDiagram

FlowDiagram::FlowDiagram(const QList<QWidget*>& steps, QWidget* parent) : QWidget(parent), steps_(steps) {
  setObjectName(QStringLiteral("flowDiagram"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(6);
  row->addStretch(1);
  // addWidget() makes the step a child of this widget, so steps_ can hold plain pointers for as
  // long as the children live.
  for (QWidget* step : steps_) row->addWidget(step, 0, Qt::AlignVCenter);
  row->addStretch(1);
}

// --- Status light

QColor StatusTone::colour(Tone tone) {
  switch (tone) {
    case Tone::ok: return Theme::greenDot();
    case Tone::warn: return Theme::orange();
    // Leaves the switch for the grey at the end, which also answers a value outside the enum.
    case Tone::off: break;
  }
  return faded(Theme::secondary(), 0.5);
}

StatusLight* StatusTone::make(Tone tone, const QString& title, QWidget* parent) {
  auto* light = new StatusLight(colour(tone), title, QString(), parent);
  light->setObjectName(tone == Tone::ok     ? QStringLiteral("lightOk")
                       : tone == Tone::warn ? QStringLiteral("lightWarn")
                                            : QStringLiteral("lightOff"));
  return light;
}

// --- The assistant's diagram

namespace {

// The rounded box with its symbol, in two sizes: 72 by 60 around a symbol of 34, or 56 by 48
// around one of 24. It has no signals or slots of its own, so it does without Q_OBJECT.
class SymbolBox : public QWidget {
 public:
  SymbolBox(QString symbol, bool big, bool on, QWidget* parent)
      : QWidget(parent), symbol_(std::move(symbol)), big_(big), on_(on) {
    setFixedSize(big ? 72 : 56, big ? 60 : 48);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, faded(on_ ? Theme::green() : Theme::secondary(), 0.12));
    const int size = big_ ? 34 : 24;
    p.drawPixmap((width() - size) / 2, (height() - size) / 2,
                 Icons::pixmap(symbol_, size, on_ ? Theme::greenDot() : Theme::secondary(), devicePixelRatioF()));
  }

 private:
  QString symbol_;
  bool big_;
  bool on_;
};

}  // namespace

MacNode::MacNode(const QString& symbol, const QString& title, const QString& subtitle, bool big, bool on,
                 QWidget* parent)
    : QWidget(parent), symbol_(symbol), big_(big), on_(on) {
  setObjectName(QStringLiteral("macNode"));
  auto* column = new QVBoxLayout(this);
  // Top-aligned in the diagram's row: a small box is set down to centre on the big one's middle.
  column->setContentsMargins(0, big ? 0 : 6, 0, 0);
  column->setSpacing(4);
  column->addWidget(new SymbolBox(symbol, big, on, this), 0, Qt::AlignHCenter);
  title_ = Theme::label(title, {.size = 12, .weight = QFont::DemiBold, .plain = true}, this);
  subtitle_ = Theme::label(subtitle, {.size = 10, .colour = Theme::secondary(), .plain = true}, this);
  for (QLabel* l : {title_, subtitle_}) {
    l->setAlignment(Qt::AlignHCenter);
    // One line of at most 110: a longer text ends in an ellipsis and shows whole in its tooltip.
    const QString whole = l->text();
    // Measured with the label's own font, so this has to come after Theme::label() has made the
    // label.
    const QString shown = l->fontMetrics().elidedText(whole, Qt::ElideRight, 110);
    if (shown != whole) {
      l->setText(shown);
      l->setToolTip(whole);
    }
    l->setMaximumWidth(110);
    column->addWidget(l, 0, Qt::AlignHCenter);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A tooltip is set only on a shortened text, so its presence means that the whole text is there
// and not in the label. Another use of these tooltips would change what this returns.
QString MacNode::title() const { return title_->toolTip().isEmpty() ? title_->text() : title_->toolTip(); }
QString MacNode::subtitle() const { return subtitle_->toolTip().isEmpty() ? subtitle_->text() : subtitle_->toolTip(); }

MacLine::MacLine(bool on, QWidget* parent) : QWidget(parent), on_(on) {
  setObjectName(QStringLiteral("macLine"));
  // As high as the big symbol box, the line across its middle: it joins the boxes, not the captions.
  setFixedSize(48, 60);
}

void MacLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (on_) {
    // 3 high from 28.5, the bar is centred on y = 30, like the dashed line below and the middle of
    // a 60 high box.
    p.fillRect(QRectF(0, 28.5, width(), 3), Theme::greenDot());
    return;
  }
  const QColor c = faded(Theme::secondary(), 0.4);
  QPen pen(c, 2, Qt::SolidLine, Qt::FlatCap);
  pen.setDashPattern({2, 2});  // in units of the pen's width: 4 on, 4 off
  p.setPen(pen);
  p.drawLine(QPointF(0, 30), QPointF(width(), 30));
}
