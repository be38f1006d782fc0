/*
 * Two event filters work together: one on the screen, which switches the other, on the whole
 * application, on at Show and off at Hide. While on, the application filter sees a key press
 * before its receiver does and consumes it once the action's turn has come; a key that fails a
 * test goes on untouched.
 */
#include "app/screens/settings/return_key_action.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

ReturnKeyAction* ReturnKeyAction::attach(QWidget* screen, std::function<bool()> enabled, std::function<void()> action) {
  return new ReturnKeyAction(screen, std::move(enabled), std::move(action));
}

ReturnKeyAction::ReturnKeyAction(QWidget* screen, std::function<bool()> enabled, std::function<void()> action)
    : QObject(screen), screen_(screen), enabled_(std::move(enabled)), action_(std::move(action)) {
  screen_->installEventFilter(this);
  // A screen already visible at attach has had its Show event, so the starting state is read here.
  listen(screen_->isVisible());
}

void ReturnKeyAction::listen(bool on) {
  // One install is matched by one removal, however often Show or Hide repeats.
  if (on == listening_) return;
  listening_ = on;
  if (on)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

namespace {
bool typingIn(QWidget* focus) {
  if (!focus) return false;
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
      qobject_cast<QAbstractSpinBox*>(focus))
    return true;
  // An editable combo box types into its line edit.
  if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->isEditable();
  return false;
}
}  // namespace

bool ReturnKeyAction::eventFilter(QObject* watched, QEvent* event) {
  if (watched == screen_) {
    if (event->type() == QEvent::Show)
      listen(true);
    else if (event->type() == QEvent::Hide)
      listen(false);
    return false;
  }
  if (event->type() != QEvent::KeyPress || !listening_) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target || target->window() != screen_->window()) return false;  // another window's key
  // Both are tested: a key its text field ignores is offered to the field's parents, and then the
  // target is a parent while the field still has the focus.
  if (typingIn(target) || typingIn(target->window()->focusWidget())) return false;
  if (enabled_ && !enabled_()) return false;
  if (action_) action_();
  return true;
}
