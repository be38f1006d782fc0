/*
 * Checks the help glossary in French, entries(false), and English, entries(true): its size and
 * order, how the language is picked, what a search finds and how a text is read by key. Entries
 * are mostly compared through their ids, which both languages share, so one list of ids can stand
 * for a table or a search result. Expected counts, titles and texts are written out here, so a
 * change to the table can mean changing them too.
 */
#include "app/screens/shell/help_texts.h"
#include "common/platform_words.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// Keeps order and repeats, so comparing two results also compares their sequence.
QStringList ids(const QList<HelpTexts::Entry>& entries) {
  QStringList out;
  for (const auto& e : entries) out << e.id;
  return out;
}

}  // namespace

TEST(HelpTexts, TableHas33UniqueEntriesInOrderAnd32InEnglish) {
  const QList<HelpTexts::Entry> fr = HelpTexts::entries(false);
  // Fatal on a mismatch: the reads by position below, such as at(13), need a table of that length.
  ASSERT_EQ(fr.size(), 33);
  const QStringList keys = ids(fr);
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 33);
  EXPECT_EQ(fr.first().id, QStringLiteral("checksum"));
  EXPECT_EQ(fr.at(13).id, QStringLiteral("helpMode"));
  EXPECT_EQ(fr.last().id, QStringLiteral("teamInBackup"));
  EXPECT_EQ(fr.at(2).title, QStringLiteral("Ligne « Formatable · N copies »"));

  const QList<HelpTexts::Entry> en = HelpTexts::entries(true);
  // Fatal too, because the loop below pairs en[i] with fr[i] by position.
  ASSERT_EQ(ids(en), ids(fr));  // same keys, same order
  int translated = 0;
  for (int i = 0; i < fr.size(); ++i)
    if (en[i].text != fr[i].text) ++translated;
  // Texts alone are counted, not titles: 33 entries less teamInvite, whose text stays French,
  // leaves 32.
  EXPECT_EQ(translated, 32);
  // The one key without an English version keeps its French title and text.
  const auto invite = std::find_if(en.begin(), en.end(), [](const auto& e) { return e.id == "teamInvite"; });
  EXPECT_EQ(invite->title, QStringLiteral("Inviter un ordinateur"));
  EXPECT_TRUE(invite->text.startsWith(QStringLiteral("Envoie l'invitation")));
  EXPECT_EQ(en.at(2).title, QStringLiteral("“Safe to format · N copies” line"));
}

TEST(HelpTexts, FirstPreferredLanguageDecidesEnglish) {
  struct Case {
    QStringList languages;
    bool english;
  };
  // The order decides: en-GB before fr-CH gives English, fr-CH before en gives French. A region
  // does not matter, and German or an empty list falls back to French.
  const Case cases[] = {
      {{QStringLiteral("en")}, true},     {{QStringLiteral("en-GB"), QStringLiteral("fr-CH")}, true},
      {{QStringLiteral("en-CH")}, true},  {{QStringLiteral("fr-CH"), QStringLiteral("en")}, false},
      {{QStringLiteral("de-CH")}, false}, {{}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HelpTexts::english(c.languages), c.english) << c.languages.join(',').toStdString();
}

TEST(HelpTexts, SearchFoldsCaseAndAccentsAndKeepsTableOrder) {
  struct Case {
    QString query;
    bool english;
    QStringList found;
  };
  // A blank query must return the whole table, so that expected result is read from the table
  // itself.
  const QStringList all = ids(HelpTexts::entries(false));
  const Case cases[] = {
      {QString(), false, all},
      {QStringLiteral("  \t "), false, all},
      {QStringLiteral("sante"), false, {QStringLiteral("diskHealth"), QStringLiteral("healthPage")}},
      {QStringLiteral("PROXY"),
       false,
       {QStringLiteral("proxy"), QStringLiteral("proxies"), QStringLiteral("proxyDisk")}},
      {QStringLiteral(" proxy "),
       false,
       {QStringLiteral("proxy"), QStringLiteral("proxies"), QStringLiteral("proxyDisk")}},
      // Across the joint of title and text.
      {QStringLiteral("proxy une"), false, {QStringLiteral("proxy")}},
      {QStringLiteral("ÉQUIPE DANS"), false, {QStringLiteral("teamInBackup")}},
      {QStringLiteral("team"),
       true,
       {QStringLiteral("sharedDescriptions"), QStringLiteral("teamRemote"), QStringLiteral("teamThisMac"),
        QStringLiteral("teamRescue"), QStringLiteral("healthPage"), QStringLiteral("teamTwoAddresses"),
        QStringLiteral("teamInBackup")}},
      {QStringLiteral("zzz"), false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(HelpTexts::search(c.query, c.english)), c.found) << c.query.toStdString();
}

TEST(HelpTexts, TextByKey) {
  // QString's == takes null and empty as equal, so either would pass for an unknown key.
  EXPECT_EQ(HelpTexts::text(QStringLiteral("pasUneCle")), QString());
  EXPECT_EQ(HelpTexts::all().size(), 33);
  // Read in the language of the moment, which these tests run in (no English locale is set here).
  EXPECT_EQ(HelpTexts::helpMode(), HelpTexts::all().value(QStringLiteral("helpMode")));
  EXPECT_EQ(HelpTexts::formatHint(), HelpTexts::text(QStringLiteral("formatHint")));
  EXPECT_FALSE(HelpTexts::shootReturn().isEmpty());
}

// The glossary was written on a Mac: here it speaks of this computer and its file manager, in both languages.
TEST(HelpTexts, NoEntryNamesAMacThing) {
  for (const bool english : {false, true})
    for (const HelpTexts::Entry& e : HelpTexts::entries(english)) {
      EXPECT_FALSE(PlatformWords::namesMac(e.title)) << e.title.toStdString();
      EXPECT_FALSE(PlatformWords::namesMac(e.text)) << e.text.toStdString();
    }
  // This same entry went through the loop above, so its word "Trousseau" must not count as a Mac
  // one for namesMac().
  const QString team = HelpTexts::entries(false).last().text;
  EXPECT_EQ(team,
            QStringLiteral("La copie de la mémoire emporte aussi les réglages de l'équipe et l'annuaire de cet "
                           "ordinateur, pour les retrouver sur un ordinateur neuf. Le jeton et la clé de l'équipe "
                           "restent dans le Trousseau, jamais copiés. Garde cette copie sur tes disques."));
}
