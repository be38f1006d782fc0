/*
 * Corrects a card's clock through an offset in seconds, moved by a day or an hour at a time or in
 * one jump to today. The state that counts is clockOffset on the card held by CardsModel. A press
 * goes through setOffset(), which hands a changed copy of the card back to the model; the model's
 * cardChanged signal runs refresh(), which sets the steppers from the new offset. The steppers do
 * not change their own number when pressed.
 */
#include "app/screens/import/clock_fix.h"

#include "app/screens/import/screen_widgets.h"
#include "app/model/cards_model.h"
#include "app/screens/shell/theme.h"
#include "core/ingest/camera_clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <utility>

using namespace ScreenWidgets;

OffsetStepper::OffsetStepper(const QString& prefix, std::function<void(int)> step, QWidget* parent)
    : QSpinBox(parent), step_(std::move(step)) {
  setPrefix(prefix);
  // The full int range, so setValue() does not clamp a day count that split() let through.
  setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  lineEdit()->setReadOnly(true);
  setFont(Theme::font(12));
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OffsetStepper::sizeHint() const {
  const QSize base = QSpinBox::sizeHint();
  return QSize(fontMetrics().horizontalAdvance(prefix() + QStringLiteral("-9999")) + 36, base.height());
}

void OffsetStepper::stepBy(int steps) {
  // The base class is not called: the number moves only once the offset has changed and refresh()
  // sets it. Page Up and Page Down arrive here as 10 and -10.
  if (step_) step_(steps);
}

// newestOffset_ is read once, here, because `newest` was worked out with the offset of this
// moment; later steps change offset() but not newest_.
ClockFix::ClockFix(CardsModel& cards, QDateTime newest, QWidget* parent)
    : QWidget(parent), cards_(cards), newest_(std::move(newest)), newestOffset_(offset()) {
  setObjectName(QStringLiteral("clockFix"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* today = new QPushButton(QStringLiteral("Utiliser la date d'aujourd'hui"), this);
  today->setObjectName(QStringLiteral("useToday"));
  today->setFont(Theme::font(12));
  today->setMinimumWidth(today->fontMetrics().horizontalAdvance(today->text()) + 44);
  connect(today, &QPushButton::clicked, this, [this] {
    // The camera's own date: the offset the card panel applied is taken out first.
    const QDateTime camera = CameraClock::shift(newest_, -newestOffset_);
    setOffset(CameraClock::offsetToToday(camera, QDateTime::currentDateTime()));
  });
  row->addWidget(today);
  days_ = new OffsetStepper(
      QStringLiteral("Jours : "), [this](int n) { setOffset(offset() + 86400.0 * n); }, this);
  days_->setObjectName(QStringLiteral("days"));
  // Heard by what they correct; "Jours : 2" is their value.
  days_->setAccessibleName(QStringLiteral("Correction en jours"));
  hours_ = new OffsetStepper(
      QStringLiteral("Heures : "), [this](int n) { setOffset(offset() + 3600.0 * n); }, this);
  hours_->setObjectName(QStringLiteral("hours"));
  hours_->setAccessibleName(QStringLiteral("Correction en heures"));
  row->addWidget(days_);
  row->addWidget(hours_);
  cancel_ = linkButton(QStringLiteral("Annuler la correction"), 12, QFont::Normal, this);
  cancel_->setObjectName(QStringLiteral("cancelCorrection"));
  connect(cancel_, &QPushButton::clicked, this, [this] { setOffset(0); });
  row->addWidget(cancel_);
  row->addStretch(1);
  column->addLayout(row);
  note_ =
      wrappingLabel(QStringLiteral("Correction appliquée au rangement, à la mémoire et à la recherche. Les fichiers "
                                   "de la carte ne sont pas modifiés."),
                    11, QFont::Normal, Theme::secondary(), this);
  note_->setObjectName(QStringLiteral("clockNote"));
  column->addWidget(note_);
  connect(&cards_, &CardsModel::cardChanged, this, &ClockFix::refresh);
  refresh();
}

std::optional<ClockFix::DaysHours> ClockFix::split(double offset) {
  if (!std::isfinite(offset)) return std::nullopt;
  const double days = std::trunc(offset / 86400.0);
  // Past what a stepper can show, the offset is not shown as days (a damaged value read back).
  if (std::abs(days) > double(std::numeric_limits<int>::max())) return std::nullopt;
  // Both parts are truncated toward zero and so share the offset's sign. One day back from an
  // offset of 3600 gives -82800, shown as 0 days and -23 hours; -93600 gives -1 and -2.
  const double hours = std::trunc((offset - days * 86400.0) / 3600.0);
  return DaysHours{qint64(days), qint64(hours)};
}

double ClockFix::offset() const {
  const std::optional<DetectedCard>& card = cards_.card();
  return card ? card->clockOffset : 0;
}

// Does nothing without a card. Seconds that do not make a whole hour stay in the offset, although
// the steppers do not show them.
void ClockFix::setOffset(double offset) {
  std::optional<DetectedCard> card = cards_.card();
  if (!card || !std::isfinite(offset)) return;
  card->clockOffset = offset;
  cards_.setCard(card);
}

void ClockFix::refresh() {
  const double o = offset();
  const std::optional<DaysHours> dh = split(o);
  const QSignalBlocker a(days_), b(hours_);
  // An offset that split() refuses shows as 0 with the steppers off. The cancel button stays
  // visible as a way back, since NaN != 0 is true as well.
  days_->setValue(dh ? int(dh->days) : 0);
  hours_->setValue(dh ? int(dh->hours) : 0);
  days_->setEnabled(dh.has_value());
  hours_->setEnabled(dh.has_value());
  setShown(cancel_, o != 0);
  setShown(note_, o != 0);
}
