#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QLineEdit;

// A settings text field stored once the typing pauses or the field is left, not at every key: each store writes the
// settings file. The owner calls flush() before it goes, so the last change typed is never lost.
class TypedSetting : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPauseMs = 400;

  TypedSetting(QLineEdit* field, std::function<void(const QString&)> store, QObject* parent);

  // Stores the text typed since the last store, if any.
  void flush();
  // Typed and not stored yet: the field is not redrawn from the settings meanwhile.
  bool pending() const { return pending_; }

 private:
  std::function<void(const QString&)> store_;
  QTimer pause_;
  QString typed_;
  bool pending_ = false;
};
