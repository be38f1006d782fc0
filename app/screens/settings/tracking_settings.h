#pragma once

#include <QWidget>

class LibraryModel;
class QCheckBox;
class QLabel;
class QPushButton;
class SettingsModel;
class StatusPageServer;
class Tunnel;

// "Suivi": following the shoot on a phone. What reaches the phone, the switch that publishes the page beyond the
// shoot's Wi-Fi through the public tunnel, and a new access key that stops every old link.
class TrackingSettings : public QWidget {
  Q_OBJECT

 public:
  TrackingSettings(SettingsModel& settings, LibraryModel& library, StatusPageServer& page, Tunnel& tunnel,
                   QWidget* parent = nullptr);

  QCheckBox* everywhere() const { return everywhere_; }
  QPushButton* change() const { return change_; }
  // The diagram's state: the phone's end lit while a shoot runs.
  bool phoneOn() const;

 private:
  void refresh();

  SettingsModel& settings_;
  LibraryModel& library_;
  StatusPageServer& page_;
  Tunnel& tunnel_;
  QCheckBox* everywhere_;
  QPushButton* change_;
  QLabel* phone_;
  QLabel* link_;
};
