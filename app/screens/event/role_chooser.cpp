/*
 * Draws the question of how this computer is used and passes the picks on. A card or the link
 * never checks itself when pressed: the chooser reports through pick_, the caller answers with
 * setRole, and redraw then marks what matches role_. The one answer the chooser remembers by
 * itself is multi_, which can hold the second question open while role_ names neither of its
 * cards.
 */
#include "app/screens/event/role_chooser.h"

#include "app/screens/shell/accessible_names.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "common/platform_words.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The archive-only link, checkable so that a screen reader hears when it is the answer; a press leaves that to the
// chooser, as for the cards.
class ChoiceLink : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  // Qt calls this on a click before it emits clicked; left empty, the check mark stays as redraw
  // last set it and clicked still goes out.
  void nextCheckState() override {}
};

}  // namespace

// Symbol, badge and texts are child labels, since paintEvent draws only the background, the border
// and the focus ring; the button's own text is not painted.
RoleCard::RoleCard(QString symbol, const QString& title, const QString& text, const QString& badge, int height,
                   QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
  setText(title);
  setAccessibleName(title);
  setAccessibleDescription(text);
  // The card's height, or more where a narrow window wraps its text onto more lines.
  setMinimumHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Checkable so that a screen reader hears which card is the answer; a press leaves that to the chooser.
  setCheckable(true);
  AccessibleNames::pressOnToggle(this, [this] { return selected_; });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->setSpacing(0);
  icon_ = new QLabel(this);
  icon_->setFixedSize(32, 28);
  icon_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->addWidget(icon_);
  if (!badge.isEmpty()) {
    auto* b = Theme::label(badge, {10, QFont::Bold, Theme::accent()}, this);
    b->setObjectName(QStringLiteral("badge"));
    b->setContentsMargins(7, 2, 7, 2);
    b->setAttribute(Qt::WA_StyledBackground);
    b->setStyleSheet(
        QStringLiteral("QLabel#badge { background: %1; border-radius: 8px; }").arg(Theme::css(Theme::accent(), 0.15)));
    header->addWidget(b, 0, Qt::AlignVCenter);
  }
  header->addStretch(1);
  column->addLayout(header);
  column->addWidget(Theme::label(title, {15, QFont::DemiBold}, this));
  column->addWidget(Theme::label(text, {12, QFont::Normal, Theme::secondary(), true}, this));
  column->addStretch(1);
  // The labels let the mouse through, so a press anywhere lands on the card itself. The loop has
  // to stay after the last label is made, or that label would be left out.
  for (QLabel* l : findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  setSelected(false);
}

// Keeps two forms of the state in step: selected_ steers the painting, the checked flag is what
// assistive tools read. The symbol is rendered anew because its colour is part of the pixmap.
void RoleCard::setSelected(bool selected) {
  selected_ = selected;
  setChecked(selected);
  icon_->setPixmap(
      Icons::pixmap(symbol_, 24, selected ? Theme::accent() : Theme::secondary(), icon_->devicePixelRatioF()));
  update();
}

void RoleCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half the pen's width, so the stroke stays inside the widget: a 2-point pen is drawn 1 in from
  // the edge, a 1-point pen 0.5 in.
  const qreal inset = selected_ ? 1 : 0.5;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
  QColor fill = Theme::accent();
  fill.setAlphaF(0.12f);
  p.fillPath(shape, selected_ ? fill : Theme::field());
  p.setPen(QPen(selected_ ? Theme::accent() : Theme::border(), selected_ ? 2 : 1));
  p.drawPath(shape);
  if (hasFocus()) {
    p.setPen(QPen(Theme::accent(), 1, Qt::DotLine));
    p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 10, 10);
  }
}

