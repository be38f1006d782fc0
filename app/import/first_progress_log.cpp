/*
 * Lets one call past the lock, which then measures the delay and logs it outside.
 */
#include "app/import/first_progress_log.h"

#include "app/state/error_log.h"

void FirstProgressLog::note(const QDateTime& now) {
  {
    std::lock_guard guard(lock_);
    if (done_) return;
    // Set even when the first report is quick, so later ones log nothing.
    done_ = true;
  }
  const double seconds = double(asked_.msecsTo(now)) / 1000.0;
  if (seconds > 10)
    ErrorLog::append(QStringLiteral("Import %1 : première progression après %2 s (préparation lente)")
                         .arg(card_)
                         .arg(qint64(seconds)));
}
