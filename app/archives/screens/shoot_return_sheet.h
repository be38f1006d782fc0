#pragma once

#include <QDialog>

class AppModel;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SpaceCache;

// The shoot return: the shooting disk's projects, the home disk of each, what each still has to copy, each project
// followed through the return to its verdict. No state of its own: it redraws from the model.
class ShootReturnSheet : public QDialog {
  Q_OBJECT

 public:
  explicit ShootReturnSheet(AppModel& model, QWidget* parent = nullptr);

 private:
  void refresh();

  AppModel& model_;
  SpaceCache* space_;
  QLabel* title_;
  QVBoxLayout* rows_;
  QLabel* night_;
  QPushButton* close_;
  QPushButton* start_;
};
