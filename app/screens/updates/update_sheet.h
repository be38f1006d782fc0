#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class UpdateCenter;

// The sheet that offers the announced version: its notes, where the install stands, later or install. It keeps no
// state: it redraws from the center.
class UpdateSheet : public QDialog {
  Q_OBJECT
 public:
  explicit UpdateSheet(UpdateCenter& center, QWidget* parent = nullptr);

  QLabel* title() const { return title_; }
  QLabel* notes() const { return notes_; }
  QScrollArea* notesArea() const { return notesArea_; }
  QLabel* status() const { return status_; }
  QProgressBar* progress() const { return progress_; }
  QPushButton* later() const { return later_; }
  QPushButton* mainButton() const { return main_; }

 protected:
  void reject() override;

 private:
  void refresh();

  UpdateCenter& center_;
  QLabel* title_;
  QLabel* notes_;
  QScrollArea* notesArea_;
  QLabel* status_;
  QProgressBar* progress_;
  QPushButton* later_;
  QPushButton* main_;
};
