/*
 * Small widgets for the team screens: two clickable choices, a step header, a flow diagram, a QR
 * helper and a symbol-and-text line. The clickable ones are bare QAbstractButtons whose look comes
 * from child labels, with paintEvent adding only the pressed and focus marks. In the diagram,
 * placed() is the single source of geometry: heightForWidth() measures with it and paintEvent()
 * draws with it, so the height reserved matches the text drawn.
 */
#include "app/screens/team/team_small_views.h"

#include "platform/qr_image.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The pixmap is rendered at the parent's pixel ratio, so parent must not be null.
QLabel* symbolLabel(const QString& icon, int size, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setPixmap(Icons::pixmap(icon, size, colour, parent->devicePixelRatioF()));
  l->setFixedSize(size, size);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

// Lets mouse events through to the button underneath, and returns the same label so that it can
// wrap the call that creates it.
QLabel* passive(QLabel* l) {
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

}  // namespace

// --- TeamChoiceTile

TeamChoiceTile::TeamChoiceTile(const QString& icon, const QString& title, const QString& line,
                               std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  // paintEvent never draws this text; title_ shows it.
  setText(title);
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(110);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(6);
  auto* symbolFrame = new QWidget(this);
  symbolFrame->setFixedHeight(32);
  symbolFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* s = new QHBoxLayout(symbolFrame);
  s->setContentsMargins(0, 0, 0, 0);
  s->addWidget(symbolLabel(icon, 26, Theme::accent(), this), 0, Qt::AlignLeft | Qt::AlignVCenter);
  column->addWidget(symbolFrame);
  title_ = passive(Theme::label(title, {.size = 15, .weight = QFont::DemiBold}, this));
  column->addWidget(title_);
  line_ = passive(Theme::label(line, {.size = 11, .colour = Theme::secondary(), .wrap = true}, this));
  column->addWidget(line_);
  column->addStretch(1);
  // With an empty action the tile still shows and takes focus, but a click does nothing.
  if (action) connect(this, &QAbstractButton::clicked, this, std::move(action));
}

QString TeamChoiceTile::line() const { return line_->text(); }

// The layout's height wins once a wrapped line needs more than the minimum: 96 gives 110, 140
// gives 140.
QSize TeamChoiceTile::sizeHint() const { return {220, std::max(110, layout()->sizeHint().height())}; }

void TeamChoiceTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath r;
  r.addRoundedRect(QRectF(rect()), 12, 12);
  QColor fill = Theme::text();
  // A light veil of the text colour, doubled in strength while pressed.
  fill.setAlphaF(isDown() ? 0.12f : 0.06f);
  p.fillPath(r, fill);
  if (hasFocus()) {
    p.setPen(QPen(Theme::accent(), 2));
    p.drawPath(r);
  }
}

// --- PlaceRow

PlaceRow::PlaceRow(const QString& title, const std::optional<QString>& tag, const QString& line, bool on,
                   std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), on_(on) {
  setText(title);
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 6, 4, 6);
  row->setSpacing(10);
  circle_ = new QLabel(this);
  circle_->setFixedSize(16, 16);
  circle_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(circle_, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  title_ = passive(Theme::label(title, {.size = 14, .weight = QFont::DemiBold}, this));
  head->addWidget(title_);
  if (tag) {
    tag_ = passive(Theme::label(*tag, {.size = 10, .weight = QFont::DemiBold, .colour = Theme::accent()}, this));
    // The style sheet below selects by this name, so the two must change together.
    tag_->setObjectName(QStringLiteral("placeTag"));
    tag_->setStyleSheet(QStringLiteral("#placeTag { background: %1; border-radius: 8px; padding: 2px 6px; }")
                            .arg(Theme::css(Theme::accent(), 0.2)));
    head->addWidget(tag_);
  }
  head->addStretch(1);
  column->addLayout(head);
  line_ = passive(Theme::label(line, {.size = 11, .colour = Theme::secondary(), .wrap = true}, this));
  column->addWidget(line_);
  row->addLayout(column, 1);
  // Comes after circle_ is created, because setOn() draws into it.
  setOn(on);
  if (action) connect(this, &QAbstractButton::clicked, this, std::move(action));
}

// A click does not call this by itself; it only runs the action, so the row's owner decides which
// row is on. on_ is set first because symbol() reads it.
void PlaceRow::setOn(bool on) {
  on_ = on;
  circle_->setPixmap(Icons::pixmap(symbol(), 16, on ? Theme::accent() : Theme::secondary(), devicePixelRatioF()));
  setAccessibleDescription(on ? QStringLiteral("choisi") : QString());
}

QString PlaceRow::symbol() const { return on_ ? "largecircle.fill.circle"_sym : "circle"_sym; }

QSize PlaceRow::sizeHint() const { return {300, layout()->sizeHint().height()}; }

