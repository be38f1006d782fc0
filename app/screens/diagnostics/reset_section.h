#pragma once

#include "app/screens/diagnostics/diagnostics_access.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;

// The reset block of the general settings page: after the typed word, a reset request is left in the application
// folder and the application quits through its guard; the next launch moves the data aside.
class ResetSection : public QWidget {
  Q_OBJECT
 public:
  ResetSection(DiagnosticsAccess access, QString word = QStringLiteral("RECOMMENCER"), QWidget* parent = nullptr);

  QPushButton* resetButton() const { return reset_; }
  // The confirmation while it is open, with its field and buttons.
  QDialog* alert() const { return alert_; }
  QLineEdit* typedField() const { return typed_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

  // The word typed, converted to upper case, equals the word exactly (no trimming).
  static bool matches(const QString& typed, const QString& word);
  static QString alertMessage(const QString& word);

 private:
  void ask();
  void go();

  DiagnosticsAccess access_;
  QString word_;
  QPushButton* reset_ = nullptr;
  QPointer<QDialog> alert_;
  QLineEdit* typed_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool going_ = false;
};
