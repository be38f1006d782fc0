/*
 * Turns the classifier's English labels into French through two tables: the VisionFrench resource,
 * whose keys join words with "_", and a built-in list whose keys use blanks. The resource wins
 * wherever both know a label. One function looks a single label up in each table in turn, while
 * another merges both into one map keyed with blanks. The maps are built on first use and then
 * handed out by reference.
 */
#include "core/integrations/on_device_describer.h"

#include "core/integrations/vision_french.h"

namespace OnDeviceDescriber {

// Keys must be lower case with blanks: french() puts a label in that form before it looks here, so
// a key such as "night_sky" would never be found.
const QHash<QString, QString>& extraWords() {
  static const QHash<QString, QString> words = [] {
    const char* const pairs[][2] = {
        {"people", "personnes"},
        {"person", "personne"},
        {"adult", "adulte"},
        {"child", "enfant"},
        {"crowd", "foule"},
        {"portrait", "portrait"},
        {"outdoor", "extérieur"},
        {"indoor", "intérieur"},
        {"sky", "ciel"},
        {"cloud", "nuages"},
        {"sunset sunrise", "coucher de soleil"},
        {"night sky", "ciel de nuit"},
        {"water", "eau"},
        {"lake", "lac"},
        {"sea", "mer"},
        {"ocean", "mer"},
        {"beach", "plage"},
        {"river", "rivière"},
        {"mountain", "montagne"},
        {"snow", "neige"},
        {"tree", "arbre"},
        {"forest", "forêt"},
        {"grass", "herbe"},
        {"flower", "fleur"},
        {"plant", "plante"},
        {"building", "bâtiment"},
        {"city", "ville"},
        {"street", "rue"},
        {"road", "route"},
        {"car", "voiture"},
        {"vehicle", "véhicule"},
        {"bicycle", "vélo"},
        {"boat", "bateau"},
        {"train", "train"},
        {"airplane", "avion"},
        {"animal", "animal"},
        {"dog", "chien"},
        {"cat", "chat"},
        {"horse", "cheval"},
        {"bird", "oiseau"},
        {"food", "nourriture"},
        {"drink", "boisson"},
        {"table", "table"},
        {"chair", "chaise"},
        {"room", "pièce"},
        {"kitchen", "cuisine"},
        {"office", "bureau"},
        {"stage", "scène"},
        {"concert", "concert"},
        {"musical instrument", "instrument de musique"},
        {"guitar", "guitare"},
        {"drum", "batterie"},
        {"microphone", "micro"},
        {"piano", "piano"},
        {"light", "lumière"},
        {"lamp", "lampe"},
        {"screen", "écran"},
        {"computer", "ordinateur"},
        {"document", "document"},
        {"text", "texte"},
        {"sign", "panneau"},
        {"wedding", "mariage"},
        {"dress", "robe"},
        {"sport", "sport"},
        {"ball", "ballon"},
        {"night", "nuit"},
        {"fire", "feu"},
        {"smoke", "fumée"},
        {"festival", "festival"},
        {"party", "fête"},
        {"dancing", "danse"},
        {"interior room", "intérieur"},
        {"structure", "structure"},
        {"art", "art"},
        {"painting", "peinture"},
        {"textile", "tissu"},
        {"wood processed", "bois"},
        {"machine", "machine"},
    };
    QHash<QString, QString> map;
    for (const auto& pair : pairs) map.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
    return map;
  }();
  return words;
}

const QHash<QString, QString>& frenchWords() {
  // A static local is initialised once even when several threads arrive together, so the merge
  // runs a single time.
  static const QHash<QString, QString> words = [] {
    QHash<QString, QString> map;
    const QHash<QString, QString>& table = VisionFrench::table();
    for (auto it = table.cbegin(); it != table.cend(); ++it)
      map.insert(QString(it.key()).replace(QLatin1Char('_'), QLatin1Char(' ')), it.value());
    const QHash<QString, QString>& extra = extraWords();
    // Without the contains() test, insert() would replace the resource's word with the built-in
    // one.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
      if (!map.contains(it.key())) map.insert(it.key(), it.value());
    return map;
  }();
  return words;
}

// Tries the resource first, then the built-in words. "Night Sky" is looked up as "night_sky" in
// the resource; if that fails, "night sky" gives "ciel de nuit".
QString french(const QString& label) {
  const QString key = label.toLower().trimmed().replace(QLatin1Char(' '), QLatin1Char('_'));
  if (const auto it = VisionFrench::table().constFind(key); it != VisionFrench::table().cend()) return *it;
  QString spaced = QString(label).replace(QLatin1Char('_'), QLatin1Char(' '));
  if (const auto it = extraWords().constFind(spaced.toLower()); it != extraWords().cend()) return *it;
  // An unknown label keeps its capitals, since only the lookup was lowered: "Red_Panda" comes back
  // as "Red Panda".
  return spaced;
}

}  // namespace OnDeviceDescriber
