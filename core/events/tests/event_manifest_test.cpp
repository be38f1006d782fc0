/*
 * Checks the manifest, a JSON list of a project's files with their sizes and dates that is
 * compared with the files on another computer. Manifests are built from a listing or directly,
 * compared with a local listing, and written to a temporary folder and loaded back. Edited JSON
 * then shows that reading gives a whole manifest or nothing. The project name serves as the file
 * name, so both writing and reading refuse one that is a path.
 */
#include "core/events/event_manifest.h"
#include "core/events/tests/tree_fixture.h"
#include "core/events/unsafe_path_error.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using MirrorSync::Entry;

namespace {

const QDateTime t0(QDate(2026, 5, 2), QTime(9, 0, 0), QTimeZone::utc());

MirrorSync::Listing listing(std::initializer_list<Entry> entries) {
  MirrorSync::Listing out;
  // The key is taken from the entry itself, so the two cannot disagree.
  for (const Entry& e : entries) out.insert(e.relativePath, e);
  return out;
}

}  // namespace

TEST(EventManifest, ComparisonWithTheLocalCopy) {
  const EventManifest m = EventManifest::fromListing(QStringLiteral("P-Gala"), t0,
                                                     listing({{"2-RUSHS/J1/B.MOV", 10, t0},
                                                              {"2-RUSHS/J1/A.MOV", 20, t0},
                                                              {"notes.txt", 5, t0},
                                                              {"same-size.MOV", 7, t0},
                                                              {"newer.MOV", 8, t0},
                                                              {"equal-date.MOV", 9, t0},
                                                              {"older.MOV", 9, t0},
                                                              {"7-PHOTOS/skipped.JPG", 100, t0}}));
  // An equal size means unchanged, whatever the dates. With another size the date decides: one
  // second later than the manifest goes to newerHere, the same date or an earlier one to changed.
  const MirrorSync::Listing local = listing({{"same-size.MOV", 7, t0.addSecs(-50)},
                                             {"newer.MOV", 1, t0.addSecs(1)},
                                             {"equal-date.MOV", 1, t0},
                                             {"older.MOV", 1, t0.addSecs(-1)},
                                             {"only-here.MOV", 3, t0}});
  const auto c = m.compare(local, [](const QString& p) { return !p.startsWith(QLatin1String("7-PHOTOS/")); });
  EventManifest::Comparison want;
  // Missing files are grouped by folder and sorted inside it, although B.MOV was listed before
  // A.MOV. A file at the root goes under a dot.
  want.missing = {{QStringLiteral("2-RUSHS/J1"), {"2-RUSHS/J1/A.MOV", "2-RUSHS/J1/B.MOV"}},
                  {QStringLiteral("."), {"notes.txt"}}};
  // 20 + 10 + 5 bytes, for A.MOV, B.MOV and notes.txt.
  want.missingBytes = 35;  // the refused photo counts nowhere
  want.changed = {"equal-date.MOV", "older.MOV"};
  want.newerHere = {"newer.MOV"};
  // only-here.MOV appears in none of the lists, because the comparison starts from the files of
  // the manifest.
  EXPECT_EQ(c, want);
  EXPECT_EQ(c.missingCount(), 3);
  // For the same reason an empty manifest reports nothing, even against five local files.
  EXPECT_EQ(EventManifest(QStringLiteral("P-Gala"), t0, {}).compare(local), EventManifest::Comparison{});
}

