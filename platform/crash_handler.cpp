#include "platform/crash_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CrashHandler {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kPath = 4096;
constexpr int kFolders = 32;

// Everything the handler reads, formatted before any crash.
char g_folders[kFolders][kPath];  // the folder and its ancestors, outermost first
int g_folderCount = 0;
char g_name[256];
char g_header[8192];
size_t g_headerLength = 0;
volatile sig_atomic_t g_inside = 0;
alignas(16) char g_altStack[64 * 1024];

// A small text buffer the handler fills without the C library's allocating functions.
struct Line {
  char text[kPath + 512];
  size_t n = 0;
  void add(const char* s) {
    while (*s && n + 1 < sizeof text) text[n++] = *s++;
    text[n] = 0;
  }
  void addNumber(unsigned long long v, int width = 0) {
    char digits[24];
    int d = 0;
    do {
      digits[d++] = char('0' + v % 10);
      v /= 10;
    } while (v && d < 24);
    while (d < width && d < 24) digits[d++] = '0';
    while (d > 0 && n + 1 < sizeof text) text[n++] = digits[--d];
    text[n] = 0;
  }
  void addHex(unsigned long long v) {
    add("0x");
    char digits[17];
    int d = 0;
    do {
      digits[d++] = "0123456789abcdef"[v & 0xf];
      v >>= 4;
    } while (v);
    while (d > 0 && n + 1 < sizeof text) text[n++] = digits[--d];
    text[n] = 0;
  }
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without locks or time zones.
void civil(long long days, long long& y, unsigned& m, unsigned& d) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = unsigned(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = (long long)yoe + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

void addStamp(Line& line, long long t, bool iso) {
  long long days = t / 86400, rest = t % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  long long y;
  unsigned m, d;
  civil(days, y, m, d);
  line.addNumber((unsigned long long)y, 4);
  line.add("-");
  line.addNumber(m, 2);
  line.add("-");
  line.addNumber(d, 2);
  line.add(iso ? "T" : "-");
  line.addNumber((unsigned long long)(rest / 3600), 2);
  if (iso) line.add(":");
  line.addNumber((unsigned long long)(rest / 60 % 60), 2);
  if (iso) line.add(":");
  line.addNumber((unsigned long long)(rest % 60), 2);
  if (iso) line.add("Z");
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
  }
  return "?";
}

void writeText(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= size_t(n);
  }
}

void onFatal(int sig, siginfo_t* info, void*) {
  if (!g_inside) {
    g_inside = 1;
    for (int i = 0; i < g_folderCount; ++i) ::mkdir(g_folders[i], 0700);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    Line path;
    path.add(g_folders[g_folderCount - 1]);
    path.add("/");
    path.add(g_name);
    path.add("-");
    addStamp(path, now.tv_sec, false);
    path.add("-");
    path.addNumber((unsigned long long)::getpid());
    path.add(".crash");
    const int fd = ::open(path.text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      Line head;
      head.add("Date : ");
      addStamp(head, now.tv_sec, true);
      head.add("\nSignal : ");
      head.add(signalName(sig));
      head.add(" (");
      head.addNumber((unsigned long long)sig);
      head.add(")");
      // The faulting address, when the fault is the processor's (not a signal sent by another process).
      if (info && info->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE)) {
        head.add(", adresse ");
        head.addHex((unsigned long long)info->si_addr);
      }
      head.add("\nProcessus : ");
      head.addNumber((unsigned long long)::getpid());
      head.add("\n");
      writeText(fd, head.text, head.n);
      writeText(fd, g_header, g_headerLength);
      static const char trace[] = "\nPile d'appels :\n";
      writeText(fd, trace, sizeof trace - 1);
      void* frames[128];
      const int count = ::backtrace(frames, 128);
      ::backtrace_symbols_fd(frames, count, fd);
      writeText(fd, "\n", 1);
      ::fsync(fd);
      ::close(fd);
    }
  }
  // The signal ends the process as it would have without us (SA_RESETHAND put the default action back).
  ::raise(sig);
}

void copyInto(char* to, size_t size, const QByteArray& from) {
  const size_t n = std::min(size - 1, size_t(from.size()));
  std::memcpy(to, from.constData(), n);
  to[n] = 0;
}

}  // namespace

QByteArray stem(const QByteArray& name, long long epochSeconds, long pid) {
  Line line;
  line.add(name.constData());
  line.add("-");
  addStamp(line, epochSeconds, false);
  line.add("-");
  line.addNumber((unsigned long long)pid);
  return QByteArray(line.text, qsizetype(line.n));
}

void install(const QString& folder, const QString& name, const QByteArray& header) {
  // The folder and every ancestor, so the handler can make a folder that a reset moved away.
  QStringList chain;
  for (QString f = QDir::cleanPath(QDir(folder).absolutePath()); f.size() > 1; f = QFileInfo(f).path())
    chain.prepend(f);
  while (chain.size() > kFolders) chain.removeFirst();
  g_folderCount = 0;
  for (const QString& f : chain) copyInto(g_folders[g_folderCount++], kPath, QFile::encodeName(f));
  if (g_folderCount == 0) return;
  copyInto(g_name, sizeof g_name, QFile::encodeName(name));
  copyInto(g_header, sizeof g_header, header);
  g_headerLength = std::strlen(g_header);

  // backtrace() loads its unwinder on first use, which allocates: do that now, not in the handler.
  void* warm[4];
  ::backtrace(warm, 4);

  // A stack overflow leaves no stack for the handler: give it one of its own.
  stack_t alt{};
  alt.ss_sp = g_altStack;
  alt.ss_size = sizeof g_altStack;
  ::sigaltstack(&alt, nullptr);

  struct sigaction sa {};
  sa.sa_sigaction = onFatal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

}  // namespace CrashHandler
