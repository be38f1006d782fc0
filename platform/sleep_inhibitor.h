#pragma once

#include <QString>

// Keeps the machine from sleeping while it lives: a logind "sleep:idle" inhibitor lock, taken when made and
// released when destroyed. Where logind does not answer it does nothing (one log line per process). Make it on a
// worker thread: taking the lock is a blocking call on the system bus.
class SleepInhibitor {
 public:
  explicit SleepInhibitor(const QString& why);
  ~SleepInhibitor();
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;

  bool active() const { return fd_ >= 0; }

 private:
  int fd_ = -1;  // the lock lasts as long as this descriptor is open
};