TEST(EventManifest, WrittenAndReadBackWhole) {
  const QString in = vantel::test::makeTempDir();
  // An accented letter, a space in a folder name and a size of zero all have to survive the round
  // trip.
  EventManifest m(QStringLiteral("P-Gala"), t0, {{"2-RUSHS/é.MOV", {12, t0.addSecs(5)}}, {"a b/c", {0, t0}}});
  m.write(in);
  EXPECT_EQ(EventManifest::path(in, QStringLiteral("P-Gala")), in + QStringLiteral("/manifestes/P-Gala.json"));
  EXPECT_EQ(EventManifest::load(in, QStringLiteral("P-Gala")), m);
  EXPECT_FALSE(EventManifest::load(in, QStringLiteral("P-Autre")));
  // This name would put the file outside the manifestes folder, so write throws instead of
  // returning quietly.
  EXPECT_THROW(EventManifest(QStringLiteral("../P-Gala"), t0, {}).write(in), UnsafePathError);
  // Whole seconds on the way out.
  EventManifest fine(QStringLiteral("P-Gala"), t0.addMSecs(900), {});
  // The 900 ms are dropped, not rounded up to the next second.
  EXPECT_TRUE(fine.toJson().contains("\"2026-05-02T09:00:00Z\""));
}

// A manifest comes from another Mac: anything off in it and none of it is used.
TEST(EventManifest, RefusedWhole) {
  const QByteArray good =
      R"({"project":"P-Gala","updated":"2026-05-02T09:00:00Z","files":{"2-RUSHS/A.MOV":{"size":3,"modified":"2026-05-02T09:00:00Z"}}})";
  // The untouched text has to load first, or the refusals below could come from the base and not
  // from the edit.
  ASSERT_TRUE(EventManifest::fromJson(good));
  const struct {
    const char* why;
    const char* from;
    const char* to;
  } cases[] = {
      {"absolute path", "\"2-RUSHS/A.MOV\"", "\"/etc/passwd\""},
      {"climbing out", "\"2-RUSHS/A.MOV\"", "\"2-RUSHS/../../x\""},
      {"empty component", "\"2-RUSHS/A.MOV\"", "\"2-RUSHS//A.MOV\""},
      {"NUL in a name", "\"2-RUSHS/A.MOV\"", R"("2-RUSHS/A\u0000.MOV")"},
      {"the systems' clutter", "\"2-RUSHS/A.MOV\"", "\"2-RUSHS/.Trashes/A.MOV\""},
      {"a name of this application's own", "\"2-RUSHS/A.MOV\"", "\"2-RUSHS/.vantel-0a1b.remplacement\""},
      {"set-aside store", "\"2-RUSHS/A.MOV\"", "\"_SUPPRIMES/A.MOV\""},
      {"project that is a path", "\"P-Gala\"", "\"../P-Gala\""},
      {"hidden project", "\"P-Gala\"", "\".P-Gala\""},
      {"dot project", "\"P-Gala\"", "\"..\""},
      {"fraction of a second", R"("updated":"2026-05-02T09:00:00Z")", R"("updated":"2026-05-02T09:00:00.5Z")"},
      {"another zone", R"("updated":"2026-05-02T09:00:00Z")", R"("updated":"2026-05-02T09:00:00+01:00")"},
      {"no such day", R"("updated":"2026-05-02T09:00:00Z")", R"("updated":"2026-02-30T09:00:00Z")"},
      {"negative size", "\"size\":3", "\"size\":-3"},
      {"fractional size", "\"size\":3", "\"size\":3.5"},
      {"size as text", "\"size\":3", R"("size":"3")"},
      {"huge size", "\"size\":3", "\"size\":1e300"},
      {"no date", R"(,"modified":"2026-05-02T09:00:00Z")", ""},
      {"no project", R"("project":"P-Gala",)", ""},
      {"files not an object", R"({"2-RUSHS/A.MOV":{"size":3,"modified":"2026-05-02T09:00:00Z"}})", "[]"},
  };
  for (const auto& c : cases) {
    // Each case edits a fresh copy, so a refusal has one cause.
    QByteArray bad = good;
    bad.replace(c.from, c.to);
    // Catches a case whose search text does not occur in the base: the JSON would stay sound and
    // the case would test nothing.
    ASSERT_NE(bad, good) << c.why;
    EXPECT_FALSE(EventManifest::fromJson(bad)) << c.why;
  }
}
