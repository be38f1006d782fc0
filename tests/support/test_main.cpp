// Test entry: every test process runs under a HOME of its own so no test touches a user's data.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#ifdef VANTEL_TEST_GUI
#include <QApplication>
#endif

#include <cstdlib>
#include <string>

namespace {

std::string g_home;

void isolateHome() {
  char pattern[] = "/tmp/vantel-test-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (!dir) std::abort();
  g_home = dir;
  ::setenv("HOME", dir, 1);
  ::setenv("XDG_DATA_HOME", (g_home + "/.local/share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (g_home + "/.config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (g_home + "/.cache").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (g_home + "/.local/state").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("AVAHI_COMPAT_NOWARN", "1", 1);
  ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 1);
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
  isolateHome();
  ::testing::InitGoogleTest(&argc, argv);
#ifdef VANTEL_TEST_GUI
  QApplication app(argc, argv);
#else
  // Offscreen GUI application: fonts and images (PDF reports, thumbnails) need one.
  QGuiApplication app(argc, argv);
#endif
  QCoreApplication::setApplicationName(QStringLiteral("Vantel Studio"));
  QCoreApplication::setOrganizationName(QStringLiteral("Vantel Studio"));
  const int rc = RUN_ALL_TESTS();
  if (!qEnvironmentVariableIsSet("VANTEL_KEEP_TEST_HOME")) QDir(QString::fromStdString(g_home)).removeRecursively();
  return rc;
}
