#pragma once

#include "app/screens/settings/settings_page.h"

#include <functional>

class AdvancedOptions;
class FolderChooser;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The editing page: in its fold, what every new project is made from (a model folder, or the folder template, as
// a tree and as text).
class EditingPage : public SettingsPage {
  Q_OBJECT
 public:
  // `templateEditor` makes the template tree, which belongs to the projects' screens.
  using Maker = std::function<QWidget*(QWidget* parent)>;
  EditingPage(SettingsHost& host, FolderChooser& chooser, const Maker& templateEditor, QWidget* parent = nullptr);

  AdvancedOptions* fold() const { return fold_; }
  QLineEdit* templatePath() const { return path_; }
  QPushButton* chooseButton() const { return choose_; }
  QLabel* templateStatus() const { return status_; }
  QCheckBox* copyTemplateFiles() const { return copyFiles_; }
  QToolButton* textDisclosure() const { return textButton_; }
  QPlainTextEdit* foldersText() const { return text_; }
  QPushButton* textStandardButton() const { return textStandard_; }

 private:
  void showText(bool open);
  void checkTemplateFolder();

  FolderChooser& chooser_;
  AdvancedOptions* fold_;
  QLineEdit* path_;
  QPushButton* choose_;
  QLabel* status_;
  QCheckBox* copyFiles_;
  QToolButton* textButton_;
  QWidget* textBlock_;
  QPlainTextEdit* text_;
  QPushButton* textStandard_;
  bool loading_ = false;
  int checkTicket_ = 0;
};
