#pragma once

#include <QDateTime>
#include <QSpinBox>
#include <QWidget>

#include <functional>

class CardsModel;
class QLabel;
class QPushButton;

// A stepper whose arrows move the card's clock offset by one unit each, without bounds; it shows the offset's
// days or hours and takes no typing.
class OffsetStepper : public QSpinBox {
  Q_OBJECT
 public:
  OffsetStepper(const QString& prefix, std::function<void(int)> step, QWidget* parent = nullptr);
  void stepBy(int steps) override;
  // As wide as its text, not as its unbounded range.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

 private:
  std::function<void(int)> step_;
};

// Shifts every capture date of the shown card by whole days and hours, or moves its newest clip to today. Writes
// only the card's offset.
class ClockFix : public QWidget {
  Q_OBJECT
 public:
  // `newest`: the newest capture date of the card with its current offset applied.
  ClockFix(CardsModel& cards, QDateTime newest, QWidget* parent = nullptr);
  void refresh();

  // The offset shown as whole days and hours, truncated toward zero.
  struct DaysHours {
    qint64 days = 0;
    qint64 hours = 0;
  };
  static std::optional<DaysHours> split(double offset);

 private:
  void setOffset(double offset);
  double offset() const;

  CardsModel& cards_;
  QDateTime newest_;
  double newestOffset_;  // the offset `newest` was given with
  OffsetStepper* days_;
  OffsetStepper* hours_;
  QPushButton* cancel_;
  QLabel* note_;
};
