#pragma once

#include <QSize>

class QWidget;

// A window's least and first sizes on the screen it opens on: a 1024 × 768 projector or a laptop at 200 % has less
// room than the usual sizes, and a window running past the screen's edges leaves its buttons there out of reach.
namespace ScreenRoom {

// Sets `window`'s minimum size to `least` and its size to `first`, each bounded by the room its screen leaves once a
// window manager's title bar and borders are drawn around it.
void fit(QWidget* window, QSize least, QSize first);

}  // namespace ScreenRoom
