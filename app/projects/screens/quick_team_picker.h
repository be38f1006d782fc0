#pragma once

#include "app/shell/coalesced_call.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class AppModel;
class QVBoxLayout;

// The shoot's cameras and operators as one-click chips for the shown card; a camera brings its usual operator.
class QuickTeamPicker : public QWidget {
  Q_OBJECT

 public:
  explicit QuickTeamPicker(AppModel& model, QWidget* parent = nullptr);

  // The typed cameras, then the card's guess when no listed camera has its lower-case form.
  static QStringList cameras(const QString& typed, const QString& guess);
  // Case and accents ignored.
  static bool same(const QString& value, const QString& current);

 private:
  void refresh();
  QWidget* row(const QString& title, const QStringList& values, const QString& current,
               const std::function<void(const QString&)>& pick);

  AppModel& model_;
  QVBoxLayout* column_;
  CoalescedCall redraw_{this, [this] { refresh(); }};
};
