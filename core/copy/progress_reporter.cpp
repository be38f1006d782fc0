#include "core/copy/progress_reporter.h"

#include <cmath>

void ProgressReporter::report(const CopyProgress::Phase& phase, const std::optional<QString>& file, qint64 add,
                              const QDateTime& now) {
  done_ += add;
  if (add > 0) estimator_.add(add, now);
  if (const auto candidate = estimator_.finishDate(total_ - done_, now)) {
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
