#pragma once

// Filling the team's forms as a user does: press a button, type into a field found by its accessible name, keep a
// picture when VANTEL_SHOTS names a folder.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace formsteps {

inline void settle() {
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

inline void press(QAbstractButton* b) {
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  settle();
}

inline QLineEdit* field(const QWidget* root, const QString& name) {
  for (QLineEdit* f : root->findChildren<QLineEdit*>())
    if (f->accessibleName() == name && f->isVisibleTo(root->window())) return f;
  return nullptr;
}

inline void typeInto(QLineEdit* f, const QString& ascii) {
  ASSERT_NE(f, nullptr);
  f->setFocus();
  f->selectAll();
  QTest::keyClick(f, Qt::Key_Backspace);
  QTest::keyClicks(f, ascii);
  settle();
}

inline void picture(QWidget* w, const QString& name) {
  const QString shots = qEnvironmentVariable("VANTEL_SHOTS");
  if (shots.isEmpty()) return;
  QDir().mkpath(shots);
  settle();
  w->grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
}

}  // namespace formsteps
