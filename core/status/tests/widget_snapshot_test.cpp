/*
 * Checks that a widget snapshot survives encoding and decoding, which malformed files decode
 * refuses, and that save either replaces the stored file whole or leaves the last one readable.
 * The first test works in memory; the other two write to the path given by WidgetSnapshot::url,
 * one under a temporary home folder and one with the disk missing. save reports failure by
 * throwing, so callers have to be ready for an exception.
 */
#include "core/status/widget_snapshot.h"
#include "tests/support/absent_disk.h"
#include "tests/support/disk_room.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sets the optional members too, so the round trip covers them. 0.25 is exact in binary, so
// comparing it after decoding is reliable.
WidgetSnapshot sample() {
  WidgetSnapshot s;
  s.event = true;
  s.title = QStringLiteral("Événement · P-Mariage");
  s.level = 3;
  s.headline = QStringLiteral("Tout est en double ✓");
  s.progress = 0.25;
  s.progressLabel = QStringLiteral("Copie vers Sauvegarde");
  s.lines = {{QStringLiteral("2 carte(s) · 1 formatable(s)"), 1}, {QStringLiteral("x"), -1}};
  s.disks = {{QStringLiteral("Travail"), QStringLiteral("T7"), QStringLiteral("1,2 To"), 0}};
  s.updated = QDateTime::fromString(QStringLiteral("2024-06-01T09:30:00Z"), Qt::ISODate);
  return s;
}

TEST(WidgetSnapshot, RoundTripAndWhatReadersTolerate) {
  EXPECT_EQ(WidgetSnapshot::decode(sample().encode()), sample());
  WidgetSnapshot bare = sample();
  bare.progress.reset();
  bare.progressLabel.reset();
  const QByteArray bytes = bare.encode();
  // Unset members leave their keys out. Searching for progress also finds progressLabel, so one
  // check covers both.
  EXPECT_FALSE(bytes.contains("progress"));
  EXPECT_EQ(WidgetSnapshot::decode(bytes), bare);

  // Left without its closing brace so that rows can add members before closing it.
  const QByteArray base =
      R"({"event":false,"title":"T","level":7,"headline":"H","lines":[],"disks":[],"updated":"2024-06-01T09:30:00Z")";
  // Null counts as missing for the optional members, and unknown keys are ignored. A missing list,
  // a value of the wrong type, a line without its level, or a time with fractions or without T and
  // Z refuses the whole file, not just that member.
  const struct {
    QByteArray json;
    bool reads;
  } cases[] = {
      {base + "}", true},
      {base + R"(,"progress":null,"progressLabel":null})", true},
      {base + R"(,"autre":1})", true},
      {R"({"event":false,"title":"T","level":0,"headline":"H","disks":[],"updated":"2024-06-01T09:30:00Z"})", false},
      {R"({"event":false,"title":"T","level":0,"headline":"H","lines":[],"updated":"2024-06-01T09:30:00Z"})", false},
      {R"({"event":false,"title":"T","level":0,"headline":"H","lines":[],"disks":[],"updated":"2024-06-01T09:30:00.5Z"})",
       false},
      {R"({"event":false,"title":"T","level":0,"headline":"H","lines":[],"disks":[],"updated":"2024-06-01 09:30:00"})",
       false},
      {R"({"event":"non","title":"T","level":0,"headline":"H","lines":[],"disks":[],"updated":"2024-06-01T09:30:00Z"})",
       false},
      {R"({"event":false,"title":"T","level":0,"headline":"H","lines":[{"text":"a"}],"disks":[],"updated":"2024-06-01T09:30:00Z"})",
       false},
      {"pas du json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WidgetSnapshot::decode(c.json).has_value(), c.reads) << c.json.constData();
  EXPECT_EQ(WidgetSnapshot::decode(base + "}")->level, 7);  // outside 0 to 2: kept as it is

  EXPECT_EQ(WidgetSnapshot::placeholder().headline, QStringLiteral("Ouvre Vantel Studio une fois"));
  EXPECT_EQ(WidgetSnapshot::placeholder().level, -1);
}

TEST(WidgetSnapshot, SavedWholeInTheSupportFolder) {
  QTemporaryDir home;
  const QByteArray old = qgetenv("HOME");
  // Has to come before url() is called. XDG_DATA_HOME is cleared because on Linux it takes
  // precedence over HOME and would send the file to the real data folder.
  qputenv("HOME", home.path().toUtf8());
  qunsetenv("XDG_DATA_HOME");
  const QString file = WidgetSnapshot::url();
  EXPECT_TRUE(file.startsWith(home.path())) << file.toStdString();
  EXPECT_TRUE(file.endsWith(QStringLiteral("/widget.json")));
  sample().save();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(WidgetSnapshot::decode(f.readAll()), sample());
  f.close();

  // A disk that fills while the next one is written: the save fails and the widget still reads the last one.
  WidgetSnapshot longer = sample();
  longer.headline = QString(400, u'x');
  bool thrown = false;
  {
    // Leaves 16 bytes more than the first file takes, while the 400-character headline adds over
    // 300, so the second write can't fit. The block ends the room's life before the file is read
    // again.
    const DiskRoom room(sample().encode().size() + 16);
    ASSERT_TRUE(room.ok());
    try {
      longer.save();
    } catch (const std::exception&) {
      thrown = true;
    }
  }
  EXPECT_TRUE(thrown);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The failed save left the earlier file complete, neither cut short nor half replaced.
  EXPECT_EQ(WidgetSnapshot::decode(f.readAll()), sample());
  qputenv("HOME", old);
}

// The application folder on a disk that is not plugged in: the save fails and leaves nothing in the disk's empty
// folder; once the disk is back the next save writes the file.
TEST(WidgetSnapshot, NotSavedWhileTheApplicationFoldersDiskIsAway) {
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  EXPECT_THROW(sample().save(), std::exception);
  EXPECT_EQ(disk.written(), QStringList());
  disk.plugIn();
  // The same call as before, with no reset in between: a failed save must not get in the way of
  // the next one.
  sample().save();
  EXPECT_EQ(WidgetSnapshot::decode(vantel::test::readFile(WidgetSnapshot::url())), sample());
}

}  // namespace
