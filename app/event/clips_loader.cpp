/*
 * Requests, the pause timer and the end of a running load all lead to startWaiting(), which starts
 * the held work once nothing else runs.
 */
#include "app/event/clips_loader.h"

#include "platform/async.h"

ClipsLoader::ClipsLoader(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(250);
  connect(&timer_, &QTimer::timeout, this, [this] {
    waiting_ = true;
    startWaiting();
  });
}

void ClipsLoader::request(Work work, bool pause) {
  ++asked_;
  next_ = std::move(work);
  timer_.stop();
  // While the timer runs the held work may not start yet, so a load that ends meanwhile does not
  // launch it before the pause is over.
  waiting_ = false;
  if (pause) {
    timer_.start();
    return;
  }
  waiting_ = true;
  startWaiting();
}

void ClipsLoader::cancel() {
  ++asked_;
  timer_.stop();
  waiting_ = false;
  next_ = {};
}

void ClipsLoader::startWaiting() {
  if (running_ || !waiting_ || !next_) return;
  waiting_ = false;
  running_ = true;
  const quint64 ticket = asked_;
  Async::run(this, std::exchange(next_, {}), [this, ticket](const EventVantel::Clips& clips) {
    running_ = false;
    if (ticket == asked_) emit loaded(clips);
    startWaiting();
  });
}
