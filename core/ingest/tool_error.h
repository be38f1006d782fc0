#pragma once

#include "common/vantel_error.h"

#include <QFileInfo>
#include <QString>

// An outside program that overran its time limit or did not end well. The text names the program.
class ToolError : public VantelError {
 public:
  enum class Reason {
    timedOut,    // stopped after its time limit
    exitStatus,  // exited with a status other than 0
    signal,      // ended by a signal
    stopped,     // ended by the application itself as it quit: no failure of the program
    tooLong,     // stopped for printing more than the caller takes
  };

  // "exiftool : délai dépassé (30 s)": the limit is shown in whole seconds, truncated.
  static ToolError timedOut(const QString& program, double seconds) {
    const qint64 whole = seconds >= 0 && seconds < 1e15 ? static_cast<qint64>(seconds) : 0;
    return ToolError(Reason::timedOut, 0,
                     name(program) + QStringLiteral(" : délai dépassé (") + QString::number(whole) +
                         QStringLiteral(" s)"));
  }
  // "ffprobe a échoué (1)"
  static ToolError exited(const QString& program, int status) {
    return ToolError(Reason::exitStatus, status, failedText(program, status));
  }
  // Same sentence, with the signal's number in place of an exit status.
  static ToolError killed(const QString& program, int signal) {
    return ToolError(Reason::signal, signal, failedText(program, signal));
  }

  // "ffprobe : réponse trop longue (plus de 8 Mo)"
  static ToolError tooLong(const QString& program, qsizetype limit) {
    return ToolError(Reason::tooLong, 0,
                     name(program) + QStringLiteral(" : réponse trop longue (plus de ") +
                         QString::number(limit / (1024 * 1024)) + QStringLiteral(" Mo)"));
  }

  // "ffmpeg arrêté : l'application se ferme"
  static ToolError stopped(const QString& program, int number) {
    return ToolError(Reason::stopped, number, name(program) + QStringLiteral(" arrêté : l'application se ferme"));
  }
  // The end of a program that did not end well: stopped when the application ended it, else killed or exited.
  static ToolError ended(const QString& program, bool signalled, int number, bool stoppedByUs) {
    if (stoppedByUs) return stopped(program, number);
    return signalled ? killed(program, number) : exited(program, number);
  }

  Reason reason() const { return reason_; }
  // The exit status or the signal number; 0 for a time-out.
  int number() const { return number_; }

 private:
  ToolError(Reason reason, int number, QString text) : VantelError(std::move(text)), reason_(reason), number_(number) {}
  static QString name(const QString& program) { return QFileInfo(program).fileName(); }
  static QString failedText(const QString& program, int n) {
    return name(program) + QStringLiteral(" a échoué (") + QString::number(n) + QLatin1Char(')');
  }

  Reason reason_;
  int number_;
};
