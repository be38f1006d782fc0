#pragma once

#include "app/disks/disk_inputs.h"
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// The inventory shared between the computers of one shoot through a "Vantel-Partage" folder: found on the network
// volumes and offered to the user (the main window asks), then published by the central computer or received by
// the others.
class SharedIndex : public QObject {
  Q_OBJECT

 public:
  explicit SharedIndex(DiskInputs inputs, QObject* parent = nullptr);

  void setThumbnails(const QString& folder) { thumbnails_ = folder; }

  bool sharingIndex() const { return sharing_; }

  // Looks for a "Vantel-Partage" folder on the mounted network volumes, in the background, and has the user asked
  // about it unless a folder was chosen meanwhile or that one was put off.
  void findSharedFolder();
  // Publishes (central computer) or receives (the others) in the background; nothing while a share runs.
  void shareIndex();
  // The shoot's inventory while an event runs: the others look for a publication at every call, the central
  // computer publishes when its last publication is more than ten minutes old.
  void shootInventory(const QDateTime& now = QDateTime::currentDateTimeUtc());
  static constexpr qint64 centralEverySeconds = 600;

 signals:
  void sharingIndexChanged();

 private:
  void setSharing(bool on);

  DiskInputs in_;
  QString thumbnails_;
  bool sharing_ = false;
};
