// A stock Debian where the media backend's plugins are missing: clicking a clip in the library shows why it cannot
// be played, in the player's place, and the rest of the detail works.
#include "app/screens/library/tests/playback_fixture.h"

TEST_F(PlaybackTest, WithoutTheBackendsPluginsTheDetailSaysSo) {
  qputenv("QT_MEDIA_BACKEND", "gstreamer");
  withoutGStreamerPlugins();
  withoutSound();
  expectTheMessageInstead(clickTheClip(), QStringLiteral("GStreamer"));
}
