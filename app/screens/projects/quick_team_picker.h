#pragma once

#include "app/screens/shell/coalesced_call.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class CardsModel;
class QVBoxLayout;
class SettingsModel;

// The shoot's cameras and operators as one-click chips for the shown card; a camera brings its usual operator.
class QuickTeamPicker : public QWidget {
  Q_OBJECT

 public:
  QuickTeamPicker(const SettingsModel& settings, CardsModel& cards, QWidget* parent = nullptr);

  // The typed cameras, then the card's guess when no listed camera has its lower-case form.
  static QStringList cameras(const QString& typed, const QString& guess);
  // Case and accents ignored.
  static bool same(const QString& value, const QString& current);

 private:
  void refresh();
  QWidget* row(const QString& title, const QStringList& values, const QString& current,
               const std::function<void(const QString&)>& pick);

  const SettingsModel& settings_;
  CardsModel& cards_;
  QVBoxLayout* column_;
  CoalescedCall redraw_{this, [this] { refresh(); }};
};
