#pragma once

#include <QWidget>

class QLabel;
class QMessageBox;
class QPushButton;
class TeamController;

// The last section of the connected team page: pausing, stopping the directory hosted here, leaving the team,
// from the mildest to the strongest. Pausing acts at once; the two others ask first.
class TeamStopSection : public QWidget {
  Q_OBJECT
 public:
  explicit TeamStopSection(TeamController& team, QWidget* parent = nullptr);

  QPushButton* pauseButton() const { return pause_; }
  QPushButton* stopHomeButton() const { return stopHome_; }
  QPushButton* leaveButton() const { return leave_; }
  QWidget* stopHomeRow() const { return stopHomeRow_; }
  // The confirmation shown now, or null.
  QMessageBox* confirmation() const { return confirm_; }

 private:
  void refresh();
  void ask(const QString& title, const QString& message, const QString& button, std::function<void()> confirmed);

  TeamController& team_;
  QPushButton* pause_;
  QPushButton* stopHome_;
  QPushButton* leave_;
  QWidget* stopHomeRow_;
  QMessageBox* confirm_ = nullptr;
};
