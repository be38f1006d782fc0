#pragma once

#include "app/archives/station_box.h"

#include <QWidget>

class AppModel;
class ImportScreenServices;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ArchiveStationSetup;

// The archive station: a large box that says what happens now and what to do, the box to put the card in, the
// queue of cards and the day's journal; its one-time set-up while the station is off. Shows the model's state only.
class ArchiveStationView : public QWidget {
  Q_OBJECT

 public:
  ArchiveStationView(AppModel& model, ImportScreenServices& services, QWidget* parent = nullptr);

  StationBox::Box shownBox() const { return box_; }
  static QColor colour(StationBox::Colour colour);

 private:
  void refresh();

  AppModel& model_;
  ImportScreenServices& services_;
  QWidget* station_;
  ArchiveStationSetup* setup_;
  QLabel* project_;
  QLabel* diskLine_;
  QLabel* circle_;
  QLabel* title_;
  QLabel* sentence_;
  QLabel* boxLine_;
  QLabel* summary_;
  QLabel* noCards_;
  QVBoxLayout* rows_;
  QPushButton* stop_;
  StationBox::Box box_;
};
