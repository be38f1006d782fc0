#pragma once

#include "app/screens/shell/coalesced_call.h"

#include <QList>
#include <QString>
#include <QWidget>

class BackupsModel;
class CardsModel;
class DisksModel;
class ProjectsModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SettingsModel;

// The project a card goes into: the chosen project with its disk and "Changer", or a search field over the
// project list with the matching projects and the button that creates the typed one.
class ProjectField : public QWidget {
  Q_OBJECT

 public:
  struct Parts {
    SettingsModel& settings;
    CardsModel& cards;
    ProjectsModel& projects;
    DisksModel& disks;
    BackupsModel& backups;
  };

  ProjectField(const Parts& parts, int maxHeight, QWidget* parent = nullptr);

  QLineEdit* searchField() const { return query_; }
  QPushButton* changeButton() const { return change_; }
  QPushButton* createButton() const { return create_; }
  // The project rows shown, in order.
  QList<QPushButton*> rows() const { return rows_; }
  bool searching() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The stops of the arrow keys: the field, the rows, the create button when it can be pressed.
  QList<QWidget*> stops() const;
  void refresh();
  void schedule();
  // The list as tall as its rows and the create button at the list's width, up to the field's limit.
  void fitHeight();

  Parts parts_;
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
