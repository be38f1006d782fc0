#pragma once

#include "common/cache_key.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <optional>

// The pictures of files on a mounted card or in a folder offered for import, before anything is copied: from
// memory, then from a folder of JPEG files named by a digest of the file's path, size and date, and only then made
// by the thumbnailer, at most six at a time, first come first served. Memory knows a picture by the file's path,
// size, date and file-system identity, so another card with the same paths shows its own pictures. It never fails:
// a file that cannot be pictured gives no image. Lives on the main thread; disks and programs are touched on worker
// threads only.
class ThumbStore : public QObject {
  Q_OBJECT

 public:
  // Makes the picture of one file on a worker thread; a null image when it cannot.
  using Maker = std::function<QImage(const QString& path)>;
  using Done = std::function<void(std::optional<QImage>)>;

  static constexpr int atOnce = 6;

  // Without a folder, "Vignettes-cartes" in the application's caches folder. The folder is made in the background.
  explicit ThumbStore(const std::optional<QString>& directory = std::nullopt, QObject* parent = nullptr);

  const QString& directory() const { return dir_; }
  // `done` gets the picture on the main thread, unless `context` is gone by then.
  void image(QObject* context, const QString& path, Done done);

  // The key text: the full path, "|", the size, "|", the modification time in seconds as the shortest decimal
  // with a fractional part. Unreadable facts count as 0.
  static QString keyText(const QString& path, qint64 size, double modified);
  static QString keyText(const QString& path);  // reads the file's facts
  // The lower-case MD5 of the key text and ".jpg".
  static QString diskName(const QString& keyText);

  // The thumbnailer of the application: the desktop's thumbnail cache when it holds a fresh picture of the file,
  // else a video frame through ffmpeg or the photo itself (its embedded preview for raw photos), fitting
  // 240 × 140; else the image at most 200 pixels on its longer side. Blocks: worker threads only.
  static QImage makeThumbnail(const QString& path);
  void setMaker(Maker maker) { maker_ = std::move(maker); }

  int running() const { return running_; }
  int waiting() const { return int(waiting_.size()); }

 private:
  struct Request {
    QPointer<QObject> context;
    bool hadContext = false;
    QString path;
    CacheKey memoryKey;
    QString diskFile;
    Done done;
  };
  void answer(const Request& request, const std::optional<QImage>& image);
  void startOrWait(Request request);
  void start(const Request& request);

  QCache<CacheKey, QImage> memory_;
  int running_ = 0;
  std::deque<Request> waiting_;
  QString dir_;
  Maker maker_;
  // The makers' own threads: slow or stuck card reads never take the shared pool's threads, which are as few as the
  // processors, from the rest of the application. Last, so that it joins them first.
  QThreadPool makers_;
};
