/*
 * Asks for a folder or a save path in a modal dialog; chooseFolder turns a cancelled dialog or an
 * empty selection into nullopt.
 */
#include "app/screens/settings/qt_folder_chooser.h"

#include "app/screens/shell/closing_file_dialog.h"

#include <QDir>

std::optional<QString> QtFolderChooser::chooseFolder(const QString& message, const QString& startIn, bool allowCreate) {
  ClosingFileDialog dialog(window_, message, startIn);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // ReadOnly keeps the dialog from creating folders, hence the negation of allowCreate.
  dialog.setOption(QFileDialog::ReadOnly, !allowCreate);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().first();
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> QtFolderChooser::saveFile(const QString& proposedName) {
  return ClosingFileDialog::askSavePath(window_, proposedName);
}
