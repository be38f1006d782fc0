/*
 * Gives a control a question-mark badge and a bubble with an arrow while help mode is on. attach()
 * makes a HelpBubble owned by the control; refresh() runs on help-mode changes and when the
 * control gets a new parent, creates the badge on first need and filters the events of the
 * control's ancestors. eventFilter() then sends their moves, resizes, shows and hides to
 * placeBadge(), and the pointer entering or leaving the control to setShown(), which fills and
 * sizes the bubble and has placeBubble() position it.
 */
#include "app/screens/shell/help_bubble.h"

#include "app/screens/shell/help_mode.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int kBadgeSize = 13;
constexpr int kBubbleWidth = 280;
constexpr int kArrow = 8;

class Badge : public QAbstractButton {
 public:
  explicit Badge(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(kBadgeSize, kBadgeSize);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Aide"));
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::bg());
    p.drawEllipse(QRectF(rect()));
    // Centres the 11-pixel icon in the 13-pixel disc: (13 - 11) / 2 leaves 1 pixel on each side.
    const int inset = (kBadgeSize - 11) / 2;
    p.drawPixmap(QRect(inset, inset, 11, 11),
                 Icons::pixmap(QStringLiteral("questionmark.circle.fill"), 11, Theme::accent(), devicePixelRatioF()));
  }
};

// The bubble: a dark rounded box with an arrow on top pointing at the control's bottom edge.
class Bubble : public QWidget {
 public:
  // Without a parent the bubble is a window of its own that can reach past the control's window,
  // and HelpBubble's destructor has to delete it.
  Bubble() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kBubbleWidth);
    auto* column = new QVBoxLayout(this);
    // The arrow is painted in the extra strip on top: 12 + 8 = 20 pixels.
    column->setContentsMargins(12, 12 + kArrow, 12, 12);
    column->setSpacing(4);
    title = new QLabel(this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(Theme::font(13, QFont::Bold));
    title->setWordWrap(true);
    text = new QLabel(this);
    text->setObjectName(QStringLiteral("text"));
    text->setFont(Theme::font(13));
    text->setWordWrap(true);
    for (QLabel* l : {title, text}) {
      QPalette p = l->palette();
      p.setColor(QPalette::WindowText, Theme::text());
      l->setPalette(p);
      column->addWidget(l);
    }
  }

  QLabel* title;
  QLabel* text;
  int arrowX = kBubbleWidth / 2;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, kArrow + 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(body, 10, 10);
    QPainterPath arrow;
    // The arrow's base lies 1 pixel inside the box, so the shapes overlap and united() yields one
    // outline with no line between them.
    arrow.moveTo(arrowX - kArrow, body.top() + 1);
    arrow.lineTo(arrowX, 0.5);
    arrow.lineTo(arrowX + kArrow, body.top() + 1);
    arrow.closeSubpath();
    shape = shape.united(arrow);
    p.fillPath(shape, Theme::panel());
    p.setPen(QPen(Theme::border(), 1));
    p.drawPath(shape);
  }
};

}  // namespace

HelpBubble* HelpBubble::attach(QWidget* target, const QString& key, const std::optional<QString>& direct,
                               const std::optional<QString>& title) {
  return new HelpBubble(target, key, direct, title);
}

HelpBubble::HelpBubble(QWidget* target, QString key, std::optional<QString> direct, std::optional<QString> title)
    : QObject(target), target_(target), key_(std::move(key)), direct_(std::move(direct)), title_(std::move(title)) {
  target_->installEventFilter(this);
  // An icon-only button is named, for assistive technology, by its help: the title, else the text.
  if (auto* button = qobject_cast<QAbstractButton*>(target_);
      button && button->text().isEmpty() && button->accessibleName().isEmpty()) {
    // Called through "this" because the parameter "title" hides the method, and its value has
    // already been moved into title_.
    const QString name = this->title().isEmpty() ? this->text() : this->title();
    if (!name.isEmpty()) button->setAccessibleName(name);
  }
  connect(HelpMode::instance(), &HelpMode::changed, this, &HelpBubble::refresh);
  refresh();
}

// The badge may hang on an ancestor and the bubble has no parent, so neither is sure to go with
// the control. If one is already gone, its QPointer is null and the delete does nothing.
HelpBubble::~HelpBubble() {
  delete badge_.data();
  delete bubble_.data();
}

// A given direct_ wins even when empty, which leaves the control without help; an unknown key
// gives an empty text too.
QString HelpBubble::text() const { return direct_ ? *direct_ : HelpTexts::all().value(key_); }

QString HelpBubble::title() const {
  if (title_) return *title_;
  for (const HelpTexts::Entry& e : HelpTexts::entries())
    if (e.id == key_) return e.title;
  return QString();
}

