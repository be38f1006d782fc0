#include "app/screens/shell/screen_room.h"

#include <QScreen>
#include <QWidget>

namespace ScreenRoom {

void fit(QWidget* window, QSize least, QSize first) {
  if (const QScreen* s = window->screen()) {
    const QSize frame(16, 48);  // what a window manager's title bar and borders may add
    const QSize room = s->availableGeometry().size() - frame;
    least = least.boundedTo(room);
    first = first.boundedTo(room);
  }
  window->setMinimumSize(least);
  window->resize(first);
}

}  // namespace ScreenRoom
