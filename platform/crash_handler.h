#pragma once

#include <QByteArray>
#include <QString>

// Writes a text report when the process dies of a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT): the
// signal, the time, the lines given at install and the backtrace, in "<folder>/<name>-<UTC time>-<pid>.crash".
// The handler is async-signal-safe: everything it needs is formatted beforehand, it makes the folder and the file
// with system calls only, then lets the signal end the process as it would have. It never writes the
// environment, the arguments or any memory of the process.
namespace CrashHandler {

// Installs the handlers (again: replaces the folder and header). `folder` is made at crash time when missing, so
// it may be moved or not yet exist when this is called. `header` is written as it is after the signal line.
void install(const QString& folder, const QString& name, const QByteArray& header);

// The file name's stem for a crash at `epochSeconds` of process `pid` ("<name>-2026-12-26-233923-4242"),
// formatted without the C library's time functions, as the handler does it.
QByteArray stem(const QByteArray& name, long long epochSeconds, long pid);

}  // namespace CrashHandler
