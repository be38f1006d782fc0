#pragma once

#include "core/volumes/volume_identity.h"

#include <QWidget>

class CardIntakeController;
class QProgressBar;
class QPushButton;
class QStackedLayout;

// The eject control of a disk (menu-bar panel, sidebar, disk map): ejects it for the user, and while the
// ejection runs shows a small progress indicator and cannot be pressed again.
class EjectButton : public QWidget {
  Q_OBJECT

 public:
  // `label`: the word as well as the symbol.
  EjectButton(CardIntakeController& intake, const VolumeIdentity& volume, bool label, QWidget* parent = nullptr);

  bool busy() const;
  void refresh();
  QPushButton* button() const { return button_; }

 private:
  CardIntakeController& intake_;
  VolumeIdentity volume_;
  QStackedLayout* stack_ = nullptr;
  QPushButton* button_ = nullptr;
  QProgressBar* progress_ = nullptr;
};
