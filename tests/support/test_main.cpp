// Test entry: every test process runs under a HOME of its own so no test touches a user's data.
#include "platform/shared_pool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#ifdef VANTEL_TEST_GUI
#include <QApplication>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_home;

// The one screen of a test: 1920 × 1080, as most desks have, or the size a case asks for in a run of its own
// (tests/support/screen_of.h), written "1024x768".
void oneScreen() {
  int width = 1920;
  int height = 1080;
  if (const char* asked = std::getenv("VANTEL_TEST_SCREEN")) std::sscanf(asked, "%dx%d", &width, &height);
  const std::string file = g_home + "/ecran.json";
  std::ofstream(file) << "{\"screens\": [{\"name\": \"Ecran\", \"x\": 0, \"y\": 0, \"width\": " << width
                      << ", \"height\": " << height << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96}]}\n";
  ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).c_str(), 1);
}

void isolateHome() {
  // A test run again inside host copies of its own ends with its pid namespace, its home's watcher with it: its home
  // is made inside the first run's, which goes with that one.
  const char* base = std::getenv("VANTEL_TEST_HOME_BASE");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantel-test-XXXXXX";
  const char* dir = ::mkdtemp(pattern.data());
  if (!dir) std::abort();
  g_home = dir;
  ::setenv("HOME", dir, 1);
  ::setenv("XDG_DATA_HOME", (g_home + "/.local/share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (g_home + "/.config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (g_home + "/.cache").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (g_home + "/.local/state").c_str(), 1);
  // What the test's programs put in a temporary or runtime folder (sockets, Qt's and PulseAudio's runtime folders,
  // scratch files) goes with its home instead of staying in the shared /tmp.
  // The temporary folder is open to every account as /tmp is (a test's daemons run as others), the runtime folder
  // only to its user, as the desktop's is.
  ::chmod(dir, 0711);
  const std::string tmp = g_home + "/tmp";
  if (::mkdir(tmp.c_str(), 0700) == 0 && ::chmod(tmp.c_str(), 01777) == 0) ::setenv("TMPDIR", tmp.c_str(), 1);
  // A runtime folder given by the session, or by a test to the computer it starts, stays.
  const std::string run = g_home + "/run";
  if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && ::mkdir(run.c_str(), 0700) == 0)
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  oneScreen();
  ::setenv("AVAHI_COMPAT_NOWARN", "1", 1);
  ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 1);
}

