#pragma once

#include <QDateTime>
#include <QString>

#include <mutex>

// One line in the error log when the first progress report of a card copy comes more than 10 seconds after the
// copy was asked for (a slow preparation). Callable from any thread; logs at most once.
class FirstProgressLog {
 public:
  FirstProgressLog(QString card, QDateTime asked) : card_(std::move(card)), asked_(std::move(asked)) {}

  void note(const QDateTime& now = QDateTime::currentDateTimeUtc());

 private:
  std::mutex lock_;
  bool done_ = false;
  QString card_;
  QDateTime asked_;
};