void PlaceRow::paintEvent(QPaintEvent*) {
  // At rest the row paints nothing of its own.
  if (!hasFocus() && !isDown()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath r;
  // The one-pixel inset keeps the focus outline whole: a 1.5 pen reaches 0.75 beyond its path.
  r.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  if (isDown()) p.fillPath(r, QColor(255, 255, 255, 15));
  if (hasFocus()) {
    p.setPen(QPen(Theme::accent(), 1.5));
    p.drawPath(r);
  }
}

// --- StepHeader

StepHeader::StepHeader(int page, int of, QWidget* parent) : QWidget(parent), page_(page), of_(std::max(1, of)) {
  // of_ is at least 1 because paintEvent() divides by it. page_ is kept as given and bounded where
  // it is used.
  setMinimumHeight(26);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  // The top margin leaves room for the 4-pixel bars painted above the text.
  column->setContentsMargins(0, 10, 0, 0);
  column->addWidget(Theme::label(text(), {.size = 11, .colour = Theme::secondary()}, this));
}

// Page 5 of 3 lights three bars, and a negative page lights none.
int StepHeader::lit() const { return std::clamp(page_, 0, of_); }

QString StepHeader::text() const {
  return QStringLiteral("Étape ") + QString::number(std::min(page_, of_)) + QStringLiteral(" sur ") +
         QString::number(of_);
}

void StepHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  constexpr int gap = 6;
  // The bars share what the gaps leave: at width 312 with 3 steps, (312 - 12) / 3 = 100, so they
  // start at 0, 106 and 212.
  const qreal w = (width() - gap * (of_ - 1)) / qreal(of_);
  for (int i = 0; i < of_; ++i) {
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(i * (w + gap), 0, w, 4), 2, 2);
    QColor c = i < lit() ? Theme::accent() : Theme::secondary();
    if (i >= lit()) c.setAlphaF(0.3f);
    p.fillPath(capsule, c);
  }
}

// --- TeamFlowDiagram

