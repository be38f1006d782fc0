/*
 * Turns the board's plain records into what is drawn: texts, tints, symbols and bar sizes. The
 * functions keep no state and depend on their arguments alone, apart from the local time zone in
 * hourFmt. The tips of flows, cards and disks are all joined by tip, which drops absent parts.
 */
#include "app/monitoring/suivi_records.h"

#include "common/french_counts.h"

#include <algorithm>
#include <cmath>

namespace Suivi {

QString hourFmt(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("HH:mm")); }

QString percent(double fraction) {
  const double p = fraction * 100;
  // Owners keep fractions finite; anything else is drawn as nothing done rather than stopping the board.
  if (!std::isfinite(p)) return QStringLiteral("0 %");
  // Clamped before the cast, because converting a double beyond the range of qint64 is undefined.
  // A fraction of 0.427 gives 42.7, cut to 42.
  return QString::number(qint64(std::trunc(std::clamp(p, -1e15, 1e15)))) + QStringLiteral(" %");
}

QString speed(double bytesPerSecond) {
  const double mb = bytesPerSecond / 1'000'000;
  if (!std::isfinite(mb)) return QStringLiteral("0 Mo/s");
  return QString::number(qint64(std::trunc(std::clamp(mb, -1e15, 1e15)))) + QStringLiteral(" Mo/s");
}

QString tip(const QList<std::optional<QString>>& parts) {
  QStringList kept;
  for (const auto& p : parts)
    if (p) kept.append(*p);
  return kept.join(QStringLiteral(" · "));
}

double overall(const SuiviFlow& flow) { return flow.toMirror ? std::min(flow.toWork, *flow.toMirror) : flow.toWork; }

QString flowTip(const SuiviFlow& flow) {
  QString to = QStringLiteral("→ ") + flow.work;
  if (flow.mirror) to += QStringLiteral(" + ") + *flow.mirror;
  // An empty camera is passed as absent: tip keeps empty texts, which would leave two separators
  // in a row.
  return tip({percent(overall(flow)), flow.speed ? std::optional<QString>(speed(*flow.speed)) : std::nullopt,
              flow.camera.isEmpty() ? std::nullopt : std::optional<QString>(flow.camera), to});
}

Pill formatablePill(const SuiviCard& card) {
  return {Tint::green, QStringLiteral("checkmark.circle.fill"),
          tip({card.note.value_or(QStringLiteral("Vérifiée sur les 2 disques : formatable")), card.subtitle})};
}

Pill toCheckPill(const SuiviCard& card) {
  return {card.problem ? Tint::red : Tint::orange,
          card.problem ? QStringLiteral("xmark.octagon.fill") : QStringLiteral("clock.fill"),
          tip({card.note, card.subtitle})};
}

DiskRow diskRow(const SuiviDisk& disk) {
  DiskRow row;
  row.absent = disk.state == QStringLiteral("Débranché") || disk.level == SuiviDisk::Level::off;
  // The order of the tests is the priority: absence hides a running copy, and a running copy hides
  // a warning or a problem.
  if (row.absent) {
    row.tint = Tint::secondary;
    row.opacity = 0.5;
  } else if (disk.progress) {
    row.tint = Tint::accent;
  } else if (disk.level == SuiviDisk::Level::warning) {
    row.tint = Tint::orange;
  } else if (disk.level == SuiviDisk::Level::problem) {
    row.tint = Tint::red;
  } else {
    row.tint = Tint::green;
  }
  if (disk.progress) {
    row.bar = *disk.progress;
  } else {
    // Used space: 100 GB in total with 10 GB free gives 0.9. A total below 1 gives 0 instead of
    // dividing by zero, and an unknown size leaves the bar at 0.
    if (disk.total && disk.free) row.bar = *disk.total < 1 ? 0 : double(*disk.total - *disk.free) / double(*disk.total);
    row.barOpacity = 0.55;
  }
  if (row.absent)
    row.freeText = QStringLiteral("débranché");
  else if (disk.free)
    row.freeText = FrenchCounts::bytes(*disk.free) + QStringLiteral(" libres");
  row.tip = tip({disk.state, disk.detail});
  return row;
}

int barFill(double fraction, int width, int height) {
  // Clamping lets NaN through and rounding it has no defined result, so it is replaced by 0 first.
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  return std::max(height, int(std::lround(f * width)));
}

}  // namespace Suivi
