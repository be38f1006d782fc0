#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// Named periodic jobs on one repeating main-thread timer. A job runs at the first tick at least its period (less
// half a second) after its previous run or its registration; registering a name again replaces its job.
class Heartbeat {
 public:
  struct Job {
    QString name;
    double every = 0;  // seconds
    std::function<void()> action;
    QDateTime last;
  };

  Heartbeat() = default;
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;

  void every(double seconds, const QString& name, const QDateTime& now, std::function<void()> action);
  void remove(const QString& name);
  // Runs the jobs that are due, in registration order; called by the timer.
  void tick(const QDateTime& now);
  // Starts the timer once; later calls change nothing.
  void start(double step);

  const QList<Job>& jobs() const { return jobs_; }
  bool isStarted() const { return timer_ != nullptr; }

 private:
  QList<Job> jobs_;
  std::unique_ptr<QTimer> timer_;
};
