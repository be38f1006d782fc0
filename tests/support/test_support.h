#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace vantel::test {

// The temporary HOME this test process runs under; XDG folders live inside it.
QString tempHome();

// A fresh empty folder inside the temporary HOME, removed with it at exit.
QString makeTempDir(const QString& prefix = QStringLiteral("t"));

// Where the build put its executables (build/bin) and the source tree.
QString binDir();
QString sourceDir();
// Where a test's screenshots go: VANTEL_SHOTS_DIR, else the folder of that name in the build, beside its programs,
// kept after the test for a look by eye.
QString screenshotsFolder(const QString& name);

bool isRoot();

// Whether the running process has a handler of its own for the signal (the SigCgt mask of /proc/<pid>/status):
// until then the signal would end it by its default action.
bool catchesSignal(qint64 pid, int signal);

// A folder on another file system than the temporary HOME (tmpfs), so that a work and a backup folder stand for two
// physical disks. It is taken away by its names' bytes: QTemporaryDir's own removal goes by decoded names and leaves
// behind a file whose name is not UTF-8, and with it the folder, outside the test's home.
struct RemovedByBytes {
  void operator()(QTemporaryDir* dir) const;
};
using OtherDisk = std::unique_ptr<QTemporaryDir, RemovedByBytes>;
OtherDisk otherDisk();

// Writes bytes to a file, creating parent folders; returns false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Writes `size` pseudo-random bytes (the same for the same seed), creating parent folders; throws when it cannot.
void writeRandomFile(const QString& path, qint64 size, quint64 seed = 1);

// The arguments that start a session bus (dbus-daemon, or dbus-run-session's own) with its socket in this test's
// temporary folder instead of /tmp, where a bus that is killed would leave it.
QStringList sessionBusArgs();
// The same for dbus-run-session, whose own default is the stock session bus.
QStringList runSessionArgs();

// Runs a program to completion (no shell; a bare name is looked up in PATH); returns its exit code, -1 when it could
// not start, timed out or was killed. `out` gets its standard output and error, interleaved.
int runProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr, int timeoutMs = 120000);
// What a program wrote to its standard output (its error output is dropped); nothing unless it ended with status 0.
std::optional<QByteArray> standardOutputOf(const QString& program, const QStringList& args, int timeoutMs = 120000);

// A test that changes the machine (accounts, daemons, /etc, /opt, /var/lib, /home, ports) runs again in a child that
// has host copies of its own: a network namespace with only its loopback, a pid namespace (whatever it started ends
// with it) and a mount namespace where /etc, /home, /opt and /var/lib are overlays and /run a tmpfs, all gone when it
// ends. In the child insidePrivateHost() is true and the test runs; in the parent runInPrivateHost() runs it there,
// forwards its output and returns its exit status (-1 when it could not start or ran out of time).
bool insidePrivateHost();
int runInPrivateHost(int timeoutMs);

// How long the calling thread has waited for a processor since it began, in ms (the kernel's run delay; 0 where it
// is not kept). A step's time less what it waited so is how long the step itself held the thread, whatever else
// loads the machine.
double runDelayMs();

// Runs the event loop until the condition holds; false when it still does not after the time given. The time is a
// bound on something that happens, never a measure: a machine busy with other builds takes seconds for it.
// (QtTest's QTRY_ macros only return from the function on a time-out, which GoogleTest counts as a pass.)
template <class Condition>
bool waitUntil(Condition condition, int timeoutMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QTest::qWait(5);
  }
  return true;
}

// A TCP port no socket holds now, on every address, taken below the kernel's range for outgoing connections: a port
// the kernel handed out can be taken again meanwhile as the local end of any test's connection.
quint16 freeListenPort();

}  // namespace vantel::test
