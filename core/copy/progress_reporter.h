#pragma once

#include "core/ingest/copy_progress.h"

#include <functional>

// The progress state of one copy run: bytes done against the total, the speed of the last 30 seconds, and a finish
// time that changes at most every 5 seconds, each time 30 % of the way to the new estimate, so that it does not jump
// with every block. No finish time is given before the speed has been measured over a second.
class ProgressReporter {
 public:
  using Callback = std::function<void(const CopyProgress&)>;
  ProgressReporter(qint64 bytesTotal, Callback callback) : total_(bytesTotal), callback_(std::move(callback)) {}

  // Adds `add` bytes and publishes one progress value.
  void report(const CopyProgress::Phase& phase, const std::optional<QString>& file, qint64 add,
              const QDateTime& now = QDateTime::currentDateTimeUtc());
  // Adds `bytes` found already copied by an earlier run and publishes one progress value: they count as done, not
  // in the speed, which is measured again from the next block (read back from a disk, or from the system's memory,
  // they would show a speed no copy reaches and bring the finish time too close).
  void carriedOver(const CopyProgress::Phase& phase, const std::optional<QString>& file, qint64 bytes,
                   const QDateTime& now = QDateTime::currentDateTimeUtc());

  // Seconds of samples the speed must cover before it gives a finish time.
  static constexpr double minimumSpan = 1.0;
  // Bytes reported less than this many milliseconds after the last sample join the next one: a card of small files
  // reports thousands of times a second, and every sample costs the estimator a pass over the samples it holds.
  static constexpr qint64 sampleEvery = 10;

  qint64 bytesDone() const { return done_; }
  qint64 bytesTotal() const { return total_; }
  // Of bytesDone, those carried over from an earlier run.
  qint64 bytesCarriedOver() const { return carried_; }

 private:
  qint64 done_ = 0;
  qint64 carried_ = 0;
  qint64 total_;
  ETAEstimator estimator_;
  qint64 pending_ = 0;    // bytes not in a sample yet
  QDateTime lastSample_;  // invalid: none yet
  double speed_ = 0;      // the estimator's, as of its last sample
  std::optional<QDateTime> finish_;
  QDateTime lastEstimate_;  // invalid: never
  Callback callback_;
};
