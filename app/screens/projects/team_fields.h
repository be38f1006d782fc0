#pragma once

#include <QWidget>

class QLineEdit;
class QSpinBox;
class SettingsModel;
class TypedSetting;

// The shoot's crew and its low-space alert: cameras, operators (free text, comma or line separated) and the free
// space under which a disk is flagged. Typed text is stored once the typing pauses or the field is left.
class TeamFields : public QWidget {
  Q_OBJECT

 public:
  explicit TeamFields(SettingsModel& settings, QWidget* parent = nullptr);
  ~TeamFields() override;

  QLineEdit* cameras() const { return cameras_; }
  QLineEdit* operators() const { return operators_; }
  QSpinBox* spaceAlert() const { return space_; }

 private:
  void refresh();

  SettingsModel& settings_;
  QLineEdit* cameras_;
  QLineEdit* operators_;
  QSpinBox* space_;
  TypedSetting* camerasTyped_;
  TypedSetting* operatorsTyped_;
};

// The shoot settings' crew page: cameras, operators and the user's name on an editing station.
class TournageEquipeSettings : public QWidget {
  Q_OBJECT

 public:
  explicit TournageEquipeSettings(SettingsModel& settings, QWidget* parent = nullptr);
  ~TournageEquipeSettings() override;

  QLineEdit* cameras() const { return cameras_; }
  QLineEdit* operators() const { return operators_; }
  QLineEdit* editorName() const { return editor_; }

 private:
  void refresh();

  SettingsModel& settings_;
  QLineEdit* cameras_;
  QLineEdit* operators_;
  QLineEdit* editor_;
  TypedSetting* camerasTyped_;
  TypedSetting* operatorsTyped_;
  TypedSetting* editorTyped_;
};
