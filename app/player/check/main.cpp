// Makes one media player and says whether the media backend gave a working one: 0 when it did, 3 when it gave a
// player that cannot play. A backend without its plugins crashes here, in this process, not in the application's.
#include <QCoreApplication>
#include <QMediaPlayer>

// Read by the sanitizers of a checked build only: what the backend keeps until the process ends, and races inside
// the backend's own threads, are no answer of the trial.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
extern "C" const char* __tsan_default_options() { return "report_bugs=0"; }

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QMediaPlayer player;
  return player.isAvailable() ? 0 : 3;
}
