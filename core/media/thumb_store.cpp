/*
 * Finds a small picture of a file in memory, then as a JPEG on disk, and makes it only when both
 * miss. `image` moves each slow step to a worker and comes back between steps; `startOrWait` and
 * `start` limit how many pictures are made at once and queue the rest. The memory cache, the
 * running count and the queue are used only in the steps that come back, never inside the worker
 * functions. A made picture goes to disk first, then to memory, then to the caller.
 */
#include "core/media/thumb_store.h"

#include "core/ingest/media_kind.h"
#include "core/ingest/run_tool.h"
#include "core/ingest/tool_paths.h"
#include "core/media/image_files.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <charconv>
#include <cstdio>

#include <sys/stat.h>

namespace {

constexpr int boxWidth = 240;
constexpr int boxHeight = 140;
constexpr int fallbackSide = 200;
constexpr int quality = 60;
constexpr double timeout = 120;
// Pictures kept in memory, in bytes; the oldest go first past it.
constexpr qsizetype memoryBytes = qsizetype(256) * 1024 * 1024;

// At least 1, so that even an image without pixels counts towards the memory limit.
qsizetype cost(const QImage& image) { return std::max<qsizetype>(1, image.sizeInBytes()); }

// The desktop's own thumbnail of the file, when one was made since the file last changed. Read only.
QImage desktopThumbnail(const QString& path, qint64 mtime) {
  // Desktop thumbnails are named by the MD5 of the file's encoded URI, so the bytes must match
  // exactly: a space in the path has to be %20 here.
  const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
  const QString name =
      QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
  const QString root =
      QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails/");
  for (const char* size : {"large", "normal", "x-large", "xx-large"}) {
    const QString file = root + QLatin1String(size) + QLatin1Char('/') + name;
    if (!QFileInfo::exists(file)) continue;
    QImage image(file);
    // The PNG records the source's modification time in whole seconds. A missing or different
    // value means the thumbnail is out of date, and the next size is tried.
    if (image.isNull() || image.text(QStringLiteral("Thumb::MTime")) != QString::number(mtime)) continue;
    // Pictures are only ever reduced: 256 × 256 becomes 140 × 140, while 128 × 128 stays as it is.
    if (image.width() > boxWidth || image.height() > boxHeight)
      image = image.scaled(boxWidth, boxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
  }
  return {};
}

// Takes the first frame and receives it as a JPEG on standard output, without a temporary file. A
// 1920 × 1080 clip comes out at 240 × 135. A missing or failing ffmpeg gives a null image, not an
// exception.
QImage videoFrame(const QString& path) {
  const auto& ffmpeg = ToolPaths::ffmpeg();
  if (!ffmpeg) return {};
  try {
    const QByteArray jpeg =
        runTool(*ffmpeg,
                {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                 path, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
                 QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease").arg(boxWidth).arg(boxHeight),
                 QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                 QStringLiteral("-q:v"), QStringLiteral("3"), QStringLiteral("-")},
                timeout);
    return QImage::fromData(jpeg, "JPEG");
  } catch (const std::exception&) {
    return {};
  }
}

QImage embeddedPreview(const QString& path) {
  const auto& exiftool = ToolPaths::exiftool();
  if (!exiftool) return {};
  try {
    const QByteArray preview =
        runTool(*exiftool, {QStringLiteral("-b"), QStringLiteral("-PreviewImage"), path}, timeout);
    QImage image = QImage::fromData(preview);
    // A null image has a width and height of 0, so it skips the scaling and is returned as the
    // sign of failure.
    if (image.width() > boxWidth || image.height() > boxHeight)
      image = image.scaled(boxWidth, boxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
  } catch (const std::exception&) {
    return {};
  }
}

struct Facts {
  qint64 size = 0;
  double modified = 0;
  qint64 wholeSeconds = 0;
  quint64 device = 0;
  quint64 inode = 0;
};

// A file that cannot be examined gives all zeros, so its key still exists, with size 0 and date
// 0.0.
Facts factsOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return {qint64(st.st_size), double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9, qint64(st.st_mtim.tv_sec),
          quint64(st.st_dev), quint64(st.st_ino)};
}

// Where a file's picture is looked up: in memory by the file itself (a second card of the same camera has the same
// paths, not the same files), on disk by its key text.
struct Place {
  CacheKey memoryKey;
  QString diskFile;
};

// The disk name depends on path, size and date, so a changed file gets a new name and its old
// picture is no longer found. Device and inode are added for memory only.
Place placeOf(const QString& path, const QString& dir) {
  const Facts f = factsOf(path);
  const QString key = ThumbStore::keyText(path, f.size, f.modified);
  return {CacheKey{key} << f.device << f.inode, dir + QLatin1Char('/') + ThumbStore::diskName(key)};
}

}  // namespace

ThumbStore::ThumbStore(const std::optional<QString>& directory, QObject* parent)
    : QObject(parent),
      memory_(memoryBytes),
      dir_(directory.value_or(AppPaths::caches() + QStringLiteral("/Vignettes-cartes"))),
      maker_(&ThumbStore::makeThumbnail) {
  // The pool has as many threads as `startOrWait` lets run, so a started job does not queue a
  // second time inside the pool.
  makers_.setMaxThreadCount(atOnce);
  // A folder that cannot be made only means later writes fail.
  Async::run([dir = dir_] { QDir().mkpath(dir); });
}

// to_chars ignores the locale and writes the shortest exact form, which has no point for whole
// seconds, hence the added ".0": "/card/a.jpg|1200|1700000000.0". Changing this text changes the
// disk names, and pictures already stored would no longer be found.
QString ThumbStore::keyText(const QString& path, qint64 size, double modified) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, modified, std::chars_format::fixed).ptr;
  QString date = QString::fromLatin1(text, end - text);
  if (!date.contains(u'.')) date += QStringLiteral(".0");
  return path + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + date;
}

