#include "app/screens/shell/clear_layout.h"

#include <QLayout>
#include <QWidget>

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) clearLayout(inner);  // the item is that layout: deleted once, below
    delete item;
  }
}