void HelpBubble::refresh() {
  const bool active = HelpMode::isOn() && !text().isEmpty();
  if (!active) {
    if (badge_) badge_->hide();
    setShown(false);
    return;
  }
  if (!badge_) {
    auto* badge = new Badge(target_);
    connect(badge, &QAbstractButton::clicked, this, &HelpBubble::toggle);
    badge_ = badge;
  }
  // The badge may stick out of the control and of its parents: it lives in the nearest ancestor that holds
  // it whole, and follows every ancestor on the way there.
  for (QWidget* w = target_->parentWidget(); w; w = w->parentWidget()) {
    // refresh() runs many times, so each ancestor is listed once.
    if (!watched_.contains(w)) {
      w->installEventFilter(this);
      watched_.append(w);
    }
    if (w->isWindow()) break;
  }
  placeBadge();
}

void HelpBubble::placeBadge() {
  if (!badge_) return;
  // On the top-right corner, moved 6 right and 6 up.
  const QRect inTarget(target_->width() + 6 - kBadgeSize, -6, kBadgeSize, kBadgeSize);
  QWidget* host = target_->parentWidget() ? target_->parentWidget() : target_;
  // Climbs until a host holds the badge whole or sits directly in a scroll area; the window ends
  // the climb even if the badge does not fit. For a control 100 wide the badge covers x 93 to 105,
  // so 6 of its 13 pixels stick out.
  while (host != target_ && !host->isWindow()) {
    if (host->rect().contains(QRect(target_->mapTo(host, inTarget.topLeft()), inTarget.size()))) break;
    if (qobject_cast<QAbstractScrollArea*>(host->parentWidget())) break;  // scrolled content is clipped anyway
    host = host->parentWidget();
  }
  // setParent() hides the badge, so its visibility has to be set after this.
  if (badge_->parentWidget() != host) badge_->setParent(host);
  badge_->move(host == target_ ? inTarget.topLeft() : target_->mapTo(host, inTarget.topLeft()));
  badge_->setVisible(HelpMode::isOn() && target_->isVisible() && !text().isEmpty());
  badge_->raise();
}

void HelpBubble::setShown(bool shown) {
  if (shown && (!HelpMode::isOn() || text().isEmpty())) shown = false;
  // Asking again for an open bubble does nothing, but one whose window was hidden some other way
  // is filled and shown again.
  if (shown == shown_ && (!shown || (bubble_ && bubble_->isVisible()))) return;
  shown_ = shown;
  if (!shown) {
    if (bubble_) bubble_->hide();
    return;
  }
  if (!bubble_) bubble_ = new Bubble;
  auto* b = static_cast<Bubble*>(bubble_.data());
  const QString heading = title();
  b->title->setText(heading);
  b->title->setVisible(!heading.isEmpty());
  b->text->setText(text());
  // Height for the fixed width, so a long text gets every line it needs.
  b->layout()->activate();
  b->resize(kBubbleWidth, b->heightForWidth(kBubbleWidth));
  placeBubble();
  b->show();
}

void HelpBubble::placeBubble() {
  auto* b = static_cast<Bubble*>(bubble_.data());
  const QPoint anchor = target_->mapToGlobal(QPoint(target_->width() / 2, target_->height()));
  int x = anchor.x() - b->width() / 2;
  if (const QScreen* screen = target_->screen()) {
    const QRect area = screen->availableGeometry();
    // right() is the last pixel inside, hence the + 1: on a screen 1440 wide starting at 0, x
    // stops at 1160. The qMax keeps the bounds in order when the screen is narrower than the
    // bubble.
    x = qBound(area.left(), x, qMax(area.left(), area.right() + 1 - b->width()));
  }
  // The box may have been pushed sideways, so the arrow shifts to keep pointing at the control:
  // anchor 1400 and x 1160 give 240. The limits 18 and 262 keep its base off the 10-pixel rounded
  // corners.
  b->arrowX = qBound(kArrow + 10, anchor.x() - x, b->width() - kArrow - 10);
  b->move(x, anchor.y());
  b->update();
}

bool HelpBubble::eventFilter(QObject* watched, QEvent* event) {
  if (watched != target_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide: placeBadge(); break;
      default: break;
    }
  } else {
    switch (event->type()) {
      case QEvent::Enter: setShown(true); break;
      case QEvent::Leave: setShown(false); break;
      case QEvent::Hide:
        // The bubble is a separate window and would stay on screen after the control is hidden.
        setShown(false);
        placeBadge();
        break;
      // A new parent means new ancestors to watch and perhaps another host for the badge.
      case QEvent::ParentChange: refresh(); break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show: placeBadge(); break;
      default: break;
    }
  }
  return QObject::eventFilter(watched, event);
}

// The tooltip works outside help mode as well. Call this once per view: attach() does not look for
// an earlier HelpBubble and would add a second one.
void helpAide(QWidget* view, const QString& text) {
  view->setToolTip(text);
  HelpBubble::attach(view, QString(), text);
}

void aide(QWidget* view, const QString& key) { HelpBubble::attach(view, key); }