RoleChooser::RoleChooser(StationRole role, std::function<void(StationRole)> pick, QWidget* parent)
    : QWidget(parent), role_(role), pick_(std::move(pick)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);

  auto* question = Theme::label(QStringLiteral("Combien d'ordinateurs sur ce tournage ?"), {15, QFont::DemiBold}, this);
  aide(question, QStringLiteral("shootCount"));
  column->addWidget(question);

  auto* first = new QHBoxLayout;
  first->setSpacing(12);
  alone_ = new RoleCard(QStringLiteral("desktopcomputer"), PlatformWords::apply(QStringLiteral("Un seul (ce Mac)")),
                        QStringLiteral("Il importe les cartes et garde la sauvegarde."), QStringLiteral("Recommandé"),
                        132, this);
  several_ =
      new RoleCard(QStringLiteral("network"), QStringLiteral("Plusieurs"),
                   QStringLiteral("Un ordinateur central et des postes de montage reliés."), QString(), 132, this);
  first->addWidget(alone_);
  first->addWidget(several_);
  column->addLayout(first);

  second_ = new QWidget(this);
  auto* secondColumn = new QVBoxLayout(second_);
  secondColumn->setContentsMargins(0, 0, 0, 0);
  secondColumn->setSpacing(10);
  secondColumn->addWidget(
      Theme::label(PlatformWords::apply(QStringLiteral("Ce Mac est…")), {15, QFont::DemiBold}, second_));
  auto* which = new QHBoxLayout;
  which->setSpacing(12);
  central_ = new RoleCard(QStringLiteral("server.rack"), QStringLiteral("L'ordinateur central"),
                          PlatformWords::apply(
                              QStringLiteral("Il garde la sauvegarde et relie les postes. Ça peut être un Mac de "
                                             "montage : tu montes dessus en même temps.")),
                          QString(), 118, second_);
  station_ = new RoleCard(QStringLiteral("laptopcomputer"), QStringLiteral("Un poste de montage"),
                          QStringLiteral("Il importe sur son disque et monte."), QString(), 118, second_);
  which->addWidget(central_);
  which->addWidget(station_);
  secondColumn->addLayout(which);
  column->addWidget(second_);
  fade_ = new QGraphicsOpacityEffect(second_);
  second_->setGraphicsEffect(fade_);
  fading_ = new QPropertyAnimation(fade_, "opacity", this);
  fading_->setDuration(200);
  fading_->setEasingCurve(QEasingCurve::OutCubic);
  // finished comes at the end of a fade in either direction, but not when stop() breaks one off.
  // Asking showsSeveral keeps the block after a fade in and hides it only once a fade out is
  // complete.
  connect(fading_, &QPropertyAnimation::finished, this, [this] {
    if (!showsSeveral()) second_->hide();
  });

  auto* archive =
      new ChoiceLink(PlatformWords::apply(QStringLiteral("Ce Mac sert seulement à archiver des cartes")), this);
  archive->setCheckable(true);
  AccessibleNames::pressOnToggle(archive, [this] { return role_ == StationRole::stationArchive; });
  archive->setFlat(true);
  archive->setCursor(Qt::PointingHandCursor);
  QFont small = Theme::font(11);
  small.setUnderline(true);
  archive->setFont(small);
  archive->setStyleSheet(Theme::textButtonSheet(Theme::secondary(), QStringLiteral("text-align: left; padding: 0;")));
  archiveOnly_ = archive;
  auto* archiveRow = new QVBoxLayout;
  // Four points above the link, on top of the column's spacing.
  archiveRow->setContentsMargins(0, 4, 0, 0);
  archiveRow->addWidget(archive, 0, Qt::AlignLeft);
  column->addLayout(archiveRow);

  // setRole does nothing when the role is unchanged, so the redraw has to happen here: with role
  // seul and multi_ true, it is what closes the second question. With role central the block stays
  // until the caller sets another role.
  connect(alone_, &QAbstractButton::clicked, this, [this] {
    multi_ = false;
    redraw(true);
    pick_(StationRole::seul);
  });
  connect(several_, &QAbstractButton::clicked, this, [this] {
    multi_ = true;
    redraw(true);
    // A role of central or monteur already answers "Plusieurs" and is kept; from seul or
    // stationArchive, central is picked as the default.
    if (role_ == StationRole::stationArchive || role_ == StationRole::seul) pick_(StationRole::central);
  });
  connect(central_, &QAbstractButton::clicked, this, [this] { pick_(StationRole::central); });
  connect(station_, &QAbstractButton::clicked, this, [this] { pick_(StationRole::monteur); });
  connect(archive, &QAbstractButton::clicked, this, [this] { pick_(StationRole::stationArchive); });
  // Runs last, since it touches every card, the link and the animation.
  redraw(false);
}

void RoleChooser::setRole(StationRole role) {
  if (role == role_) return;
  role_ = role;
  redraw(true);
}

void RoleChooser::redraw(bool animate) {
  alone_->setSelected(role_ == StationRole::seul);
  several_->setSelected(showsSeveral());
  central_->setSelected(role_ == StationRole::central);
  station_->setSelected(role_ == StationRole::monteur);
  archiveOnly_->setChecked(role_ == StationRole::stationArchive);
  const bool show = showsSeveral();
  if (!animate) {
    fading_->stop();
    fade_->setOpacity(show ? 1 : 0);
    second_->setVisible(show);
    return;
  }
  // Nothing to do when the block is already as wanted and at rest. isVisibleTo gives the block's
  // own state even while the whole chooser is hidden, and the running test is needed because a
  // block fading out still counts as visible.
  if (show == second_->isVisibleTo(this) && fading_->state() != QAbstractAnimation::Running) return;
  if (show) second_->show();
  fading_->stop();
  // Starts from the present opacity so that a reversal does not jump: a fade out caught at 0.4
  // goes from 0.4 back to 1.
  fading_->setStartValue(fade_->opacity());
  fading_->setEndValue(show ? 1.0 : 0.0);
  fading_->start();
}
