#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class AppModel;
class QCheckBox;
class QComboBox;
class QPushButton;

// The sub-project of the event's project that the next cards of this computer go into, and "+ Sous-projet".
class SubProjectPicker : public QWidget {
  Q_OBJECT

 public:
  explicit SubProjectPicker(AppModel& model, QWidget* parent = nullptr);

  QComboBox* menu() const { return menu_; }
  QPushButton* addButton() const { return add_; }
  // The "Nouveau sous-projet" question: "Créer" with the typed name.
  void create(const QString& typed);

 private:
  void refresh();

  AppModel& model_;
  QComboBox* menu_;
  QPushButton* add_;
  bool filling_ = false;
};

// The sub-projects of the event's project this computer receives; "Général" always.
class SubProjectChecklist : public QWidget {
  Q_OBJECT

 public:
  explicit SubProjectChecklist(AppModel& model, QWidget* parent = nullptr);

 private:
  void refresh();
  AppModel& model_;
  QStringList names_;
  QList<QCheckBox*> boxes_;
};

// How DaVinci Resolve projects follow sub-projects: one shared project with a bin each, or one project each.
class ResolveLayoutPicker : public QWidget {
  Q_OBJECT

 public:
  explicit ResolveLayoutPicker(AppModel& model, QWidget* parent = nullptr);

  QComboBox* menu() const { return menu_; }

 private:
  void refresh();
  AppModel& model_;
  QComboBox* menu_;
};
