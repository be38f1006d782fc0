#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace vantel::test {

// Runs `open`, which shows a file dialog and waits for it, and ends that dialog by keys alone: `path` typed key by
// key until its completion's list shows, then `key` typed on the list (Escape once more on the dialog, the first
// one closing the list). As the dialog hides, `window` is handed the keyboard at once, as a desktop does.
// Whether the list showed.
inline bool endFileDialogByKeys(QWidget* window, const QString& path, Qt::Key key, const std::function<void()>& open) {
  struct HandBack : QObject {
    QWidget* window = nullptr;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide) {
        window->windowHandle()->requestActivate();
        QCoreApplication::processEvents();
      }
      return false;
    }
  } handBack;
  handBack.window = window;
  bool listShown = false;
  int typed = 0;
  int waited = 0;
  QTimer driver;
  driver.setInterval(40);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!dialog) return;
    if (typed == 0) dialog->installEventFilter(&handBack);
    if (typed < path.size()) {
      if (field) QTest::keyClicks(field, path.mid(typed++, 1));
      return;
    }
    QWidget* list = QApplication::activePopupWidget();
    if (!list && ++waited < 150) {
      // A list not shown yet for want of the folder's entries: the last letter typed again.
      if (field && waited % 25 == 0) {
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, path.right(1));
      }
      return;
    }
    driver.stop();
    listShown = list;
    QTest::keyClick(list ? list : dialog, key);
    if (dialog->isVisible() && key == Qt::Key_Escape)
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, key);
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the file dialog stayed open";
      dialog->reject();
    }
  });
  driver.start();
  open();
  driver.stop();
  return listShown;
}

}  // namespace vantel::test
