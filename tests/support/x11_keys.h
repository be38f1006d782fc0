#pragma once
// Keys as the X11 platform delivers them to widgets, for tests that drive the screens by keyboard.
#include <QApplication>
#include <QContextMenuEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace vantel::test {

// The keyboard's menu key pressed on `at` (the focused widget when none is given): X11 sends it a context-menu event
// whose reason is the keyboard first, then the key press, which goes to the menu that event opened, if any.
inline void pressMenuKey(QWidget* at = nullptr) {
  QPointer<QWidget> to = at ? at : QApplication::activePopupWidget();
  if (!to) to = QApplication::focusWidget();
  if (!to) return;
  QContextMenuEvent ask(QContextMenuEvent::Keyboard, to->rect().center(), to->mapToGlobal(to->rect().center()));
  QApplication::sendEvent(to, &ask);
  QApplication::processEvents();
  QWidget* then = QApplication::activePopupWidget();
  if (!then) then = to;
  if (then) QTest::keyClick(then, Qt::Key_Menu);
  QApplication::processEvents();
}

}  // namespace vantel::test
