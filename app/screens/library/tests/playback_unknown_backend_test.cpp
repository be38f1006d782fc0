// The media backend named by the environment does not exist: clicking a clip shows the message, nothing crashes.
#include "app/screens/library/tests/playback_fixture.h"

TEST_F(PlaybackTest, ABackendThatDoesNotExistGivesTheMessage) {
  qputenv("QT_MEDIA_BACKEND", "nonexistent");
  withoutSound();
  expectTheMessageInstead(clickTheClip(), QStringLiteral("nonexistent"));
}
