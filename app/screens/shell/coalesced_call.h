#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

// Asked any number of times, runs its call once at the next turn of the event loop: one redraw per turn however many
// changes arrive in it. A member of its owner, which it never outlives. Main thread.
class CoalescedCall {
 public:
  CoalescedCall(QObject* owner, std::function<void()> call) : owner_(owner), call_(std::move(call)) {}

  void request() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, owner_, [this] {
      pending_ = false;
      call_();
    });
  }

 private:
  QObject* owner_;
  std::function<void()> call_;
  bool pending_ = false;
};
