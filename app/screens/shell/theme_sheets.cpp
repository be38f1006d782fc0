/*
 * Turns the theme's colours into Qt style sheet text and, for plain backgrounds, into palette
 * changes. The sheet builders hold no state: each fills a template with css() colours and hands
 * back a string that the caller sets on a widget. fill() and clearBackground() change the widget
 * itself, and rule() uses fill() to colour the line it returns.
 */
#include "app/screens/shell/theme_sheets.h"

#include <QAbstractScrollArea>
#include <QPalette>
#include <QWidget>

namespace Theme {

QString filledButtonSheet(const FilledButton& look) {
  // With "6px 18px" this becomes " padding: 6px 18px;", and with no padding it vanishes from the
  // rule.
  const QString padding = look.padding.isEmpty() ? QString() : QStringLiteral(" padding: %1;").arg(look.padding);
  // One arg() call fills every marker in a single pass, so a % sign inside the padding is not
  // taken for a marker.
  return QStringLiteral(
             "QPushButton { background: %1; color: %2; border: none; border-radius: %3px;%4 }"
             "QPushButton:disabled { background: %5; color: %6; }")
      .arg(css(look.fill, look.fill.alphaF()), css(look.text, look.text.alphaF()), QString::number(look.radius),
           padding, css(look.fill, 0.35), css(look.disabledText, look.disabledText.alphaF()));
}

QString textButtonSheet(const QColor& colour, const QString& more) {
  return QStringLiteral("QPushButton { border: none; color: %1;%2 }")
      .arg(css(colour), more.isEmpty() ? QString() : QLatin1Char(' ') + more);
}

QString progressSheet(int radius) {
  return QStringLiteral(
             "QProgressBar { background: %1; border: none; border-radius: %3px; }"
             "QProgressBar::chunk { background: %2; border-radius: %3px; }")
      .arg(css(field()), css(accent()), QString::number(radius));
}

QString checkedSheet() {
  return QStringLiteral("QPushButton:checked { background: %1; color: %2; }").arg(css(accent()), css(bg()));
}

QString segmentsSheet(int radius) {
  // The ends are chosen by object name, and one widget has one name, so a lone button is rounded
  // on one side only.
  return QStringLiteral(
             "QPushButton { background: %1; color: %2; border: none; padding: 3px 12px; }"
             "QPushButton:checked { background: %3; color: %4; }"
             "QPushButton#first { border-top-left-radius: %5px; border-bottom-left-radius: %5px; }"
             "QPushButton#last { border-top-right-radius: %5px; border-bottom-right-radius: %5px; }")
      .arg(css(field()), css(text()), css(accent()), css(bg()), QString::number(radius));
}

QString rowButtonSheet(const QColor& fill, int radius) {
  return QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; text-align: left; }")
      .arg(css(fill, fill.alphaF()), QString::number(radius));
}

QString menuButtonSheet() { return QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"); }

QString lineEditSheet() {
  return QStringLiteral(
             "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 5px; padding: 2px 6px; }"
             " QLineEdit:focus { border-color: %4; }")
      .arg(css(field()), css(text()), css(QColor(64, 64, 70)), css(accent()));
}

QString patchSheet(const QColor& fill, int radius, const QString& more) {
  // There is no selector here, so the declarations also reach the children of the widget that gets
  // the sheet.
  return QStringLiteral("background: %1; border-radius: %2px;%3")
      .arg(css(fill, fill.alphaF()), QString::number(radius), more.isEmpty() ? QString() : QLatin1Char(' ') + more);
}

void fill(QWidget* view, const QColor& colour) {
  // Plain widgets paint Window and item views paint Base, so both are set. Without auto-fill a
  // plain child widget would not paint its background.
  QPalette p = view->palette();
  p.setColor(QPalette::Window, colour);
  p.setColor(QPalette::Base, colour);
  view->setPalette(p);
  view->setAutoFillBackground(true);
}

void clearBackground(QAbstractScrollArea* view) { view->viewport()->setAutoFillBackground(false); }

QWidget* rule(Qt::Orientation orientation, QWidget* parent) {
  // Only the thickness is fixed; the length is left to the layout.
  auto* line = new QWidget(parent);
  if (orientation == Qt::Vertical)
    line->setFixedWidth(1);
  else
    line->setFixedHeight(1);
  fill(line, border());
  return line;
}

}  // namespace Theme
