#pragma once

#include <QList>
#include <Qt>

class QWidget;

// Tab walks a window's controls in reading order: the order of its layouts, depth first, whatever the order in which
// the controls were made (rows made at a redraw, sections added to a page after its last block, lent views).
namespace TabOrder {

// The controls under `root` that Tab stops at, in reading order (hidden ones included: Tab skips them itself).
QList<QWidget*> reading(QWidget* root);
// Sets the chain under `root` to that order now.
void follow(QWidget* root);
// Sets it again before every Tab or Shift+Tab pressed inside `root`, so that controls made later take their place.
void keep(QWidget* root);
// Gives the keyboard to the first control under `root` that Tab would stop at and that shows (a scroll area, which
// only follows the controls in it, is passed over); false when there is none.
bool focusFirst(QWidget* root, Qt::FocusReason reason = Qt::OtherFocusReason);

}  // namespace TabOrder