namespace {

// Node labels start at 38, below icons that occupy 10 to 32; link labels start at 26, below the
// line drawn at 21. Moving either in paintEvent() means moving these too.
constexpr qreal kNodeTop = 38, kLinkTop = 26, kBottom = 6, kGap = 4;
constexpr int kLeastHeight = 74;
// Used both to measure and to draw. Different flags in the two places would wrap the text
// differently from the height reserved for it.
constexpr int kWrap = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

QFont nodeFont() { return Theme::font(11, QFont::DemiBold); }
QFont linkFont() { return Theme::font(10); }

// The widest word of a label: a column narrower than it would let the word run past its edges.
qreal widestWord(const QString& label, const QFontMetricsF& metrics) {
  qreal widest = 0;
  for (const QString& word : label.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    widest = std::max(widest, metrics.horizontalAdvance(word));
  return widest;
}

}  // namespace

TeamFlowDiagram::TeamFlowDiagram(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(kLeastHeight);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Makes layouts ask heightForWidth(), as the labels need more height when the width shrinks.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void TeamFlowDiagram::setSteps(QList<TeamFlowStep> steps) {
  steps_ = std::move(steps);
  QStringList words;
  for (const TeamFlowStep& s : steps_) words.append(s.label);
  setAccessibleName(words.join(QStringLiteral(" → ")));
  // Measured after steps_ is replaced, so the height is that of the new labels. The explicit
  // update() repaints even when the size stays the same.
  setMinimumHeight(heightForWidth(width()));
  updateGeometry();
  update();
}

// Gives one entry per step, in the same order, which paintEvent() relies on to index both lists
// together. The result is empty without steps or without a positive width. A column carries only
// its horizontal extent; its height is zero.
QList<TeamFlowDiagram::Placed> TeamFlowDiagram::placed(qreal width) const {
  QList<Placed> out;
  if (steps_.isEmpty() || width <= 0) return out;
  const QFontMetricsF nodeMetrics(nodeFont()), linkMetrics(linkFont());
  int nodes = 0;
  qreal nodeWords = 0;
  for (const TeamFlowStep& s : steps_)
    if (s.node) {
      ++nodes;
      nodeWords = std::max(nodeWords, widestWord(s.label, nodeMetrics));
    }
  const int links = int(steps_.size()) - nodes;
  // Nodes take a share of the width, widened to their longest word while the links keep a third of the width.
  qreal nodeW = std::min(110.0, width / qreal(std::max(1, nodes)) * 0.6);
  if (nodes > 0) {
    const qreal roomForNodes = links ? width * 2 / 3 : width;
    // With two nodes and one link at width 400, the share is 120, cut to 110. A longest word of
    // 120 raises it to 128, under the cap of 133.3, and the link gets 144. At width 200 the same
    // word is capped at 66.7 per node, leaving 66.7 for the link.
    nodeW = std::min(std::max(nodeW, nodeWords + 2 * kGap), roomForNodes / nodes);
  }
  const qreal linkW = links ? (width - nodeW * nodes) / links : 0;
  qreal x = 0;
  for (const TeamFlowStep& s : steps_) {
    const qreal w = s.node ? nodeW : linkW;
    const QRectF column(x, 0, w, 0);
    // The room is far taller than a label should need, so only its width shapes the wrapping. That
    // width stays at least 1 even when the column is narrower than the gap.
    const QRectF room(x + kGap / 2, s.node ? kNodeTop : kLinkTop, std::max<qreal>(1, w - kGap), 1000);
    const QRectF label = (s.node ? nodeMetrics : linkMetrics).boundingRect(room, kWrap, s.label);
    // Keeps the full room width rather than the narrower measured one, so drawing wraps and
    // centres exactly as measured.
    out.append({column, QRectF(room.left(), room.top(), room.width(), label.height())});
    x += w;
  }
  return out;
}

int TeamFlowDiagram::heightForWidth(int width) const {
  qreal bottom = kLeastHeight;
  for (const Placed& p : placed(width)) bottom = std::max(bottom, p.label.bottom() + kBottom);
  // Rounded up so that the last line keeps its full room: 86.4 becomes 87.
  return int(std::ceil(bottom));
}

void TeamFlowDiagram::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A narrower width wraps the labels onto more lines: the layout gives the diagram the height they take.
  const int wanted = heightForWidth(width());
  // Acting only on a real difference stops a resize from triggering another one endlessly.
  if (wanted != minimumHeight()) {
    setMinimumHeight(wanted);
    updateGeometry();
  }
}

void TeamFlowDiagram::paintEvent(QPaintEvent*) {
  if (steps_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QList<Placed> places = placed(width());
  for (qsizetype i = 0; i < steps_.size(); ++i) {
    const TeamFlowStep& s = steps_[i];
    const Placed& at = places[i];
    if (s.node) {
      const QColor c = s.on ? Theme::accent() : Theme::secondary();
      // A count of 0 still draws one icon, and 9 draws four.
      const int n = std::clamp(s.count, 1, 4);
      constexpr int icon = 22, overlap = 8;
      // Each further icon adds 14 pixels: three take 22 + 2 * 14 = 50 and start 30 into a column
      // of 110.
      const qreal total = icon + (n - 1) * (icon - overlap);
      qreal ix = at.column.left() + (at.column.width() - total) / 2;
      for (int k = 0; k < n; ++k, ix += icon - overlap)
        p.drawPixmap(QRectF(ix, 10, icon, icon).toRect(), Icons::pixmap(s.icon, icon, c, devicePixelRatioF()));
      p.setPen(s.on ? Theme::text() : Theme::secondary());
      p.setFont(nodeFont());
    } else {
      // ok has three states: unset gives a dashed line in the secondary colour, true a solid green
      // one, false a solid orange one.
      const QColor c = !s.ok ? Theme::secondary() : *s.ok ? Theme::green() : Theme::orange();
      QPen pen(c, 1.5);
      if (!s.ok) pen.setStyle(Qt::DashLine);
      p.setPen(pen);
      p.drawLine(QPointF(at.column.left() + 6, 21), QPointF(at.column.right() - 6, 21));
      p.setFont(linkFont());
    }
    // Uses the pen and font left by the branch above, so a link's label takes the colour of its
    // line.
    p.drawText(at.label, kWrap, s.label);
  }
}

// --- QR

std::optional<QImage> TeamQr::image(const QString& text) {
  // A null image becomes an empty optional, so callers test the optional alone.
  QImage image = QrImage::make(text, scale, margin);
  if (image.isNull()) return std::nullopt;
  return image;
}

// Returns the text label, not the row that holds it. A caller that has to place or hide the whole
// line gets the row through `row`, which may be null. The row belongs to parent.
QLabel* teamSymbolLine(const QString& icon, const QString& text, const QColor& colour, QWidget* parent, QWidget** row) {
  auto* w = new QWidget(parent);
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  auto* symbol = new QLabel(w);
  symbol->setObjectName(QStringLiteral("symbol"));
  symbol->setFixedSize(16, 16);
  // Without an icon the 16-pixel space remains, keeping the text aligned with lines that have one.
  if (!icon.isEmpty()) {
    symbol->setProperty("symbol", icon);
    symbol->setPixmap(Icons::pixmap(icon, 16, colour, w->devicePixelRatioF()));
  }
  h->addWidget(symbol, 0, Qt::AlignTop);
  QLabel* label = Theme::label(text, {.size = 13, .colour = colour, .wrap = true, .plain = true}, w);
  h->addWidget(label, 1);
  if (row) *row = w;
  return label;
}
