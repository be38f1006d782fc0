#pragma once

#include "app/disks/disk_scans.h"
#include "core/media/thumbnail_generator.h"

#include <QObject>
#include <QString>

#include <memory>

class ThumbStore;

// The pictures of media: the one generator of library thumbnails and filmstrips ("Thumbnails" in the application
// folder) and the card picture store. Main thread; the generator itself is used from worker threads.
class ThumbnailsModel : public QObject {
  Q_OBJECT

 public:
  explicit ThumbnailsModel(QObject* parent = nullptr);
  ~ThumbnailsModel() override;

  const std::shared_ptr<const ThumbnailGenerator>& generator() const { return generator_; }
  // The pictures of files on cards and folders offered for import, made on first use (main thread).
  ThumbStore& cardStore();
  // What a disk scan asks of the generator: whether a file has an image already (files that are no photo or
  // video never need one), and its thumbnail.
  std::shared_ptr<const DiskScans::Thumbnails> scanThumbnails() const;

 private:
  std::shared_ptr<const ThumbnailGenerator> generator_;
  std::unique_ptr<ThumbStore> cardStore_;
};
