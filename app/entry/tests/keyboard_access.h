#pragma once
// What the keyboard tests share: the controls a screen reader cannot name, and the stops Tab makes.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace vantel::access {

inline QString describe(const QWidget* w) {
  if (!w) return QStringLiteral("(rien)");
  QString d = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) d += u'#' + w->objectName();
  if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
    d += QStringLiteral(" «") + b->text() + u'»';
  if (!w->accessibleName().isEmpty()) d += QStringLiteral(" [") + w->accessibleName() + u']';
  return d;
}

// The controls shown under `root` that assistive technology would announce without a name: a button, field, list,
// choice, slider or progress bar whose accessible name is empty.
inline QStringList unnamedControls(QWidget* root) {
  QStringList found;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root->window()) || w->objectName().startsWith(QLatin1String("qt_"))) continue;
    // Inner parts Qt names through their owner (a spin box's field, a combo box's field and list).
    if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QComboBox*>(w) || qobject_cast<QProgressBar*>(w) ||
                         qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                         qobject_cast<QAbstractSpinBox*>(w);
    if (!control) continue;
    if (qobject_cast<QAbstractSlider*>(w) && w->focusPolicy() == Qt::NoFocus) continue;  // scroll bars
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) found << describe(w);
  }
  found.sort();
  found.removeDuplicates();
  return found;
}

// The widgets the focus visits from where it is, pressing Tab `steps` times.
inline QList<QWidget*> tabStops(QWidget* window, int steps) {
  QList<QWidget*> seen;
  for (int i = 0; i < steps; ++i) {
    QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(at, Qt::Key_Tab);
    seen << QApplication::focusWidget();
  }
  return seen;
}

}  // namespace vantel::access
