/*
 * Draws the views of the monitoring board: a progress bar, the transfers under way, the grid of
 * card pills and the rows of disks. Each panel builds its title and an empty layout once in its
 * constructor, then its set() throws away the earlier rows or pills and builds new ones from the
 * records passed in. The Suivi helpers choose tints, symbols, tips and most figures; the code here
 * turns them into widgets and theme colours. What outlives a set() is what later painting or
 * resizing needs, such as the flags behind a background or the pills and their column count.
 */
#include "app/screens/monitoring/suivi_views.h"

#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

QColor suiviColour(Suivi::Tint tint) {
  switch (tint) {
    case Suivi::Tint::secondary: return Theme::secondary();
    case Suivi::Tint::accent: return Theme::accent();
    case Suivi::Tint::green: return Theme::greenDot();
    case Suivi::Tint::orange: return Theme::orange();
    case Suivi::Tint::red: return Theme::red();
  }
  // Reached only by a value outside the cases above. With no default label, a compiler that checks
  // enum switches can point out a tint added later.
  return Theme::secondary();
}

namespace {

QLabel* sectionTitle(const QString& text, QWidget* parent) {
  return Theme::label(text, {12, QFont::DemiBold, Theme::secondary()}, parent);
}

// A symbol and a title on one line, in one colour.
QWidget* symbolLabel(const QString& symbol, const QString& title, int size, const QColor& colour, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto* icon = new QLabel(box);
  // Drawn at the screen's pixel ratio, so the symbol stays sharp on a high-density display.
  icon->setPixmap(Icons::pixmap(symbol, size, colour, box->devicePixelRatioF()));
  row->addWidget(icon);
  auto* text = Theme::label(title, {size, QFont::DemiBold, colour, false, true}, box);
  text->setObjectName(QStringLiteral("title"));
  row->addWidget(text, 1);
  return box;
}

QString tinted(const QColor& colour, qreal opacity) { return Theme::css(colour, opacity); }

}  // namespace

// ---- SuiviBar ----

SuiviBar::SuiviBar(double value, const QColor& colour, int height, QWidget* parent)
    : QWidget(parent), value_(value), colour_(colour), height_(height) {
  setFixedHeight(height);
  // The capsule's ends have a radius of half the height, so a bar at least as wide as it is high
  // has room for a full round dot.
  setMinimumWidth(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SuiviBar::set(double value, const QColor& colour) {
  value_ = value;
  colour_ = colour;
  update();
}

// The track's width is the upper limit, even over the minimum fill: if barFill gave 10 for a bar 6
// wide, 6 would be drawn.
int SuiviBar::filled() const { return std::min(width(), Suivi::barFill(value_, width(), height_)); }

void SuiviBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const qreal r = height_ / 2.0;
  p.setBrush(Theme::field());
  p.drawRoundedRect(QRectF(0, 0, width(), height_), r, r);
  p.setBrush(colour_);
  p.drawRoundedRect(QRectF(0, 0, filled(), height_), r, r);
}

// ---- SuiviNow ----

SuiviNow::SuiviNow(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  column->addWidget(sectionTitle(QStringLiteral("En ce moment"), this));
  // Rows live in their own layout so that clearing them leaves the title in place. It must exist
  // before the set() that ends this constructor, which gives the panel its calm look until real
  // data comes.
  rows_ = new QVBoxLayout;
  rows_->setSpacing(14);
  column->addLayout(rows_);
  set({}, std::nullopt);
}

// Transfers win over everything else: notSafe and calmSince count only when flows is empty. That
// leaves three looks: busy, calm with cards at risk, and calm with everything verified.
void SuiviNow::set(const QList<SuiviFlow>& flows, const std::optional<QDateTime>& calmSince, int notSafe) {
  clearLayout(rows_);
  busy_ = !flows.isEmpty();
  // Nothing copying is not everything safe: a stopped copy or an unplugged disk leaves cards on one copy or none.
  unsafe_ = !busy_ && notSafe > 0;
  if (!busy_) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    const QColor colour = unsafe_ ? Theme::orange() : Theme::greenDot();
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::pixmap(unsafe_ ? QStringLiteral("exclamationmark.triangle.fill")
                                          : QStringLiteral("checkmark.circle.fill"),
                                  24, colour, devicePixelRatioF()));
    row->addWidget(icon);
    // Singular up to one, plural above: 1 gives "1 carte pas encore en sûreté", 3 gives "3 cartes
    // pas encore en sûreté".
    const QString text = unsafe_
                             ? QString::number(notSafe) + (notSafe > 1 ? QStringLiteral(" cartes pas encore en sûreté")
                                                                       : QStringLiteral(" carte pas encore en sûreté"))
                             : QStringLiteral("Tout est copié et vérifié");
    row->addWidget(Theme::label(text, {24, QFont::Bold, colour}, this));
    // The hour goes with the green message only; beside the orange one it would date a calm that
    // has not been reached.
    if (calmSince && !unsafe_)
      row->addWidget(Theme::label(Suivi::hourFmt(*calmSince), {12, QFont::Normal, Theme::secondary()}, this));
    row->addStretch(1);
    rows_->addLayout(row);
  }
  for (const SuiviFlow& flow : flows) {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("flow"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    QWidget* title = symbolLabel(flow.icon, flow.card, 15, Theme::text(), line);
    // Title and end time have fixed widths and the bar takes the rest, so the bars of all lines
    // start and stop at the same places.
    title->setFixedWidth(150);
    row->addWidget(title);
    row->addWidget(new SuiviBar(Suivi::overall(flow), Theme::accent(), 10, line), 1);
    auto* end =
        Theme::label(flow.finish ? QStringLiteral("fini vers ") + Suivi::hourFmt(*flow.finish) : QStringLiteral("…"),
                     {12, QFont::DemiBold, Theme::accent()}, line);
    end->setObjectName(QStringLiteral("finish"));
    end->setFixedWidth(110);
    end->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(end);
    helpAide(line, Suivi::flowTip(flow));
    rows_->addWidget(line);
  }
  // The background depends on busy_ and unsafe_, which may have changed, so the panel itself needs
  // repainting as well as its rows.
  update();
}

