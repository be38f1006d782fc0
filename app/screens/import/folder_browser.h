#pragma once

#include "app/screens/import/import_parts.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class DisksModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// A sheet that walks the folders of one project on the work disk, with the media each holds, creates a folder
// where needed and hands back the chosen one relative to the project. Listings run off the main thread.
class FolderBrowser : public QDialog {
  Q_OBJECT
 public:
  FolderBrowser(const DisksModel& disks, QString project, const QString& start, bool photos, bool all,
                std::function<void(const QString&)> choose, QWidget* parent = nullptr);

  const QStringList& path() const { return path_; }
  void setPath(const QStringList& path);
  // Creates the typed folder where the browser stands and enters it.
  void create();
  // The listing of the folder shown has arrived.
  bool listed() const { return listed_; }

  static QString title(bool photos, bool all);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<QString> currentFolder() const;
  void list();
  void redraw();

  const DisksModel& disks_;
  QString project_;
  bool photos_;
  bool all_;
  std::function<void(const QString&)> choose_;
  QStringList path_;
  QStringList subfolders_;
  QHash<QString, int> counts_;
  int here_ = 0;
  bool listed_ = false;
  int listing_ = 0;

  QWidget* trail_;
  QVBoxLayout* rows_;
  QLabel* hereLine_;
  QPushButton* newFolder_;
  QWidget* creating_;
  QLineEdit* newName_;
  QPushButton* createButton_;
  QLabel* createError_;  // why the typed folder could not be made
  QLabel* destination_;
  QPushButton* chooseButton_;
};

// Where the card's video and sound files (or its photos) go inside the project: a menu of the base folder, its
// sub-folders and the project's folders, a new folder, another place in the project, or a path template.
class RushFolderPicker : public QWidget {
  Q_OBJECT
 public:
  RushFolderPicker(const ImportParts& parts, bool photos, QString camera, bool simple, bool hideLabel,
                   QWidget* parent = nullptr);
  void refresh();
  QString setting() const;
  void setSetting(const QString& text);
  // The new-folder sheet's "Créer": cleans the name, makes the folder in the project on the work disk (off the main
  // thread) and sets it once it is there; `done` gets why it could not be made, or nothing. Without a project folder
  // yet, the name is set at once: the import makes the folder with the project.
  void create(const QString& typed, const std::function<void(std::optional<QString>)>& done = {});
  QString preview() const;
  QToolButton* menuButton() const { return menu_; }
  void openBrowser();
  // The full form: the day-and-camera checkbox (during an event) and the folded path template section.
  QCheckBox* dayBox() const { return dayBox_; }
  QToolButton* advancedButton() const { return advanced_; }
  QLineEdit* templateField() const { return templateField_; }
  QWidget* advancedSection() const { return advancedSection_; }

 private:
  std::optional<QString> currentProject() const;
  // The base folder of the card's media in the project on the work disk; none without that project folder there.
  std::optional<QString> baseFolderPath() const;
  void listBaseFolder();
  void fillMenu();
  void openNewFolder();
  void openTemplate();

  ImportParts parts_;
  bool photos_;
  QString camera_;
  bool simple_;
  QToolButton* menu_;
  QCheckBox* dayBox_ = nullptr;
  QToolButton* advanced_ = nullptr;
  QWidget* advancedSection_ = nullptr;
  QLineEdit* templateField_ = nullptr;
  QStringList existing_;
  QLabel* previewLine_ = nullptr;
  QString listedFor_;
};

// "Tout l'import": under which folder of the project the next card goes, remembered per project.
class ImportBaseField : public QWidget {
  Q_OBJECT
 public:
  explicit ImportBaseField(const ImportParts& parts, QWidget* parent = nullptr);
  void refresh();
  QToolButton* menuButton() const { return menu_; }

 private:
  ImportParts parts_;
  QToolButton* menu_;
  QWidget* rootSwitch_;
  QPushButton* inBase_;
  QPushButton* atRoot_;
  QStringList choices_;
  QString listedFor_;
};
