#include "app/screens/shell/quit_guard.h"

#include "common/edition.h"
#include "platform/child_process.h"
#include "platform/unix_signals.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QTimer>

#include <algorithm>

std::optional<QuitGuard::Question> QuitGuard::question(const Situation& s) {
  if (s.cardBusy)
    return Question{QStringLiteral("Une carte est en cours de copie"),
                    QStringLiteral("Si tu quittes, la copie s'arrête et la carte ne sera pas formatable. Tu pourras "
                                   "relancer l'import : ce qui est déjà vérifié ne sera pas recopié.")};
  // The event's copies are looked at only while an event is active.
  if (s.eventActive && (s.mirrorBusy || s.archiveBusy))
    return Question{QStringLiteral("La Sauvegarde est en cours de copie"),
                    QStringLiteral("Si tu quittes, la copie vers la Sauvegarde s'arrête. Elle reprendra au prochain "
                                   "lancement.")};
  return std::nullopt;
}

QuitGuard::QuitGuard(QObject* parent) : QObject(parent) {
  QCoreApplication::instance()->installEventFilter(this);
  // On the way out, before anything waits for the work in progress: a helper stuck on a dead disk must not hold
  // the end of the run.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [] { ChildProcess::endAll(); });
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(gui, &QGuiApplication::commitDataRequest, this, &QuitGuard::commitData, Qt::DirectConnection);
}

QuitGuard::~QuitGuard() = default;

void QuitGuard::setSituation(std::function<Situation()> situation) { situation_ = std::move(situation); }
void QuitGuard::setCloseTour(std::function<void()> closeTour) { closeTour_ = std::move(closeTour); }
void QuitGuard::setAsk(std::function<bool(const Question&)> ask) { ask_ = std::move(ask); }

void QuitGuard::quit() {
  if (UnixSignals::delivering() != 0 && !signalled()) return;
  if (closeTour_) closeTour_();
  // Sheets are the dialogs attached to a window.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* sheet = qobject_cast<QDialog*>(w); sheet && sheet->isVisible() && sheet->parentWidget()) sheet->reject();
  QTimer::singleShot(300, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

bool QuitGuard::signalled() {
  if (!endBy_) {
    // Counted from the signal, not from when the main thread came to read it.
    endBy_ = UnixSignals::caughtAt() + std::chrono::milliseconds(answerLimit_);
    emit mustEndBy(*endBy_);
  }
  // A request while a question waits, this road's or the quit command's: quitting was asked for twice.
  if (asking_) {
    fromSignal_ = true;
    forced_ = true;
    if (alert_) alert_->reject();
    return false;
  }
  fromSignal_ = true;
  forced_ = false;
  return true;
}

bool QuitGuard::shouldTerminate() {
  if (terminating_) return true;
  if (asking_) return false;  // a second request while the alert is open waits for its answer
  const std::optional<Question> q = situation_ ? question(situation_()) : std::nullopt;
  if (q) {
    asking_ = true;
    // Nobody may be there to answer a request from outside (a session that ends, a service manager): its
    // question waits a while, not for ever.
    QTimer limit;
    if (fromSignal_) {
      limit.setSingleShot(true);
      limit.setTimerType(Qt::PreciseTimer);
      limit.callOnTimeout([this] {
        forced_ = true;
        if (alert_) alert_->reject();
      });
      using namespace std::chrono;
      const auto left = endBy_ ? ceil<milliseconds>(*endBy_ - steady_clock::now()) : milliseconds(answerLimit_);
      limit.start(std::max(left, milliseconds(0)));
    }
    const bool quit = (ask_ ? ask_(*q) : askWithAlert(*q)) || (fromSignal_ && forced_);
    limit.stop();
    asking_ = false;
    fromSignal_ = false;
    forced_ = false;
    if (!quit) {
      if (endBy_) {
        endBy_.reset();
        emit endCalledOff();
      }
      emit quitRefused();
      return false;
    }
  }
  terminating_ = true;
  // Agreed, by whichever road: whatever the end of the run still waits for, the process is gone by the limit.
  if (!endBy_) {
    endBy_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerLimit_);
    emit mustEndBy(*endBy_);
  }
  return true;
}

bool QuitGuard::askWithAlert(const Question& q) {
  QMessageBox alert(QMessageBox::Warning, Edition::name, q.message, QMessageBox::NoButton,
                    QApplication::activeWindow());
  alert.setInformativeText(q.informative);
  QPushButton* keepCopying = alert.addButton(QStringLiteral("Continuer la copie"), QMessageBox::RejectRole);
  QPushButton* quitAnyway = alert.addButton(QStringLiteral("Quitter quand même"), QMessageBox::DestructiveRole);
  alert.setDefaultButton(keepCopying);
  alert.setEscapeButton(keepCopying);
  keepCopying->setFocus(Qt::OtherFocusReason);  // a named button has the keyboard, not the text
  alert_ = &alert;
  alert.exec();
  alert_ = nullptr;
  return alert.clickedButton() == quitAnyway;
}

bool QuitGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && !shouldTerminate()) {
    event->ignore();
    return true;  // the application keeps running, its copies untouched
  }
  return false;
}

void QuitGuard::commitData(QSessionManager& manager) {
  // The session is ending: refuse only when the session lets us ask. Otherwise the copy stops with the
  // process and the import stays resumable.
  if (terminating_ || !situation_ || !question(situation_())) return;
  if (manager.allowsInteraction()) {
    if (!shouldTerminate()) manager.cancel();
    manager.release();
  }
}
