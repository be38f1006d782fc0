#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The one palette of every window (sRGB, full opacity) and the system font at the sizes the screens use.
// Sizes are logical pixels, so one point of the screen layouts is one pixel here.
namespace Theme {

QColor accent();     // tint: prominent buttons, selections, icons of settings rows
QColor bg();         // window and sheet background; dark text on bright fills
QColor panel();      // panels, settings groups, the sidebar, popovers
QColor field();      // fields, chips, badges, small buttons
QColor tile();       // tiles: clips, folders, disks, choices
QColor border();     // the 1-pixel outline of panels, groups and tiles
QColor text();       // primary text
QColor secondary();  // section labels, footers, counters, hints
QColor green();      // success text and check marks
QColor greenDot();   // status lights meaning ready, verified, formattable
QColor orange();     // attention: unfinished, single copy, waiting
QColor red();        // failure: missing, damaged, do not format

// The system font at `size` pixels with the given weight.
QFont font(int size, QFont::Weight weight = QFont::Normal);

// "rgba(r, g, b, a)" for style sheets; `opacity` from 0 to 1.
QString css(const QColor& colour, qreal opacity = 1.0);

// How a text label of the screens looks: the system font at `size` pixels, a weight, a colour (kept in the label's
// palette, so a later change of colour is one palette change; an invalid colour keeps the parent's), and whether it
// wraps onto as many lines as its text needs. `plain` shows the text as it is, never as markup: for names the user
// typed.
struct LabelStyle {
  int size = 13;
  QFont::Weight weight = QFont::Normal;
  QColor colour = text();
  bool wrap = false;
  bool plain = false;
  Qt::TextInteractionFlags select = {};  // how its text may be selected; none keeps the label's own
};
QLabel* label(const QString& text, const LabelStyle& style, QWidget* parent = nullptr);
// The small wrapping text in the secondary colour under a setting or a section: explanations, hints, messages.
QLabel* caption(const QString& text, QWidget* parent = nullptr, bool plain = false);
// The label's text colour, changed only when it differs.
void setColour(QWidget* view, const QColor& colour);

// The dark look of every window of the application: Fusion style, the dark palette with the accent as
// highlight, the 13-pixel system font.
void applyToApplication();

}  // namespace Theme