void SuiviNow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor fill = busy_ ? Theme::accent() : unsafe_ ? Theme::orange() : Theme::greenDot();
  fill.setAlphaF(0.07);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()), 16, 16);
}

// ---- SuiviToFormat ----

SuiviToFormat::SuiviToFormat(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(sectionTitle(QStringLiteral("À formater"), this));
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(10);
  grid_->setVerticalSpacing(10);
  column->addLayout(grid_);
  // Hidden until set() brings at least one pill.
  hide();
}

QWidget* SuiviToFormat::pill(const SuiviCard& card, const Suivi::Pill& look) {
  const QColor colour = suiviColour(look.tint);
  // Made without a parent: the caller owns the pill until a layout or a parent takes it, as the
  // grid does in placePills().
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("pill"));
  box->setAttribute(Qt::WA_StyledBackground);
  // The #pill selector keeps the background on this box; without a selector the labels inside
  // would get it too.
  box->setStyleSheet(QStringLiteral("#pill { background: %1; border-radius: 12px; }").arg(tinted(colour, 0.12)));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(14, 12, 14, 12);
  row->addWidget(symbolLabel(look.symbol, card.title, 15, colour, box));
  box->setProperty("symbol", look.symbol);
  // The grid gives each pill its column's width: the pill's own text never widens the board.
  box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  helpAide(box, look.tip);
  return box;
}

void SuiviToFormat::set(const QList<SuiviCard>& formatable, const QList<SuiviCard>& toCheck) {
  // Deleting a widget also takes it out of its layout, so the grid keeps no dangling item; the
  // list must be emptied next, as its pointers are dead.
  for (QWidget* w : pills_) delete w;
  pills_.clear();
  for (const SuiviCard& c : formatable) pills_.append(pill(c, Suivi::formatablePill(c)));
  for (const SuiviCard& c : toCheck) pills_.append(pill(c, Suivi::toCheckPill(c)));
  // Nothing to show takes no room at all.
  setVisible(!pills_.isEmpty());
  // No real column count is 0, so placePills() cannot return early and the new pills are placed
  // even when the width has not changed.
  columns_ = 0;
  placePills();
}

void SuiviToFormat::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePills();
}

