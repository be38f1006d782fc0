#include "core/copy/progress_reporter.h"

#include <cmath>
#include <utility>

void ProgressReporter::report(const CopyProgress::Phase& phase, const std::optional<QString>& file, qint64 add,
                              const QDateTime& now) {
  done_ += add;
  pending_ += add;
  // The computer's clock set back, or forward past the window: the samples and the finish time belong to another
  // clock and would freeze the figures (no sample until the clock is back where it was) or show a finish long past.
  if (lastSample_.isValid() && (now < lastSample_ || lastSample_.msecsTo(now) > qint64(estimator_.window * 1000))) {
    estimator_.samples.clear();
    lastSample_ = QDateTime();
    finish_.reset();
    lastEstimate_ = QDateTime();
  }
  if (pending_ > 0 && (!lastSample_.isValid() || lastSample_.msecsTo(now) >= sampleEvery)) {
    estimator_.add(std::exchange(pending_, 0), now);
    lastSample_ = now;
    speed_ = estimator_.bytesPerSecond();
  }
  // The first estimate is held for 5 seconds and then only moves by steps: one taken from a speed measured over a
  // few sidecar files or a single block (hours for a card that copies in seconds) would be shown all along.
  const bool measured = estimator_.span() >= minimumSpan && speed_ > 0;
  if (const auto candidate =
          measured
              ? std::optional<QDateTime>(now.addMSecs(qint64(std::llround(double(total_ - done_) / speed_ * 1000.0))))
              : std::nullopt) {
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
    p.bytesPerSecond = speed_;
    p.finishAt = finish_;
    p.phase = phase;
    p.currentFile = file;
    callback_(p);
  }
}

void ProgressReporter::carriedOver(const CopyProgress::Phase& phase, const std::optional<QString>& file, qint64 bytes,
                                   const QDateTime& now) {
  done_ += bytes;
  carried_ += bytes;
  estimator_.samples.clear();
  pending_ = 0;
  lastSample_ = QDateTime();
  report(phase, file, 0, now);
}
