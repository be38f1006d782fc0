#pragma once

#include "app/screens/library/clip_parts.h"

#include "core/database/file_row.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

// The thumbnail of one library file: its still at rest and, for a video, the filmstrip frame under the pointer
// while it moves across, the filmstrip made the first time the pointer passes over a video that has none. Every
// picture comes from the thumbnail cache and is read and made on the pool, also while the disk is away (the cache
// alone then). Keeps 16:9 in its layout.
class ScrubThumbnail : public QWidget {
  Q_OBJECT

 public:
  explicit ScrubThumbnail(ClipParts clips, QWidget* parent = nullptr);

  void setRow(const FileRow& row);
  const FileRow& row() const { return row_; }
  // Element 0 the still when cached, then the filmstrip's frames.
  const QList<QString>& frames() const { return frames_; }
  // Those pictures, read.
  const QList<QImage>& images() const { return images_; }
  std::optional<int> hoverIndex() const { return hover_; }
  bool stripRequested() const { return stripRequested_; }
  // The corner radius of the clip (8 in the detail, 0 where the caller clips it).
  void setRadius(int radius) {
    radius_ = radius;
    update();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width * 9 / 16; }
  QSize sizeHint() const override { return {256, 144}; }

 signals:
  void framesChanged();
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void load();
  void loadStrip();
  void take(QList<QString> frames, QList<QImage> images);

  ClipParts clips_;
  FileRow row_;
  bool hasRow_ = false;
  QList<QString> frames_;
  QList<QImage> images_;
  std::optional<int> hover_;
  bool stripRequested_ = false;
  int ticket_ = 0;
  int radius_ = 8;
};
