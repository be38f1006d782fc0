#pragma once

#include "platform/async.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Whether this computer can play clips at all. The media backend is tried once per run in a program of its own
// before the first player is made: a backend whose plugins are missing crashes the process that makes its first
// player, and that must not be the application. Main thread; the trial runs on the pool.
class MediaSupport : public QObject {
  Q_OBJECT

 public:
  enum class State { unknown, checking, ready, unavailable };

  // One per run, owned where the application is put together; the trial runs at most once per object.
  explicit MediaSupport(QObject* parent = nullptr);

  // The backend the build plays with, unless the environment names one. Called before any thread starts (the
  // entry), and again before the trial, where it changes nothing when already set.
  static void chooseBackend();

  State state() const { return state_; }
  bool known() const { return state_ == State::ready || state_ == State::unavailable; }
  // Why nothing can be played, once the trial failed.
  const QString& problem() const { return problem_; }

  // `then` on the main thread once the answer is known (at the next event-loop turn when it already is), unless
  // `context` is gone by then. Starts the trial the first time.
  void whenKnown(QObject* context, std::function<void()> then);

  // Where the trial program is: beside the application (or in its tools folder), else where the build put it.
  static std::optional<QString> checkProgram();

  // The backend in use, as the user reads it ("FFmpeg", "GStreamer", or the name the environment gives).
  static QString backendName();
  // Names that backend.
  static QString unavailableText();
  static QString undecodableText();
  static QString silentText();

 signals:
  void stateChanged();

 private:
  void start();
  void finish(bool usable, const QString& why);

  State state_ = State::unknown;
  QString problem_;
  Async::Serial trial_;  // joined before the object goes
};
