#pragma once

#include "app/screens/shell/assistant_sheet.h"

#include <QList>
#include <QString>

#include <functional>

class ChoiceTile;
class DisksModel;
class QLabel;
class QVBoxLayout;
class SettingsModel;
class SpaceCache;

// "Sur quel disque sauvegarder ?": the mounted disks that may receive the copies of the projects checked
// "à sauvegarder", each with its free space against what the copy needs. A tile hands its disk to `choose` and
// closes the sheet; "Fermer" closes it without a choice.
class BackupDiskPicker : public Shell::AssistantSheet {
  Q_OBJECT
 public:
  BackupDiskPicker(const SettingsModel& settings, DisksModel& disks, qint64 needed,
                   std::function<void(const QString& uuid)> choose, QWidget* parent = nullptr);

  QList<ChoiceTile*> tiles() const { return tiles_; }
  QLabel* emptyLabel() const { return empty_; }
  void refresh();

 private:
  static QWidget* content();

  const SettingsModel& settings_;
  DisksModel& disks_;
  qint64 needed_;
  std::function<void(const QString&)> choose_;
  SpaceCache* space_;
  QWidget* grid_;
  QLabel* empty_ = nullptr;
  QList<ChoiceTile*> tiles_;
};
