#pragma once

// What the road tests look for in the window and how they click it, as a user would.

#include "app/screens/shell/main_window.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <string>

#include <gtest/gtest.h>

// The buttons the user can see with that text, under root.
inline QList<QAbstractButton*> buttons(const QWidget* root, const QString& text) {
  QList<QAbstractButton*> found;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisibleTo(root->window())) found << b;
  return found;
}

inline QAbstractButton* button(const QWidget* root, const QString& text) {
  const QList<QAbstractButton*> found = buttons(root, text);
  return found.isEmpty() ? nullptr : found.first();
}

// The labels the user can see whose text contains `part`.
inline QList<QLabel*> labels(const QWidget* root, const QString& part) {
  QList<QLabel*> found;
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->isVisibleTo(root->window()) && l->text().contains(part)) found << l;
  return found;
}

// Opens the list of the picker with a click and clicks the entry of that text; what went wrong otherwise. The list
// may be filled again while it is open (entries still arriving): then the click is lost and, as a user would, the
// list is closed and the entry clicked again.
inline std::string choose(QComboBox* picker, const QString& entry) {
  std::string failed;
  for (int attempt = 0; attempt < 3; ++attempt) {
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i) entries << picker->itemText(i);
    const int row = picker->findText(entry);
    if (row < 0) return "not among " + entries.join(QStringLiteral(" | ")).toStdString();
    QAbstractItemView* list = picker->view();
    if (list->isVisible()) {
      QTest::keyClick(list, Qt::Key_Escape);
      if (!vantel::test::waitUntil([&] { return !list->isVisible(); }, 5000)) return "its list does not close";
    }
    QTest::mouseClick(picker, Qt::LeftButton);
    if (!vantel::test::waitUntil([&] { return list->isVisible(); }, 5000)) return "its list does not open";
    // A release soon after the list opens counts as the end of the click that opened it.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    if (picker->findText(entry) != row) continue;
    const QRect at = list->visualRect(list->model()->index(row, picker->modelColumn()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
    if (vantel::test::waitUntil([&] { return picker->currentText() == entry; }, 5000)) return {};
    failed = "the click left " + picker->currentText().toStdString();
  }
  return failed.empty() ? "its entries kept moving" : failed;
}

// The sidebar's item of the first of these names that shows (its names change once an event runs).
inline bool goTo(MainWindow& window, const QStringList& names) {
  for (const QString& name : names)
    if (QAbstractButton* b = button(&window, name)) {
      QTest::mouseClick(b, Qt::LeftButton);
      return true;
    }
  return false;
}

// Clicks the row of the settings window's sidebar with that title.
inline void clickRow(QListWidget* list, const QString& title) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == title) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
      return;
    }
  ADD_FAILURE() << "no settings page " << title.toStdString();
}

// The texts of the labels shown under root, for a failure's message.
inline std::string shownTexts(const QWidget* root) {
  QStringList out;
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->isVisibleTo(root->window()) && !l->text().isEmpty()) out << l->text().simplified();
  return out.join(QStringLiteral(" | ")).left(3000).toStdString();
}

// Opens the menu bar's menu of that title by a click and clicks its entry; what went wrong, or nothing.
inline std::string fromMenu(MainWindow& window, const QString& menuTitle, const QString& entry) {
  QMenuBar* bar = window.menuBar();
  QMenu* menu = nullptr;
  for (QAction* a : bar->actions())
    if (a->menu() && a->text().remove(u'&') == menuTitle) {
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
      menu = a->menu();
    }
  if (!menu) return "no menu " + menuTitle.toStdString();
  if (!vantel::test::waitUntil([&] { return menu->isVisible(); }, 5000)) return "the menu does not open";
  QStringList seen;
  for (QAction* a : menu->actions()) {
    if (!a->isVisible()) continue;
    seen << a->text();
    if (a->text() != entry) continue;
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    return {};
  }
  menu->close();
  return "no entry among " + seen.join(QStringLiteral(" | ")).toStdString();
}
