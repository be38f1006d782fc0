#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QSessionManager;

// Every way of quitting goes through here, and a running copy is not cut short unless the user says so.
// quit() is what the application's own quit commands call, on the window's guard; every termination request (the last
// window closed, QCoreApplication::quit() from a signal handler or anywhere else) passes shouldTerminate(),
// which asks while a card copy or an event's backup copy runs. One guard lives for the whole run.
class QuitGuard : public QObject {
  Q_OBJECT
 public:
  // What the guard reads of the model.
  struct Situation {
    bool cardBusy = false;     // a job is waiting, preparing, copying or verifying
    bool eventActive = false;  // the event's copies are only looked at during an event
    bool mirrorBusy = false;
    bool archiveBusy = false;
  };

  // The alert's message and informative text.
  struct Question {
    QString message;
    QString informative;
    friend bool operator==(const Question&, const Question&) = default;
  };

  // The question for this situation, or none when nothing runs that quitting would cut short.
  static std::optional<Question> question(const Situation& situation);

  explicit QuitGuard(QObject* parent = nullptr);
  ~QuitGuard() override;

  // The model's situation; without it (no model yet, or gone) the guard never holds quitting back.
  void setSituation(std::function<Situation()> situation);
  // Closes the welcome tour (the model's showTour off) when quitting starts.
  void setCloseTour(std::function<void()> closeTour);
  // Replaces the alert: returns true for "Quitter quand même". For tests.
  void setAsk(std::function<bool(const Question&)> ask);

  // Closes the tour and every open sheet, then asks the application to terminate 0.3 s later. Called while a
  // termination signal is delivered, the request comes from outside and is held back for a bounded time only:
  // a question nobody answers within answerLimit of the signal is taken for "Quitter quand même", and a second
  // signal while it is asked quits at once. Either way the process is to be gone by that limit (mustEndBy). A quit
  // from here, the window's close or the session is to be gone by the same limit counted from its agreement.
  void quit();
  static constexpr int answerLimitMs = 10'000;
  // Once the event loop has ended, how long the end of the run waits, at most, for the secrets written last to
  // reach the keyring (or its file when the keyring does not answer within its own deadline).
  static constexpr int secretsLimitMs = 10'000;
  void setAnswerLimit(int ms) { answerLimit_ = ms; }  // for tests

  // The decision on one termination request: true to terminate now. Asks the user when something runs.
  // Once it has said yes the application is on its way out, and later requests of that quit pass.
  bool shouldTerminate();
  bool terminating() const { return terminating_; }
  // Its question is open.
  bool asking() const { return asking_; }

 signals:
  // The end of the run began (a termination signal, or a quit agreed by any road): whatever it still waits for, the
  // process is gone by then.
  void mustEndBy(std::chrono::steady_clock::time_point deadline);
  // The user kept the copy running: the end that signal began is called off.
  void endCalledOff();
  // The user kept the copy running, whichever road asked to quit.
  void quitRefused();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void commitData(QSessionManager& manager);
  bool askWithAlert(const Question& question);
  // A termination signal: whether the quit road goes on (with a limit on its question), or the question it finds
  // open was answered for it.
  bool signalled();

  std::function<Situation()> situation_;
  std::function<void()> closeTour_;
  std::function<bool(const Question&)> ask_;
  bool terminating_ = false;
  bool asking_ = false;
  // Since a termination signal, until the question it raised (if any) is answered.
  bool fromSignal_ = false;
  bool forced_ = false;
  // The end of the run a termination signal began, until the run ends or the user keeps copying.
  std::optional<std::chrono::steady_clock::time_point> endBy_;
  int answerLimit_ = answerLimitMs;
  QPointer<QMessageBox> alert_;
};
