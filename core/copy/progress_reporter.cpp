#include "core/copy/progress_reporter.h"

#include <cmath>

void ProgressReporter::report(const CopyProgress::Phase& phase, const std::optional<QString>& file, qint64 add,
                              const QDateTime& now) {
  done_ += add;
  if (add > 0) estimator_.add(add, now);
  // The first estimate is held for 5 seconds and then only moves by steps: one taken from a speed measured over a
  // few sidecar files or a single block (hours for a card that copies in seconds) would be shown all along.
  const bool measured = estimator_.span() >= minimumSpan;
  if (const auto candidate = measured ? estimator_.finishDate(total_ - done_, now) : std::nullopt) {
    if (!finish_) {
      finish_ = candidate;
      lastEstimate_ = now;
    } else if (!lastEstimate_.isValid() || lastEstimate_.msecsTo(now) >= 5000) {
      finish_ = finish_->addMSecs(std::llround(0.3 * double(finish_->msecsTo(*candidate))));
      lastEstimate_ = now;
    }
  }
  if (callback_) {
    CopyProgress p;
    p.bytesDone = done_;
    p.bytesTotal = total_;
    p.bytesPerSecond = estimator_.bytesPerSecond();
    p.finishAt = finish_;
    p.phase = phase;
    p.currentFile = file;
    callback_(p);
  }
}
