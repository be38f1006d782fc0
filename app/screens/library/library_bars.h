#pragma once

#include <QWidget>

#include <functional>

class FlowRow;
class LibraryBrowserModel;
class QCheckBox;
class QComboBox;
class QToolButton;
class SettingsModel;

// The filter bar of the library screen: scope (with a team), project, disk, kind and camera menus, the date window
// and "Disques branchés". Each control only changes the screen's state; the search follows from the key.
class LibraryFilterBar : public QWidget {
  Q_OBJECT
 public:
  // `teamConfigured`: whether this computer belongs to a remote team; the scope switch is shown only then.
  LibraryFilterBar(LibraryBrowserModel& browser, const SettingsModel& settings, std::function<bool()> teamConfigured,
                   QWidget* parent = nullptr);
  void refresh();

  QToolButton* projectMenu() const { return project_; }
  QToolButton* diskMenu() const { return disk_; }
  QToolButton* kindMenu() const { return kind_; }
  QToolButton* cameraMenu() const { return camera_; }
  QComboBox* datePicker() const { return date_; }
  QCheckBox* mountedToggle() const { return mounted_; }
  QWidget* scopeSwitch() const { return scope_; }

 private:
  LibraryBrowserModel& browser_;
  const SettingsModel& settings_;
  std::function<bool()> teamConfigured_;
  QWidget* scope_;
  QList<QToolButton*> scopeSegments_;
  QToolButton* project_;
  QToolButton* disk_;
  QToolButton* kind_;
  QToolButton* camera_;
  QComboBox* date_;
  QCheckBox* mounted_;
};

// "Sur :" and one chip per disk that holds results, the unplugged ones folded behind a button.
class LibraryDiskBar : public QWidget {
  Q_OBJECT
 public:
  explicit LibraryDiskBar(LibraryBrowserModel& browser, QWidget* parent = nullptr);
  void refresh();
  // The chips' and the unfold button's texts, in order, for tests.
  QStringList texts() const;
  QList<QToolButton*> buttons() const;

 private:
  LibraryBrowserModel& browser_;
  FlowRow* flow_;
};
