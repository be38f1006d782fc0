/*
 * Makes themed labels and link buttons, and updates widgets in ways that do nothing when the state
 * is already right. Screens can therefore run their whole refresh on each signal without needless
 * relayouts or rebuilt help bubbles.
 */
#include "app/screens/import/screen_widgets.h"

#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/help_bubble.h"
#include "common/shown_name.h"

#include <QLabel>
#include <QPushButton>
#include <QVariant>

namespace ScreenWidgets {

QLabel* label(const QString& text, int size, QFont::Weight weight, const QColor& colour, QWidget* parent) {
  return Theme::label(text, {.size = size, .weight = weight, .colour = colour, .plain = true}, parent);
}

QLabel* wrappingLabel(const QString& text, int size, QFont::Weight weight, const QColor& colour, QWidget* parent) {
  return Theme::label(text, {.size = size, .weight = weight, .colour = colour, .wrap = true, .plain = true}, parent);
}

QLabel* elidedLabel(const QString& text, int size, QFont::Weight weight, const QColor& colour, Qt::TextElideMode mode,
                    QWidget* parent) {
  auto* l = new ElidedLabel(text, mode, parent);
  l->setFont(Theme::font(size, weight));
  // Markup characters in a name show as written instead of being read as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setColour(l, colour);
  return l;
}

void setColour(QWidget* view, const QColor& colour) { Theme::setColour(view, colour); }

void setText(QLabel* label, const QString& text) {
  // As a new label shows them: the names of cards, files and disks in a text set later show as written.
  const QString shown = ShownName::inText(text);
  if (label->text() != shown) label->setText(shown);
}

QPushButton* linkButton(const QString& text, int size, QFont::Weight weight, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFont(Theme::font(size, weight));
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; }"
                                  "QPushButton:disabled { color: %2; }")
                       .arg(Theme::css(Theme::accent()), Theme::css(Theme::secondary())));
  return b;
}

// The text and bubble last set are kept as dynamic properties on the widget, so callers hold no
// state for them.
void setHelp(QWidget* view, const QString& text) {
  static const char* const kText = "vantelHelpText";
  static const char* const kBubble = "vantelHelpBubble";
  const QVariant shown = view->property(kText);
  // An unset property is invalid, which tells a first call with an empty text from a repeated one.
  if (shown.isValid() && shown.toString() == text) return;
  view->setProperty(kText, text);
  // Without an earlier bubble the cast gives null, and deleting null does nothing. The property is
  // cleared next, so an empty text leaves no pointer to the deleted bubble.
  delete qvariant_cast<QObject*>(view->property(kBubble));
  view->setProperty(kBubble, QVariant());
  view->setToolTip(text);
  if (text.isEmpty()) return;
  HelpBubble* bubble = HelpBubble::attach(view, QString(), text);
  view->setProperty(kBubble, QVariant::fromValue<QObject*>(bubble));
}

QString counted(int n, const QString& noun) {
  return QString::number(n) + QLatin1Char(' ') + noun + (n != 1 ? QStringLiteral("s") : QString());
}

void setShown(QWidget* view, bool visible) {
  // `isHidden` tells the widget's own state. `isVisible` would also be false under a hidden parent
  // and misjudge widgets on a screen not yet shown.
  if (view->isHidden() == visible) view->setVisible(visible);
}

}  // namespace ScreenWidgets
