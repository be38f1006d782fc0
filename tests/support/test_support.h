#pragma once

#include <QString>
#include <QStringList>

namespace vantel::test {

// The temporary HOME this test process runs under; XDG folders live inside it.
QString tempHome();

// A fresh empty folder inside the temporary HOME, removed with it at exit.
QString makeTempDir(const QString& prefix = QStringLiteral("t"));

// Where the build put its executables (build/bin) and the source tree.
QString binDir();
QString sourceDir();

bool isRoot();

// Writes bytes to a file, creating parent folders; returns false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Runs a program to completion (no shell); returns its exit code, -1 when it could not start or timed out.
int runProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr,
               int timeoutMs = 120000);

}  // namespace vantel::test
