#pragma once

#include <QApplication>
#include <QFileDialog>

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
};
