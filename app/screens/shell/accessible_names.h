#pragma once

#include <functional>

class QAbstractButton;
class QWidget;

// A last resort for assistive technology: a control shown without a name of its own (an icon-only button, a field
// with only a placeholder, a progress bar) is named from its tooltip, its placeholder or its role, so that a screen
// reader never announces it as a bare "button". A name the code gives always wins.
namespace AccessibleNames {

// Watches every widget of the application from now on. Main thread, once.
void install();
// A view laid over a window that holds the keyboard until it is left (a viewer): announced as a dialog, not as a
// bare container. Before the widget is first shown.
void announceAsDialog(QWidget* w);
// A checkable button that shows the choice its screen makes, never one of its own: a screen reader's action toggles
// it without a press, so the check is taken back to what `shown` says and the toggle becomes a press.
void pressOnToggle(QAbstractButton* button, std::function<bool()> shown);

}  // namespace AccessibleNames
