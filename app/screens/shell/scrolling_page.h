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
