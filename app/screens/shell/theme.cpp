#include "app/screens/shell/theme.h"

#include "common/shown_name.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

#include <cstdlib>

namespace {

void drawRing(QPainter* painter, QRectF ring, const QColor& behind) {
  ring.adjust(1, 1, -1, -1);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  // On a control filled with the accent (a main button, a chosen segment) the ring is drawn light to be seen.
  const QColor accent = Theme::accent();
  const bool onAccent = std::abs(behind.red() - accent.red()) + std::abs(behind.green() - accent.green()) +
                            std::abs(behind.blue() - accent.blue()) <
                        60;
  painter->setPen(QPen(onAccent ? Theme::text() : accent, 2));
  painter->setBrush(Qt::NoBrush);
  painter->drawRoundedRect(ring, 4, 4);
  painter->restore();
}

// Fusion with the keyboard's place drawn as a ring in the accent colour, whatever style sheet a control has, and a
// default button that looks like the others until it has the keyboard: Fusion outlines both alike.
class VantelStyle : public QProxyStyle {
 public:
  VantelStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_FrameFocusRect) {
      if (!(option->state & State_KeyboardFocusChange)) return;
      // A button is ringed whole: its own focus rectangle may be no larger than its text.
      drawRing(painter, qobject_cast<const QAbstractButton*>(widget) ? QRectF(widget->rect()) : QRectF(option->rect),
               option->palette.color(QPalette::Button));
      return;
    }
    if (element == PE_PanelButtonCommand)
      if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
        QStyleOptionButton plain(*button);
        plain.features &= ~QStyleOptionButton::DefaultButton;
        QProxyStyle::drawPrimitive(element, &plain, painter, widget);
        return;
      }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

  using QProxyStyle::polish;

  // Texts come from disk labels, file names, teammates and servers: a label, a message box or a tooltip shows its
  // text as written. One that inserts names into markup sets Qt::RichText itself and escapes them.
  void polish(QWidget* widget) override {
    QProxyStyle::polish(widget);
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->textFormat() == Qt::AutoText)
      label->setTextFormat(Qt::PlainText);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    // Fusion's push button marks the keyboard's place only in its frame's tint: the ring comes on top.
    if (element == CE_PushButton && (option->state & State_HasFocus) && widget &&
        !widget->testAttribute(Qt::WA_StyleSheet)) {
      QStyleOptionFocusRect focus;
      focus.QStyleOption::operator=(*option);
      drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
  }
};

// Return on a focused button presses it, as Space does, in every window: Qt does so only inside dialogs, where a
// button is "auto default", and a keyboard user confirms with Return. In a dialog a focused tool button takes Return
// too, rather than the dialog's default button: the control the keyboard is on acts.
class ReturnPressesButtons : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
      return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled()) return false;
    const auto* push = qobject_cast<QPushButton*>(button);
    const bool handlesItself = push ? push->autoDefault() || push->isDefault() : !qobject_cast<QToolButton*>(button);
    if (handlesItself) return false;
    button->animateClick();
    return true;
  }
};

// A tool button whose style sheet draws its frame (a menu button as « Vers : ») is painted by Qt's style-sheet
// style alone, which draws no keyboard's place: the ring is laid on top once the button has painted itself.
class RingOnFramedToolButtons : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button || !button->testAttribute(Qt::WA_StyleSheet) || !button->hasFocus() ||
        !button->window()->testAttribute(Qt::WA_KeyboardFocusChange))
      return false;
    static_cast<QObject*>(button)->event(event);  // its own painting first, past the filters
    QPainter painter(button);
    drawRing(&painter, QRectF(button->rect()), button->palette().color(QPalette::Button));
    return true;
  }
};

}  // namespace

namespace Theme {

QColor accent() { return QColor(238, 129, 82); }
QColor bg() { return QColor(20, 20, 22); }
QColor panel() { return QColor(28, 28, 31); }
QColor field() { return QColor(44, 44, 49); }
QColor tile() { return QColor(35, 35, 39); }
QColor border() { return QColor(42, 42, 46); }
QColor text() { return QColor(240, 240, 242); }
QColor secondary() { return QColor(154, 154, 163); }
QColor green() { return QColor(143, 224, 173); }
QColor greenDot() { return QColor(63, 191, 110); }
QColor orange() { return QColor(233, 180, 76); }
QColor red() { return QColor(255, 107, 107); }

QFont font(int size, QFont::Weight weight) {
  QFont f = QApplication::font();
  f.setPixelSize(size);
  f.setWeight(weight);
  return f;
}

QString css(const QColor& colour, qreal opacity) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(qRound(opacity * 255));
}

QLabel* label(const QString& text, const LabelStyle& style, QWidget* parent) {
  // A plain label shows names the user typed or a disk holds: their direction controls and breaks as written.
  auto* l = new QLabel(style.plain ? ShownName::inText(text) : text, parent);
  l->setFont(font(style.size, style.weight));
  if (style.plain) l->setTextFormat(Qt::PlainText);
  l->setWordWrap(style.wrap);
  if (style.colour.isValid()) setColour(l, style.colour);
  if (style.select) l->setTextInteractionFlags(style.select);
  return l;
}

QLabel* caption(const QString& text, QWidget* parent, bool plain) {
  return label(text, {.size = 11, .colour = secondary(), .wrap = true, .plain = plain}, parent);
}

void setColour(QWidget* view, const QColor& colour) {
  QPalette p = view->palette();
  if (p.color(QPalette::WindowText) == colour && p.color(QPalette::ButtonText) == colour) return;
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::ButtonText, colour);
  p.setColor(QPalette::Text, colour);
  view->setPalette(p);
}

void applyToApplication() {
  QApplication::setStyle(new VantelStyle);
  QPalette p;
  p.setColor(QPalette::Window, bg());
  p.setColor(QPalette::WindowText, text());
  p.setColor(QPalette::Base, field());
  p.setColor(QPalette::AlternateBase, tile());
  p.setColor(QPalette::Text, text());
  p.setColor(QPalette::PlaceholderText, secondary());
  p.setColor(QPalette::Button, field());
  p.setColor(QPalette::ButtonText, text());
  p.setColor(QPalette::BrightText, text());
  p.setColor(QPalette::Highlight, accent());
  p.setColor(QPalette::HighlightedText, bg());
  p.setColor(QPalette::ToolTipBase, panel());
  p.setColor(QPalette::ToolTipText, text());
  p.setColor(QPalette::Link, accent());
  p.setColor(QPalette::Light, QColor(70, 70, 76));
  p.setColor(QPalette::Midlight, QColor(56, 56, 62));
  p.setColor(QPalette::Mid, border());
  p.setColor(QPalette::Dark, QColor(14, 14, 16));
  p.setColor(QPalette::Shadow, Qt::black);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, secondary());
  QApplication::setPalette(p);
  QApplication::setFont(font(13));
  const QString filterName = QStringLiteral("returnPressesButtons");
  if (!qApp->findChild<QObject*>(filterName, Qt::FindDirectChildrenOnly)) {
    auto* filter = new ReturnPressesButtons(qApp);
    filter->setObjectName(filterName);
    qApp->installEventFilter(filter);
    qApp->installEventFilter(new RingOnFramedToolButtons(filter));
  }
}

}  // namespace Theme
