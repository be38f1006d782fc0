/*
 * Gives disk scans a narrow view of the one thumbnail generator. The adapter turns each file
 * record into the row the generator takes, and shares ownership of the generator, so a scan still
 * running after the model is gone keeps it alive.
 */
#include "app/model/thumbnails_model.h"

#include "core/database/app_database.h"
#include "core/media/thumb_store.h"

namespace {

class ScanThumbnails : public DiskScans::Thumbnails {
 public:
  explicit ScanThumbnails(std::shared_ptr<const ThumbnailGenerator> generator) : generator_(std::move(generator)) {}

  bool hasImage(const FileRecord& file) const override {
    // True here means there is nothing to make, not that an image exists.
    if (file.kind != MediaKind::photo && file.kind != MediaKind::video) return true;
    return !generator_->cachedFilmstrip(row(file), 8).isEmpty();
  }
  void make(const FileRecord& file, const QString& source) const override { generator_->thumbnail(row(file), source); }

 private:
  // Only the file and its volume's uuid are filled in; the other fields of the row keep their
  // defaults.
  static FileRow row(const FileRecord& file) {
    FileRow r;
    r.file = file;
    r.volume.uuid = file.volumeUUID;
    return r;
  }
  std::shared_ptr<const ThumbnailGenerator> generator_;
};

}  // namespace

ThumbnailsModel::ThumbnailsModel(QObject* parent)
    : QObject(parent),
      generator_(
          std::make_shared<const ThumbnailGenerator>(AppDatabase::appSupport() + QStringLiteral("/Thumbnails"))) {}

ThumbnailsModel::~ThumbnailsModel() = default;

ThumbStore& ThumbnailsModel::cardStore() {
  if (!cardStore_) cardStore_ = std::make_unique<ThumbStore>();
  return *cardStore_;
}

std::shared_ptr<const DiskScans::Thumbnails> ThumbnailsModel::scanThumbnails() const {
  return std::make_shared<const ScanThumbnails>(generator_);
}