// Adaptive columns: as many of at least 160 pixels as the width holds, 10 apart.
void SuiviToFormat::placePills() {
  // n columns need 160n + 10(n - 1) pixels, hence the 10 added before dividing by 170: a width of
  // 500 gives 3, 499 gives 2. The floor of 1 covers narrower views and keeps the divisions below
  // from dividing by zero.
  const int columns = std::max(1, (width() + 10) / (160 + 10));
  // Within the same count the grid stretches its columns by itself, so most resize steps end here.
  if (columns == columns_) return;
  // Only the layout items are deleted below; the pills remain children of the view and are added
  // again.
  columns_ = columns;
  while (grid_->count() > 0) delete grid_->takeAt(0);
  // A QGridLayout never lowers its column count. Going from 4 columns to 2, the two emptied ones
  // would keep their stretch and take half the width.
  for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
  // Filled row by row in list order: with 3 columns, pill 5 lands in row 1, column 2, both counted
  // from 0.
  for (qsizetype i = 0; i < pills_.size(); ++i) grid_->addWidget(pills_[i], int(i) / columns, int(i) % columns);
  for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
}

// ---- SuiviDisks ----

SuiviDisks::SuiviDisks(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(sectionTitle(QStringLiteral("Disques"), this));
  blocks_ = new QVBoxLayout;
  blocks_->setSpacing(14);
  column->addLayout(blocks_);
}

QWidget* SuiviDisks::row(const SuiviDisk& disk) {
  const Suivi::DiskRow look = Suivi::diskRow(disk);
  const QColor colour = suiviColour(look.tint);
  auto* line = new QWidget;
  line->setObjectName(QStringLiteral("disk"));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  auto* name = Theme::label(disk.name, {15, QFont::DemiBold, Theme::text(), false, true}, line);
  name->setFixedWidth(150);
  row->addWidget(name);
  // The frame holds the column at 96 pixels while the stretch inside lets the badge's background
  // stay as wide as its text.
  auto* badgeFrame = new QWidget(line);
  badgeFrame->setFixedWidth(96);
  auto* badgeRow = new QHBoxLayout(badgeFrame);
  badgeRow->setContentsMargins(0, 0, 0, 0);
  auto* badge = Theme::label(disk.role.toLower(), {12, QFont::Medium, colour, false, true}, badgeFrame);
  badge->setObjectName(QStringLiteral("role"));
  badge->setContentsMargins(8, 2, 8, 2);
  badge->setAttribute(Qt::WA_StyledBackground);
  badge->setStyleSheet(QStringLiteral("QLabel#role { background: %1; border-radius: 8px; }").arg(tinted(colour, 0.14)));
  badgeRow->addWidget(badge);
  badgeRow->addStretch(1);
  row->addWidget(badgeFrame);
  QColor barColour = colour;
  barColour.setAlphaF(float(look.barOpacity));
  auto* bar = new SuiviBar(look.bar, barColour, 10, line);
  bar->setMaximumWidth(320);
  row->addWidget(bar, 1);
  auto* free = Theme::label(look.freeText, {12, QFont::Normal, Theme::secondary()}, line);
  free->setObjectName(QStringLiteral("free"));
  free->setFixedWidth(110);
  row->addWidget(free);
  row->addStretch(0);
  if (look.opacity < 1) {
    // Set on the whole line, the effect fades its name, badge, bar and text together; the line
    // takes ownership of it.
    auto* dim = new QGraphicsOpacityEffect(line);
    dim->setOpacity(look.opacity);
    line->setGraphicsEffect(dim);
  }
  line->setProperty("tint", int(look.tint));
  helpAide(line, look.tip);
  return line;
}

void SuiviDisks::set(const QList<Group>& groups) {
  clearLayout(blocks_);
  for (const auto& [mac, disks] : groups) {
    auto* block = new QVBoxLayout;
    block->setSpacing(10);
    // With a single computer its name would tell nothing apart, so the rows stand alone.
    if (groups.size() >= 2) {
      auto* name = Theme::label(mac, {12, QFont::Normal, Theme::secondary(), false, true}, this);
      name->setObjectName(QStringLiteral("mac"));
      block->addWidget(name);
    }
    for (const SuiviDisk& d : disks) {
      QWidget* r = row(d);
      // row() returns a widget without a parent, and the block joins this view's layouts only
      // after the loop, so the parent is given here.
      r->setParent(this);
      block->addWidget(r);
    }
    blocks_->addLayout(block);
  }
}
