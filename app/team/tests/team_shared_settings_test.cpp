// The settings the team shares: archive marks and disk-check dates out as setting changes, and merged in with the
// later date winning per key.
#include "app/team/tests/team_controller_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

QDateTime at(int day, int hour = 10) { return QDateTime(QDate(2026, 5, day), QTime(hour, 0), Qt::UTC); }

ArchiveMark mark(const QDateTime& date, const QString& disk = u"Archive 2026"_s) {
  ArchiveMark m;
  m.date = date;
  m.disk = disk;
  m.year = 2026;
  m.files = 12;
  return m;
}

TeamChange change(const QString& key, const QString& value) {
  TeamChange c = TeamChange::of(TeamChange::Kind::setting);
  c.settingKey = key;
  c.settingValue = value;
  return c;
}

QString markValue(const QDateTime& date, const QString& disk = u"Archive 2026"_s) {
  return u"{\"changedSince\":true,\"date\":\"%1\",\"disk\":\"%2\",\"files\":3,\"year\":2026}"_s.arg(date.toString(
                                                                                                        Qt::ISODate),
                                                                                                    disk);
}

QString checkValue(const QDateTime& date) { return u"\""_s + date.toString(Qt::ISODate) + u"\""_s; }

}  // namespace

// Out: one change per entry, the value's own date, sorted keys, whole seconds; a mark without disk id has no such key.
TEST(TeamSharedSettings, OffersEachMarkAndCheckDateAsASettingChange) {
  AppSettings s;
  EXPECT_TRUE(TeamController::sharedSettings(s).isEmpty());
  s.archivedProjects.insert(u"P-Mariage"_s, mark(QDateTime(QDate(2026, 5, 2), QTime(9, 30, 15, 640), Qt::UTC)));
  s.diskChecked.insert(u"UUID-1"_s, at(3));
  const auto out = TeamController::sharedSettings(s);
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0].kind, TeamChange::Kind::setting);
  EXPECT_EQ(out[0].settingKey, u"archive|P-Mariage"_s);
  EXPECT_EQ(out[0].settingValue,
            u"{\"changedSince\":false,\"date\":\"2026-05-02T09:30:15Z\",\"disk\":\"Archive 2026\",\"files\":12,"
            u"\"year\":2026}"_s);
  EXPECT_EQ(out[0].date, s.archivedProjects.value(u"P-Mariage"_s).date);
  EXPECT_EQ(out[1].settingKey, u"verif|UUID-1"_s);
  EXPECT_EQ(out[1].settingValue, u"\"2026-05-03T10:00:00Z\""_s);
  EXPECT_EQ(out[1].date, at(3));
  EXPECT_FALSE(out[0].volume);
  // What goes out comes back in unchanged.
  AppSettings other;
  EXPECT_TRUE(TeamController::applySharedSettings(other, out, kNow));
  EXPECT_EQ(other.diskChecked, s.diskChecked);
  EXPECT_EQ(other.archivedProjects.value(u"P-Mariage"_s).disk, u"Archive 2026"_s);
  EXPECT_FALSE(other.archivedProjects.value(u"P-Mariage"_s).diskUUID);
}

// In: the strictly later date wins per key, whatever the order; equal dates keep what is held; malformed values and
// other keys are ignored; a date sent from a clock far ahead neither wins nor keeps holding the key.
TEST(TeamSharedSettings, MergesWithTheLaterDateWinning) {
  struct Case {
    const char* what;
    std::optional<QDateTime> heldCheck;
    std::optional<ArchiveMark> heldMark;
    QList<TeamChange> in;
    std::optional<QDateTime> check;   // verif|D afterwards
    std::optional<QString> markDisk;  // archive|P's disk afterwards
    bool changed;
  };
  const QDateTime farAhead(QDate(2099, 1, 1), QTime(0, 0), Qt::UTC);
  const QList<Case> cases{
      {"new mark added", {}, {}, {change(u"archive|P"_s, markValue(at(2), u"A1"_s))}, {}, u"A1"_s, true},
      {"same date keeps held",
       {},
       mark(at(2), u"ici"_s),
       {change(u"archive|P"_s, markValue(at(2), u"A1"_s))},
       {},
       u"ici"_s,
       false},
      {"earlier ignored",
       {},
       mark(at(5), u"ici"_s),
       {change(u"archive|P"_s, markValue(at(2), u"A1"_s))},
       {},
       u"ici"_s,
       false},
      {"later replaces",
       {},
       mark(at(2), u"ici"_s),
       {change(u"archive|P"_s, markValue(at(5), u"A1"_s))},
       {},
       u"A1"_s,
       true},
      {"later wins in any order",
       at(1),
       {},
       {change(u"verif|D"_s, checkValue(at(9))), change(u"verif|D"_s, checkValue(at(4)))},
       at(9),
       {},
       true},
      {"mark without changedSince",
       {},
       {},
       {change(u"archive|P"_s, u"{\"date\":\"2026-05-02T10:00:00Z\",\"disk\":\"A\",\"files\":1,\"year\":2026}"_s)},
       {},
       {},
       false},
      {"check as an object",
       at(1),
       {},
       {change(u"verif|D"_s, u"{\"date\":\"2026-05-09T10:00:00Z\"}"_s)},
       at(1),
       {},
       false},
      {"other prefix", {}, {}, {change(u"theme|D"_s, checkValue(at(9)))}, {}, {}, false},
      {"far-ahead date ignored", at(1), {}, {change(u"verif|D"_s, checkValue(farAhead))}, at(1), {}, false},
      {"far-ahead held date gives way", farAhead, {}, {change(u"verif|D"_s, checkValue(at(9)))}, at(9), {}, true},
      {"far-ahead held mark gives way",
       {},
       mark(farAhead, u"ici"_s),
       {change(u"archive|P"_s, markValue(at(5), u"A1"_s))},
       {},
       u"A1"_s,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppSettings s;
    if (c.heldCheck) s.diskChecked.insert(u"D"_s, *c.heldCheck);
    if (c.heldMark) s.archivedProjects.insert(u"P"_s, *c.heldMark);
    EXPECT_EQ(TeamController::applySharedSettings(s, c.in, kNow), c.changed);
    EXPECT_EQ(s.diskChecked.contains(u"D"_s) ? std::optional(s.diskChecked.value(u"D"_s)) : std::nullopt, c.check);
    EXPECT_EQ(s.archivedProjects.contains(u"P"_s) ? std::optional(s.archivedProjects.value(u"P"_s).disk) : std::nullopt,
              c.markDisk);
    EXPECT_FALSE(s.diskChecked.contains(u"theme|D"_s));
  }
}

// Through the controller: nothing stored for an empty or unchanged merge, one write for a real one.
TEST(TeamSharedSettings, TheSettingsAreWrittenOnlyWhenTheMergeChangedThem) {
  team_test::Computer a(u"a"_s, nullptr);
  a.team->applySharedSettings({});
  a.team->applySharedSettings({change(u"verif|D"_s, u"pas une date"_s)});
  EXPECT_EQ(a.settingsWrites, 0);
  a.team->applySharedSettings({change(u"verif|D"_s, checkValue(at(9)))});
  EXPECT_EQ(a.settingsWrites, 1);
  EXPECT_EQ(a.settings.diskChecked.value(u"D"_s), at(9));
}
