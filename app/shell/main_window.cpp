/*
 * Sets the main window's title, its opening size and its minimum size.
 */
#include "app/shell/main_window.h"

#include "core/database/edition.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(Edition::name);
  resize(1200, 780);
  setMinimumSize(900, 600);
}
