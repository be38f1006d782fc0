#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>

// The linking's questions open over the window in front: the settings window, the main window or a sheet of theirs.
namespace FrontDialog {

// A new window-modal dialog of that name in place of the one before, which goes.
inline QDialog* replace(QPointer<QDialog>& before, QWidget* fallback, const QString& name) {
  QWidget* parent = QApplication::activeWindow();
  // The dialog of the question before may still count as the window in front: it goes, its window stays.
  if (before && parent == before.data()) parent = before->parentWidget();
  if (!parent) parent = fallback;
  delete before;
  before = new QDialog(parent);
  before->setObjectName(name);
  before->setWindowModality(Qt::WindowModal);
  before->setWindowTitle(QStringLiteral("Vantel"));
  return before;
}

}  // namespace FrontDialog
