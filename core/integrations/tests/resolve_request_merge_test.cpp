/*
 * Checks how pending Resolve requests are combined, counted, restricted to an open project and
 * stored in a JSON table keyed by project name. `merged` folds a newer request into an older one,
 * and the table's `add` stores entries in that merged form. `encode` and `decode` carry the table
 * to and from bytes, keeping raw JSON for entries that cannot be read. `removeIfUnchanged` closes
 * the cycle by dropping an entry after its run, provided nothing was merged in meanwhile.
 */
#include "core/integrations/resolve_pending_table.h"
#include "core/integrations/resolve_prep_request.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The fixed project name makes requests from this helper land on the same table entry; the
// optional fields stay unset unless a test fills them.
ResolvePrepRequest request(const QMap<QString, QStringList>& bins, const QMap<QString, QStringList>& keywords = {}) {
  ResolvePrepRequest r;
  r.projectName = QStringLiteral("P-Mariage");
  r.timelineWidth = 3840;
  r.timelineHeight = 2160;
  r.fps = 25;
  r.bins = bins;
  r.keywords = keywords;
  return r;
}

}  // namespace

TEST(ResolveRequestMerge, BinsGrowOnceNewerWinsPerClipAndTheResultOnlyTouchesAnOpenProject) {
  ResolvePrepRequest older =
      request({{"2-RUSHS/A", {"/p/a1", "/p/a2"}}, {"3-SONS", {"/p/s1"}}}, {{"/p/a1", {"mer"}}, {"/p/a2", {"plage"}}});
  older.proxies = QMap<QString, QString>{{"/p/a1", "/x/a1-old"}};
  older.marks = QMap<QString, QString>{{"/p/a1", "keep"}};
  older.projectDir = QStringLiteral("/p");
  older.library = QStringLiteral("Lib");
  older.serverHost = QStringLiteral("10.0.0.2");
  older.serverLibrary = QStringLiteral("Vantel");
  older.userAsked = true;
  ResolvePrepRequest newer =
      request({{"2-RUSHS/A", {"/p/a2", "/p/a3", "/p/a3"}}, {"", {"/p/top"}}}, {{"/p/a1", {"soleil"}}});
  newer.timelineWidth = 1920;
  newer.proxies = QMap<QString, QString>{{"/p/a1", "/x/a1-new"}, {"/p/a3", "/x/a3"}};
  newer.marks = QMap<QString, QString>{{"/p/a1", "reject"}};
  newer.folders = QStringList{"2-RUSHS"};

  const ResolvePrepRequest m = older.merged(newer);
  // The timeline settings stay those of the older request: 3840 survives the newer 1920.
  EXPECT_EQ(m.timelineWidth, 3840);
  // Clips are appended per bin after the older ones, skipping those already there: a1, a2 plus a2,
  // a3, a3 gives a1, a2, a3.
  EXPECT_EQ(m.bins, (QMap<QString, QStringList>{{"2-RUSHS/A", {"/p/a1", "/p/a2", "/p/a3"}},
                                                {"3-SONS", {"/p/s1"}},
                                                {"", {"/p/top"}}}));
  // Keywords are replaced per clip, not joined: a1 goes from "mer" to "soleil", while a2, absent
  // from the newer request, keeps "plage".
  EXPECT_EQ(m.keywords, (QMap<QString, QStringList>{{"/p/a1", {"soleil"}}, {"/p/a2", {"plage"}}}));
  EXPECT_EQ(m.proxies, (QMap<QString, QString>{{"/p/a1", "/x/a1-new"}, {"/p/a3", "/x/a3"}}));
  EXPECT_EQ(m.marks, (QMap<QString, QString>{{"/p/a1", "reject"}}));
  // Neither side set this flag; the merge itself turns it on.
  EXPECT_EQ(m.onlyIfOpen, true);
  EXPECT_EQ(m.projectDir, QStringLiteral("/p"));
  EXPECT_EQ(m.folders, QStringList{"2-RUSHS"});
  // The keys must be missing altogether, as `contains` would also be true for a key holding null.
  const QJsonObject written = m.toJson();
  for (const char* gone : {"library", "serverHost", "serverLibrary", "userAsked"})
    EXPECT_FALSE(written.contains(QLatin1String(gone))) << gone;

  // Without proxies or marks on either side: proxies become an empty map, marks stay absent.
  const ResolvePrepRequest bare = request({{"", {"/p/c"}}}).merged(request({}));
  EXPECT_EQ(bare.proxies, (QMap<QString, QString>()));
  EXPECT_FALSE(bare.marks);
  EXPECT_TRUE(bare.toJson().value("proxies").isObject());
}

