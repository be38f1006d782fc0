#pragma once

#include "app/screens/settings/settings_page.h"

class FolderChooser;
class QPushButton;

// The folders that receive the copies of the application's memory: one row per folder with "Retirer", the button
// that adds one, and the note on how often copies are made.
class MemoryBackupView : public SettingsPage {
  Q_OBJECT
 public:
  MemoryBackupView(const SettingsParts& parts, FolderChooser& chooser, QWidget* parent = nullptr);

  QPushButton* addButton() const { return add_; }
  QList<QPushButton*> removeButtons() const;

 private:
  FolderChooser& chooser_;
  QPushButton* add_;
  QWidget* rows_;
};