QString ThumbStore::keyText(const QString& path) {
  const Facts f = factsOf(path);
  return keyText(path, f.size, f.modified);
}

QString ThumbStore::diskName(const QString& keyText) {
  return QString::fromLatin1(QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Md5).toHex()) +
         QStringLiteral(".jpg");
}

QImage ThumbStore::makeThumbnail(const QString& path) {
  const Facts f = factsOf(path);
  QImage image = desktopThumbnail(path, f.wholeSeconds);
  if (image.isNull()) {
    switch (MediaKinds::kindForPath(path)) {
      case MediaKind::video: image = videoFrame(path); break;
      case MediaKind::photo:
        image = ImageFiles::readFitting(path, boxWidth, boxHeight);
        if (image.isNull()) image = embeddedPreview(path);
        break;
      default: break;
    }
  }
  // Last resort for any kind of file, including a video for which ffmpeg gave nothing. A result
  // that is still null means there is no picture.
  if (image.isNull()) image = ImageFiles::read(path, fallbackSide);
  return image;
}

void ThumbStore::answer(const Request& request, const std::optional<QImage>& image) {
  // A request made without a context is still answered; one that had a context is dropped once
  // that object is gone.
  if (request.hadContext && !request.context) return;
  request.done(image);
}

void ThumbStore::image(QObject* context, const QString& path, Done done) {
  Request request{context, context != nullptr, path, {}, {}, std::move(done)};
  Async::run(
      this, [path, dir = dir_] { return placeOf(path, dir); },
      [this, request](Place place) mutable {
        request.memoryKey = std::move(place.memoryKey);
        request.diskFile = std::move(place.diskFile);
        if (const QImage* known = memory_.object(request.memoryKey)) {
          answer(request, *known);
          return;
        }
        Async::run(
            this, [file = request.diskFile] { return QImage(file, "JPEG"); },
            [this, request](QImage found) mutable {
              // A missing or unreadable JPEG both give a null image, so a damaged file on disk is
              // simply made again.
              if (!found.isNull()) {
                memory_.insert(request.memoryKey, new QImage(found), cost(found));
                answer(request, found);
                return;
              }
              startOrWait(std::move(request));
            });
      });
}

// `running_` counts pictures being made. Those past the limit wait in order of arrival and are
// started by the end of an earlier one.
void ThumbStore::startOrWait(Request request) {
  if (running_ >= atOnce) {
    waiting_.push_back(std::move(request));
    return;
  }
  start(request);
}

void ThumbStore::start(const Request& request) {
  ++running_;
  Async::detail::startOn(makers_, [this, maker = maker_, request]() mutable {
    QImage image = maker(request.path);
    // A failed write leaves the picture in memory only. Renamed into place: no reader sees half a file.
    if (!image.isNull()) {
      const QString& file = request.diskFile;
      // The folder the constructor asked for may not be made yet when the first pictures come.
      QDir().mkpath(QFileInfo(file).absolutePath());
      // A unique name keeps two jobs for the same picture from writing into one another's file.
      const QString part = ImageFiles::uniqueSibling(file, QStringLiteral("tmp.jpg"));
      if (ImageFiles::writeJpeg(image, part, quality))
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData());
      // Finds nothing after a successful rename; after a failed write or rename it clears the
      // partial file.
      QFile::remove(part);
    }
    Async::fromWorker(this, [this, request = std::move(request), image = std::move(image)] {
      // The place is freed and given to the next request before this one is answered, so `start`
      // is called directly without checking the limit again.
      --running_;
      if (!waiting_.empty()) {
        Request next = std::move(waiting_.front());
        waiting_.pop_front();
        start(next);
      }
      // A failure is not remembered, so a later request for the same file tries again.
      if (image.isNull()) {
        answer(request, std::nullopt);
        return;
      }
      memory_.insert(request.memoryKey, new QImage(image), cost(image));
      answer(request, image);
    });
  });
}
