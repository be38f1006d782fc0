// Dies of a fatal signal with the crash handler installed: crash_helper <folder> <secret> [segv|abort|overflow].
// The secret is held in memory, in the environment and on the command line, so a report can be checked for it.
#include "platform/crash_handler.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
volatile int* g_nowhere = nullptr;
char g_secret[256];

[[gnu::noinline]] int deeper(int n) {
  volatile char pad[512];
  pad[0] = char(n);
  return n > 0 ? deeper(n - 1) + pad[0] : *g_nowhere;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::strncpy(g_secret, argv[2], sizeof g_secret - 1);
  ::setenv("VANTEL_TEST_SECRET", g_secret, 1);
  CrashHandler::install(QString::fromLocal8Bit(argv[1]), QStringLiteral("Vantel Studio"),
                        QByteArray("Application : Vantel Studio 0.1.0 (1)\n"));
  const char* how = argc > 3 ? argv[3] : "segv";
  if (std::strcmp(how, "abort") == 0) std::abort();
  if (std::strcmp(how, "overflow") == 0) return deeper(1 << 30);
  return *g_nowhere;
}
