#pragma once

#include "app/screens/library/clip_parts.h"

#include "core/database/file_row.h"

#include <QImage>
#include <QWidget>

class ScrubThumbnail;

// A photo read from its disk and reduced on the pool so that its longer side is at most `maxPixel` pixels, shown
// fitted; until then, or when the disk is away or the file gone, the library's thumbnail of it at 16:9. A decode
// overtaken by another file's is dropped. Nothing is kept between files.
class SharpPhoto : public QWidget {
  Q_OBJECT

 public:
  SharpPhoto(const ClipParts& clips, int maxPixel, QWidget* parent = nullptr);

  void setRow(const FileRow& row);
  const QImage& image() const { return image_; }
  ScrubThumbnail* reduced() const { return reduced_; }
  // Keeps 16:9 in a layout (the detail pane); the lightbox gives it its room.
  void setKeepsAspect(bool keeps);

  bool hasHeightForWidth() const override { return keepsAspect_; }
  int heightForWidth(int width) const override { return width * 9 / 16; }

 signals:
  void imageChanged();
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ClipParts clips_;
  int maxPixel_;
  FileRow row_;
  bool hasRow_ = false;
  QImage image_;
  ScrubThumbnail* reduced_;
  int ticket_ = 0;
  bool keepsAspect_ = true;
};
