/*
 * Stores each value before signalling it, and stays silent when it equals the old one, two empty
 * ids included.
 */
#include "app/model/clip_views_model.h"

void ClipViewsModel::setDetailShownFileID(std::optional<qint64> id) {
  if (id == detailShownFileID_) return;
  detailShownFileID_ = id;
  emit detailShownFileIDChanged();
}

void ClipViewsModel::setLightboxActive(bool active) {
  if (active == lightboxActive_) return;
  lightboxActive_ = active;
  emit lightboxActiveChanged();
}
