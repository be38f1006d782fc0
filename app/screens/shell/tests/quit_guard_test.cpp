#include "app/screens/shell/main_window.h"
#include "app/screens/shell/quit_guard.h"
#include "platform/unix_signals.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <optional>

#include <unistd.h>

namespace {

using Situation = QuitGuard::Situation;

const QString kCardMessage = QStringLiteral("Une carte est en cours de copie");
const QString kBackupMessage = QStringLiteral("La Sauvegarde est en cours de copie");

Situation cardCopying() { return Situation{true, false, false, false}; }

// Answers the alert that is about to open: clicks the button with that text, or presses Escape.
void answerAlertLater(const QString& button, QStringList* seen = nullptr) {
  // The alert is read once it is up with the keyboard in it: a busy machine gives it the focus well after it shows.
  auto* poll = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(poll, &QTimer::timeout, [poll, clock, button, seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QWidget* focus = QApplication::focusWidget();
    if ((!box || (seen && (!focus || !box->isAncestorOf(focus)))) && clock->elapsed() < 10000) return;
    poll->stop();
    poll->deleteLater();
    delete clock;
    ASSERT_NE(box, nullptr);
    if (seen) {
      *seen << box->text() << box->informativeText();
      for (QAbstractButton* b : box->buttons()) *seen << b->text();
      *seen << box->defaultButton()->text();
      // Where the keyboard is, as a screen reader names it.
      QAccessibleInterface* heard = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
      *seen << (heard ? heard->text(QAccessible::Name) : QStringLiteral("(rien)"));
    }
    if (button.isEmpty()) {
      box->reject();
      return;
    }
    for (QAbstractButton* b : box->buttons())
      if (b->text() == button) b->click();
  });
  poll->start(10);
}

}  // namespace

TEST(QuitGuard, QuestionForWhatRuns) {
  struct Case {
    const char* name;
    Situation situation;
    std::optional<QString> message;
  };
  const Case cases[] = {
      {"nothing runs", {false, false, false, false}, std::nullopt},
      {"event active, its copies idle", {false, true, false, false}, std::nullopt},
      // Without an active event its copy flags are not looked at.
      {"mirror flag outside an event", {false, false, true, true}, std::nullopt},
      {"card copy", {true, false, false, false}, kCardMessage},
      {"card copy and mirror copy", {true, true, true, false}, kCardMessage},
      {"mirror copy", {false, true, true, false}, kBackupMessage},
      {"archive copy only", {false, true, false, true}, kBackupMessage},
  };
  for (const Case& c : cases) {
    const auto q = QuitGuard::question(c.situation);
    EXPECT_EQ(q ? std::optional<QString>(q->message) : std::nullopt, c.message) << c.name;
  }
  EXPECT_EQ(QuitGuard::question(cardCopying())->informative,
            QStringLiteral("Si tu quittes, la copie s'arrête et la carte ne sera pas formatable. Tu pourras relancer "
                           "l'import : ce qui est déjà vérifié ne sera pas recopié."));
  EXPECT_EQ(QuitGuard::question({false, true, true, false})->informative,
            QStringLiteral(
                "Si tu quittes, la copie vers la Sauvegarde s'arrête. Elle reprendra au prochain lancement."));
}

TEST(QuitGuard, AsksOnlyWhileSomethingRuns) {
  int asked = 0;
  auto countAsk = [&](bool answer) {
    return [&asked, answer](const QuitGuard::Question&) {
      ++asked;
      return answer;
    };
  };
  {
    QuitGuard noModel;  // no model yet: never holds quitting back
    noModel.setAsk(countAsk(false));
    EXPECT_TRUE(noModel.shouldTerminate());
  }
  {
    QuitGuard idle;
    idle.setSituation([] { return Situation{}; });
    idle.setAsk(countAsk(false));
    EXPECT_TRUE(idle.shouldTerminate());
  }
  EXPECT_EQ(asked, 0);
  {
    QuitGuard busy;
    busy.setSituation(cardCopying);
    busy.setAsk(countAsk(false));
    EXPECT_FALSE(busy.shouldTerminate());  // "Continuer la copie"
    EXPECT_FALSE(busy.terminating());
    busy.setAsk(countAsk(true));
    EXPECT_TRUE(busy.shouldTerminate());  // "Quitter quand même"
    EXPECT_TRUE(busy.shouldTerminate());  // the rest of that quit passes without asking again
  }
  EXPECT_EQ(asked, 2);
}

