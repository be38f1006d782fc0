#pragma once

#include "app/settings/settings_parts.h"
#include "app/state/app_settings.h"

#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QVBoxLayout;
class SettingLabel;
class SettingsGroup;

// A page (or a part of one) of the settings window: a column of sections whose controls read the settings record
// and write it at once through the settings part. Each control registers how it redraws; the page redraws them all
// once per event-loop turn after a part announces a change.
class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  struct Choice {
    QString label;
    QVariant value;
  };

  explicit SettingsPage(const SettingsParts& parts, QWidget* parent = nullptr);

  const SettingsParts& parts() const { return parts_; }
  // Redraws every control from the parts now.
  void refresh();
  // The settings row that holds a control.
  static QWidget* rowOf(QWidget* control);

 protected:
  QVBoxLayout* column() const { return column_; }
  // Runs at every redraw, after the controls registered before it.
  void onRefresh(std::function<void()> redraw);
  void change(const std::function<void(AppSettings&)>& edit) { parts_.change(edit); }

  // A rounded section, with a header when given, added to `into` (the page's column by default).
  SettingsGroup* section(const std::optional<QString>& header, QVBoxLayout* into = nullptr);
  // A row holding `content` across its width.
  QWidget* addRow(SettingsGroup* group, QWidget* content);
  // A row: the label, then the control at the trailing end.
  QWidget* addRow(SettingsGroup* group, SettingLabel* label, QWidget* control);

  QCheckBox* toggle(SettingsGroup* group, const QString& title, const QString& help,
                    std::function<bool(const AppSettings&)> get, std::function<void(AppSettings&, bool)> set);
  // A switch bound to something other than the record.
  QCheckBox* toggle(SettingsGroup* group, const QString& title, const QString& help, std::function<bool()> get,
                    std::function<void(bool)> set);
  // A picker whose choices are computed at every redraw; `get` gives the shown value, `set` gets the chosen one.
  QComboBox* picker(SettingsGroup* group, SettingLabel* label, std::function<QList<Choice>()> choices,
                    std::function<QVariant()> get, std::function<void(const QVariant&)> set);
  // A stepper whose label is rebuilt from the value at every redraw.
  QSpinBox* stepper(SettingsGroup* group, std::function<QString(qint64)> title, const QString& help, qint64 min,
                    qint64 max, qint64 step, std::function<qint64(const AppSettings&)> get,
                    std::function<void(AppSettings&, qint64)> set);
  // A caption line (11, secondary, wrapping).
  QLabel* note(const QString& text, QWidget* parent);

 private:
  SettingsParts parts_;
  QVBoxLayout* column_;
  QList<std::function<void()>> redraws_;
  bool pending_ = false;
};
