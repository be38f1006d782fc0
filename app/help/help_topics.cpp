/*
 * Keeps the help texts as a table in code and serves them whole or filtered by a search. The first
 * call of all() runs build(), which turns each table row into a numbered topic, and the finished
 * list then stays in memory for the rest of the program. matching() reads that same list, so what
 * is shown and what is searched cannot differ. A topic's place in the table decides both its
 * position on screen and its id.
 */
#include "app/help/help_topics.h"

#include "common/text_fold.h"
#include "common/platform_words.h"

using namespace Qt::StringLiterals;

namespace {

// Symbol names, marked so that the icon table's test sees them.
QString operator""_sym(const char* name, std::size_t length) {
  // The length comes from the literal itself, so the text is not scanned for its end. The cast is
  // needed because the language hands literal operators an unsigned size while QString counts in
  // the signed qsizetype. Unlike _s, which wraps data laid down at compile time, this decodes
  // UTF-8 and allocates at each use; that cost is paid once, as the table is built once.
  return QString::fromUtf8(name, static_cast<qsizetype>(length));
}

// A topic as written in the table, still without its id. The rows are filled by position, so the
// order of these fields is part of the table's format: icon and title are both strings, and
// swapping them here or in a row would still compile while showing the symbol name as the
// question.
struct Row {
  // Not a key: "film.stack" and "doc.text" each serve two topics, so topics have to be told apart
  // by their id. It is also left out of the searched text, so typing a symbol name does not find
  // its topic through this field.
  QString icon;
  // The title is searched together with the lines, punctuation included. The tests look up several
  // titles word for word, along with the first and the last of the table, so rewording or moving
  // one of those means changing the test too.
  QString title;
  // Folder names, the port 8791, the 12-character code and the 3-minute wait are typed out inside
  // these texts, not taken from constants. When the app's behaviour changes, the wording has to be
  // changed by hand, and some values occur more than once: the port is given in two lines of the
  // same topic. The tests require at least one line per topic.
  QStringList lines;
};

// Makes the full list from the table; all() is its one caller and keeps the result. To add a
// topic, add a row where it should appear: the id follows from the position, so a row put in the
// middle raises the id of each topic after it by one. Ids are therefore steady while the program
// runs but not from one edit of the table to the next, and should not be stored. The tests also
// check the number of topics.
QList<HelpTopics::Topic> build() {
  // Titles and lines go through PlatformWords::apply() here, before anything is searched, so a
  // search is compared with the wording the user sees and not with the raw literal. A new text has
  // to be wrapped the same way, or it would show its words unadapted. Icons are symbol names and
  // are not wrapped. The table is local: it is gone once build() returns, and only the topics made
  // from it remain.
  const QList<Row> rows =
      {
          {"sdcard"_sym,
           PlatformWords::apply(u"Comment importer une carte ?"_s),
           {PlatformWords::apply(
                u"Branche la carte : Vantel la reconnaît. Choisis le projet (ou crée-le), puis clique Importer."_s),
            PlatformWords::apply(
                u"Vantel copie sur Travail et Sauvegarde, puis relit chaque fichier pour vérifier qu'il est identique à l'original."_s)}},
          {"checkmark.circle"_sym,
           PlatformWords::apply(u"Quand puis-je formater ma carte ?"_s),
           {PlatformWords::apply(
                u"Quand elle est verte, « Formatable » : chaque fichier est vérifié sur deux disques (Travail et Sauvegarde)."_s),
            PlatformWords::apply(
                u"Hors tournage, si tu as choisi « 1 disque » à l'import : verte aussi dès que tout est vérifié sur Travail (« une seule copie, comme choisi »). Fais la Sauvegarde plus tard."_s),
            PlatformWords::apply(
                u"Orange « Attends » : la copie n'est pas finie ou la deuxième copie n'est pas encore vérifiée. Ne formate pas."_s),
            PlatformWords::apply(
                u"Rouge « Problème » : il manque quelque chose. Remets la carte et relance l'import : ce qui est déjà vérifié n'est pas recopié."_s)}},
          {"exclamationmark.triangle"_sym,
           PlatformWords::apply(u"Ma carte reste orange, pourquoi ?"_s),
           {PlatformWords::apply(
                u"La Sauvegarde est débranchée ou en retard : branche-la, le retard est rattrapé tout seul."_s),
            PlatformWords::apply(
                u"Poste de montage avec un seul disque : la carte passe au vert quand l'ordinateur central l'a recopiée et vérifiée. Vérifie qu'il est allumé et relié."_s),
            PlatformWords::apply(
                u"Une carte importée seulement en partie reste orange tant que tous ses fichiers ne sont pas sauvegardés."_s)}},
          {"externaldrive"_sym,
           PlatformWords::apply(u"À quoi servent Travail, Sauvegarde et Archive ?"_s),
           {PlatformWords::apply(
                u"Travail : le disque sur lequel tu montes. Sauvegarde : la deuxième copie de chaque carte. Archive : les projets terminés, par année."_s),
            PlatformWords::apply(
                u"Pour donner un rôle à un disque : clic droit sur lui dans la barre de gauche (sous « Autres disques » s'il n'en a pas encore), ou Réglages › Général."_s)}},
          {"trash.slash"_sym,
           PlatformWords::apply(u"J'ai effacé ou remplacé un fichier par erreur"_s),
           {PlatformWords::apply(
                u"Vantel n'efface jamais rien. Une ancienne version remplacée est rangée dans le dossier _SUPPRIMES du projet, avec la date."_s),
            PlatformWords::apply(
                u"Vantel ne vide jamais _SUPPRIMES : il grandit avec le temps. Vide-le toi-même (dans le Finder) quand tu n'en as plus besoin."_s),
            PlatformWords::apply(
                u"En tournage, un fichier supprimé de Travail est encore sur la Sauvegarde : « Refuser » le remet sur Travail."_s)}},
          {"magnifyingglass"_sym,
           PlatformWords::apply(u"Comment retrouver un rush ?"_s),
           {PlatformWords::apply(
                u"Rechercher : tape un nom de fichier, un projet, une caméra ou un mot-clé. Ça marche même si le disque est débranché : Vantel te dit lequel brancher."_s),
            PlatformWords::apply(
                u"Pour qu'un vieux disque soit connu : Mes disques, puis branche-le. Il est lu sans rien y changer."_s)}},
          {"person.2.wave.2"_sym,
           PlatformWords::apply(u"Comment installer la Bibliothèque partagée ?"_s),
           {PlatformWords::apply(
                u"Deux choix seulement, et l'annuaire reste toujours chez toi : sur ton propre serveur (loué), ou directement dans l'app sur l'ordinateur de ton équipe qui sert de serveur. Il ne passe jamais par un serveur de l'éditeur de Vantel."_s),
            PlatformWords::apply(
                u"Réglages › Bibliothèque partagée, sur le premier Mac : « Créer l'équipe », puis choisis où garder l'annuaire (deux choix)."_s),
            PlatformWords::apply(
                u"Sur ce Mac : l'ordinateur central du bureau garde l'annuaire, rien à louer. Clique « Créer l'équipe sur ce Mac » et garde-le allumé. Pour le joindre de l'extérieur, donne l'adresse de la box et ouvre une fois le port 8791 vers ce Mac."_s),
            PlatformWords::apply(
                u"Sur un serveur VPS : un petit serveur Linux loué (Ubuntu ou Debian), joignable de partout. Fais d'abord un instantané (snapshot) ou une sauvegarde de ton serveur chez ton hébergeur. « Installer sur mon serveur » : adresse, identifiant et mot de passe donnés par l'hébergeur (jamais gardés). Si l'hébergeur a un pare-feu dans son espace client, ouvre le port 8791. Le nom de domaine est facultatif."_s),
            PlatformWords::apply(
                u"Ajouter un Mac : Inviter un ordinateur › Envoyer (AirDrop, Messages, Mail). Sur l'autre Mac, un clic sur le lien ouvre « Rejoindre une équipe », puis Rejoindre. Sans caméra (Mac mini), sur le même réseau : tape seulement le code de 12 caractères."_s),
            PlatformWords::apply(
                u"Imprime la feuille de secours (Réglages › Bibliothèque partagée) et range-la : si tous les Mac sont perdus, elle fait entrer un Mac neuf."_s),
            PlatformWords::apply(
                u"Pendant un tournage, la Bibliothèque partagée est en pause. Les fichiers ne passent jamais par le serveur : seulement les noms, chiffrés."_s)}},
          {"bolt"_sym,
           PlatformWords::apply(u"Comment marche le Tournage ?"_s),
           {PlatformWords::apply(u"Pour un festival ou un événement où les cartes arrivent sans arrêt. Choisis d'abord le rôle de ce Mac."_s), PlatformWords::apply(u"Ordinateur central : choisis Travail et Sauvegarde, et un disque d'archive si tu veux. Il suit toutes les cartes et recopie les disques des postes. Ça peut être un Mac de montage : tu montes dessus en même temps (ses cartes passent avant la synchro)."_s),
            PlatformWords::apply(
                u"Changer d'ordinateur central en plein tournage : termine le tournage sur l'ancien, puis démarre-le sur le nouveau avec le même projet et la même Sauvegarde. Rien n'est perdu : tout est sur les disques."_s),
            PlatformWords::apply(
                u"Poste de montage : choisis ton disque, il suffit. Tes sons, graphismes et exports vont dans des dossiers à ton nom, recopiés chez les autres."_s),
            PlatformWords::apply(
                u"Station d'archive : quelqu'un branche les cartes, Vantel les archive et dit dans quelle boîte les ranger."_s),
            PlatformWords::apply(
                u"Un fichier modifié est recopié tout seul (l'ancienne version va dans _SUPPRIMES). Une suppression n'est jamais recopiée : elle est seulement proposée."_s)}},
          {"folder.badge.plus"_sym,
           PlatformWords::apply(u"Comment marchent les sous-projets ?"_s),
           {PlatformWords::apply(
                u"Un sous-projet est un dossier du projet avec tous ses dossiers (1-PROJET, 2-RUSHS…), comme « Saison 26-27 ». « Général » est le projet de base, créé au démarrage du tournage."_s),
            PlatformWords::apply(
                u"À chaque carte, choisis Général ou un sous-projet (« + Sous-projet » en crée un). Les fichiers vont à plat dans date_caméra : C0001.MP4 avec son XML à côté, les fichiers techniques de la carte dans _CARTE."_s),
            PlatformWords::apply(
                u"Chaque poste coche les sous-projets qu'il reçoit (Général toujours). Décocher ne supprime rien ; la Sauvegarde de l'ordinateur central garde tout."_s),
            PlatformWords::apply(
                u"Rechercher › Tournage : seulement les disques et les dossiers du tournage, rangés par sous-projet. « Toute la bibliothèque » montre tout."_s)}},
          {"film.stack"_sym, PlatformWords::apply(u"DaVinci : un projet pour plusieurs Mac"_s), {PlatformWords::apply(u"Réglages › Tournage › Sous-projets et DaVinci : « Un projet partagé » (un projet, un chutier par sous-projet) ou « Un par sous-projet » (un projet par sous-projet)."_s), PlatformWords::apply(u"Avec le serveur de projets DaVinci de l'ordinateur central (gratuit, Blackmagic) : une seule bibliothèque pour toute l'équipe, chacun ouvre les projets des autres. Rien à taper : installe « DaVinci Resolve Project Server » sur l'ordinateur central, les postes le trouvent tout seuls (l'état est dans Réglages › Tournage › Sous-projets et DaVinci). Avant d'ajouter des fichiers à un projet du serveur, Vantel en garde une copie .drp par jour dans 1-PROJET/Sauvegardes DaVinci."_s), PlatformWords::apply(u"Sans serveur : chaque Mac a sa propre bibliothèque (une par projet). Pour partager un montage, exporte la timeline (.drt) ou le projet (.drp) et importe-le sur l'autre Mac : les clips se retrouvent grâce au chemin /Users/Shared/Vantel/P-Projet, le même partout."_s)}},
          {"lock.shield"_sym,
           PlatformWords::apply(u"Mes projets ont-ils une deuxième copie ?"_s),
           {PlatformWords::apply(
                u"Écran « Sauvegardes » (barre de gauche) : les projets qui ne sont que sur un seul disque."_s),
            PlatformWords::apply(
                u"Allume « à sauvegarder » : Vantel le recopie sur ta Sauvegarde dès qu'elle est branchée (jamais pendant un import, jamais la nuit tout seul). « Sauvegarder maintenant » le lance tout de suite."_s),
            PlatformWords::apply(u"Éteint : une seule copie, voulue, sans rappel. Rien n'est jamais supprimé."_s)}},
          {"textformat"_sym,
           PlatformWords::apply(u"Comment renommer les copies à l'import ?"_s),
           {PlatformWords::apply(
                u"Allume la pastille « Renommer » : la barre « Nom des fichiers » apparaît. Clique ou glisse les pastilles (Date, Caméra, Numéro…) et tape ton texte entre elles."_s),
            PlatformWords::apply(
                u"L'exemple sous la barre montre le vrai nom d'un fichier de ta carte. Options : nombre de chiffres, commencer à 0 ou 1."_s),
            PlatformWords::apply(
                u"Si des fichiers du même nom sont déjà dans le dossier, Vantel le dit et propose « Continuer après… ». Rien n'est jamais écrasé, et la carte garde ses noms."_s),
            PlatformWords::apply(
                u"Le numéro repart à 1 dans chaque dossier (une carte de deux jours : deux dossiers, deux fois 001)."_s),
            PlatformWords::apply(
                u"« Nom du dossier » : par défaut [Date]_[Caméra]. Retire les pastilles et tape ton texte (« Interview_Cliente ») : toutes les copies vont dans 2-RUSHS/Interview_Cliente. Pendant un tournage, le dossier reste par jour et caméra."_s)}},
          {"sdcard.fill"_sym,
           PlatformWords::apply(u"Ma carte arrive comme un disque"_s),
           {PlatformWords::apply(
                u"Une carte avec un dossier DCIM ou PRIVATE propose toujours l'import, même si elle a déjà été lue comme un disque."_s),
            PlatformWords::apply(
                u"Sinon : clic droit sur elle dans la barre de gauche › « Ceci est une carte (proposer l'import) ». L'inverse existe aussi (« Ceci est un disque ») ; Vantel s'en souvient."_s),
            PlatformWords::apply(
                u"Les petites images du dossier THMBNL d'une carte Sony sont des aperçus de la caméra, pas des photos : elles sont gardées dans _CARTE."_s)}},
          {"tag"_sym,
           PlatformWords::apply(u"Mots-clés et descriptions automatiques"_s),
           {PlatformWords::apply(
                u"Vantel décrit chaque rush sur ce Mac : 5 mots au plus, les plus sûrs, ceux de la scène d'abord (une personne, lunettes…). Le projet et le sous-projet sont ajoutés à chaque import."_s),
            PlatformWords::apply(
                u"Un mot qui ne va pas : clic droit › « Ne plus proposer ce mot ». « Nettoyer les anciens mots-clés automatiques » (Réglages › Recherche) les retire partout, après une copie de la mémoire."_s),
            PlatformWords::apply(
                u"Avec Ollama sur un Mac (par ex. le Mac mini), les descriptions sont plus justes. Avec la Bibliothèque partagée, un Mac sans Ollama confie de petites vignettes chiffrées ; un Mac avec Ollama qui a fini les siens les décrit (« Aider les autres Mac »). Jamais de vidéo, jamais pendant un tournage."_s)}},
          {"network"_sym,
           PlatformWords::apply(u"L'ordinateur central ne voit pas mon disque"_s),
           {PlatformWords::apply(
                u"Les deux Mac doivent être reliés : Tournage (l'assistant te guide) ou Réglages › Tournage › Relier les Mac, bloc « Équipe »."_s),
            PlatformWords::apply(
                u"Tout passe par le réseau local (câble ou Wi-Fi). Rien ne va sur Internet. À distance, il faut Tailscale allumé sur les deux Mac."_s)}},
          {"film.stack"_sym,
           PlatformWords::apply(u"Comment ouvrir le projet dans Resolve ?"_s),
           {PlatformWords::apply(
                u"À l'import, choisis « Projet vidéo · Resolve » : après la copie, Vantel crée le projet et range les fichiers par jour et caméra."_s),
            PlatformWords::apply(
                u"Si Resolve est déjà ouvert, Vantel te demande d'ajouter la bibliothèque du projet (le chemin est copié : colle-le dans Bibliothèques de projets ▸ + Ajouter)."_s),
            PlatformWords::apply(u"Si Resolve affiche une fenêtre au démarrage, clique OK : Vantel attend 3 minutes."_s), PlatformWords::apply(u"Il faut DaVinci Resolve Studio : la version gratuite ne se laisse pas piloter par une autre app. Sans Resolve, l'option n'apparaît pas."_s)}},
          {"camera.aperture"_sym,
           PlatformWords::apply(u"Et pour les photos dans Capture One ?"_s),
           {PlatformWords::apply(
               u"À l'import, choisis « Projet photo · Capture One » : la session du projet est créée et ton style appliqué. Les photos ne sont ni recopiées ni déplacées."_s)}},
          {"photo.on.rectangle.angled"_sym,
           PlatformWords::apply(u"Et avec Lightroom Classic ?"_s),
           {PlatformWords::apply(
                u"Si Lightroom Classic est installé, l'import d'une carte photo propose « Ouvrir dans Lightroom Classic »."_s),
            PlatformWords::apply(
                u"Après la copie, Lightroom s'ouvre sur le dossier des photos copiées : sa fenêtre d'importation s'ouvre, tu choisis le catalogue et les réglages, puis Importer."_s),
            PlatformWords::apply(u"Lightroom n'a pas de scripts : Vantel ne touche jamais à ton catalogue."_s)}},
          {"app.connected.to.app.below.fill"_sym,
           PlatformWords::apply(u"Quels logiciels Vantel ouvre-t-il ?"_s),
           {PlatformWords::apply(
                u"Réglages › Import › Logiciels reliés : pour Resolve, Capture One et Lightroom Classic, tu vois s'ils sont détectés, ce que Vantel en fait et ce qu'il faut."_s),
            PlatformWords::apply(u"Un logiciel absent n'est jamais ouvert : son option est simplement cachée."_s)}},
          {"doc.text"_sym,
           PlatformWords::apply(u"Où est le rapport d'une carte ?"_s),
           {PlatformWords::apply(
                u"Après chaque import, Vantel écrit le rapport de la carte (CSV, et PDF si tu l'as demandé) dans 6-DOCUMENTS/LOGS INGEST du projet, avec une copie sur la Sauvegarde."_s),
            PlatformWords::apply(
                u"À la fin de l'import, « Afficher le rapport dans le Finder » le montre. Si rien ne s'ouvre, Vantel donne son chemin à copier."_s),
            PlatformWords::apply(
                u"Si l'app s'est fermée toute seule : Réglages › Général › « Rapports de plantage » prépare un rapport nettoyé, que tu envoies toi-même."_s)}},
          {"doc.text"_sym,
           PlatformWords::apply(u"Licences"_s),
           {PlatformWords::apply(
               u"Vantel inclut des logiciels libres : FFmpeg (LGPL), ExifTool, SQLiteCpp (accès à SQLite) et xxHash, avec Qt et les autres bibliothèques de ce système. Leurs licences : menu Aide › « Licences et logiciels libres »."_s)}},
      };
  QList<HelpTopics::Topic> topics;
  // Raised before each use, so the first topic gets 1 and the value 0, the default of a Topic,
  // belongs to no topic of the table.
  int id = 0;
  for (const Row& r : rows) {
    // Filled by position in the order of Topic's fields: id, icon, title, lines. The card import
    // row gets 1, the formatting row 2 and the licences row 21. Copying the strings and the list
    // out of the row is cheap, since Qt shares their data until one side is changed, and the
    // shared data outlives the table through its reference count.
    topics.append({++id, r.icon, r.title, r.lines});
  }
  return topics;
}

}  // namespace

