#pragma once

#include "core/media/disk_thumbnails.h"
#include "core/media/thumbnail_generator.h"
#include "core/volumes/volume_identity.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>

class AppDatabase;
class ThumbStore;

// The pictures of media: the one generator of library thumbnails and filmstrips ("Thumbnails" in the application
// folder) and the card picture store. Main thread; the generator itself is used from worker threads.
class ThumbnailsModel : public QObject {
  Q_OBJECT

 public:
  explicit ThumbnailsModel(QObject* parent = nullptr);

  const std::shared_ptr<const ThumbnailGenerator>& generator() const { return generator_; }
  static ThumbStore& cardStore();

  // The thumbnails step of a disk scan (between its quick and its full pass), on the scan's worker thread: the
  // disk's rows from the library, then every missing thumbnail (and, with `filmstrips`, every incomplete 8-frame
  // filmstrip) from the mounted disk, one file at a time. A failed library read throws; a file whose picture
  // fails goes to `failure` and the step goes on.
  static DiskThumbnails::Outcome makeForDisk(const ThumbnailGenerator& generator, const AppDatabase& db,
                                             const VolumeIdentity& disk, bool filmstrips, std::stop_token stop,
                                             const std::function<void(int, int)>& progress = {},
                                             const std::function<void(const FileRow&, const QString&)>& failure = {});

 private:
  std::shared_ptr<const ThumbnailGenerator> generator_;
};
