#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class CardsModel;
class LibraryModel;
class ProjectsModel;
class QCheckBox;
class QComboBox;
class QPushButton;
class SettingsModel;

// The sub-project of the event's project that the next cards of this computer go into, and "+ Sous-projet".
class SubProjectPicker : public QWidget {
  Q_OBJECT

 public:
  SubProjectPicker(ProjectsModel& projects, CardsModel& cards, const LibraryModel& library, QWidget* parent = nullptr);

  QComboBox* menu() const { return menu_; }
  QPushButton* addButton() const { return add_; }
  // The "Nouveau sous-projet" question: "Créer" with the typed name.
  void create(const QString& typed);

 private:
  void refresh();

  ProjectsModel& projects_;
  CardsModel& cards_;
  const LibraryModel& library_;
  QComboBox* menu_;
  QPushButton* add_;
  bool filling_ = false;
};

// The sub-projects of the event's project this computer receives; "Général" always.
class SubProjectChecklist : public QWidget {
  Q_OBJECT

 public:
  SubProjectChecklist(ProjectsModel& projects, const SettingsModel& settings, const LibraryModel& library,
                      QWidget* parent = nullptr);

 private:
  void refresh();
  ProjectsModel& projects_;
  const LibraryModel& library_;
  QStringList names_;
  QList<QCheckBox*> boxes_;
};

// How DaVinci Resolve projects follow sub-projects: one shared project with a bin each, or one project each.
class ResolveLayoutPicker : public QWidget {
  Q_OBJECT

 public:
  explicit ResolveLayoutPicker(SettingsModel& settings, QWidget* parent = nullptr);

  QComboBox* menu() const { return menu_; }

 private:
  void refresh();
  SettingsModel& settings_;
  QComboBox* menu_;
};