TEST(ResolveRequestMerge, CountsAndTheOpenProjectRule) {
  ResolvePrepRequest r = request({{"a", {"/p1", "/p2"}}, {"b", {"/p2"}}});
  // Distinct clips are counted, so `/p2`, present in both bins, counts once.
  EXPECT_EQ(r.pendingClips(), 2);
  EXPECT_EQ(r.pendingMarks(), 0);
  // An empty mark still counts as pending.
  r.marks = QMap<QString, QString>{{"/p1", ""}};
  EXPECT_EQ(r.pendingMarks(), 1);

  struct Case {
    std::optional<bool> userAsked;
    std::optional<bool> onlyIfOpen;
    bool running;
    std::optional<bool> expected;
  };
  // With `userAsked` true, `safe` leaves `onlyIfOpen` as it is. With it false or unset, a running
  // Resolve forces `onlyIfOpen` to true, even over an explicit false; when Resolve is not running,
  // the value is left alone.
  for (const Case& c : {Case{true, std::nullopt, true, std::nullopt}, Case{true, false, true, false},
                        Case{std::nullopt, std::nullopt, true, true}, Case{false, false, true, true},
                        Case{std::nullopt, std::nullopt, false, std::nullopt}, Case{false, false, false, false}}) {
    r.userAsked = c.userAsked;
    r.onlyIfOpen = c.onlyIfOpen;
    const ResolvePrepRequest s = r.safe(c.running);
    EXPECT_EQ(s.onlyIfOpen, c.expected) << c.running;
    // Equality with `r` must hold exactly when the flag is unchanged, which shows that `safe`
    // alters no other compared field.
    EXPECT_EQ(s == r, s.onlyIfOpen == r.onlyIfOpen);
  }
}

TEST(ResolvePendingTable, AnEntryThatDoesNotReadCostsOnlyItselfAndIsWrittenBackAsItWas) {
  // Merging with an empty request gives `good` the form of a stored entry, which must survive the
  // JSON round trip unchanged.
  const ResolvePrepRequest good = request({{"2-RUSHS", {"/p/a"}}}).merged(request({}));
  QJsonObject stored;
  stored.insert("P-Mariage", good.toJson());
  // Two ways to be unreadable: an object lacking the required `keywords`, and below it a value
  // that is not an object at all.
  QJsonObject broken = good.toJson();
  broken.remove("keywords");
  broken.insert("projectName", "P-Cassé");
  stored.insert("P-Cassé", broken);
  stored.insert("P-Texte", "pas un objet");
  const QByteArray bytes = QJsonDocument(stored).toJson();

  ResolvePendingTable table = ResolvePendingTable::decode(bytes);
  EXPECT_EQ(table.entries, (QMap<QString, ResolvePrepRequest>{{"P-Mariage", good}}));
  EXPECT_EQ(table.unreadable.keys(), (QStringList{"P-Cassé", "P-Texte"}));
  // Written again untouched, the broken entries are still there for a later version to read.
  EXPECT_EQ(QJsonDocument::fromJson(table.encode()).object(), stored);

  // A readable request for a broken entry's project takes its place.
  ResolvePrepRequest fresh = request({{"", {"/q/x"}}});
  fresh.projectName = QStringLiteral("P-Cassé");
  // The name must leave `unreadable` when it enters `entries`, since both maps are written under
  // the same keys.
  table.add(fresh);
  EXPECT_FALSE(table.unreadable.contains("P-Cassé"));
  EXPECT_EQ(ResolvePendingTable::decode(table.encode()).entries.value("P-Cassé"), fresh.merged(fresh));

  // Bytes that are not JSON yield an empty table rather than an exception.
  EXPECT_TRUE(ResolvePendingTable::decode("pas du json").entries.isEmpty());
}

TEST(ResolvePendingTable, AddsMergeAndARunRemovesOnlyTheEntryItRan) {
  ResolvePendingTable table;
  ResolvePrepRequest first = request({{"2-RUSHS", {"/p/a", "/p/b"}}}, {{"/p/a", {"mer"}}});
  first.serverHost = QStringLiteral("10.0.0.2");
  first.library = QStringLiteral("Lib");
  table.add(first);
  // `value` returns a copy, so `ran` keeps the entry as it was when the run began, whatever is
  // added later.
  const ResolvePrepRequest ran = table.entries.value("P-Mariage");
  EXPECT_EQ(ran.onlyIfOpen, true);
  EXPECT_FALSE(ran.serverHost);
  EXPECT_FALSE(ran.library);

  // An import merges more clips in while the entry runs: the run's success does not take them away.
  table.add(request({{"2-RUSHS", {"/p/b", "/p/c"}}}, {{"/p/a", {"soleil"}}}));
  EXPECT_EQ(table.entries.value("P-Mariage").bins.value("2-RUSHS"), (QStringList{"/p/a", "/p/b", "/p/c"}));
  EXPECT_EQ(table.entries.value("P-Mariage").keywords.value("/p/a"), QStringList{"soleil"});
  // The entry now also holds `/p/c` and "soleil", so it differs from `ran` and stays for another
  // run.
  EXPECT_FALSE(table.removeIfUnchanged("P-Mariage", ran));
  EXPECT_TRUE(table.entries.contains("P-Mariage"));
  EXPECT_FALSE(table.removeIfUnchanged("P-Autre", ran));

  const ResolvePrepRequest now = table.entries.value("P-Mariage");
  EXPECT_TRUE(table.removeIfUnchanged("P-Mariage", now));
  EXPECT_TRUE(table.entries.isEmpty());
}
