#pragma once

#include "app/diskmap/disk_map_parts.h"
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/shell/panel.h"
#include "core/database/app_database.h"
#include "core/database/volume_record.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
namespace DiskMapBlocks {
class CheckReport;
class ScanProgress;
}  // namespace DiskMapBlocks

// The panel of one connected disk: which disk it is and its free space, its name in the application, what the
// library knows of it, a running scan or check, and its actions: eject, read into the library, check its files.
class DiskPanel : public Panel {
  Q_OBJECT

 public:
  struct Inputs {
    VolumeIdentity volume;
    std::optional<VolumeRecord> record;
    std::optional<DiskMap::Scan> scan;
    AppDatabase::VolumeStats stats;
    std::optional<DiskMap::Check> check;
    std::optional<qint64> free;
    int runningScans = 0;
    bool queued = false;
    QString label;                       // the field's text
    std::optional<QDateTime> checkedAt;  // the last complete check
    QString twinMark;                    // the UUID's beginning, when another disk shown has the same name
  };

  DiskPanel(DiskMapView& view, const DiskMap::Services& services, const VolumeIdentity& volume,
            const DiskMapView::EjectControl& eject, QWidget* parent = nullptr);

  void update(const Inputs& inputs);

  QLineEdit* labelField() const { return labelField_; }
  QPushButton* scanButton() const { return scanButton_; }
  QPushButton* verifyButton() const { return verifyButton_; }
  QLabel* queueText() const { return queueText_; }
  QLabel* nameLine() const { return nameLine_; }
  DiskMapBlocks::ScanProgress* scanProgress() const { return scan_; }
  DiskMapBlocks::CheckReport* checkReport() const { return check_; }
  QWidget* ejectControl() const { return eject_; }

 private:
  DiskMapView& view_;
  const DiskMap::Services& services_;  // the view's
  VolumeIdentity volume_;
  QLabel* nameLine_;
  QLineEdit* labelField_;
  DiskMapBlocks::ScanProgress* scan_;
  QWidget* files_;
  QWidget* projects_;
  QWidget* known_;
  DiskMapBlocks::CheckReport* check_;
  QLabel* lastScan_;
  QWidget* eject_ = nullptr;
  bool keysOnCheck_ = false;  // the keyboard was moved from « Vérifier les fichiers » to the running check
  QLabel* queueText_;
  QPushButton* scanButton_;
  QWidget* verifyGroup_;
  QLabel* verifiedLine_;
  QPushButton* verifyButton_;
};
