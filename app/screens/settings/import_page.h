#pragma once

#include "app/screens/settings/settings_page.h"

class AdvancedOptions;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The import page: re-reading and ejecting the card; in its fold the copies' names, the RAW-only cameras and the
// number of cards copied at once.
class ImportPage : public SettingsPage {
  Q_OBJECT
 public:
  explicit ImportPage(const SettingsParts& parts, QWidget* parent = nullptr);

  QCheckBox* rereadCard() const { return reread_; }
  AdvancedOptions* fold() const { return fold_; }
  QComboBox* namePattern() const { return pattern_; }
  QLineEdit* customPattern() const { return custom_; }
  QPushButton* rawCamerasButton() const { return rawButton_; }

 private:
  void showRawCameras();

  // Screen state, lost with the page: the user chose "Personnalisé…".
  bool customRename_ = false;
  QCheckBox* reread_;
  AdvancedOptions* fold_;
  QComboBox* pattern_;
  QLineEdit* custom_;
  QPushButton* rawButton_;
};
