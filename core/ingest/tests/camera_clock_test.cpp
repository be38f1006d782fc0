/*
 * Checks the camera-clock functions by their results: the warning for doubtful dates, the day
 * offset to today, the shift of one date and the shift of a card's records. Dates are built by
 * local() in the system zone, which is set to Zurich before the tests run, so the expected values
 * around daylight-saving changes do not depend on the machine. The offset and single-shift tests
 * also pass a calendar zone explicitly. Card files are plain records here, and none is written to
 * disk.
 */
#include "core/ingest/camera_clock.h"
#include "core/ingest/tests/card_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

using namespace vantel::test;

// Makes GoogleTest show a QString as quoted text when a comparison fails. It stands in the global
// namespace, where QString is, so that argument-dependent lookup finds it.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The Mac's zone is Zurich's here: it has daylight-saving changes (31 March 2024, 27 October 2024).
const bool zurich = [] {
  ::setenv("TZ", "Europe/Zurich", 1);
  ::tzset();
  // The value only gives the constant something to hold; its initialisation is what sets the zone.
  return true;
}();

QDateTime local(int y, int mo, int d, int h, int mi) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::systemTimeZone());
}

const QTimeZone zurichCalendar("Europe/Zurich");

CardFile file(const char* relativePath, MediaKind kind, const QDateTime& modified) {
  return CardFile{QStringLiteral("/media/CARD/") + relativePath, relativePath, 100, modified, kind};
}

}  // namespace

TEST(CameraClock, WarningsInTheirOrderWithTheirDates) {
  // Dates ahead of now and dates from a clock set back to zero share this opening.
  const QString future = "Heure de la caméra à vérifier : des prises de vue sont datées du ";
  // The rows probe both sides of each limit: 13:00 passes at 12:00 but 13:01 warns, 31 December
  // 2014 warns but 1 January 2015 does not, and a last shot 48 h 01 min old warns where 47 h 59
  // min does not. That last warning needs `recent`. Rows with several causes fix the order: future
  // first, then reset, then age.
  const struct {
    QList<QDateTime> dates;
    QDateTime now;
    bool recent;
    std::optional<QString> text;
  } cases[] = {
      {{}, local(2024, 5, 1, 12, 0), true, std::nullopt},
      {{local(2024, 5, 1, 12, 59), local(2024, 4, 30, 8, 0)}, local(2024, 5, 1, 12, 0), false, std::nullopt},
      {{local(2024, 5, 1, 13, 0)}, local(2024, 5, 1, 12, 0), false, std::nullopt},
      {{local(2024, 5, 1, 13, 1)}, local(2024, 5, 1, 12, 0), false, future + "1 mai 2024 à 13:01, dans le futur."},
      {{local(2014, 6, 1, 9, 0), local(2024, 5, 3, 7, 5)},
       local(2024, 5, 1, 12, 0),
       true,
       future + "3 mai 2024 à 07:05, dans le futur."},
      {{local(2024, 1, 2, 10, 0), local(2014, 12, 31, 23, 59)},
       local(2024, 5, 1, 12, 0),
       true,
       future + "31 décembre 2014 à 23:59. L'horloge a sans doute été remise à zéro."},
      {{local(2015, 1, 1, 0, 0)}, local(2024, 5, 1, 12, 0), false, std::nullopt},
      {{local(2024, 5, 8, 11, 59), local(2024, 5, 7, 9, 0)},
       local(2024, 5, 10, 12, 0),
       true,
       "Heure de la caméra à vérifier : la dernière prise de vue date du 8 mai 2024 à 11:59, alors que la carte "
       "vient du tournage."},
      {{local(2024, 5, 8, 12, 1)}, local(2024, 5, 10, 12, 0), true, std::nullopt},
      {{local(2024, 5, 8, 11, 59)}, local(2024, 5, 10, 12, 0), false, std::nullopt},
  };
  // The row's first date, or "none", tells which case failed.
  for (const auto& c : cases)
    EXPECT_EQ(CameraClock::warning(c.dates, c.now, c.recent), c.text)
        << (c.dates.isEmpty() ? "none" : c.dates.first().toString(Qt::ISODate).toStdString());
  // A date written in UTC is shown in local time.
  EXPECT_EQ(CameraClock::warning({QDateTime(QDate(2024, 5, 1), QTime(11, 1), QTimeZone::utc())},
                                 local(2024, 5, 1, 12, 0), false),
            future + "1 mai 2024 à 13:01, dans le futur.");
}

