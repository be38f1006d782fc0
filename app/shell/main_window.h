/*
 * Declares the main window, a QMainWindow that adds only a constructor.
 */
#pragma once

#include <QMainWindow>

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
};
