#pragma once

#include <QObject>

#include <chrono>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal on the main thread (self-pipe), so the
// event loop decides what a termination request does.
class UnixSignals : public QObject {
  Q_OBJECT
 public:
  // Catches both signals from now on, before any Qt object exists: one that comes during start-up waits in the
  // pipe and is delivered once an instance is made and the event loop runs. The first thing main() does; calling
  // it again only puts the handlers back.
  static void install();

  // The signal whose terminationRequested is being emitted now, 0 otherwise: a request from outside the
  // application (a session ending, a service manager) rather than from its own commands.
  static int delivering();
  // When the signal being delivered now was caught: the main thread may have been busy a while before it read it.
  // The time of delivery when there is none.
  static std::chrono::steady_clock::time_point caughtAt();

  // Installs when not done yet, then listens to the pipe.
  explicit UnixSignals(QObject* parent = nullptr);
  ~UnixSignals() override;

 signals:
  void terminationRequested(int signalNumber);

 private:
  void readPipe();
  QSocketNotifier* notifier_ = nullptr;
};