// Mounts a test makes as root (loop images, FUSE cards) live in a mount namespace of the test process's own, so that
// however the process ends, nothing it mounted stays on the host. Only a process that ctest started does so: a test
// program that a test starts as another computer stays in that computer's namespace, where the daemons it talks to
// (GVfs, smbd) mount what it must see; its mounts still end with the first one's namespace.
bool startedByCtest() {
  std::ifstream comm("/proc/" + std::to_string(::getppid()) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name == "ctest";
}

void privateMounts() {
  if (::geteuid() != 0 || !startedByCtest() || ::unshare(CLONE_NEWNS) != 0) return;
  ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

// A mount point as /proc/self/mountinfo writes it, its blanks and backslashes in octal.
std::string unescaped(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      out += char(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

void detachMountsUnder(const std::string& root) {
  std::vector<std::string> points;
  std::ifstream info("/proc/self/mountinfo");
  for (std::string line; std::getline(info, line);) {
    size_t at = 0;
    for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
    if (at == std::string::npos) continue;
    const size_t end = line.find(' ', at + 1);
    const std::string point = unescaped(line.substr(at + 1, end - at - 1));
    if (point == root || point.rfind(root + "/", 0) == 0) points.push_back(point);
  }
  // The deepest first: a mount inside another one goes before it.
  for (auto it = points.rbegin(); it != points.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// A test ends another computer it started in a network namespace with everything still in that namespace, this
// watcher too, which may then leave the home half removed: it needs no network, so it takes one of its own. The
// first test process of a run names its network for those it starts.
std::string ownNetwork() {
  struct stat own {};
  return ::stat("/proc/self/ns/net", &own) == 0 ? std::to_string(own.st_dev) + ':' + std::to_string(own.st_ino)
                                                : std::string();
}

void nameFirstNetwork() { ::setenv("VANTEL_TEST_FIRST_NETWORK", ownNetwork().c_str(), 0); }

void leaveSweptNetwork() {
  const char* first = std::getenv("VANTEL_TEST_FIRST_NETWORK");
  const std::string own = ownNetwork();
  if (first && *first && !own.empty() && own != first) ::unshare(CLONE_NEWNET);
}

// The home goes when the test process goes, even killed or ended by _exit: a child of its own waits for the end of
// a pipe whose other end only this process holds, then takes away what is mounted under the home and the home.
void removeHomeAtTheEnd() {
  if (qEnvironmentVariableIsSet("VANTEL_KEEP_TEST_HOME")) return;
  int ends[2], left[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  if (::pipe2(left, O_CLOEXEC) != 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    ::setsid();
    leaveSweptNetwork();
    // Out of the network a test sweeps: the test may go on, and end, from here.
    ::close(left[0]);
    ::close(left[1]);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    ::close(ends[1]);
    char byte = 0;
    for (;;) {
      const ssize_t got = ::read(ends[0], &byte, 1);
      if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    // A process the test started may still be writing in the home when the test ends, or be another computer of
    // the test whose own home is inside this one and goes only when that computer ends: try again, often at first,
    // then every second for a minute, until the home is gone. Nothing waits for this process.
    struct stat seen {};
    for (int round = 0; round < 110 && ::lstat(g_home.c_str(), &seen) == 0; ++round) {
      if (round > 0) ::usleep(round < 50 ? 100 * 1000 : 1000 * 1000);
      detachMountsUnder(g_home);
      ::nftw(g_home.c_str(), removeEntry, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    }
    ::_exit(0);
  }
  ::close(ends[0]);
  ::close(left[1]);
  if (watcher < 0) {
    ::close(ends[1]);
  } else {
    // A computer of a test that ends at once would otherwise leave its watcher in the network its test sweeps, where
    // it is ended with the rest before it could leave, and the home would stay.
    pollfd done{left[0], POLLIN, 0};
    while (::poll(&done, 1, 10'000) < 0 && errno == EINTR) {
    }
  }
  ::close(left[0]);
}

}  // namespace

#ifdef VANTEL_TSAN_OPTIONS
// Read by ThreadSanitizer before main; TSAN_OPTIONS from the environment still wins.
extern "C" const char* __tsan_default_options() { return VANTEL_TSAN_OPTIONS; }
#endif

#ifdef VANTEL_ASAN_BUILD
// Libraries that keep what they allocate until the process ends, not ours to free: libfuse the buffers of a session
// that a test's failing card ends on purpose, the HEVC encoder under libheif its parameters, FFmpeg (under Qt's
// player) its option dictionaries, Tesseract the word lists it loads with a language and does not free at its end.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfuse3.so\nleak:libx265.so\nleak:libavutil.so\nleak:libavformat.so\nleak:libavcodec.so\n"
         "leak:libtesseract.so\n";
}
#endif

int main(int argc, char** argv) {
  privateMounts();
  nameFirstNetwork();
  isolateHome();
  removeHomeAtTheEnd();
  ::testing::InitGoogleTest(&argc, argv);
#ifdef VANTEL_TEST_GUI
  QApplication app(argc, argv);
#else
  // Offscreen GUI application: fonts and images (PDF reports, thumbnails) need one.
  QGuiApplication app(argc, argv);
#endif
  // The pool as the application sizes it.
  SharedPool::size();
  QCoreApplication::setApplicationName(QStringLiteral("Vantel Studio"));
  QCoreApplication::setOrganizationName(QStringLiteral("Vantel Studio"));
  return RUN_ALL_TESTS();
}
