#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <optional>

class AppModel;
class QVBoxLayout;

// The sidebar's disks: the work, backup and archive disks of the settings by role, then the other external disks
// (shown on demand), each with its free space or "débranché" and, for a mounted local disk, its eject button.
class SidebarDisks : public QWidget {
  Q_OBJECT

 public:
  explicit SidebarDisks(AppModel& model, QWidget* parent = nullptr);

  void refresh();

 private:
  void schedule();
  void addGroup(const QString& title, const QList<QString>& uuids);
  void addRow(const QString& title, const QString& uuid);
  void readSpace(const QString& root);

  AppModel& model_;
  QVBoxLayout* column_;
  bool scheduled_ = false;
  QHash<QString, std::optional<qint64>> free_;  // by mount point: the last free space read
};
