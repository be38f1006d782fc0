#pragma once

#include "app/settings/folder_chooser.h"

#include <QPointer>
#include <QWidget>

// The folder chooser and save panel of the platform (Qt's file dialogs), modal to the given window.
class QtFolderChooser : public FolderChooser {
 public:
  explicit QtFolderChooser(QWidget* window = nullptr) : window_(window) {}
  void setWindow(QWidget* window) { window_ = window; }

  std::optional<QString> chooseFolder(const QString& message, const QString& startIn, bool allowCreate) override;
  std::optional<QString> saveFile(const QString& proposedName) override;

 private:
  QPointer<QWidget> window_;
};
