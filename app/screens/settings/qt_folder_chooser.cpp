#include "app/screens/settings/qt_folder_chooser.h"

#include <QDir>
#include <QFileDialog>

std::optional<QString> QtFolderChooser::chooseFolder(const QString& message, const QString& startIn, bool allowCreate) {
  QFileDialog::Options options = QFileDialog::ShowDirsOnly;
  if (!allowCreate) options |= QFileDialog::ReadOnly;
  const QString path = QFileDialog::getExistingDirectory(window_, message, startIn, options);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> QtFolderChooser::saveFile(const QString& proposedName) {
  const QString path = QFileDialog::getSaveFileName(window_, QString(), QDir::home().filePath(proposedName));
  if (path.isEmpty()) return std::nullopt;
  return path;
}
