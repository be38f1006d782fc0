#pragma once

#include <QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

// A window or screen whose content scrolls as a whole: a frameless scroll area fills the owner, and its page holds
// one column with the given margins and spacing.
struct ScrollingPage {
  QScrollArea* scroll = nullptr;
  QWidget* page = nullptr;
  QVBoxLayout* column = nullptr;
};

ScrollingPage scrollingPage(QWidget* owner, const QMargins& margins, int spacing);

// Scrolls `scroll` to the control under it that takes the keyboard, once the layout has placed it. Qt does so only
// for a move made inside the area; Tab from the buttons under a list, or a row made anew with the focus, would leave
// the control out of view. `withItsRow`: the whole row of the area's page that holds the control shows too where it
// fits, a tile with the name it is for.
void followKeyboard(QScrollArea* scroll, int xMargin, int yMargin, bool withItsRow = false);