namespace HelpTopics {

// The reference stays valid until the program ends, so callers may hold on to it without copying.
// It is const because all callers, matching() included, share this one list.
const QList<Topic>& all() {
  // A static local is set up at the first call, not at program start, and the language guarantees
  // that this happens once even if two threads arrive together. The texts are fixed from then on:
  // if the words PlatformWords puts in were to change later, the list would keep the earlier ones.
  static const QList<Topic> topics = build();
  return topics;
}

// The search is one phrase, not a set of words: its characters have to appear side by side and in
// the same order. Part of a word is enough, so "rapport" also finds "Rapports". The result is a
// list of its own that the caller may change without touching the shared one.
QList<Topic> matching(const QString& search) {
  // A shortcut: an empty needle is contained in every text, so the loop would keep all topics
  // anyway, but only after folding the whole help. Returning the list by value copies no topics,
  // as Qt shares the data until it is changed. A null string counts as empty here too.
  if (search.isEmpty()) return all();
  // Folded once, ahead of the loop, and by the same function as the topics' text. Both sides need
  // it: with only one folded, "ÉQUIPE" would not meet "équipe".
  const QString needle = TextFold::folded(search);
  QList<Topic> kept;
  // Going through the list in order keeps the matches in table order, with no ranking by how well
  // they fit. The blank put between the title and the lines lets a phrase run across the border:
  // "carte ? Branche la carte" finds the first topic, while "carte ?  Branche" with two blanks
  // does not. The folding is done again for each topic at each search, which suits a table this
  // small.
  for (const Topic& t : all())
    if (TextFold::folded(t.title + u' ' + t.lines.join(u' ')).contains(needle)) kept.append(t);
  // Empty when nothing matches, which callers have to expect. The topics keep the ids they have in
  // the full list and are not renumbered: the formatting topic is 2 whether it is shown alone or
  // among all the others.
  return kept;
}

}  // namespace HelpTopics
