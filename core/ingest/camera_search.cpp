#include "core/ingest/camera_search.h"

#include "core/ingest/card_inspector.h"
#include "core/ingest/clip_camera.h"

CameraSearch::CameraSearch(const QList<CardFile>& files, Table table) : table_(std::move(table)) {
  for (const CardFile& f : files)
    if (f.kind == MediaKind::video || f.kind == MediaKind::photo) {
      position_.insert(f.path, candidates_.size());
      candidates_ << f.path;
      clip_.push_back(f.kind == MediaKind::video);
    }
  ended_.assign(size_t(candidates_.size()), false);
  models_.resize(size_t(candidates_.size()));
  settled_ = candidates_.isEmpty();
}

bool CameraSearch::probed(const QString& path, const MediaInfo* info) {
  const auto it = position_.constFind(path);
  if (settled_ || it == position_.cend()) return false;
  ended_[size_t(*it)] = true;
  if (info)
    models_[size_t(*it)] = info->cameraModel;
  else if (clip_[size_t(*it)])
    // No tool could read the clip (none there, or one failing on it): the XML beside it still names its camera.
    try {
      models_[size_t(*it)] = ClipCamera::find(path);
    } catch (const std::exception&) {
      // An XML that does not answer names no camera; the probe of the clip says why.
    }
  for (; next_ < candidates_.size() && ended_[size_t(next_)]; ++next_)
    if (const auto& model = models_[size_t(next_)]) {
      camera_ = CardInspector::shortCameraName(*model, table_);
      settled_ = true;
      return true;
    }
  settled_ = next_ == candidates_.size();
  return settled_;
}
