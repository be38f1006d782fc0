#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class DisksModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class SettingsModel;

// The archive station's one-time set-up: the archive disk, the folder of its projects, the project that receives
// every card and the free-space alert. It writes settings only; "Démarrer la station" turns the station on.
class ArchiveStationSetup : public QWidget {
  Q_OBJECT

 public:
  ArchiveStationSetup(SettingsModel& settings, DisksModel& disks, QWidget* parent = nullptr);

  // The projects folder on the chosen disk; nothing without a mounted disk or with a folder that leaves it.
  std::optional<QString> root() const;
  // The projects already in that folder, as last read in the background.
  QStringList existing() const;
  std::optional<QString> chosenProject() const;
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void start();
  // Draws the choices with the last listing of the disk's folder.
  void draw();

  // What the disk's folder held when it was last read; read on the pool, never here.
  struct Listing {
    std::optional<QString> root;
    bool exists = false;
    QStringList names;
  };
  Listing listing_;
  int listingTicket_ = 0;

  SettingsModel& settings_;
  DisksModel& disks_;
  QString disk_;
  QString project_;
  QComboBox* diskPicker_;
  QLineEdit* folder_;
  QComboBox* projectPicker_;
  QLineEdit* newName_;
  QSpinBox* alert_;
  QPushButton* start_;
  QLabel* error_;
  bool filling_ = false;
};
