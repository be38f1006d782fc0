#pragma once

#include "core/events/event_status.h"

#include <QString>
#include <QWidget>

#include <utility>

class ElidedLabel;
class QLabel;
class QProgressBar;

// The texts of a copy in progress, shared by the central computer's and the editing station's screens.
namespace TransferTexts {
// "—" unless the speed is above zero (NaN included); else the byte text of its whole part and "/s". The value may
// come from another computer's file, so it is clamped before the integer conversion.
QString speed(double bytesPerSecond);
// The byte text of `done`, " / ", the byte text of the raw `total`, then " · fini vers 9 h 05" when the end is known.
QString bytesLine(const EventStatus::Transfer& transfer);
// Bar value and maximum: done over total, the total never below 1 byte, the value kept within the range.
std::pair<double, double> progress(const EventStatus::Transfer& transfer);
}  // namespace TransferTexts

// A thin bar tinted with the accent, on a fixed scale: setFraction() takes value over total, kept within 0…1.
QProgressBar* fractionBar(QWidget* parent);
void setFraction(QProgressBar* bar, double value, double total);
// The fraction the bar shows, 0…1.
double fraction(const QProgressBar* bar);

// One copy in progress, three lines: its label with the speed pushed to the right, a progress bar, then the bytes
// done over the total and the expected end.
class TransferRow : public QWidget {
  Q_OBJECT
 public:
  explicit TransferRow(const EventStatus::Transfer& transfer, QWidget* parent = nullptr);

  void set(const EventStatus::Transfer& transfer);
  const EventStatus::Transfer& transfer() const { return transfer_; }

  // The parts, for the screens' tests.
  ElidedLabel* label() const { return label_; }
  QLabel* speedLabel() const { return speed_; }
  QProgressBar* bar() const { return bar_; }
  QLabel* bytesLabel() const { return bytes_; }

 private:
  EventStatus::Transfer transfer_;
  ElidedLabel* label_;
  QLabel* speed_;
  QProgressBar* bar_;
  QLabel* bytes_;
};
