#pragma once

#include <QWidget>

class AppModel;
class QLineEdit;
class QSpinBox;

// The shoot's crew and its low-space alert: cameras, operators (free text, comma or line separated) and the free
// space under which a disk is flagged. Every keystroke is stored.
class TeamFields : public QWidget {
  Q_OBJECT

 public:
  explicit TeamFields(AppModel& model, QWidget* parent = nullptr);

  QLineEdit* cameras() const { return cameras_; }
  QLineEdit* operators() const { return operators_; }
  QSpinBox* spaceAlert() const { return space_; }

 private:
  void refresh();

  AppModel& model_;
  QLineEdit* cameras_;
  QLineEdit* operators_;
  QSpinBox* space_;
};

// The shoot settings' crew page: cameras, operators and the user's name on an editing station.
class TournageEquipeSettings : public QWidget {
  Q_OBJECT

 public:
  explicit TournageEquipeSettings(AppModel& model, QWidget* parent = nullptr);

  QLineEdit* cameras() const { return cameras_; }
  QLineEdit* operators() const { return operators_; }
  QLineEdit* editorName() const { return editor_; }

 private:
  void refresh();

  AppModel& model_;
  QLineEdit* cameras_;
  QLineEdit* operators_;
  QLineEdit* editor_;
};
