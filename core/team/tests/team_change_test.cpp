#include "core/team/team_change.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QDateTime utc(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), QTimeZone::utc());
}

TeamChange fileChange(int i) {
  TeamChange c = TeamChange::of(TeamChange::Kind::file);
  c.date = utc(2026, 5, 1, 10, 0, 0, 250);
  c.volume = QStringLiteral("UUID-T7");
  c.path = QStringLiteral("P-Mariage/2-RUSHS/A%1.MOV").arg(i);
  c.project = QStringLiteral("P-Mariage");
  c.mediaKind = QStringLiteral("video");
  c.size = std::numeric_limits<qint64>::max() - i;
  c.modified = utc(2026, 4, 30, 18, 5, 7, 500);
  c.captureDate = utc(1969, 7, 20, 20, 17);
  c.camera = QStringLiteral("FX6 « B »");
  c.duration = 12.48;
  c.width = 3840;
  c.height = 2160;
  c.fps = 25;
  c.codec = QStringLiteral("XAVC");
  c.xxh64 = QStringLiteral("ef46db3751d8e999");
  c.keywords = QStringList{QStringLiteral("mariée"), QStringLiteral("église")};
  return c;
}

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(TeamChange, AChangeIsWrittenWithItsFieldsOnlyAndReadBackEqual) {
  const TeamChange bare = TeamChange::of(TeamChange::Kind::gone);
  EXPECT_EQ(bare.toJson().keys(), (QStringList{QStringLiteral("date"), QStringLiteral("kind")}));
  TeamChange project = TeamChange::of(TeamChange::Kind::project);
  project.date = utc(1970, 1, 1);
  EXPECT_EQ(project.toJson().value(QLatin1String("date")).toDouble(), -978307200.0);

  TeamChange volume = TeamChange::of(TeamChange::Kind::volume);
  volume.volume = QStringLiteral("UUID-T7");
  volume.role = TeamDiskRole::sauvegarde;
  volume.free = 0;
  TeamChange thumb = TeamChange::of(TeamChange::Kind::thumbnail);
  thumb.thumbnail = QByteArray("\x00\x01\xffHEIF", 7);
  thumb.keywords = QStringList{};
  for (const TeamChange& c : {fileChange(1), volume, thumb, project}) {
    const QByteArray text = QJsonDocument(c.toJson()).toJson(QJsonDocument::Compact);
    const auto back = TeamChange::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(back) << text.toStdString();
    EXPECT_EQ(*back, c) << text.toStdString();
  }
  TeamChange nan = fileChange(1);
  nan.fps = std::nan("");
  EXPECT_THROW(nan.toJson(), TeamError);
}

TEST(TeamChange, ReadingRefusesWrongTypesAndUnknownWordsAndIgnoresUnknownKeys) {
  struct Case {
    const char* json;
    bool reads;
  };
  const Case cases[] = {
      {R"({"kind":"gone","date":1.5})", true},
      {R"({"kind":"gone","date":1.5,"role":null,"extra":[1,2]})", true},
      {R"({"kind":"volume","date":0,"role":"archive"})", true},
      {R"({"kind":"volume","date":0,"role":"studio"})", false},
      {R"({"kind":"teleport","date":0})", false},
      {R"({"date":0})", false},
      {R"({"kind":"gone"})", false},
      {R"({"kind":"gone","date":"2026-05-01"})", false},
      {R"({"kind":"file","date":0,"size":12.5})", false},
      {R"({"kind":"file","date":0,"size":"12"})", false},
      {R"({"kind":"file","date":0,"size":9223372036854775807})", true},
      {R"({"kind":"file","date":0,"size":92233720368547758070})", false},
      {R"({"kind":"file","date":0,"keywords":["a",2]})", false},
      {R"({"kind":"thumbnail","date":0,"thumbnail":"pas du base64 !"})", false},
      {R"({"kind":"file","date":0,"duration":3})", true},
  };
  for (const Case& c : cases) EXPECT_EQ(TeamChange::fromJson(object(c.json)).has_value(), c.reads) << c.json;
  EXPECT_EQ(TeamChange::fromJson(object(R"({"kind":"file","date":0,"size":9223372036854775807})"))->size,
            std::numeric_limits<qint64>::max());
}

