// Two disks of one name on the phone: this computer's plugged twins each carry their mark, the central computer's
// twins (work and backup, no UUID in its station file) stay two rows, and a disk alone of its name reads bare.
#include "app/root/tests/model_fixture.h"
#include "app/status_page/status_page_server.h"
#include "app/status_page/status_reporter.h"
#include "app/status_page/tests/page_in_browser.h"
#include "core/status/status_page.h"

#include <QRegularExpression>

#include <memory>

#include <gtest/gtest.h>

namespace {

class StatusPageTwinDisksTest : public ModelTest {
 protected:
  // This computer's report: two plugged BLEU, one ROUGE, a network share also named BLEU; then the central
  // computer's report, whose disks (one BLEU working, one BLEU backing up) come through this computer's list.
  static QList<StatusReport> reports() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    StatusReporter::Snapshot s;
    s.now = now;
    s.base =
        StatusReport(QStringLiteral("Poste 2"), QStringLiteral("poste"), now, std::nullopt, {}, {}, std::nullopt, {});
    s.mounted = {{QStringLiteral("3f2a9c01-1111"), QStringLiteral("BLEU"), true, QStringLiteral("/media/a")},
                 {QStringLiteral("9c01aa00-2222"), QStringLiteral("BLEU"), true, QStringLiteral("/media/b")},
                 {QStringLiteral("77aa0000-3333"), QStringLiteral("ROUGE"), true, QStringLiteral("/media/c")},
                 {QStringLiteral("net:10.0.0.2/bleu"), QStringLiteral("BLEU"), true, QStringLiteral("/mnt/n")}};
    s.roles = {{QStringLiteral("3f2a9c01-1111"), QStringLiteral("sauvegarde")},
               {QStringLiteral("9c01aa00-2222"), QStringLiteral("sauvegarde")}};
    s.space = [](const QString& root) {
      const qint64 free = root == QLatin1String("/media/a") ? 100'000'000'000 : 700'000'000'000;
      return std::pair<std::optional<qint64>, std::optional<qint64>>{free, 1'000'000'000'000};
    };
    for (const auto& [role, free] : {std::pair{"travail", 11'000'000'000}, std::pair{"sauvegarde", 22'000'000'000}})
      s.otherMacDisks << StatusReport::Disk(QStringLiteral("BLEU"), QString::fromLatin1(role), free, std::nullopt, true,
                                            std::nullopt, QStringLiteral("Régie"));
    return StatusReporter::build(s).reports;
  }
};

TEST_F(StatusPageTwinDisksTest, EachDiskOfAComputerHasItsOwnNameInTheReport) {
  const QList<StatusReport> list = reports();
  ASSERT_FALSE(list.isEmpty());
  ASSERT_TRUE(list.first().disks);
  QStringList names;
  for (const StatusReport::Disk& d : *list.first().disks) names << d.name + u'|' + d.mac.value_or(QString());
  EXPECT_EQ(names,
            (QStringList{QStringLiteral("BLEU · 3f2a|"), QStringLiteral("BLEU · 9c01|"), QStringLiteral("ROUGE|"),
                         QStringLiteral("BLEU|"), QStringLiteral("BLEU|Régie"), QStringLiteral("BLEU|Régie")}))
      << names.join(u',').toStdString();
}

// The library's disks not plugged in are listed beside the plugged ones: a disk unplugged beside a plugged one of its
// name (a disk reformatted under its old name), or two unplugged of one name, each carry their mark; the page keys
// a computer's rows by name and role, so that under one name only one of them would show.
TEST_F(StatusPageTwinDisksTest, DisksOfOneNameKnownToTheLibraryReadApartPluggedOrNot) {
  AppModel& m = start();
  const std::shared_ptr<AppDatabase> db = m.libraryModel().db();
  ASSERT_TRUE(db);
  for (const auto& [uuid, name] :
       {std::pair{"a1b20000-0001", "VERT"}, std::pair{"5e5e0000-0002", "VERT"}, std::pair{"c0de0000-0003", "JAUNE"},
        std::pair{"d00d0000-0004", "JAUNE"}, std::pair{"77aa0000-0005", "ROUGE"}})
    db->upsertVolume(VolumeIdentity{QString::fromLatin1(uuid), QString::fromLatin1(name), false, std::nullopt},
                     1'000'000'000'000);
  StatusReporter::Snapshot s;
  s.now = QDateTime::currentDateTimeUtc();
  s.base =
      StatusReport(QStringLiteral("Poste 2"), QStringLiteral("poste"), s.now, std::nullopt, {}, {}, std::nullopt, {});
  s.db = db;
  s.mounted = {{QStringLiteral("5e5e0000-0002"), QStringLiteral("VERT"), true, QStringLiteral("/media/v")}};
  const QList<StatusReport> list = StatusReporter::build(s).reports;
  ASSERT_FALSE(list.isEmpty());
  ASSERT_TRUE(list.first().disks);
  QStringList names;
  for (const StatusReport::Disk& d : *list.first().disks)
    names << d.name + (d.mounted ? QStringLiteral("|branché") : QStringLiteral("|débranché"));
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("JAUNE · c0de|débranché"), QStringLiteral("JAUNE · d00d|débranché"),
                                QStringLiteral("ROUGE|débranché"), QStringLiteral("VERT · 5e5e|branché"),
                                QStringLiteral("VERT · a1b2|débranché")}))
      << names.join(u',').toStdString();
}

// The page the phone draws: every disk a row of its own, under its computer.
TEST_F(StatusPageTwinDisksTest, APhoneShowsBothDisksOfOneName) {
  AppModel& m = start();
  // The page is served while an event runs on the central computer.
  m.settingsModel().changeSettings([](AppSettings& s) {
    s.statusPagePort = 0;
    s.eventRole = StationRole::central;
  });
  runningEvent(m);
  const auto server = page_in_browser::serving(m, reports(), &settle, 30'000);
  ASSERT_TRUE(server->running());

  const QString dom = QString::fromUtf8(page_in_browser::chromium(
      {QStringLiteral("--dump-dom"),
       QStringLiteral("http://127.0.0.1:%1/?k=%2").arg(server->boundPort()).arg(page_in_browser::key)}));
  ASSERT_TRUE(dom.contains(QStringLiteral("À jour · "))) << dom.left(600).toStdString();
  // One row per disk: its name, then its note.
  const auto rows = [&](const QString& name, const QString& note) {
    const QRegularExpression row(QStringLiteral("<span class=\"name\">") + QRegularExpression::escape(name) +
                                 QStringLiteral("</span><span class=\"note\">") + QRegularExpression::escape(note) +
                                 QStringLiteral("</span>"));
    return dom.count(row);
  };
  const struct {
    const char* name;
    const char* note;
    int rows;
  } cases[] = {
      {"BLEU · 3f2a", "100 Go libres", 1},  // this computer's twins, told apart
      {"BLEU · 9c01", "700 Go libres", 1},
      {"ROUGE", "700 Go libres", 1},  // alone of its name: bare
      {"BLEU", "autre", 1},           // the network share: nobody's twin, no space asked
      {"BLEU", "11 Go libres", 1},    // the central computer's two disks of one name
      {"BLEU", "22 Go libres", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rows(QString::fromUtf8(c.name), QString::fromUtf8(c.note)), c.rows) << c.name << " / " << c.note;
}

}  // namespace
