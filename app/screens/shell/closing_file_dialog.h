#pragma once

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include <optional>

// Qt's own file dialog, closing its open lists before itself. Return typed on the completion list of its path accepts
// with the list still open; the window under the dialog is then handed the keyboard while a list is open, which Qt
// ignores, and that window never has the keyboard again.
class ClosingFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void done(int result) override {
    for (int lists = 0; lists < 8; ++lists) {
      QWidget* list = QApplication::activePopupWidget();
      if (!list) break;
      list->hide();
    }
    QFileDialog::done(result);
  }

  // Where to save a file first named `proposedName` in the home folder; none when the user leaves.
  static std::optional<QString> askSavePath(QWidget* parent, const QString& proposedName) {
    ClosingFileDialog dialog(parent, QString(), QDir::home().filePath(proposedName));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().first();
    if (path.isEmpty()) return std::nullopt;
    return path;
  }
};
