#pragma once

#include "app/settings/settings_parts.h"
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class ResolveServer;

// The Resolve project server's controls: this computer's place (none, hosting, reaching the central computer),
// the central computer's address, whether the server answers, the addresses to type on the other computers, and
// the backup of the open Resolve project. It keeps nothing: it edits the settings and asks the service.
class ResolveServerPanel : public QWidget {
  Q_OBJECT
 public:
  ResolveServerPanel(const SettingsParts& parts, ResolveServer& server, QWidget* parent = nullptr);

  QComboBox* rolePicker() const { return role_; }
  QLineEdit* addressField() const { return address_; }
  QWidget* statusRow() const { return statusRow_; }
  QLabel* statusText() const { return statusText_; }
  QColor statusColour() const;
  QPushButton* checkButton() const { return check_; }
  QLabel* guidance() const { return guidance_; }
  // One row per address, each with its link's label and the address.
  QList<QPair<QString, QString>> addressRows() const;
  QCheckBox* backupToggle() const { return backup_; }
  QPushButton* backupButton() const { return backupNow_; }
  QProgressBar* backupProgress() const { return progress_; }
  QLabel* backupMessage() const { return message_; }

 private:
  void redraw();

  SettingsParts parts_;
  ResolveServer& server_;
  QComboBox* role_;
  QWidget* addressRow_;
  QLineEdit* address_;
  QWidget* statusRow_;
  QWidget* dot_ = nullptr;
  QLabel* statusText_;
  QPushButton* check_;
  QLabel* guidance_;
  QWidget* addressList_;
  QVBoxLayout* addressColumn_;
  QCheckBox* backup_;
  QPushButton* backupNow_;
  QProgressBar* progress_;
  QLabel* message_;
  QColor colour_;
  bool pending_ = false;
};