TEST(TeamBatch, ChangesAreSealedInRunsBoundToTheirTeamAndSender) {
  const TeamKey key = TeamKey::random();
  QList<TeamChange> changes;
  for (int i = 0; i < 401; ++i) changes.append(fileChange(i));
  const auto packets = TeamBatch::seal(changes, key, 400, QStringLiteral("E1"), QStringLiteral("O2"));
  ASSERT_EQ(packets.size(), 2);
  const auto first = TeamBatch::open(packets[0], key, QStringLiteral("E1"), QStringLiteral("O2"));
  const auto second = TeamBatch::open(packets[1], key, QStringLiteral("E1"), QStringLiteral("O2"));
  EXPECT_EQ(first, changes.mid(0, 400));
  EXPECT_EQ(second, changes.mid(400));
  EXPECT_EQ(TeamBatch::seal(changes.mid(0, 400), key, 400, QStringLiteral("E1"), QStringLiteral("O2")).size(), 1);
  EXPECT_TRUE(TeamBatch::seal({}, key, 400, QStringLiteral("E1"), QStringLiteral("O2")).isEmpty());
  const auto again = TeamBatch::seal(changes.mid(400), key, 400, QStringLiteral("E1"), QStringLiteral("O2"));
  EXPECT_NE(again[0], packets[1]) << "fresh nonces";
  EXPECT_EQ(TeamBatch::open(again[0], key, QStringLiteral("E1"), QStringLiteral("O2")), second);

  // Another team's key, another team, another sender, a cut packet: refused.
  const QByteArray& p = packets[1];
  EXPECT_THROW(TeamBatch::open(p, TeamKey::random(), QStringLiteral("E1"), QStringLiteral("O2")), TeamError);
  EXPECT_THROW(TeamBatch::open(p, key, QStringLiteral("E9"), QStringLiteral("O2")), TeamError);
  EXPECT_THROW(TeamBatch::open(p, key, QStringLiteral("E1"), QStringLiteral("O3")), TeamError);
  EXPECT_THROW(TeamBatch::open(p.left(27), key, QStringLiteral("E1"), QStringLiteral("O2")), TeamError);
  // A batch that names another sender inside is refused even when sealed for this one.
  const TeamBatch lying{1, QStringLiteral("O3"), {fileChange(1)}};
  const QByteArray forged = key.seal(QJsonDocument(lying.toJson()).toJson(), TeamBatch::associated("E1", "O2"));
  EXPECT_THROW(TeamBatch::open(forged, key, QStringLiteral("E1"), QStringLiteral("O2")), TeamError);
  // A later version opens to nothing; one bad change spoils its packet.
  const QByteArray v2 = key.seal(R"({"version":2,"sender":"O2","changes":[{"kind":"gone","date":0}]})",
                                 TeamBatch::associated("E1", "O2"));
  EXPECT_TRUE(TeamBatch::open(v2, key, QStringLiteral("E1"), QStringLiteral("O2")).isEmpty());
  const QByteArray spoiled =
      key.seal(R"({"version":1,"sender":"O2","changes":[{"kind":"gone","date":0},{"kind":"x","date":0}]})",
               TeamBatch::associated("E1", "O2"));
  EXPECT_THROW(TeamBatch::open(spoiled, key, QStringLiteral("E1"), QStringLiteral("O2")), TeamError);
}

TEST(TeamRoles, WordsAndLabels) {
  EXPECT_EQ(toString(TeamDiskRole::sauvegarde), QStringLiteral("sauvegarde"));
  EXPECT_EQ(label(TeamDiskRole::travail), QStringLiteral("Travail"));
  EXPECT_EQ(teamDiskRoleFromString(QStringLiteral("archive")), TeamDiskRole::archive);
  EXPECT_FALSE(teamDiskRoleFromString(QStringLiteral("Archive")));
  EXPECT_EQ(teamRoleFromString(QStringLiteral("lecture")), TeamRole::lecture);
  EXPECT_FALSE(teamRoleFromString(QStringLiteral("root")));
  EXPECT_EQ(toString(TeamRole::admin), QStringLiteral("admin"));
}

}  // namespace
