#pragma once

#include "app/diskmap/disk_map_texts.h"

#include <QColor>
#include <QWidget>

class QLayout;

// The small pieces the disk map's panels share.
namespace DiskMapWidgets {

QColor colour(DiskMapTexts::Tone tone);

// A round status light: filled, or an empty ring in the secondary colour.
class Dot : public QWidget {
 public:
  Dot(bool filled, QWidget* parent = nullptr);
  bool filled() const { return filled_; }
  void setFilled(bool filled);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool filled_;
};

// Removes and deletes every item of the layout.
void clear(QLayout* layout);

}  // namespace DiskMapWidgets