// The offset counts changes of date, not elapsed time: 1 March 23:30 to 3 March 00:10 is under 25
// hours yet gives two days.
TEST(CameraClock, OffsetToTodayCountsCalendarDays) {
  EXPECT_EQ(CameraClock::offsetToToday(local(2024, 3, 1, 23, 30), local(2024, 3, 3, 0, 10), zurichCalendar),
            2 * 86400.0);
  // The shot is almost 23 hours ahead, but on the same date, so nothing is added.
  EXPECT_EQ(CameraClock::offsetToToday(local(2024, 3, 3, 23, 0), local(2024, 3, 3, 0, 10), zurichCalendar), 0.0);
  // Fifteen minutes across midnight make a whole day, negative because the shot's date is the
  // later one.
  EXPECT_EQ(CameraClock::offsetToToday(local(2024, 3, 4, 0, 5), local(2024, 3, 3, 23, 50), zurichCalendar), -86400.0);
  // Across the spring change the count is still in days.
  EXPECT_EQ(CameraClock::offsetToToday(local(2024, 3, 30, 10, 0), local(2024, 4, 2, 9, 0), zurichCalendar),
            3 * 86400.0);
  // The calendar's zone decides where days begin: 00:30 in Zurich is still the day before in UTC.
  EXPECT_EQ(CameraClock::offsetToToday(local(2024, 3, 1, 23, 30), local(2024, 3, 2, 0, 30), QTimeZone::utc()), 0.0);
  EXPECT_EQ(CameraClock::offsetToToday(local(2024, 3, 1, 23, 30), local(2024, 3, 2, 0, 30), zurichCalendar), 86400.0);
}

TEST(CameraClock, ShiftAddsCalendarDaysThenSeconds) {
  // The offset splits into two calendar days, to 3 May 10:00, and a remainder of one hour.
  EXPECT_EQ(CameraClock::shift(local(2024, 5, 1, 10, 0), 2 * 86400 + 3600, zurichCalendar), local(2024, 5, 3, 11, 0));
  // Two days over the spring change: 47 hours pass, the wall clock stays at 10:00.
  const QDateTime moved = CameraClock::shift(local(2024, 3, 30, 10, 0), 2 * 86400, zurichCalendar);
  EXPECT_EQ(moved, local(2024, 4, 1, 10, 0));
  // The hour skipped on 31 March is missing from the 48.
  EXPECT_EQ(local(2024, 3, 30, 10, 0).secsTo(moved), 47 * 3600);
  // One and a half days back: a calendar day to 31 March 10:00, then 12 real hours, to 21:00 on the 30th.
  EXPECT_EQ(CameraClock::shift(local(2024, 4, 1, 10, 0), -1.5 * 86400, zurichCalendar), local(2024, 3, 30, 21, 0));
  // An offset that is not finite, or too large for a date, must leave the date as it was.
  for (double odd : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e300})
    EXPECT_EQ(CameraClock::shift(local(2024, 5, 1, 10, 0), odd, zurichCalendar), local(2024, 5, 1, 10, 0)) << odd;
}

TEST(CameraClock, ShiftingACardMovesEveryShotAndLeavesSidecars) {
  const QDateTime modified = local(2024, 3, 30, 10, 0);
  const QList<CardFile> files{file("DCIM/100CANON/MVI_0001.MP4", MediaKind::video, modified),
                              file("DCIM/100CANON/IMG_0002.JPG", MediaKind::photo, modified),
                              file("DCIM/100CANON/MVI_0001.THM", MediaKind::sidecar, modified)};
  MediaInfo photo;
  photo.captureDate = local(2024, 3, 29, 18, 30);
  photo.cameraModel = QStringLiteral("Canon EOS R5 C");
  // A record whose path is not among the card's files; the shift must leave it alone.
  MediaInfo elsewhere;
  elsewhere.captureDate = local(2020, 1, 1, 0, 0);
  // The video, files[0], has no record on purpose, so the shift has to start from its modification
  // date.
  const QHash<QString, MediaInfo> infos{{files[1].path, photo}, {"/other/C0001.MP4", elsewhere}};

  // A zero offset adds no record for the video either: the two given ones come back.
  const auto unchanged = CameraClock::shifted(infos, files, 0);
  EXPECT_EQ(unchanged.size(), 2);
  EXPECT_EQ(describeInfo(unchanged.value(files[1].path)), describeInfo(photo));
  EXPECT_TRUE(CameraClock::shifted(infos, {}, 86400).keys() == infos.keys());

  const auto moved = CameraClock::shifted(infos, files, 2 * 86400);
  // The two given records and a new one for the video; the sidecar gets none.
  EXPECT_EQ(moved.size(), 3);
  // The new record holds only the modification date moved from 30 March 10:00 to 1 April 10:00,
  // across the spring change.
  EXPECT_EQ(describeInfo(moved.value(files[0].path)),
            describeInfo(MediaInfo{local(2024, 4, 1, 10, 0), {}, {}, {}, {}, {}, {}, {}, {}, {}}));
  // The photo moves from its own capture date, 29 March 18:30, and not from the file's
  // modification date.
  EXPECT_EQ(moved.value(files[1].path).captureDate, local(2024, 3, 31, 18, 30));
  EXPECT_EQ(moved.value(files[1].path).cameraModel, photo.cameraModel);
  EXPECT_FALSE(moved.contains(files[2].path));
  EXPECT_EQ(moved.value("/other/C0001.MP4").captureDate, elsewhere.captureDate);
}
