#include "app/help/help_topics.h"
#include "common/text_fold.h"

#include <gtest/gtest.h>

namespace {

QStringList titles(const QList<HelpTopics::Topic>& topics) {
  QStringList out;
  for (const HelpTopics::Topic& t : topics) out.append(t.title);
  return out;
}

}  // namespace

TEST(HelpTopics, TwentyOneTopicsInTableOrderForAnEmptySearch) {
  const QList<HelpTopics::Topic> all = HelpTopics::matching(QString());
  ASSERT_EQ(all.size(), 21);
  EXPECT_EQ(all.first().title, QStringLiteral("Comment importer une carte ?"));
  EXPECT_EQ(all.last().title, QStringLiteral("Licences"));
  for (const HelpTopics::Topic& t : all) EXPECT_FALSE(t.lines.isEmpty()) << t.title.toStdString();
}

TEST(HelpTopics, SearchIgnoresCaseAndAccentsAndJoinsTitleAndLinesWithOneBlank) {
  struct Case {
    const char* search;
    const char* kept;  // a title that must stay
    bool kept_expected;
  } cases[] = {
      {"FORMATER", "Quand puis-je formater ma carte ?", true},
      {"equipe", "Comment installer la Bibliothèque partagée ?", true},
      {"ÉQUIPE", "Comment installer la Bibliothèque partagée ?", true},
      // The end of a title, one blank, the start of its first line.
      {"carte ? Branche la carte", "Comment importer une carte ?", true},
      {"carte ?  Branche", "Comment importer une carte ?", false},
      // The import's report and the crash reports are found by their word.
      {"rapport", "Où est le rapport d'une carte ?", true},
      {"RAPPORTS DE PLANTAGE", "Où est le rapport d'une carte ?", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(titles(HelpTopics::matching(QString::fromUtf8(c.search))).contains(QString::fromUtf8(c.kept)),
              c.kept_expected);
  }
  // Not trimmed: three blanks in a row are in no topic.
  EXPECT_TRUE(HelpTopics::matching(QStringLiteral("   ")).isEmpty());
  EXPECT_TRUE(HelpTopics::matching(QStringLiteral("zzzz-rien")).isEmpty());
}

TEST(TextFold, FoldsAccentsAndCaseAndTrimsOnlyBlanks) {
  EXPECT_EQ(TextFold::folded(QStringLiteral("Équipe Déjà")), TextFold::folded(QStringLiteral("equipe deja")));
  EXPECT_EQ(TextFold::trimmedBlanks(QStringLiteral(" \tabc \n\t ")), QStringLiteral("abc \n"));
}
