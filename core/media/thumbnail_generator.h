#pragma once

#include "core/database/file_row.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

class ExifToolSession;

// The library's thumbnails and filmstrips: small images named from the disk's identity, the file's library id and
// an index (0 the thumbnail, 1..n the frames of a filmstrip), so that every part finds them by name alone, also
// while the disk is away. Holds no state but its folder: any number of requests may run at once, each on its own
// worker thread (every operation that makes an image blocks on outside programs).
class ThumbnailGenerator {
 public:
  // The outside programs it runs; absent ones give their own error. found() is the application's.
  struct Tools {
    std::optional<QString> ffmpeg;
    std::optional<QString> ffprobe;
    std::optional<QString> exiftool;
    std::optional<QString> rawTool;     // vantel-braw
    std::optional<QString> rawLibrary;  // the folder of the raw SDK
    double timeout = 120;               // seconds, for every outside program
    static Tools found();
  };

  static constexpr int width = 256;

  // Thumbnails made one after another on one thread: the photos' embedded previews are read by one exiftool kept
  // running for the whole series, rather than one started a photo. Each photo keeps its own time limit. Used from one
  // thread at a time; exiftool leaves with the series.
  class Series {
   public:
    Series();
    ~Series();
    Series(const Series&) = delete;
    Series& operator=(const Series&) = delete;

   private:
    friend class ThumbnailGenerator;
    std::unique_ptr<ExifToolSession> exiftool_;
  };

  // Without tools given, the application's are looked up on first use (on a worker thread, never at creation).
  explicit ThumbnailGenerator(QString cacheDir);
  ThumbnailGenerator(QString cacheDir, Tools tools);

  const QString& cacheDir() const { return cacheDir_; }
  // The disk identity with every "/" written "%2F".
  static QString safe(const QString& volumeUUID);
  // "<safe uuid>_<id or 0>_<index>": the name without its extension.
  static QString stem(const FileRow& row, int index);

  // The present image at that index: the ".heic", else the ".jpg"; nothing when neither is there with bytes in it.
  // Reads no image.
  std::optional<QString> cached(const FileRow& row, int index) const;
  // The present images among indices 0..frames, in index order (gaps left out).
  QList<QString> cachedFilmstrip(const FileRow& row, int frames) const;
  // Whether the cache holds an image of a file that `wanted` takes, given as (safe uuid, id) from the names alone:
  // one listing of the folder, up to the first taken, no image read.
  bool anyCachedFile(const std::function<bool(const QString& disk, qint64 id)>& wanted) const;

  // The thumbnail (index 0), made when missing. Throws ThumbnailError, ToolError, ToolLaunchError, or
  // CancellationError when `stop` was asked before anything started.
  QString thumbnail(const FileRow& row, const QString& sourcePath, const std::stop_token& stop = {},
                    Series* series = nullptr) const;
  // Frames 1..frames of a video (made when missing; the first failure ends the call, frames made stay), or a
  // one-element list holding the thumbnail of any other file.
  QList<QString> filmstrip(const FileRow& row, const QString& sourcePath, int frames) const;

  // The steps, public for the callers that need one alone.
  double duration(const FileRow& row, const QString& sourcePath) const;
  void videoFrame(const QString& sourcePath, double seconds, const QString& target) const;
  void photoPreview(const QString& sourcePath, const QString& target, Series* series = nullptr) const;
  // Converts an image file into the target (HEIC, or JPEG beside it when HEIC cannot be written). The result
  // appears under its final name in one step: readers never see half an image.
  void toHEIC(const QString& imageFile, const QString& target) const;

  // The time of frame i (1..n) of a filmstrip over d seconds: the middle of the i-th of n equal segments.
  static double frameTime(int i, int n, double d) { return ((i - 1) + 0.5) * d / n; }

 private:
  void makeFolder() const;
  const Tools& tools() const;

  QString cacheDir_;
  mutable std::once_flag looked_;
  mutable Tools tools_;
};