TEST(QuitGuard, AlertOffersToKeepCopyingFirst) {
  QuitGuard guard;
  guard.setSituation(cardCopying);
  QStringList seen;
  answerAlertLater(QStringLiteral("Quitter quand même"), &seen);
  EXPECT_TRUE(guard.shouldTerminate());
  EXPECT_EQ(seen, (QStringList{kCardMessage, QuitGuard::question(cardCopying())->informative,
                               QStringLiteral("Continuer la copie"), QStringLiteral("Quitter quand même"),
                               QStringLiteral("Continuer la copie"), QStringLiteral("Continuer la copie")}));

  QuitGuard again;
  again.setSituation(cardCopying);
  answerAlertLater(QStringLiteral("Continuer la copie"));
  EXPECT_FALSE(again.shouldTerminate());
  answerAlertLater(QString());  // closed another way: the copy goes on
  EXPECT_FALSE(again.shouldTerminate());
}

TEST(QuitGuard, QuitEventIsHeldBackUnlessTheUserAgrees) {
  MainWindow window;
  window.show();
  QApplication::processEvents();
  bool answer = false;
  window.quitGuard()->setSituation(cardCopying);
  window.quitGuard()->setAsk([&](const QuitGuard::Question&) { return answer; });

  QEvent refused(QEvent::Quit);
  QApplication::sendEvent(QCoreApplication::instance(), &refused);
  EXPECT_FALSE(refused.isAccepted());
  EXPECT_TRUE(window.isVisible());

  // Closing the window is a way of quitting too.
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());

  answer = true;
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
  // The close queues its quit: taken here, outside any loop, it cannot end the next test's loop.
  QCoreApplication::processEvents();
}

TEST(QuitGuard, QuitClosesTourAndSheetsThenAsksAfterAMoment) {
  MainWindow window;
  window.show();
  QuitGuard* guard = window.quitGuard();
  bool tourOpen = true;
  guard->setCloseTour([&] { tourOpen = false; });
  guard->setSituation(cardCopying);
  QElapsedTimer clock;
  qint64 askedAfter = -1;
  bool answer = false;
  guard->setAsk([&](const QuitGuard::Question&) {
    askedAfter = clock.elapsed();
    // A refused quit goes on at once, inside the quit event: whatever runs after it shows the application ran on.
    if (!answer) QTimer::singleShot(0, [] { QCoreApplication::exit(3); });
    return answer;
  });
  auto* sheet = new QDialog(&window);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->open();

  QTimer::singleShot(0, [&] {
    clock.start();
    guard->quit();
    EXPECT_FALSE(tourOpen);
    EXPECT_FALSE(sheet->isVisible());
  });
  // Only if nothing asks: a loop that never ends is no answer either.
  QTimer never;
  never.setSingleShot(true);
  never.callOnTimeout([] { QCoreApplication::exit(4); });
  never.start(60000);
  EXPECT_EQ(QCoreApplication::exec(), 3);  // kept copying: the application ran on
  // The question waits for a 300 ms precise timer armed after this clock started (never early on the same clock).
  EXPECT_GE(askedAfter, 300);
  EXPECT_TRUE(window.isVisible());

  answer = true;
  QTimer::singleShot(0, [guard] { guard->quit(); });
  never.start(60000);
  EXPECT_EQ(QCoreApplication::exec(), 0);  // quit for good
  never.stop();
  EXPECT_FALSE(window.isVisible());
}

