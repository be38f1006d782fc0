/*
 * Builds and paints one rounded choice tile from a look, a symbol and one or two labels. The
 * constructor lays the labels out once and ends in setSelected, which draws the symbol for the
 * first time; afterwards the owner calls setSelected whenever its choice moves. The look is kept
 * in the tile because the size hints and the painting read it again after construction. Clicks and
 * keys only make the button emit its signals, so the owner has to answer them for the tile to look
 * chosen.
 */
#include "app/screens/event/event_choice_tile.h"

#include "app/screens/shell/accessible_names.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// The hint's height of 0 sets no floor, so the content alone decides how tall these tiles are, and
// a minimumWidth of 0 leaves the minimum size to QAbstractButton.
EventChoiceTile::Look EventChoiceTile::roleLook() {
  Look look;
  look.margins = QMargins(10, 18, 10, 18);
  look.spacing = 8;
  look.symbolSize = 26;
  look.titleSize = 14;
  look.lineWraps = true;
  look.fill = Theme::panel();
  look.focusInset = 3;
  look.hint = QSize(170, 0);
  return look;
}

EventChoiceTile::Look EventChoiceTile::wizardLook() {
  Look look;
  look.margins = QMargins(8, 10, 8, 10);
  look.spacing = 6;
  look.symbolSize = 24;
  look.titleSize = 13;
  look.nameTitle = true;
  look.fill = Theme::field();
  look.focusInset = 4;
  look.hint = QSize(150, 86);
  look.minimumWidth = 60;
  return look;
}

EventChoiceTile::EventChoiceTile(const Look& look, QString symbol, const QString& title, const QString& line,
                                 bool dashed, QWidget* parent)
    : QAbstractButton(parent), look_(look), symbol_(std::move(symbol)), line_(line), dashed_(dashed) {
  setText(title);
  setAccessibleName(title);
  if (!line.isEmpty()) setAccessibleDescription(line);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // Checkable so that a screen reader hears which tile is the choice; a press leaves that to the screen.
  setCheckable(true);
  AccessibleNames::pressOnToggle(this, [this] { return selected_; });
  // A title that may wrap makes the tile as tall as it needs; otherwise every tile of a row is alike.
  setSizePolicy(QSizePolicy::Expanding, look.nameTitle ? QSizePolicy::Minimum : QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(look.margins);
  column->setSpacing(look.spacing);
  icon_ = new QLabel(this);
  icon_->setAlignment(Qt::AlignCenter);
  column->addWidget(icon_);
  QLabel* name =
      Theme::label(title,
                   {.size = look.titleSize, .weight = QFont::DemiBold, .wrap = look.nameTitle, .plain = look.nameTitle},
                   this);
  name->setAlignment(Qt::AlignCenter);
  if (look.nameTitle) name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);  // two lines at most
  column->addWidget(name);
  if (!line.isEmpty()) {
    QLabel* sub =
        Theme::label(line, {.size = 11, .colour = Theme::secondary(), .wrap = look.lineWraps, .plain = look.nameTitle},
                     this);
    sub->setAlignment(Qt::AlignCenter);
    column->addWidget(sub);
  }
  // The labels cover much of the tile; letting the mouse through them makes the whole surface
  // react as one button.
  for (QLabel* l : findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (look.hint.height() > 0) setMinimumHeight(look.hint.height());
  setSelected(false);
}

void EventChoiceTile::setSelected(bool selected) {
  // The constructor's call passes false to a tile that is already unselected: only the missing
  // pixmap lets it through to draw the first symbol. Later calls with the same value stop here.
  if (selected == selected_ && !icon_->pixmap().isNull()) return;
  selected_ = selected;
  setChecked(selected);
  icon_->setPixmap(
      Icons::pixmap(symbol_, look_.symbolSize, selected ? Theme::accent() : Theme::secondary(), devicePixelRatioF()));
  update();
}

QSize EventChoiceTile::sizeHint() const {
  // The hint's height is a floor, not a fixed size: with the wizard look, content 70 high gives
  // 150 × 86 and content 100 high gives 150 × 100.
  return QSize(look_.hint.width(), std::max(look_.hint.height(), layout()->sizeHint().height()));
}

QSize EventChoiceTile::minimumSizeHint() const {
  if (look_.minimumWidth == 0) return QAbstractButton::minimumSizeHint();
  return QSize(look_.minimumWidth, std::max(look_.hint.height(), layout()->minimumSize().height()));
}

void EventChoiceTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal pen = selected_ ? 2 : 1;
  // A stroke is centred on its path, so the path moves in by half the pen, 1 for the chosen tile's
  // pen of 2. Otherwise the widget's edge would cut the outer half off.
  const QRectF r = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
  QPainterPath shape;
  shape.addRoundedRect(r, 12, 12);
  if (selected_) {
    QColor fill = Theme::accent();
    fill.setAlphaF(0.12f);
    p.fillPath(shape, fill);
  } else if (!dashed_) {
    p.fillPath(shape, look_.fill);
  }
  QPen outline(selected_ ? Theme::accent() : Theme::border(), pen);
  // Dashes are measured in pen widths: at width 1 they are 5 long with gaps of 4. Being the choice
  // wins over being dashed.
  if (dashed_ && !selected_) outline.setDashPattern({5.0, 4.0});
  p.setPen(outline);
  p.drawPath(shape);
  if (hasFocus()) {
    const int inset = look_.focusInset;
    p.setPen(QPen(Theme::accent(), 1, Qt::DotLine));
    // The ring's radius shrinks as it moves inwards, 10 for an inset of 3 and 9 for 4, to stay
    // parallel to the outline's corners.
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 13 - inset, 13 - inset);
  }
}

void EventChoiceTile::keyPressEvent(QKeyEvent* event) {
  // Returning without the base class keeps the key press here, so it does not go on to a parent
  // widget as well.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}
