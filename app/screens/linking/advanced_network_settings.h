#pragma once

#include "app/screens/settings/settings_page.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <optional>

class FolderChooser;
class MacLink;
class QLineEdit;
class QPushButton;

// The less common linking options: the shared inventory's folder given by hand, computers reached by name or
// address (off the local network) and forgotten again, and a new team code once confirmed.
class AdvancedNetworkSettings : public SettingsPage {
  Q_OBJECT
 public:
  // `workDisk` gives the current work disk's identifier, none without one.
  AdvancedNetworkSettings(const SettingsParts& parts, MacLink& link, FolderChooser& chooser,
                          std::function<std::optional<QString>()> workDisk, QWidget* parent = nullptr);

  QLineEdit* inventoryField() const { return inventory_; }
  QPushButton* chooseButton() const { return choose_; }
  QLineEdit* addressField() const { return address_; }
  QPushButton* linkButton() const { return link_; }
  // The "Oublier" buttons, one per computer added by address, in stored order.
  QList<QPushButton*> forgetButtons() const;
  QWidget* newCodeRow() const { return newCodeRow_; }
  QPushButton* createButton() const { return create_; }
  // The confirmation of a new code while it is open.
  QMessageBox* confirmation() const { return confirmation_; }

  // Asks before a new team code replaces `current` (every linked computer must then type the new one); `yes`
  // runs only on "Nouveau code". The question does not block the window.
  static QMessageBox* confirmNewCode(QWidget* parent, const QString& current, const std::function<void()>& yes);

 private:
  void showHosts();

  MacLink& linkModel_;
  FolderChooser& chooser_;
  std::function<std::optional<QString>()> workDisk_;
  QLineEdit* inventory_;
  QPushButton* choose_;
  QLineEdit* address_;
  QPushButton* link_;
  QWidget* hostsHolder_;
  QStringList shownHosts_;
  QList<QPushButton*> forget_;
  QWidget* newCodeRow_;
  QPushButton* create_;
  QPointer<QMessageBox> confirmation_;
};
