/*
 * Builds status reports and checks the JSON that other computers read, down to the exact bytes,
 * along with the rules that fill and shrink a report. Most record tests start from bare() and set
 * the members they need before calling toJson, encoded or signature. The static helpers turn local
 * data into report members: roleFor, alertsFor, RecentImport::from, projectsFor and teamDisks.
 * Three of them are given structs declared in this file, so they are templates that rely on member
 * names, not on one type.
 */
#include "core/status/status_report.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The Z at the end makes the time UTC, so results do not depend on the machine's time zone. A
// malformed text gives an invalid QDateTime, not an error.
QDateTime at(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// Leaves the optional members unset, so a key beyond the eight basic ones comes from what a test
// added itself.
StatusReport bare() {
  return StatusReport(QStringLiteral("Régie"), QStringLiteral("central"), at("2024-06-01T09:30:00Z"), std::nullopt, {},
                      {}, std::nullopt, {});
}

TEST(StatusReportRecord, AlwaysWritesTheEightFirstKeysAndOnlyThePresentOthers) {
  const QJsonObject o = bare().toJson();
  // QJsonObject keeps its keys sorted, hence the alphabetical order. Missing shoot and sync are
  // written as null and empty lists as [], so a reader finds these eight keys in each report.
  EXPECT_EQ(QJsonDocument(o).toJson(QJsonDocument::Compact),
            QByteArray("{\"alerts\":[],\"cards\":[],\"mac\":\"Régie\",\"role\":\"central\",\"sentAt\":"
                       "\"2024-06-01T09:30:00Z\",\"shoot\":null,\"sync\":null,\"transfers\":[]}"));
  StatusReport r = bare();
  // An optional list that is set but empty is written as [], while an unset one leaves its key
  // out. Readers can thus tell "none" from "not reported".
  r.recentImports = QList<StatusReport::RecentImport>{};
  r.disks = QList<StatusReport::Disk>{};
  r.projects = QList<StatusReport::Project>{};
  const QJsonObject with = r.toJson();
  for (const char* key : {"recentImports", "disks", "projects"}) EXPECT_TRUE(with.value(QLatin1String(key)).isArray());
  EXPECT_FALSE(with.contains(QStringLiteral("team")));

  StatusReport::Transfer t{QStringLiteral("A001"), QStringLiteral("P"),      QStringLiteral("import"), 1, 2,
                           std::nullopt,           QStringLiteral("copying")};
  EXPECT_FALSE(t.toJson().contains(QStringLiteral("etaSeconds")));
  t.etaSeconds = -4;
  EXPECT_EQ(t.toJson().value(QStringLiteral("etaSeconds")).toInt(), 0);  // never negative
  const StatusReport::Team team(QStringLiteral("ok"), std::nullopt,
                                {{QStringLiteral("Moi"), QStringLiteral("admin"), true, std::nullopt}}, std::nullopt);
  const QJsonObject tj = team.toJson();
  EXPECT_FALSE(tj.value(QStringLiteral("computers")).toArray()[0].toObject().contains(QStringLiteral("vantel")));
  // Without a Progress none of the five counters is written, not even as 0, which would read as
  // finished work.
  for (const char* key : {"files", "filesSent", "thumbs", "thumbsSent", "thumbMinutesLeft"})
    EXPECT_FALSE(tj.contains(QLatin1String(key))) << key;

  // Equality looks at the order of the cards: the same two swapped make a different report.
  StatusReport a = bare(), b = bare();
  a.cards = {{QStringLiteral("A"), QStringLiteral("green"), {}}, {QStringLiteral("B"), QStringLiteral("red"), {}}};
  b.cards = {a.cards[1], a.cards[0]};
  EXPECT_NE(a, b);
  // Looks up a JSON name and is case-sensitive: Mac gives nothing, although the record does write
  // mac.
  EXPECT_EQ(StatusReport::key(QStringLiteral("recentImports")), StatusReport::Keys::recentImports);
  EXPECT_FALSE(StatusReport::key(QStringLiteral("Mac")));
}

// What the other computers read: the bytes of a report with every optional member set.
TEST(StatusReportRecord, WritesTheSameBytesForEveryOptionalMember) {
  StatusReport r = bare();
  r.sync = StatusReport::Sync{QStringLiteral("à jour"), at("2024-06-01T09:00:00Z"), 3};
  // The total is 2^53 + 1, the first whole number a double can't hold. Passed through a double it
  // would come out as 9007199254740992, so the expected text proves that sizes stay integers.
  r.transfers = {{QStringLiteral("A001"), QStringLiteral("P"), QStringLiteral("import"), 5'000'000'000LL,
                  9'007'199'254'740'993LL, 42, QStringLiteral("copying")}};
  r.backups = StatusReport::Backups{2, at("2024-06-01T08:00:00Z")};
  StatusReport::Disk disk(QStringLiteral("T7"), QStringLiteral("travail"), 5'000'000'000'000LL, 8'000'000'000'000LL,
                          true, at("2024-06-01T07:00:00Z"), QStringLiteral("Régie"));
  // Set to false and still expected in the output: being set decides whether the key is written,
  // not the value.
  disk.sleeping = false;
  disk.team = true;
  disk.projects = QList<StatusReport::DiskProject>{{QStringLiteral("P"), 12}};
  r.disks = QList<StatusReport::Disk>{disk};
  r.event = StatusReport::Event{true, QStringLiteral("Mariage"), at("2024-06-01T06:00:00Z")};
  // The last four numbers are files, bytes, analysisDone and analysisTotal. They all differ, so
  // two members swapped by mistake show up in the expected text.
  StatusReport::Project project{QStringLiteral("P"), true, at("2024-06-01T05:00:00Z"), 10, 20, 1, 2};
  r.projects = QList<StatusReport::Project>{project};
  // Progress holds files, filesSent, thumbs and thumbsSent. thumbMinutesLeft is not stored but
  // worked out: 600 - 0 thumbnails left give 2 minutes.
  r.team = StatusReport::Team(QStringLiteral("ok"), at("2024-06-01T04:00:00Z"),
                              {{QStringLiteral("Moi"), QStringLiteral("admin"), true, std::nullopt},
                               {QStringLiteral("Lui"), QStringLiteral("membre"), false, 7}},
                              StatusReport::Team::Progress{10, 4, 600, 0});
  // Renaming a key fails here even if this program reads it back correctly, because the other
  // computers look members up by these names.
  EXPECT_EQ(QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact).toStdString(),
            R"({"alerts":[],"backups":{"lastAt":"2024-06-01T08:00:00Z","pending":2},"cards":[],)"
            R"("disks":[{"freeBytes":5000000000000,"lastSeenAt":"2024-06-01T07:00:00Z","mac":"Régie",)"
            R"("mounted":true,"name":"T7","projects":[{"bytes":12,"name":"P"}],"role":"travail",)"
            R"("sleeping":false,"team":true,"totalBytes":8000000000000}],"event":{"active":true,)"
            R"("name":"Mariage","startedAt":"2024-06-01T06:00:00Z"},"mac":"Régie","projects":[{"active":true,)"
            R"("analysisDone":1,"analysisTotal":2,"bytes":20,"files":10,"lastImportAt":"2024-06-01T05:00:00Z",)"
            R"("name":"P"}],"role":"central","sentAt":"2024-06-01T09:30:00Z","shoot":null,)"
            R"("sync":{"conflicts":3,"lastAt":"2024-06-01T09:00:00Z","text":"à jour"},)"
            R"("team":{"computers":[{"me":true,"name":"Moi","role":"admin"},{"me":false,"name":"Lui",)"
            R"("role":"membre","vantel":7}],"files":10,"filesSent":4,"lastSync":"2024-06-01T04:00:00Z",)"
            R"("state":"ok","thumbMinutesLeft":2,"thumbs":600,"thumbsSent":0},"transfers":[{"card":"A001",)"
            R"("doneBytes":5000000000,"etaSeconds":42,"kind":"import","project":"P","state":"copying",)"
            R"("totalBytes":9007199254740993}]})");
}

TEST(StatusReportRules, RoleAndAlerts) {
  // archive wins over the rest. During an event the role number decides: 0 is central, 1 is poste,
  // and 3 is seul even with the central flag set. Without an event, 1 is still poste, 3 with the
  // flag becomes central, and 0 or 3 without the flag is seul.
  struct {
    bool archive, event;
    int role;
    bool central;
    const char* expected;
  } cases[] = {{true, true, 0, true, "archive"}, {false, true, 1, false, "poste"}, {false, true, 0, false, "central"},
               {false, true, 3, true, "seul"},   {false, false, 0, false, "seul"}, {false, false, 3, true, "central"},
               {false, false, 1, false, "poste"}};
  for (const auto& c : cases)
    EXPECT_EQ(StatusReport::roleFor(c.archive, c.event, c.role, c.central), QLatin1String(c.expected)) << c.expected;
  // One alert for each flag, then one for each card in the order given: 1 + 1 + 2 = 4, so B002 is
  // at index 3.
  const QStringList alerts = StatusReport::alertsFor(true, true, {QStringLiteral("A001"), QStringLiteral("B002")});
  ASSERT_EQ(alerts.size(), 4);
  EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Erreur sur ")));
  EXPECT_EQ(alerts[1], QStringLiteral("Synchronisation des postes : à regarder dans l'app"));
  EXPECT_EQ(alerts[3], QStringLiteral("Carte B002 : import en erreur"));
}

// RecentImport::from reads these members by name, so renaming one here or in the template breaks
// the build.
struct Summary {
  enum class Status { running, complete, backupPending, failed, single };
  QDateTime date;
  QString camera;
  QString project;
  std::optional<QString> cardLabel;
  std::optional<double> duration;
  Status status = Status::complete;
  int files = 0;
  qint64 bytes = 0;
  int onTwoDisks = 0;
};

TEST(StatusReportRules, RecentImportFromASummary) {
  using S = Summary::Status;
  // copies is 2 when there is at least one file and all of them are on two disks: 3 of 3 gives 2,
  // while 1 of 3 and 0 of 0 give 1. An import that is complete but has no files is not verified
  // and stays orange. A pending backup is verified yet orange, as a second copy is still due;
  // single is green with one copy.
  struct {
    S status;
    int files, onTwo;
    bool verified;
    int copies;
    const char* light;
  } cases[] = {{S::complete, 0, 0, false, 1, "orange"}, {S::failed, 3, 3, false, 2, "red"},
               {S::single, 3, 0, true, 1, "green"},     {S::running, 3, 3, false, 2, "orange"},
               {S::complete, 3, 3, true, 2, "green"},   {S::backupPending, 3, 1, true, 1, "orange"}};
  for (const auto& c : cases) {
    Summary s{at("2024-06-01T09:00:00Z"),
              QStringLiteral("FX6"),
              QStringLiteral("P"),
              std::nullopt,
              90.0,
              c.status,
              c.files,
              10,
              c.onTwo};
    const auto r = StatusReport::RecentImport::from(s);
    EXPECT_EQ(r.verified, c.verified) << int(c.status);
    EXPECT_EQ(r.copies, c.copies) << int(c.status);
    EXPECT_EQ(r.light, QLatin1String(c.light)) << int(c.status);
    EXPECT_EQ(r.card, QStringLiteral("FX6"));  // no label: the camera
    // The end is the start plus the duration: 09:00:00 and 90 seconds give 09:01:30.
    EXPECT_EQ(r.finishedAt, at("2024-06-01T09:01:30Z"));
  }
}

// Holds the members that projectsFor copies into a report's projects.
struct ProjectSummary {
  QString name;
  std::optional<QDateTime> lastImportAt;
  int files = 0;
  qint64 bytes = 0;
  int analysisDone = 0;
  int analysisTotal = 0;
};

TEST(StatusReportRules, ProjectsPutTheCurrentOneFirstAndKeep20) {
  QList<ProjectSummary> list;
  // Exactly as many summaries as the list may hold, so one more entry has to push another out.
  for (int i = 0; i < 20; ++i) list.append({QStringLiteral("P-%1").arg(i), std::nullopt, i, i, 0, 0});
  const auto plain = StatusReport::projectsFor(list, std::nullopt);
  ASSERT_EQ(plain.size(), 20);
  EXPECT_EQ(plain[0].name, QStringLiteral("P-0"));
  EXPECT_TRUE(std::none_of(plain.begin(), plain.end(), [](const auto& p) { return p.active; }));
  // The current project moves to the front and the others keep their order, so P-0 comes second.
  const auto current = StatusReport::projectsFor(list, QStringLiteral("P-7"));
  EXPECT_EQ(current[0].name, QStringLiteral("P-7"));
  EXPECT_TRUE(current[0].active);
  EXPECT_EQ(current[1].name, QStringLiteral("P-0"));
  // A current project without a summary still gets an entry, active and with zero counts. That
  // makes 21, and the cut back to 20 drops P-19.
  const auto unknown = StatusReport::projectsFor(list, QStringLiteral("P-neuf"));
  ASSERT_EQ(unknown.size(), 20);
  // The extra parentheses are needed: the preprocessor does not group by braces and would split
  // the macro's arguments at these commas.
  EXPECT_EQ(unknown[0], (StatusReport::Project{QStringLiteral("P-neuf"), true, std::nullopt, 0, 0, 0, 0}));
  EXPECT_EQ(unknown[19].name, QStringLiteral("P-18"));  // the last summary dropped
}

// free and role may be missing, since a holder can be known without them.
struct Holder {
  enum class Role { travail, sauvegarde, archive };
  QString volumeUUID;
  std::optional<QString> computerName;
  QDateTime seenAt;
  std::optional<qint64> free;
  std::optional<Role> role;
};

TEST(StatusReportRules, TeamDisksAndThumbnailMinutes) {
  const QList<Holder> holders = {
      {QStringLiteral("mine"), QStringLiteral("X"), at("2024-06-01T09:00:00Z"), 1, Holder::Role::travail},
      {QStringLiteral("b"), QStringLiteral(""), at("2024-06-01T09:00:00Z"), 5, Holder::Role::archive},
      {QStringLiteral("a"), std::nullopt, at("2024-06-01T09:00:00Z"), std::nullopt, std::nullopt},
  };
  // The second argument lists the volumes to leave out, which removes mine. The two maps give
  // names and total sizes by volume: b becomes Zeta with 100 bytes, while a is in neither and gets
  // the default name and role. The result is sorted by name, so Disque comes first although b
  // precedes a in the input.
  const auto disks = StatusReport::teamDisks(holders, {QStringLiteral("mine")}, {{QStringLiteral("b"), "Zeta"}},
                                             {{QStringLiteral("b"), 100}}, {});
  ASSERT_EQ(disks.size(), 2);
  EXPECT_EQ(disks[0].name, QStringLiteral("Disque"));  // unnamed first
  EXPECT_EQ(disks[0].role, QStringLiteral("autre"));
  EXPECT_EQ(disks[1].name, QStringLiteral("Zeta"));
  EXPECT_EQ(disks[1].role, QStringLiteral("archive"));
  EXPECT_EQ(disks[1].totalBytes, 100);
  EXPECT_EQ(disks[0].mac, disks[1].mac);  // no name and an empty name: the same "another computer"
  EXPECT_EQ(disks[1].team, true);
  // These disks are known through another computer's record, so they are marked as team disks and
  // not as mounted.
  EXPECT_FALSE(disks[1].mounted);

  // The rows fit two minutes for each started batch of 600: 600 is one batch and gives 2, 601
  // starts a second and gives 4. Nothing left, or a negative count, gives no estimate instead of
  // 0.
  const struct {
    qint64 left;
    std::optional<qint64> minutes;
  } cases[] = {{1, 2}, {600, 2}, {601, 4}, {0, std::nullopt}, {-3, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(StatusReport::thumbMinutes(c.left), c.minutes) << c.left;
  // The constructor itself cuts the list to ten computers, before any encoding.
  QList<StatusReport::Team::Computer> twelve(12);
  EXPECT_EQ(StatusReport::Team(QStringLiteral("ok"), std::nullopt, twelve, StatusReport::Team::Progress{1, 1, 601, 0})
                .computers.size(),
            10);
}

TEST(StatusReportRules, CappedEncodingDropsInTheRuleOrder) {
  StatusReport r = bare();
  // Each list is made longer than its cap: 12 alerts for 10, 45 disks for 40, 25 projects for 20
  // and 12 imports for 10.
  for (int i = 0; i < 12; ++i) r.alerts << QStringLiteral("alerte %1").arg(i);
  r.cards = {{QStringLiteral("A"), QStringLiteral("green"), QStringLiteral("n")}};
  r.transfers = {
      {QStringLiteral("A"), QStringLiteral("P"), QStringLiteral("import"), 1, 2, 3, QStringLiteral("copying")}};
  QList<StatusReport::Disk> disks;
  for (int i = 0; i < 45; ++i) {
    StatusReport::Disk d(QStringLiteral("D%1").arg(i), QStringLiteral("autre"), 1, 2, true, std::nullopt, std::nullopt);
    d.projects = QList<StatusReport::DiskProject>(15, {QStringLiteral("P"), 1});
    disks << d;
  }
  r.disks = disks;
  r.projects = QList<StatusReport::Project>(25);
  r.recentImports = QList<StatusReport::RecentImport>(12);

  // A limit above the full encoding: only the list caps.
  StatusReport capped = r;
  // resize cuts from the end, so the caps keep the first entries. Each disk keeps its 15 projects
  // here; that list shrinks when the size limit forces it.
  capped.alerts.resize(10);
  capped.disks->resize(40);
  capped.projects->resize(20);
  capped.recentImports->resize(10);
  EXPECT_EQ(r.encoded(1 << 30), QJsonDocument(capped.toJson()).toJson(QJsonDocument::Compact));

  // A limit of a few bytes: everything droppable goes, projects to 5, disks to 8 with 10 projects each.
  const QJsonObject small = QJsonDocument::fromJson(r.encoded(10)).object();
  // Ten bytes can't be met. The encoder still returns whole JSON that parses, longer than the
  // limit, so a caller can't take the limit as a guarantee.
  EXPECT_TRUE(small[QStringLiteral("recentImports")].toArray().isEmpty());
  EXPECT_TRUE(small[QStringLiteral("cards")].toArray().isEmpty());
  EXPECT_TRUE(small[QStringLiteral("transfers")].toArray().isEmpty());
  EXPECT_TRUE(small[QStringLiteral("alerts")].toArray().isEmpty());
  // Projects and disks are cut to a minimum and not emptied, so a reader still sees the main state
  // of the computer.
  EXPECT_EQ(small[QStringLiteral("projects")].toArray().size(), 5);
  const QJsonArray d = small[QStringLiteral("disks")].toArray();
  EXPECT_EQ(d.size(), 8);
  EXPECT_EQ(d[0].toObject()[QStringLiteral("projects")].toArray().size(), 10);
}

TEST(StatusReportRules, SignatureAndRedaction) {
  StatusReport r = bare();
  // Nothing to tell gives an empty signature.
  EXPECT_EQ(r.signature(), QString());
  r.cards = {{QStringLiteral("A"), QStringLiteral("green"), QStringLiteral("note")}};
  r.recentImports = QList<StatusReport::RecentImport>{{QStringLiteral("B"), {}, {}, 0, 0, {}, true, 2, "red"}};
  // A transfer enters the signature when its state is error. D, still copying, is absent from the
  // expected text, so the progress of a running copy does not change the signature.
  r.transfers = {{QStringLiteral("C"), {}, {}, 0, 0, std::nullopt, QStringLiteral("error")},
                 {QStringLiteral("D"), {}, {}, 0, 0, std::nullopt, QStringLiteral("copying")}};
  r.alerts = {QStringLiteral("x")};
  // Parts are joined by | in a fixed order: cards, imports, failed transfers, alerts. The card's
  // note is left out, so editing it alone makes no new signature.
  EXPECT_EQ(r.signature(), QStringLiteral("A:green|imp:B:red|err:C|x"));

  // Text is replaced word by word, split at blanks, so punctuation stuck to a file name goes with
  // it: "A001C002.MOV)" becomes "…" without the bracket. A short ending after a dot marks a file
  // name, which also takes 1.25, while 2.5 and 3.141592 stay. Blanks are kept as they were, even
  // doubled.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Copie de A001C002.MOV échouée", "Copie de … échouée"},
      {"(voir A001C002.MOV) et a.mov,", "(voir … et …"},
      {"dans /media/x/T7 rien", "dans … rien"},
      {"2.5 Go et 1.25 Go et 3.141592", "2.5 Go et … Go et 3.141592"},
      {"deux  blancs", "deux  blancs"},
      {"sans-blanc.jpg", "…"},
      {".mov", "…"},
      {"« clip.mxf »", "« … »"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatusReport::redact(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

}  // namespace
