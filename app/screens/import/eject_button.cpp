#include "app/screens/import/eject_button.h"

#include "app/import/card_intake_controller.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>

namespace {

// The eject symbol of the text fonts, so the control needs no picture of its own.
const QString ejectSymbol = QStringLiteral("⏏");

}  // namespace

EjectButton::EjectButton(CardIntakeController& intake, const VolumeIdentity& volume, bool label, QWidget* parent)
    : QWidget(parent), intake_(intake), volume_(volume) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  button_ = new QPushButton(label ? ejectSymbol + QStringLiteral("  Éjecter") : ejectSymbol, this);
  button_->setFlat(!label);
  if (!label) {
    button_->setStyleSheet(Theme::textButtonSheet(Theme::secondary()));
    // The style's minimum push-button width would take the room of the disk's name beside it.
    const int room = button_->fontMetrics().horizontalAdvance(ejectSymbol) + 12;
    button_->setFixedWidth(room);
    setFixedWidth(room);  // the turning bar that takes its place while ejecting asks for more
  }
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 0);  // turning, with no end known
  progress_->setTextVisible(false);
  progress_->setMaximumSize(28, 8);
  stack_->addWidget(button_);
  stack_->addWidget(progress_);

  connect(button_, &QPushButton::clicked, this, [this] {
    if (busy()) return;
    intake_.ejectDisk(volume_);
    refresh();
  });
  connect(&intake_, &CardIntakeController::ejectingChanged, this, &EjectButton::refresh);
  refresh();
}

bool EjectButton::busy() const { return intake_.ejecting(volume_.uuid); }

void EjectButton::refresh() {
  const bool now = busy();
  stack_->setCurrentWidget(now ? static_cast<QWidget*>(progress_) : button_);
  button_->setEnabled(!now);
  // Among the disks plugged now: beside a disk of the same name, the name alone does not say which one goes.
  const QString name = intake_.shownName(volume_);
  button_->setAccessibleName(QStringLiteral("Éjecter ") + name);
  progress_->setAccessibleName(QStringLiteral("Éjection de ") + name);
  setToolTip(now ? QStringLiteral("Éjection de ") + name + QStringLiteral("…")
                 : QStringLiteral("Éjecter ") + name + QStringLiteral(" (Vantel arrête d'abord de le lire)"));
}
