// Nothing names a media backend and GStreamer has no plugins: the clip plays all the same, through FFmpeg.
#include "app/screens/library/tests/playback_fixture.h"

TEST_F(PlaybackTest, WithNoBackendNamedTheClipPlaysThroughFFmpeg) {
  qunsetenv("QT_MEDIA_BACKEND");
  withoutGStreamerPlugins();
  withoutSound();
  expectItPlays(clickTheClip());
  EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg"));
}
