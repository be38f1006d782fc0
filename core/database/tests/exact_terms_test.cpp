#include "core/database/exact_terms.h"
#include "core/library/library.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace fixture;

namespace {

void seed(AppDatabase& db) {
  for (const char* path :
       {"Projets/P-Mariage-Dupont/2-RUSHS/DJI_0042.MP4", "Projets/P-Mariage-Dupont/2-RUSHS/DJI_0043.MP4",
        "Projets/P-Gala-Martin/7-PHOTOS/IMG_0012.CR3", "Projets/P-Gala-Martin/7-PHOTOS/Œuvre.CR3",
        "Projets/P-Clip-Roux/2-RUSHS/DUPONTEL.MOV", "Projets/P-Clip-Roux/2-RUSHS/Straße.MOV"})
    addFile(db, QStringLiteral("D1"), QString::fromUtf8(path), 1000);
  // Ten words that start with "take0": more than a prefix is spelled out into.
  for (int i = 0; i < 10; ++i) addFile(db, QStringLiteral("D1"), QStringLiteral("take0%1.wav").arg(i), 10);
  // Eight words that start with "clap" (the names' words split from their digits too): as many as a prefix is
  // spelled out into; "cla" starts "clavier" too.
  for (int i = 1; i <= 7; ++i) addFile(db, QStringLiteral("D1"), QStringLiteral("clap%1.wav").arg(i), 10);
  addFile(db, QStringLiteral("D1"), QStringLiteral("clavier.wav"), 10);
}

class ExactTermsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = Library::inMemory();
    seed(*db);
  }

  QString expand(const QString& expression) {
    return db->queue().read([&](DatabaseConnection& c) { return ExactTerms::expand(c, expression); });
  }

  QList<qint64> matches(const QString& expression) {
    return db->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT rowid FROM fileFTS WHERE fileFTS MATCH ? ORDER BY rowid");
      q.bind(expression);
      QList<qint64> ids;
      while (q.step()) ids << q.int64(0);
      return ids;
    });
  }

  std::shared_ptr<AppDatabase> db;
};

}  // namespace

TEST_F(ExactTermsTest, PrefixesOfFewWordsAreSpelledOut) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("mariage"*)", R"("mariage")"},
      {R"("dupont"*)", R"(("dupont" OR "dupontel"))"},
      // A phrase keeps its first words; only its last one was a prefix.
      {R"("dji_004"*)", R"(("dji 0042" OR "dji 0043"))"},
      // A prefix that starts no word leaves the others it was one of, never a group of its own.
      {R"(("mariage"* OR "wedding"*) AND "gala"*)", R"(("mariage") AND "gala")"},
      {R"(("wedding"* OR "zzzz"* OR "gala"* OR "yyyy"*))", R"(("gala"))"},
      {R"(("wedding"* OR "zzzz"*) AND "gala"*)", R"(("zzzz"*) AND "gala")"},
      {R"(("mariage"* OR "wedding"* OR "zzzz"*))", R"(("mariage"))"},
      // Several prefixes, one starting the other's words, each spelled out on its own.
      {R"("dupontel"* AND ("dupont"* OR "gala"*))", R"("dupontel" AND (("dupont" OR "dupontel") OR "gala"))"},
      {R"("clap"*)", R"(("clap" OR "clap1" OR "clap2" OR "clap3" OR "clap4" OR "clap5" OR "clap6" OR "clap7"))"},
      // Left as typed: no such word, too many words, a word only the tokenizer can fold, no word at all.
      {R"("cla"*)", R"("cla"*)"},
      {R"("zzzz"* AND "œuvre"* AND "cla"* AND "mariage"*)", R"("zzzz"* AND "œuvre"* AND "cla"* AND "mariage")"},
      {R"("zzzz"*)", R"("zzzz"*)"},
      {R"("take"*)", R"("take"*)"},
      {R"("œuvre"*)", R"("œuvre"*)"},
      {R"("stra"*)", R"("stra"*)"},  // "straße", not ASCII
      {R"("-"* AND "gala"*)", R"("-"* AND "gala")"},
      {"", ""},
  };
  for (const auto& [expression, expanded] : cases)
    EXPECT_EQ(expand(QString::fromUtf8(expression)).toStdString(), expanded) << expression;
}

TEST_F(ExactTermsTest, TheMatchesStayTheSame) {
  const char* const expressions[] = {R"("mariage"*)",
                                     R"("dupont"*)",
                                     R"("dji_004"*)",
                                     R"("take0"*)",
                                     R"("take"*)",
                                     R"("img"* AND "0"*)",
                                     R"("stra"*)",
                                     R"("2"* AND "rushs"*)",
                                     R"(("dji"* OR "img"*) AND "p"*)",
                                     R"(("zzzz"* OR "mariage"* OR "yyyy"*) AND "dupont"*)",
                                     R"(("zzzz"* OR "yyyy"*) AND "dji"*)",
                                     R"(("take"* OR "zzzz"*))",
                                     R"("clap"* AND "wav"*)",
                                     R"("dupontel"* AND ("dupont"* OR "gala"*))"};
  const auto check = [&](const char* when) {
    for (const char* e : expressions) {
      const QString expression = QString::fromUtf8(e);
      EXPECT_EQ(matches(expand(expression)), matches(expression)) << when << ": " << e;
    }
  };
  check("as indexed");
  // A file's words are gone from the index once its row is; other files keep theirs.
  db->queue().write([](DatabaseConnection& c) {
    c.execute(
        "DELETE FROM fileFTS WHERE rowid IN (SELECT id FROM file WHERE relativePath LIKE '%DJI_0043%' "
        "OR relativePath LIKE '%take03%')");
  });
  check("after a removal");
  EXPECT_EQ(matches(expand(QStringLiteral("\"dji_0043\"*"))), QList<qint64>{});
}

TEST(ExactTermsOnReaders, PrefixesSoughtSideBySideAreSpelledOutAsOnOneConnection) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
  seed(*db);
  // More prefixes than connections, one starting another's words, some left as typed, one given twice.
  const char* const expressions[] = {
      R"("mariage"*)",
      R"(("mariage"* OR "wedding"* OR "zzzz"*) AND "dupont"*)",
      R"("dupontel"* AND ("dupont"* OR "gala"*) AND "clap"* AND "cla"* AND "take"* AND "dji_004"* AND "œuvre"*)",
      R"(("gala"* OR "img"*) AND "2"* AND "gala"*)",
  };
  for (const char* e : expressions) {
    const QString expression = QString::fromUtf8(e);
    const QString alone = db->queue().read([&](DatabaseConnection& c) { return ExactTerms::expand(c, expression); });
    db->queue().readBeside(DatabaseQueue::maxReaders - 1,
                           [&](DatabaseConnection& c, const std::vector<DatabaseConnection*>& helpers) {
                             ASSERT_EQ(helpers.size(), size_t(DatabaseQueue::maxReaders - 1));
                             std::vector<DatabaseConnection*> all{&c};
                             all.insert(all.end(), helpers.begin(), helpers.end());
                             EXPECT_EQ(ExactTerms::expand(all, expression).toStdString(), alone.toStdString()) << e;
                           });
  }
}
