#include "core/schedule/heartbeat.h"

#include <cmath>

void Heartbeat::every(double seconds, const QString& name, const QDateTime& now, std::function<void()> action) {
  remove(name);
  jobs_.append(Job{name, seconds, std::move(action), now});
}

void Heartbeat::remove(const QString& name) {
  jobs_.removeIf([&](const Job& j) { return j.name == name; });
}

void Heartbeat::tick(const QDateTime& now) {
  const qsizetype count = jobs_.size();
  for (qsizetype i = 0; i < count && i < jobs_.size(); ++i) {
    // A last run ahead of the clock (the clock was set back) would hold the job off until the clock reaches it.
    if (jobs_[i].last <= now && double(jobs_[i].last.msecsTo(now)) / 1000.0 < jobs_[i].every - 0.5) continue;
    jobs_[i].last = now;
    // The action may register or remove jobs: run a copy of it.
    const std::function<void()> action = jobs_[i].action;
    action();
  }
}

void Heartbeat::start(double step) {
  if (timer_) return;
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(int(std::llround(step * 1000)));
  // A coarse timer may fire up to 5 % early or late, within the allowed fifth of the step.
  timer_->setTimerType(Qt::CoarseTimer);
  timer_->callOnTimeout([this] { tick(QDateTime::currentDateTimeUtc()); });
  timer_->start();
}
