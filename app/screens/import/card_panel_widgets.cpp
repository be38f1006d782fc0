/*
 * Paints and lays out the card panel's small controls, which take their colours from the theme and
 * their symbols from the shared icons. The tile, the chip and the segment draw part or all of
 * themselves in paintEvent(), while the destination row is a button with labels laid out inside
 * it. The chip reports clicks through a function its owner sets, and the destination row leaves
 * its labels public for its owner to fill.
 */
#include "app/screens/import/card_panel_widgets.h"

#include "app/screens/shell/chip.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

CardIconTile::CardIconTile(QWidget* parent) : QLabel(parent) {
  setFixedSize(46, 46);
  setAlignment(Qt::AlignCenter);
}

// The same symbol again costs nothing, so this can be called at every refresh.
void CardIconTile::setSymbol(const QString& symbol) {
  if (symbol == symbol_) return;
  symbol_ = symbol;
  setPixmap(Icons::pixmap(symbol, 22, Theme::accent(), devicePixelRatioF()));
}

void CardIconTile::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QLabel opens its own, as a widget can have only one
    // active painter at a time. The square goes first so that the symbol lands on top of it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 11, 11);
    QColor fill = Theme::accent();
    fill.setAlphaF(0.12f);
    p.fillPath(square, fill);
  }
  QLabel::paintEvent(event);
}

OptionChip::OptionChip(const QString& title, QWidget* parent) : QAbstractButton(parent) {
  setText(title);
  setCheckable(true);
  setFont(Theme::font(12));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The size policy is fixed, so the chip takes exactly its size hint; without this call the
  // layout would keep the old width when the check mark comes or goes.
  connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
  // Only a click reaches `write`: setChecked() from code changes the look without reporting an
  // option change. `write` may be left unset.
  connect(this, &QAbstractButton::clicked, this, [this](bool on) {
    if (write) write(on);
  });
}

// Must agree with the offsets in paintEvent(). A title 60 wide gives 8 + 60 + 8 = 76 when off and
// 92 when on, the extra 16 being the 12 of the mark and its gap of 4.
QSize OptionChip::sizeHint() const {
  const int mark = isChecked() ? 12 + 4 : 0;
  return QSize(8 + mark + fontMetrics().horizontalAdvance(text()) + 8, fontMetrics().height() + 8);
}

void OptionChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Chip::fillCapsule(p, rect());
  if (hasFocus()) {  // the keyboard's place, drawn inside the capsule so the row keeps its layout
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(Theme::accent(), 1.5));
    p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
  }
  // The text starts at 8, or at 24 after the check mark, and keeps 8 free on the right: in a
  // checked chip 92 wide, that leaves it exactly its 60.
  int x = 8;
  if (isChecked()) {
    p.drawPixmap(QRect(x, (height() - 12) / 2, 12, 12),
                 Icons::pixmap("checkmark.circle.fill"_sym, 12, Theme::accent(), devicePixelRatioF()));
    x += 12 + 4;
  }
  p.setPen(isChecked() ? Theme::text() : Theme::secondary());
  p.drawText(QRect(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

SegmentButton::SegmentButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void SegmentButton::paintEvent(QPaintEvent* event) {
  // The style sheet's drawing comes first, or its fill would cover the ring.
  QPushButton::paintEvent(event);
  // Only once the keyboard has moved in the window, as the style rings the other buttons.
  if (!isChecked() || !hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Theme::text(), 2));
  // The pen is 2 wide and centred on its path, so the inset of 1 keeps the whole stroke inside the
  // button.
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

DestinationRow::DestinationRow(QWidget* parent) : QPushButton(parent) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(Theme::rowButtonSheet(Qt::transparent, 0));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // Adds each symbol to the row as it is made, so the calls below set the order from left to
  // right. The label is returned for the two symbols that the owner needs to reach.
  auto symbol = [this, row](const QString& name, const QColor& colour) {
    auto* l = new QLabel(this);
    l->setPixmap(Icons::pixmap(name, 14, colour, devicePixelRatioF()));
    l->setFixedSize(16, 16);
    l->setAlignment(Qt::AlignCenter);
    row->addWidget(l);
    return l;
  };
  symbol("externaldrive.fill"_sym, Theme::accent());
  film = symbol("film"_sym, Theme::secondary());
  photo = symbol("photo.on.rectangle"_sym, Theme::secondary());
  // Elided in the middle, so a long destination keeps both its beginning and its end; the stretch
  // gives it all the width the symbols leave.
  text = new ElidedLabel(QString(), Qt::ElideMiddle, this);
  text->setFont(Theme::font(13, QFont::Medium));
  row->addWidget(text, 1);
  // A push button works out its size hint from its own text and icon, not from a layout placed
  // inside it, so the height has to be set by hand.
  setFixedHeight(20);
  helpAide(this, QStringLiteral("Changer le dossier (Détails)"));
}