// Ctrl+Q quits through the guard from the window, and from what blocks the window's own shortcuts: a sheet open over
// it (the welcome tour, a new project), or a dialog that holds the whole application (a folder chooser, a name asked),
// over the window or over another of the application's windows. The sheet or dialog closes, and a field with the
// keyboard does not take the keys.
TEST(QuitGuard, CtrlQQuitsThroughTheGuard) {
  enum class From { window, sheet, dialog, dialogOverAnotherWindow };
  const struct {
    const char* name;
    From from;
  } cases[] = {
      {"from the window", From::window},
      {"from a sheet", From::sheet},
      {"from a dialog over the window", From::dialog},
      {"from a dialog over another window", From::dialogOverAnotherWindow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow window;
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    QWidget other;  // the settings window, the help window
    other.setWindowTitle(QStringLiteral("Réglages"));
    QPointer<QDialog> sheet;
    QPointer<QLineEdit> field;
    if (c.from != From::window) {
      sheet = new QDialog(c.from == From::dialogOverAnotherWindow ? &other : static_cast<QWidget*>(&window));
      field = new QLineEdit(sheet);
    }
    if (c.from == From::sheet) {
      sheet->setWindowModality(Qt::WindowModal);
      sheet->open();
      sheet->activateWindow();
      field->setFocus();
      QApplication::processEvents();
    }
    if (c.from == From::dialogOverAnotherWindow) other.show();
    int asked = 0;
    window.quitGuard()->setSituation(cardCopying);
    window.quitGuard()->setAsk([&](const QuitGuard::Question&) { return ++asked > 0; });
    std::optional<int> dialogResult;
    const bool exec = c.from == From::dialog || c.from == From::dialogOverAnotherWindow;
    QTimer::singleShot(0, [&] {
      if (!exec) {
        QTest::keyClick(sheet ? static_cast<QWidget*>(field.data()) : &window, Qt::Key_Q, Qt::ControlModifier);
        return;
      }
      // Asked and waited for where it is needed, as a chooser is.
      QTimer::singleShot(0, [&] {
        sheet->activateWindow();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
      });
      dialogResult = sheet->exec();
    });
    QTimer never;  // only if the quit never comes
    never.setSingleShot(true);
    never.callOnTimeout([] { QCoreApplication::exit(3); });
    never.start(c.from == From::window ? 60000 : 5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    never.stop();
    EXPECT_EQ(asked, 1);
    if (c.from != From::window) {
      EXPECT_FALSE(sheet && sheet->isVisible());
      EXPECT_TRUE(field.isNull() || field->text().isEmpty()) << field->text().toStdString();
    }
    if (exec) {
      EXPECT_EQ(dialogResult, std::optional<int>(QDialog::Rejected));
    }
    delete sheet.data();
  }
}

// Whichever road quits, once the quit is agreed the end of the run has the guard's limit as its deadline, counted
// from the agreement: a thread stuck on a dead disk after the event loop cannot hold the process.
TEST(QuitGuard, EveryQuitEndsByTheGuardsLimitFromWhenItWasAgreed) {
  using Clock = std::chrono::steady_clock;
  const struct {
    const char* name;
    bool copying;
    int answerAfterMs;  // how long the user takes to say "Quitter quand même"
    bool closeWindow;   // else Ctrl+Q
  } cases[] = {
      {"Ctrl+Q, nothing running", false, 0, false},
      {"the window closed, nothing running", false, 0, true},
      {"Ctrl+Q during a copy, answered late", true, 1500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow window;
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    QuitGuard* guard = window.quitGuard();
    if (c.copying) guard->setSituation(cardCopying);
    std::optional<Clock::time_point> answeredAt;
    guard->setAsk([&](const QuitGuard::Question&) {
      QTest::qWait(c.answerAfterMs);
      answeredAt = Clock::now();
      return true;
    });
    std::optional<Clock::time_point> endBy;
    int endsBegun = 0;
    QObject::connect(guard, &QuitGuard::mustEndBy, &window, [&](auto at) {
      endBy = at;
      ++endsBegun;
    });
    const Clock::time_point askedAt = Clock::now();
    QTimer::singleShot(0, &window, [&] {
      if (c.closeWindow)
        window.close();
      else
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    });
    QTimer never;
    never.setSingleShot(true);
    never.callOnTimeout([] { QCoreApplication::exit(3); });
    never.start(30'000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    const Clock::time_point endedAt = Clock::now();
    never.stop();
    EXPECT_EQ(endsBegun, 1);
    ASSERT_TRUE(endBy);
    const auto limit = std::chrono::milliseconds(QuitGuard::answerLimitMs);
    EXPECT_EQ(answeredAt.has_value(), c.copying);
    EXPECT_GE(*endBy, answeredAt.value_or(askedAt) + limit);
    EXPECT_LE(*endBy, endedAt + limit);
  }
}

// A termination signal (a session that ends, a service manager) while a card copies: the guard asks, but nobody may
// be there to answer. Unanswered, the question gives way after its limit; a second signal ends the run at once; a
// person who keeps copying is still heard.
TEST(QuitGuard, ATerminationSignalEndsTheRunWithinTheGuardsLimit) {
  const struct {
    const char* name;
    int secondSignalAfterMs;  // 0: none
    QString answer;           // clicked on the alert; empty: nobody answers
    int exitCode;
  } cases[] = {
      {"nobody answers", 0, {}, 0},  // the guard's own limit, 10 s
      {"the signal comes again", 900, {}, 0},
      {"the user keeps copying", 0, QStringLiteral("Continuer la copie"), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow window;
    window.show();
    QuitGuard* guard = window.quitGuard();
    guard->setSituation(cardCopying);
    UnixSignals termination;
    QObject::connect(&termination, &UnixSignals::terminationRequested, guard, &QuitGuard::quit);
    std::optional<std::chrono::steady_clock::time_point> endBy;
    int endsBegun = 0, endsCalledOff = 0;
    QObject::connect(guard, &QuitGuard::mustEndBy, &window, [&](auto at) {
      endBy = at;
      ++endsBegun;
    });
    QObject::connect(guard, &QuitGuard::endCalledOff, &window, [&] { ++endsCalledOff; });

    QString asked;
    QTimer look;
    look.callOnTimeout([&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !asked.isEmpty()) return;
      asked = box->text();
      if (!c.answer.isEmpty())
        for (QAbstractButton* b : box->buttons())
          if (b->text() == c.answer)
            QTimer::singleShot(100, b, [b] {
              QTest::mouseClick(b, Qt::LeftButton);
              // The copy kept: the application runs on until this ends it.
              QTimer::singleShot(1500, [] { QCoreApplication::exit(5); });
            });
    });
    look.start(20);
    QElapsedTimer clock;
    std::chrono::steady_clock::time_point sentAt;
    QTimer::singleShot(0, [&] {
      sentAt = std::chrono::steady_clock::now();
      ::kill(::getpid(), SIGTERM);
    });
    if (c.secondSignalAfterMs) QTimer::singleShot(c.secondSignalAfterMs, [] { ::kill(::getpid(), SIGTERM); });
    QTimer never;
    never.setSingleShot(true);
    never.callOnTimeout([] { QCoreApplication::exit(4); });
    never.start(30'000);
    clock.start();
    EXPECT_EQ(QCoreApplication::exec(), c.exitCode);
    const auto endedAt = std::chrono::steady_clock::now();
    never.stop();
    EXPECT_EQ(asked, kCardMessage);
    // The first signal sets the end's deadline, the guard's limit from the signal; the second keeps it.
    EXPECT_EQ(endsBegun, 1);
    ASSERT_TRUE(endBy);
    EXPECT_GE(*endBy, sentAt + std::chrono::milliseconds(QuitGuard::answerLimitMs));
    EXPECT_LT(*endBy, sentAt + std::chrono::milliseconds(QuitGuard::answerLimitMs + 200));
    // Unanswered, the question gives way by that deadline, not its limit after the question opened.
    if (!c.secondSignalAfterMs && c.answer.isEmpty()) {
      EXPECT_LT(endedAt, *endBy + std::chrono::milliseconds(250));
    }
    // Keeping the copy calls the end off.
    EXPECT_EQ(endsCalledOff, c.exitCode == 5 ? 1 : 0);
    if (c.exitCode == 0) {
      // It waited for an answer (a coarse timer may end a little early).
      EXPECT_GE(clock.elapsed(), c.secondSignalAfterMs ? c.secondSignalAfterMs : 5'000);
      // A second signal quits before the guard's own 10 s limit, however busy the machine.
      EXPECT_LT(clock.elapsed(), c.secondSignalAfterMs ? 9'500 : 20'000);
      EXPECT_TRUE(guard->terminating());
    } else {
      EXPECT_FALSE(guard->terminating());
    }
  }
}
