#pragma once

#include "app/diskmap/disk_map_texts.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QTimer;
class QVBoxLayout;

// The blocks of a connected disk's panel: the scan's progress, the check's report and the figure tiles.
namespace DiskMapBlocks {

// A big value over a short label, on a tile.
QWidget* stat(const QString& value, const QString& label, QWidget* parent = nullptr);
void setStat(QWidget* tile, const QString& value);

// The progress of a running scan, with its stall line ticking every second past the quick pass.
class ScanProgress : public QWidget {
  Q_OBJECT
 public:
  ScanProgress(std::function<QDateTime()> now, QWidget* parent = nullptr);
  void show(const DiskMap::Scan& scan);
  QLabel* stallText() const { return stallText_; }
  QLabel* stallIcon() const { return stallIcon_; }
  QString text() const;  // every line, for tests
  void tick();

 private:
  std::function<QDateTime()> now_;
  DiskMap::Scan scan_;
  std::optional<DiskMapTexts::ScanBlock> shown_;
  QLabel* step1_;
  QLabel* step2_;
  QProgressBar* bar_;
  QWidget* stall_;
  QLabel* stallIcon_;
  QLabel* stallText_;
  QLabel* spinner_;
  QLabel* footnote_;
  QTimer* timer_;
  int spin_ = 0;
};

// The progress and then the outcome of a disk check.
class CheckReport : public QWidget {
  Q_OBJECT
 public:
  explicit CheckReport(QWidget* parent = nullptr);
  void show(const DiskMap::Check& check);
  QString text() const;
  QLabel* result() const { return result_; }
  QStringList paths() const;

 private:
  std::optional<DiskMapTexts::CheckBlock> shown_;
  QVBoxLayout* lines_;
  QLabel* result_ = nullptr;
};

}  // namespace DiskMapBlocks
