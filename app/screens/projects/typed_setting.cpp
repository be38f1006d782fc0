/*
 * Keeps the latest typed text and hands it to the store callback when the timer runs out, editing
 * finishes or flush() is called.
 */
#include "app/screens/projects/typed_setting.h"

#include <QLineEdit>

TypedSetting::TypedSetting(QLineEdit* field, std::function<void(const QString&)> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {
  pause_.setSingleShot(true);
  pause_.setInterval(kPauseMs);
  connect(&pause_, &QTimer::timeout, this, &TypedSetting::flush);
  connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
    typed_ = text;
    pending_ = true;
    pause_.start();
  });
  connect(field, &QLineEdit::editingFinished, this, &TypedSetting::flush);
}

void TypedSetting::flush() {
  pause_.stop();
  if (!pending_) return;
  // Cleared before the call, so a flush() reached from inside store_ finds nothing left to store.
  pending_ = false;
  store_(typed_);
}
