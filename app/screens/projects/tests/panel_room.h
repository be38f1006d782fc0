#pragma once

#include "app/screens/projects/project_panel.h"

#include <QApplication>

#include <algorithm>

namespace panel_room {

// The panel as the import screen holds it: 300 pixels wide, as tall as it asks at that width.
inline void show(ProjectPanel& panel) {
  panel.setFixedWidth(300);
  panel.show();
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    panel.resize(300, std::max(panel.heightForWidth(300), panel.sizeHint().height()));
  }
}

}  // namespace panel_room
