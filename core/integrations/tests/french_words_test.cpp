/*
 * Checks the French words for picture labels and the JSON form of a prepare request. The first
 * test parses a literal table, the second follows the shipped one through its merge with the
 * built-in words to the lookup by label, and the third writes a request to JSON, reads it back and
 * then alters single keys. The tests share no state of their own.
 */
#include "core/integrations/on_device_describer.h"
#include "core/integrations/resolve_prep_request.h"
#include "core/integrations/vision_french.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

TEST(VisionFrench, ResourceLines) {
  // Leading signs are skipped before the line is cut at the next one: "==double=valeur" gives
  // "double", while "formula=a=b" keeps its second sign in the value. A line left without a key or
  // a value gives no entry, and a repeated key takes the later word, so "dog" ends as "toutou".
  const QHash<QString, QString> table =
      VisionFrench::parse(QStringLiteral("sunset_sunrise=coucher de soleil\n"
                                         "formula=a=b\n"
                                         "=orphelin\n"
                                         "==double=valeur\n"
                                         "vide=\n"
                                         "sans signe\n"
                                         "\n"
                                         "dog=chien\n"
                                         "dog=toutou\n"));
  EXPECT_EQ(table,
            (QHash<QString, QString>{
                {"sunset_sunrise", "coucher de soleil"}, {"formula", "a=b"}, {"double", "valeur"}, {"dog", "toutou"}}));
}

TEST(VisionFrench, ShippedTableAndTheWordsSearchUses) {
  ASSERT_FALSE(VisionFrench::table().isEmpty()) << "the resource is not in the library";
  const QHash<QString, QString>& words = OnDeviceDescriber::frenchWords();
  // The resource writes its labels with underscores and the merged table holds them with spaces,
  // so a lookup there must use spaces.
  EXPECT_EQ(words.value("sunset sunrise"), QStringLiteral("coucher de soleil"));
  EXPECT_FALSE(words.contains("sunset_sunrise"));
  // The resource wins over the built-in word of the same label.
  EXPECT_EQ(words.value("ocean"), QStringLiteral("océan"));
  EXPECT_EQ(OnDeviceDescriber::extraWords().value("ocean"), QStringLiteral("mer"));
  EXPECT_EQ(words.value("cloud"), QStringLiteral("nuages"));  // built-in only
  for (auto it = OnDeviceDescriber::extraWords().cbegin(); it != OnDeviceDescriber::extraWords().cend(); ++it)
    EXPECT_TRUE(words.contains(it.key())) << it.key().toStdString();

  // Case and underscores do not matter to the match. A label without a French word comes back with
  // its capitals kept and spaces for underscores.
  EXPECT_EQ(OnDeviceDescriber::french("Sunset_Sunrise"), QStringLiteral("coucher de soleil"));
  EXPECT_EQ(OnDeviceDescriber::french("Cloud"), QStringLiteral("nuages"));
  EXPECT_EQ(OnDeviceDescriber::french("Hot_Air_Balloon"), QStringLiteral("Hot Air Balloon"));
}

TEST(ResolvePrepRequest, JsonForm) {
  ResolvePrepRequest r;
  r.projectName = QStringLiteral("P-Mariage");
  r.timelineWidth = 3840;
  r.timelineHeight = 2160;
  r.fps = 23.976;
  r.bins = {{"2-RUSHS/R5C", {"/m/a.mov", "/m/b.mov"}}, {"", {"/m/c.mov"}}};
  r.keywords = {{"/m/a.mov", {"mer"}}};
  // Set but empty, which is not the same as unset: it is written as an empty object, where an
  // unset field leaves its key out.
  r.proxies = QMap<QString, QString>{};
  r.marks = QMap<QString, QString>{{"/m/a.mov", "keep"}};
  r.folders = QStringList{"2-RUSHS"};
  r.userAsked = false;
  const QByteArray text = r.toJsonText();
  EXPECT_EQ(ResolvePrepRequest::fromJsonText(text), r);
  const QJsonObject o = r.toJson();
  EXPECT_TRUE(o.value("proxies").isObject());
  for (const char* absent :
       {"onlyIfOpen", "projectDir", "library", "libraryDir", "libraryName", "serverHost", "serverLibrary"})
    EXPECT_FALSE(o.contains(QLatin1String(absent))) << absent;

  QJsonObject missing = o;
  // A required key that is absent, or of the wrong type as below, refuses the whole request; no
  // default takes its place.
  missing.remove("keywords");
  EXPECT_FALSE(ResolvePrepRequest::fromJson(missing));
  QJsonObject mistyped = o;
  mistyped.insert("timelineWidth", "large");
  EXPECT_FALSE(ResolvePrepRequest::fromJson(mistyped));

  QJsonObject lenient = o;
  // Null on an optional key reads as unset, and an unknown key is ignored.
  lenient.insert("proxies", QJsonValue::Null);
  lenient.insert("inconnu", 3);
  const auto read = ResolvePrepRequest::fromJson(lenient);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->proxies);
}
