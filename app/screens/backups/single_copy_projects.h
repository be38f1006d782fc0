#pragma once

#include <QWidget>

class ProjectsModel;
class QPushButton;
class SettingLabel;
class WindowModel;

// The settings row "Projets sans deuxième copie": how many projects lie on one disk only, and the way to the
// backups screen.
class SingleCopyProjects : public QWidget {
  Q_OBJECT
 public:
  SingleCopyProjects(const ProjectsModel& projects, WindowModel& window, QWidget* parent = nullptr);

  SettingLabel* label() const { return label_; }
  QPushButton* showButton() const { return show_; }
  // "3 projet(s) sur un seul disque." or "Tous tes projets sont sur au moins deux disques.".
  static QString help(int count);
  void refresh();

 private:
  const ProjectsModel& projects_;
  WindowModel& window_;
  SettingLabel* label_;
  QPushButton* show_;
};
