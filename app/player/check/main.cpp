// Makes one media player and says whether the media backend gave a working one: 0 when it did, 3 when it gave a
// player that cannot play. A backend without its plugins crashes here, in this process, not in the application's.
#include <QCoreApplication>
#include <QMediaPlayer>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QMediaPlayer player;
  return player.isAvailable() ? 0 : 3;
}
