/*
 * Checks the figures drawn from a card in two stages: counted() gives sizes and file counts alone,
 * read() adds the RAW and JPEG twins and the capture dates. Both tests start from the same
 * six-file card, so their figures can be compared: five shots when counted, four once read.
 */
#include "app/screens/import/card_facts.h"

#include "app/screens/import/tests/screens_fixture.h"

#include <gtest/gtest.h>

namespace {

// Two clips, a RAW and its JPEG, a sound and a sidecar; the clips and the RAW with capture dates.
DetectedCard sampleCard() {
  DetectedCard c;
  // The sidecar's date, 1 June, is the earliest set here, so a first day that took it in would
  // differ from the expected ones.
  c.inspection.files = {ScreensTest::file(QStringLiteral("DCIM/A001.MP4"), MediaKind::video, 4'000),
                        ScreensTest::file(QStringLiteral("DCIM/A002.MP4"), MediaKind::video, 2'000),
                        ScreensTest::file(QStringLiteral("DCIM/IMG_1.CR3"), MediaKind::photo, 300),
                        ScreensTest::file(QStringLiteral("DCIM/IMG_1.JPG"), MediaKind::photo, 80),
                        ScreensTest::file(QStringLiteral("SOUND/S1.WAV"), MediaKind::audio, 500,
                                          QDateTime(QDate(2025, 6, 12), QTime(23, 0))),
                        ScreensTest::file(QStringLiteral("DCIM/A001.XML"), MediaKind::sidecar, 4,
                                          QDateTime(QDate(2025, 6, 1), QTime(8, 0)))};
  c.infos[c.inspection.files[0].path].captureDate = QDateTime(QDate(2025, 6, 14), QTime(9, 0));
  c.infos[c.inspection.files[1].path].captureDate = QDateTime(QDate(2025, 6, 14), QTime(18, 30));
  c.infos[c.inspection.files[2].path].captureDate = QDateTime(QDate(2025, 6, 13), QTime(7, 15));
  return c;
}

TEST(CardFacts, CountingAloneGivesTheSizeAndTheFilesButNoDates) {
  const CardFacts f = CardFacts::counted(sampleCard());
  EXPECT_EQ(f.count.video, 2);
  EXPECT_EQ(f.count.photo, 2);
  EXPECT_EQ(f.count.audio, 1);
  EXPECT_EQ(f.shots, 5) << "before the twins are read, a RAW and its JPEG are two shots";
  EXPECT_EQ(f.nonSidecar, 5);
  // The sidecar's 4 bytes are in the total, 6,884, though the file is left out of nonSidecar.
  EXPECT_EQ(f.cardBytes, 4'000 + 2'000 + 300 + 80 + 500 + 4);
  EXPECT_FALSE(f.firstDay);
  EXPECT_FALSE(f.oldest);
  EXPECT_TRUE(f.twins.isEmpty());
}

TEST(CardFacts, ReadingTakesTheTwinsAndTheCaptureSpanMovedByTheClockFix) {
  // The offset is added to capture dates, not to the sound's modification date. Two days added
  // move the RAW from 13 to 15 June, and the sound, still on 12 June at 23:00, opens the first
  // day. One day taken off puts the RAW on 12 June at 07:15, ahead of the sound, so firstDay and
  // oldest agree.
  const struct {
    const char* name;
    double offset;  // seconds
    QDateTime firstDay, oldest, newest;
  } cases[] = {
      // The sound has no capture date: its modification date counts for the first day, not for the span; the
      // sidecar counts for neither.
      {"as shot", 0, QDateTime(QDate(2025, 6, 12), QTime(23, 0)), QDateTime(QDate(2025, 6, 13), QTime(7, 15)),
       QDateTime(QDate(2025, 6, 14), QTime(18, 30))},
      {"a clock two days behind", 2 * 86'400.0, QDateTime(QDate(2025, 6, 12), QTime(23, 0)),
       QDateTime(QDate(2025, 6, 15), QTime(7, 15)), QDateTime(QDate(2025, 6, 16), QTime(18, 30))},
      {"a clock a day ahead", -86'400.0, QDateTime(QDate(2025, 6, 12), QTime(7, 15)),
       QDateTime(QDate(2025, 6, 12), QTime(7, 15)), QDateTime(QDate(2025, 6, 13), QTime(18, 30))},
  };
  for (const auto& c : cases) {
    DetectedCard card = sampleCard();
    card.clockOffset = c.offset;
    const CardFacts f = CardFacts::read(card, CacheKey{QStringLiteral("k")});
    EXPECT_EQ(f.key, CacheKey{QStringLiteral("k")}) << c.name;
    EXPECT_EQ(f.twins.size(), 1) << c.name;
    EXPECT_EQ(f.shots, 4) << c.name << ": the RAW and its JPEG are one shot";
    EXPECT_EQ(f.cardBytes, CardFacts::counted(card).cardBytes) << c.name;
    // The three dates are optional: the assertion ends the test before an empty one is
    // dereferenced below.
    ASSERT_TRUE(f.firstDay && f.oldest && f.newest) << c.name;
    EXPECT_EQ(*f.firstDay, c.firstDay) << c.name;
    EXPECT_EQ(*f.oldest, c.oldest) << c.name;
    EXPECT_EQ(*f.newest, c.newest) << c.name;
  }
}

}  // namespace
