/*
 * Builds and updates the row that shows one copy in progress, and supplies the bar and texts it is
 * made of. The constructor lays out empty widgets and then calls set(), which also handles later
 * updates, so both follow one path. set() turns the transfer into texts through TransferTexts and
 * passes progress() on to setFraction().
 */
#include "app/screens/event/transfer_row.h"

#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"
#include "common/french_dates.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// QProgressBar counts in int, which byte totals can exceed, so bars hold millionths: 3 GB of 4 GB
// is stored as 750000.
constexpr int kBarScale = 1'000'000;

}  // namespace

QProgressBar* fractionBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, kBarScale);
  // A new QProgressBar holds -1 until it is given a value; zero keeps fraction() within its range.
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                    "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                         .arg(Theme::css(Theme::field()), Theme::css(Theme::accent())));
  return bar;
}

void setFraction(QProgressBar* bar, double value, double total) {
  double f = total > 0 ? value / total : 0;
  // std::clamp would let NaN through, and rounding NaN to an integer gives no defined value. An
  // infinite ratio also shows as an empty bar.
  if (!std::isfinite(f)) f = 0;
  f = std::clamp(f, 0.0, 1.0);
  bar->setValue(int(std::lround(f * kBarScale)));
}

double fraction(const QProgressBar* bar) { return double(bar->value()) / double(bar->maximum()); }

namespace TransferTexts {

QString speed(double bytesPerSecond) {
  // "Not above zero" holds NaN too: the comparison is false for it.
  if (!(bytesPerSecond > 0)) return QStringLiteral("—");
  const double safe = EventExchange::clampSpeed(bytesPerSecond);
  return FrenchCounts::bytes(qint64(std::trunc(safe))) + QStringLiteral("/s");
}

QString bytesLine(const EventStatus::Transfer& t) {
  QString text = FrenchCounts::bytes(t.done) + QStringLiteral(" / ") + FrenchCounts::bytes(t.total);
  if (t.finishAt) text += QStringLiteral(" · fini vers ") + FrenchDates::hourMinute(*t.finishAt);
  return text;
}

std::pair<double, double> progress(const EventStatus::Transfer& t) {
  // A total of at least 1 keeps the clamp's bounds in order. Done 0 of 0 gives {0, 1}, an empty
  // bar; done 120 of 100 gives {100, 100}, a full one.
  const double total = std::max(double(t.total), 1.0);
  return {std::clamp(double(t.done), 0.0, total), total};
}

}  // namespace TransferTexts

TransferRow::TransferRow(const EventStatus::Transfer& transfer, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("transferRow"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  label_ = new ElidedLabel(QString(), Qt::ElideMiddle, this);
  label_->setObjectName(QStringLiteral("transferLabel"));
  label_->setFont(Theme::font(13, QFont::DemiBold));
  label_->setTextFormat(Qt::PlainText);
  top->addWidget(label_, 1);
  speed_ = Theme::label(QString(), {13, QFont::Bold, Theme::accent()}, this);
  speed_->setObjectName(QStringLiteral("transferSpeed"));
  top->addWidget(speed_, 0, Qt::AlignRight);
  column->addLayout(top);

  bar_ = fractionBar(this);
  bar_->setObjectName(QStringLiteral("transferBar"));
  column->addWidget(bar_);

  bytes_ = Theme::label(QString(), {11, QFont::Normal, Theme::secondary()}, this);
  bytes_->setObjectName(QStringLiteral("transferBytes"));
  column->addWidget(bytes_);

  set(transfer);
}

void TransferRow::set(const EventStatus::Transfer& transfer) {
  transfer_ = transfer;
  label_->setText(transfer.label);
  // The label cuts long names in the middle, so the tooltip carries the whole text.
  label_->setToolTip(transfer.label);
  speed_->setText(TransferTexts::speed(transfer.speed));
  const auto [value, total] = TransferTexts::progress(transfer);
  setFraction(bar_, value, total);
  bytes_->setText(TransferTexts::bytesLine(transfer));
}
