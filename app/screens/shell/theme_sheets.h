#pragma once

#include "app/screens/shell/theme.h"

#include <QColor>
#include <QString>
#include <Qt>

class QAbstractScrollArea;
class QWidget;

// The looks the screens share beyond the palette: the style sheets of their buttons, bars and badges, made from
// the theme's colours, and the fills that need no style sheet at all.
namespace Theme {

// A button filled with a colour (the accent by default), its text in another, both dimmed while it is disabled.
struct FilledButton {
  int radius = 10;
  QString padding{};  // CSS padding, as "6px 18px"; none when empty
  QColor fill = accent();
  QColor text = QColor(Qt::white);
  // While disabled: the fill at 35 %, and this text colour (its alpha counts).
  QColor disabledText = QColor(240, 240, 242, 153);
};
QString filledButtonSheet(const FilledButton& look);

// A borderless button drawn as its text in `colour`, as a link is; `more` adds declarations ("text-align: left;").
QString textButtonSheet(const QColor& colour, const QString& more = QString());

// A thin progress bar: the track in the fields' colour, what is done in the accent, both rounded by `radius`.
QString progressSheet(int radius);

// Checkable buttons whose checked one is in the accent, with the window's colour as its text: filter segments.
QString checkedSheet();

// A flat button that is a whole row of a list, its content laid out inside it: on `fill` (transparent for none),
// rounded by `radius`, its text to the left.
QString rowButtonSheet(const QColor& fill, int radius);

// Push buttons side by side as one control: each on the fields' colour, the checked one in the accent; the first
// and the last (named "first" and "last") round the control's ends by `radius`.
QString segmentsSheet(int radius);

// A tool button that opens its menu at once, drawn without the menu's arrow: its symbol says it.
QString menuButtonSheet();

// A compact text field on the fields' colour, outlined, the outline in the accent while it has the keyboard.
QString lineEditSheet();

// A rounded patch of colour behind a label: badges and captions; `more` adds declarations ("padding: 5px 10px;").
QString patchSheet(const QColor& fill, int radius, const QString& more = QString());

// Fills the view's background with `colour` through its palette (window and base), without a style sheet.
void fill(QWidget* view, const QColor& colour);
// A view of items that draw themselves on whatever lies behind it: its viewport paints no background.
void clearBackground(QAbstractScrollArea* view);
// A 1-pixel rule in the outlines' colour, standing (Qt::Vertical) or lying.
QWidget* rule(Qt::Orientation orientation, QWidget* parent);

}  // namespace Theme
