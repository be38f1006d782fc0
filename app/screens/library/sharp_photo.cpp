/*
 * Lays a ScrubThumbnail child over its own painting. setRow() shows the child at once and decodes
 * the file off the interface thread; when a picture arrives the child is hidden and paintEvent()
 * draws image_ in its place. With no source, no file or a failed read, image_ stays null and the
 * child stays up.
 */
#include "app/screens/library/sharp_photo.h"

#include "app/screens/library/scrub_thumbnail.h"
#include "core/media/image_files.h"
#include "platform/async.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

SharpPhoto::SharpPhoto(const ClipParts& clips, int maxPixel, QWidget* parent)
    : QWidget(parent), clips_(clips), maxPixel_(maxPixel), reduced_(new ScrubThumbnail(clips, this)) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(reduced_, &ScrubThumbnail::doubleClicked, this, &SharpPhoto::doubleClicked);
}

void SharpPhoto::setKeepsAspect(bool keeps) {
  keepsAspect_ = keeps;
  QSizePolicy policy = sizePolicy();
  // The policy and hasHeightForWidth() must agree, so the flag is stored in both before the layout
  // is asked to measure again.
  policy.setHeightForWidth(keeps);
  if (!keeps) policy.setVerticalPolicy(QSizePolicy::Expanding);
  setSizePolicy(policy);
  updateGeometry();
}

void SharpPhoto::setRow(const FileRow& row) {
  const bool same = hasRow_ && row.sameFile(row_);
  row_ = row;
  hasRow_ = true;
  reduced_->setRow(row);
  if (same) return;
  // Raised even when no source is found below, so the previous file's decode cannot land on this
  // row.
  const int ticket = ++ticket_;
  image_ = QImage();
  reduced_->show();
  update();
  const std::optional<QString> source = ClipViews::sourcePath(clips_, row);
  if (!source) return;
  Async::run(
      this,
      [path = *source, max = maxPixel_] {
        if (!QFileInfo::exists(path)) return QImage();
        return ImageFiles::read(path, max);
      },
      [this, ticket](QImage image) {
        if (ticket != ticket_ || image.isNull()) return;
        image_ = std::move(image);
        reduced_->hide();
        update();
        emit imageChanged();
      });
}

void SharpPhoto::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The reduced preview at 16:9, fitted in the room given.
  QSize box = QSize(16, 9).scaled(size(), Qt::KeepAspectRatio);
  // In 800×600 the box is 800×450, placed at y = 75.
  reduced_->setGeometry((width() - box.width()) / 2, (height() - box.height()) / 2, box.width(), box.height());
}

void SharpPhoto::mouseDoubleClickEvent(QMouseEvent* event) {
  emit doubleClicked();
  QWidget::mouseDoubleClickEvent(event);
}

void SharpPhoto::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Fitted whole, unlike the thumbnail's crop: 4000×3000 in 800×450 becomes 600×450 at x = 100.
  // The rounded clip follows that rectangle, not the widget.
  const QSizeF size = QSizeF(image_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  QPainterPath clip;
  clip.addRoundedRect(target, 8, 8);
  p.setClipPath(clip);
  p.drawImage(target, image_);
}
