#pragma once

#include "app/shell/coalesced_call.h"

#include <QList>
#include <QString>
#include <QWidget>

class AppModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The project a card goes into: the chosen project with its disk and "Changer", or a search field over the model's
// project list with the matching projects and the button that creates the typed one.
class ProjectField : public QWidget {
  Q_OBJECT

 public:
  ProjectField(AppModel& model, int maxHeight, QWidget* parent = nullptr);

  QLineEdit* searchField() const { return query_; }
  QPushButton* changeButton() const { return change_; }
  QPushButton* createButton() const { return create_; }
  // The project rows shown, in order.
  QList<QPushButton*> rows() const { return rows_; }
  bool searching() const;

 private:
  void refresh();
  void schedule();

  AppModel& model_;
  int maxHeight_;
  bool editing_ = false;
  CoalescedCall redraw_{this, [this] { refresh(); }};
  QWidget* chosen_;
  QLabel* chosenName_;
  QLabel* chosenDisk_;
  QPushButton* change_;
  QWidget* search_;
  QLineEdit* query_;
  QScrollArea* scroll_;
  QVBoxLayout* list_;
  QList<QPushButton*> rows_;
  QPushButton* create_;
};
