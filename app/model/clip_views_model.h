#pragma once

#include <QObject>

#include <optional>

// What the clip views share: the file whose detail pane is on screen, and whether the lightbox is. The lightbox
// leaves the detail's player playing when it closes on that file; the detail leaves it playing when it goes away
// under an open lightbox. Main thread.
class ClipViewsModel : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  std::optional<qint64> detailShownFileID() const { return detailShownFileID_; }
  void setDetailShownFileID(std::optional<qint64> id);
  bool lightboxActive() const { return lightboxActive_; }
  void setLightboxActive(bool active);

 signals:
  void detailShownFileIDChanged();
  void lightboxActiveChanged();

 private:
  std::optional<qint64> detailShownFileID_;
  bool lightboxActive_ = false;
};
