/*
 * Holds one file's cached pictures and lets the pointer scrub through them. setRow() starts
 * load(), which finds and decodes the pictures off the interface thread; the pointer moving over a
 * video with fewer than two frames can start loadStrip(), which puts a filmstrip behind the still.
 * Both end in take(), the one place where frames_ and images_ change, so an index means the same
 * frame in both. load() alone raises ticket_, and a result that carries an older ticket is
 * dropped.
 */
#include "app/screens/library/scrub_thumbnail.h"

#include "app/model/thumbnails_model.h"
#include "app/library/library_texts.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "core/media/image_files.h"
#include "core/media/thumbnail_generator.h"
#include "platform/async.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int stripFrames = 8;

QList<QImage> decode(const QList<QString>& paths) {
  QList<QImage> images;
  // One image goes in per path, in order, whatever the read gave; skipping a failed one would
  // shift the later images against their paths.
  for (const QString& p : paths) images << ImageFiles::read(p, ThumbnailGenerator::width * 2);
  return images;
}

struct Pictures {
  QList<QString> frames;
  QList<QImage> images;
};

}  // namespace

ScrubThumbnail::ScrubThumbnail(ClipParts clips, QWidget* parent) : QWidget(parent), clips_(std::move(clips)) {
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ScrubThumbnail::setRow(const FileRow& row) {
  // A refreshed row of the same file replaces row_ but keeps the pictures. hasRow_ makes the first
  // call load whatever the empty row_ compares to.
  const bool same = hasRow_ && row.sameFile(row_);
  row_ = row;
  hasRow_ = true;
  if (!same) load();
}

void ScrubThumbnail::take(QList<QString> frames, QList<QImage> images) {
  frames_ = std::move(frames);
  images_ = std::move(images);
  update();
  emit framesChanged();
}

void ScrubThumbnail::load() {
  // Raised before the generator is checked, so a decode still running for the previous row cannot
  // refill the lists emptied below.
  const int ticket = ++ticket_;
  const auto generator = clips_.thumbnails.generator();
  if (!generator) {
    take({}, {});
    return;
  }
  const FileRow row = row_;
  const std::optional<QString> source = ClipViews::sourcePath(clips_, row);
  Async::run(
      this,
      [generator, row, source] {
        Pictures p;
        p.frames = generator->cachedFilmstrip(row, stripFrames);
        // Fewer than two paths means no strip is cached, so a still is asked for. If thumbnail()
        // throws, the assignment never happens and the cached paths stay.
        if (p.frames.size() < 2 && row.file.kind != MediaKind::audio && source) {
          try {
            p.frames = {generator->thumbnail(row, *source)};
          } catch (...) {
            // No still: the cache keeps what it had.
          }
        }
        p.images = decode(p.frames);
        return p;
      },
      [this, ticket](Pictures p) {
        if (ticket != ticket_) return;
        take(std::move(p.frames), std::move(p.images));
      });
}

void ScrubThumbnail::loadStrip() {
  const auto generator = clips_.thumbnails.generator();
  const std::optional<QString> source = ClipViews::sourcePath(clips_, row_);
  if (!generator || !source) return;
  const FileRow row = row_;
  // Read, not raised: the strip belongs to the row already loaded, and the next load() makes it
  // stale.
  const int ticket = ticket_;
  Async::run(
      this,
      [generator, row, source] {
        Pictures p;
        try {
          p.frames = generator->filmstrip(row, *source, stripFrames);
        } catch (...) {
          return p;
        }
        p.images = decode(p.frames);
        return p;
      },
      [this, ticket](const Pictures& p) {
        if (ticket != ticket_ || p.frames.isEmpty()) return;
        // Only the still is kept from the old lists: one still and 8 strip frames give 9 entries.
        // Without a still the strip starts at element 0.
        QList<QString> frames = frames_.mid(0, 1) + p.frames;
        QList<QImage> images = images_.mid(0, 1) + p.images;
        take(std::move(frames), std::move(images));
      });
}

void ScrubThumbnail::mouseMoveEvent(QMouseEvent* event) {
  if (frames_.size() <= 1 && row_.file.kind == MediaKind::video && !stripRequested_) {
    stripRequested_ = true;
    loadStrip();
  } else if (frames_.size() < 2) {
    hover_.reset();
  } else {
    hover_ = LibraryScrub::hoverIndex(event->position().x(), width(), int(frames_.size()));
  }
  update();
  QWidget::mouseMoveEvent(event);
}

void ScrubThumbnail::leaveEvent(QEvent* event) {
  hover_.reset();
  update();
  QWidget::leaveEvent(event);
}

void ScrubThumbnail::mouseDoubleClickEvent(QMouseEvent* event) {
  emit doubleClicked();
  QWidget::mouseDoubleClickEvent(event);
}

void ScrubThumbnail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), radius_, radius_);
  p.setClipPath(clip);
  p.fillRect(rect(), Theme::tile());
  const std::optional<int> at = LibraryScrub::currentFrame(hover_, int(frames_.size()));
  // A missing index, one past the list or a null image all lead to the symbol below.
  const QImage* image = at && *at < images_.size() && !images_[*at].isNull() ? &images_[*at] : nullptr;
  if (image) {
    // Aspect fill: the picture covers the whole view, centred, the overflow clipped.
    const QSizeF size = QSizeF(image->size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
    // A 400×400 picture in a 320×180 view is scaled to 320×320 and starts at y = -70, losing 70
    // pixels at the top and at the bottom.
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.drawImage(target, *image);
    return;
  }
  const QString symbol = row_.file.kind == MediaKind::photo   ? QStringLiteral("photo")
                         : row_.file.kind == MediaKind::audio ? QStringLiteral("waveform")
                                                              : QStringLiteral("film");
  // A quarter of the shorter side, at least 16: 36 in a 256×144 view.
  const int side = qMax(16, qMin(width(), height()) / 4);
  const QPixmap pm = Icons::pixmap(symbol, side, Theme::secondary(), devicePixelRatioF());
  p.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), pm);
}
