#pragma once

#include "app/event/event_shot_list.h"

#include <QObject>
#include <QTimer>

#include <functional>

// The one load of a screen's clips: it runs on the pool, at most one at a time. A load asked while one waits
// replaces it (the replaced one never runs); a load asked while one runs waits for it, and the result of a load
// that was replaced meanwhile is dropped. A search typed letter by letter waits for a pause before it reads.
// Main thread.
class ClipsLoader : public QObject {
  Q_OBJECT

 public:
  using Work = std::function<EventVantel::Clips()>;

  explicit ClipsLoader(QObject* parent = nullptr);

  // `work` runs on the pool; with `pause`, only once nothing newer was asked for that long.
  void request(Work work, bool pause);
  // Nothing asked so far runs or is told any more.
  void cancel();
  bool busy() const { return running_ || waiting_ || timer_.isActive(); }

  void setPauseMs(int ms) { timer_.setInterval(ms); }

 signals:
  void loaded(const EventVantel::Clips& clips);

 private:
  void startWaiting();

  QTimer timer_;
  Work next_;
  bool waiting_ = false;  // `next_` runs as soon as the running load ends
  bool running_ = false;
  quint64 asked_ = 0;
};
