/*
 * Supplies the help entries, each an id, a title and a text, in French or English. The French
 * table decides which entries exist and in what order; the English one is keyed by id and laid
 * over a copy of it in entries(bool). The overloads that take no language ask english() about the
 * system at each call, and all(), text(), search() and the named getters at the end draw on
 * entries(). The tables are built on first use and do not change afterwards, so the functions can
 * be called in any order.
 */
#include "app/screens/shell/help_texts.h"

#include "common/text_fold.h"

#include "common/platform_words.h"

#include <QLocale>

#include <utility>

namespace {

// The master table. Its order is the order in which entries() and search() return their results,
// and an id present only in the English table would never show up. Ids must be unique: text()
// stops at the first match while all() keeps the last one inserted, so a duplicate would give
// different texts depending on which function was asked.
const QList<HelpTexts::Entry>& french() {
  // Built on the first call and kept for the rest of the process, so PlatformWords::apply() runs
  // once for each string wrapped in it and not at each lookup. The texts that name a Mac are
  // wrapped, here and in the English table, and so is a title that does; a new one needs the same.
  // Adjacent literals inside one QStringLiteral are joined with nothing between them, so a text
  // broken over several lines must carry the space itself, at the end of each piece.
  static const QList<HelpTexts::Entry> table = {
      {QStringLiteral("checksum"), QStringLiteral("Checksum (somme de contrôle)"),
       QStringLiteral("Une empreinte calculée sur chaque fichier : si l'empreinte de la copie est la même que celle de "
                      "l'original, la copie est parfaite.")},
      {QStringLiteral("formatable"), QStringLiteral("Formatable"),
       QStringLiteral("Tu peux formater la carte : chaque fichier est copié et vérifié ; la ligne grise dit sur "
                      "combien de disques.")},
      {QStringLiteral("formatHint"), QStringLiteral("Ligne « Formatable · N copies »"),
       QStringLiteral(
           "La petite ligne grise dit combien de copies vérifiées existent ; l'app ne t'empêche jamais de formater.")},
      {QStringLiteral("proxy"), QStringLiteral("Proxy"),
       QStringLiteral("Une version légère d'un rush, pour monter sans ralentir ; le logiciel de montage repasse sur "
                      "l'original pour l'export.")},
      {QStringLiteral("proxies"), QStringLiteral("Proxys automatiques"),
       QStringLiteral("Après chaque import et chaque retour de tournage, les nouveaux clips reçoivent un proxy (FFmpeg "
                      "dans 8-PROXY, ou Blackmagic Proxy Generator s'il est installé).")},
      {QStringLiteral("proxyDisk"), QStringLiteral("Copier les proxys sur le SSD des proxys"),
       QStringLiteral("Copie seulement les nouveaux proxys du projet sur le SSD des proxys, vérifiés, dans le même "
                      "dossier P- ; rien d'autre n'est copié.")},
      {QStringLiteral("toBackUp"), QStringLiteral("À sauvegarder"),
       QStringLiteral("Coché, le projet est copié (seulement les nouveautés, vérifiées) sur ton disque de sauvegarde "
                      "dès qu'il est branché ; décoché, il reste en une seule copie, sans rappel.")},
      {QStringLiteral("shootReturn"), QStringLiteral("Retour de tournage"),
       QStringLiteral("Branche le SSD de tournage : chaque projet P- est complété sur son disque principal (et sa "
                      "sauvegarde s'il est coché), puis l'app dit quand le SSD peut être vidé.")},
      {QStringLiteral("endOfProject"), QStringLiteral("Fin de projet"),
       QStringLiteral("Copie tout le projet (fichiers, sons, projet, exports) sur le disque d'archive choisi, vérifié "
                      "fichier par fichier, sans jamais rien supprimer.")},
      {QStringLiteral("continuousArchive"), QStringLiteral("Archivage en continu"),
       QStringLiteral("Tant que le disque d'archive est branché, les fichiers modifiés du projet y sont copiés en "
                      "arrière-plan, sans gêner ton travail.")},
      {QStringLiteral("nightMode"), QStringLiteral("Veille des disques"),
       QStringLiteral("Après un moment sans utilisation (ou la nuit), l'app met en veille les disques externes : "
                      "démontés, mais toujours branchés. Elle les réveille toute seule dès qu'elle en a besoin. Jamais "
                      "pendant une copie, ni si un fichier est ouvert.")},
      {QStringLiteral("diskHealth"), QStringLiteral("Santé des disques"),
       QStringLiteral("Lit l'état SMART des disques branchés et te prévient si l'un d'eux annonce une panne ; beaucoup "
                      "de boîtiers USB ne donnent pas cette information.")},
      {QStringLiteral("projectTemplate"), QStringLiteral("Structure des projets"),
       QStringLiteral("La liste des dossiers créés dans chaque nouveau projet ; tu peux la changer sans toucher aux "
                      "projets existants.")},
      {QStringLiteral("helpMode"), QStringLiteral("Mode aide"),
       QStringLiteral(
           "Allume le mode aide, puis survole (ou touche) un bouton ou un mot : une bulle explique à quoi il sert.")},
      {QStringLiteral("backups"), QStringLiteral("Sauvegardes"),
       QStringLiteral("Tes projets et leurs copies : vert sur deux disques, orange sur un seul. Allume « à sauvegarder "
                      "» : Vantel le recopie sur le disque choisi dès qu'il est branché. Rien n'est jamais supprimé.")},
      {QStringLiteral("backupDest"), QStringLiteral("Disque de sauvegarde des projets"),
       QStringLiteral(
           "Le disque où Vantel recopie les projets « à sauvegarder ». Clique sur un disque pour le choisir.")},
      {QStringLiteral("renameBar"), QStringLiteral("Nom des fichiers"),
       QStringLiteral("Les copies prennent ce nom : glisse les pastilles (Date, Caméra, Numéro…) et tape ton texte. Le "
                      "numéro repart à 1 dans chaque dossier. La carte garde ses noms.")},
      {QStringLiteral("folderBar"), QStringLiteral("Nom du dossier"),
       QStringLiteral("Le dossier des copies : [Date]_[Caméra] par défaut, ou ton texte (ex. Interview_Intervenant).")},
      {QStringLiteral("moreOptions"), QStringLiteral("Plus d'options"),
       QStringLiteral("Ouvre l'écran Importer sur cette carte : choisir les plans, renommer, nom du dossier.")},
      {QStringLiteral("shootCount"), QStringLiteral("Ordinateurs du tournage"),
       PlatformWords::apply(QStringLiteral("Un seul Mac : il importe et garde la Sauvegarde. Plusieurs : un ordinateur "
                                           "central et des postes de montage reliés."))},
      {QStringLiteral("subProjects"), QStringLiteral("Sous-projets"),
       QStringLiteral("Un dossier du projet avec tous ses dossiers (ex. « Saison 26-27 »). À chaque carte, choisis "
                      "Général ou un sous-projet ; chaque poste coche ceux qu'il reçoit. Décocher ne supprime rien.")},
      {QStringLiteral("cardOrDisk"), QStringLiteral("Carte ou disque"),
       QStringLiteral("Une carte avec DCIM ou PRIVATE propose toujours l'import. Sinon, clic droit sur le volume › « "
                      "Ceci est une carte » ou « Ceci est un disque » ; Vantel s'en souvient.")},
      {QStringLiteral("singleCopy"), QStringLiteral("Une seule copie"),
       QStringLiteral("Hors tournage, avec « 1 disque » à l'import : la carte est formatable dès que tout est vérifié "
                      "sur Travail. Fais la Sauvegarde plus tard.")},
      {QStringLiteral("sharedDescriptions"), QStringLiteral("Descriptions partagées"),
       PlatformWords::apply(
           QStringLiteral("Un Mac sans Ollama confie de petites vignettes chiffrées à l'équipe ; un Mac avec Ollama "
                          "qui a fini les siens les décrit. Jamais de vidéo, jamais pendant un tournage."))},
      {QStringLiteral("teamRemote"), QStringLiteral("Bibliothèque partagée"),
       PlatformWords::apply(QStringLiteral(
           "Les Mac de l'équipe voient les disques des autres, comme s'ils étaient branchés ici. L'annuaire reste chez "
           "toi : sur ce Mac ou sur ton serveur loué. Noms chiffrés ; jamais les fichiers."))},
      {QStringLiteral("teamThisMac"), PlatformWords::apply(QStringLiteral("Annuaire sur ce Mac")),
       PlatformWords::apply(
           QStringLiteral("L'annuaire de l'équipe tourne dans Vantel, sur l'ordinateur central : rien à louer. Garde "
                          "ce Mac allumé ; de l'extérieur, la box doit laisser passer le port 8791."))},
      {QStringLiteral("teamRented"), QStringLiteral("Annuaire sur un serveur VPS"),
       QStringLiteral("Un petit serveur Linux loué (VPS), joignable de partout. Vantel l'installe avec l'adresse, "
                      "l'identifiant et le mot de passe donnés par l'hébergeur ; nom de domaine facultatif. Fais "
                      "d'abord un instantané ou une sauvegarde du serveur chez ton hébergeur.")},
      {QStringLiteral("teamInvite"), QStringLiteral("Inviter un ordinateur"),
       PlatformWords::apply(
           QStringLiteral("Envoie l'invitation (AirDrop, Messages, Mail) : un clic l'ouvre dans Vantel. Sans caméra, "
                          "sur le même réseau, le code de 12 caractères suffit. Valable 24 h, une fois."))},
      {QStringLiteral("teamRescue"), QStringLiteral("Feuille de secours"),
       PlatformWords::apply(QStringLiteral("Un PDF à imprimer : si tous les Mac de l'équipe sont perdus, un Mac neuf "
                                           "retrouve l'annuaire avec ce code. Une seule feuille valable à la fois."))},
      {QStringLiteral("rereadCard"), QStringLiteral("Relire la carte avant « formatable »"),
       QStringLiteral("Éteint par défaut. Allumé, la carte est relue en même temps que les copies et comparée : si la "
                      "relecture donne autre chose, la carte n'est pas formatable. L'import est un peu plus long.")},
      {QStringLiteral("healthPage"), QStringLiteral("Santé de Vantel"),
       PlatformWords::apply(
           QStringLiteral("Réglages › Général : un feu vert, orange ou rouge pour la copie de la mémoire, les disques "
                          "d'archive à relire, l'équipe, l'annuaire sur ce Mac et les erreurs du jour."))},
      {QStringLiteral("teamTwoAddresses"), QStringLiteral("Deux adresses pour l'équipe"),
       PlatformWords::apply(
           QStringLiteral("L'invitation garde l'adresse principale et le nom local du Mac. Si la première ne répond "
                          "pas, la seconde prend le relais et devient la principale, sans refaire l'équipe."))},
      {QStringLiteral("teamInBackup"), QStringLiteral("Équipe dans la copie de la mémoire"),
       PlatformWords::apply(
           QStringLiteral("La copie de la mémoire emporte aussi les réglages de l'équipe et l'annuaire de ce Mac, pour "
                          "les retrouver sur un Mac neuf. Le jeton et la clé de l'équipe restent dans le Trousseau, "
                          "jamais copiés. Garde cette copie sur tes disques."))},
  };
  // Callers get a reference to the one table. entries() makes its own QList from it, which costs
  // little because QList shares its data until one of the copies is written to.
  return table;
}

// Keyed by id because it is only looked up and never walked, so the order of its rows has no
// effect. Each value is a title followed by a text, and entries() relies on that order when it
// reads first and second: two swapped strings would still compile, and the long text would appear
// as the heading.
const QHash<QString, std::pair<QString, QString>>& englishTable() {
  // An id must be spelled exactly as in the French table, capitals included: "toBackup" would not
  // match "toBackUp", and the French entry would be shown with no error. Details quoted in the
  // texts, such as the folder 8-PROXY or port 8791, stand in both tables and have to be changed in
  // both.
  static const QHash<QString, std::pair<QString, QString>> table = {
      {QStringLiteral("checksum"),
       {QStringLiteral("Checksum"), QStringLiteral("A fingerprint computed for each file: if the copy's fingerprint "
                                                   "matches the original's, the copy is perfect.")}},
      {QStringLiteral("formatable"),
       {QStringLiteral("Safe to format"),
        QStringLiteral(
            "You can format the card: every file is copied and verified; the grey line tells you on how many disks.")}},
      {QStringLiteral("formatHint"),
       {QStringLiteral("“Safe to format · N copies” line"),
        QStringLiteral(
            "The small grey line tells you how many verified copies exist; the app never stops you from formatting.")}},
      {QStringLiteral("proxy"),
       {QStringLiteral("Proxy"), QStringLiteral("A lightweight version of a clip for smooth editing; your editing "
                                                "software switches back to the original for export.")}},
      {QStringLiteral("proxies"),
       {QStringLiteral("Automatic proxies"),
        QStringLiteral("After each import and each return from a shoot, new clips get a proxy (FFmpeg into 8-PROXY, or "
                       "Blackmagic Proxy Generator if installed).")}},
      {QStringLiteral("proxyDisk"),
       {QStringLiteral("Copy proxies to the proxy SSD"),
        QStringLiteral("Copies only the project's new proxies to the proxy SSD, verified, in the same project folder; "
                       "nothing else is copied.")}},
      {QStringLiteral("toBackUp"),
       {QStringLiteral("Back up"),
        QStringLiteral("When checked, the project is copied (new files only, verified) to your backup disk as soon as "
                       "it is connected; unchecked, it stays a single copy, with no reminders.")}},
      {QStringLiteral("shootReturn"),
       {QStringLiteral("Back from a shoot"),
        QStringLiteral("Connect the shoot SSD: each project is completed on its main disk (and its backup if checked), "
                       "then the app tells you when the SSD can be emptied.")}},
      {QStringLiteral("endOfProject"),
       {QStringLiteral("End of project"),
        QStringLiteral("Copies the whole project (footage, sound, project files, exports) to the chosen archive disk, "
                       "verified file by file, never deleting anything.")}},
      {QStringLiteral("continuousArchive"),
       {QStringLiteral("Continuous archiving"),
        QStringLiteral("While the archive disk is connected, changed project files are copied in the background "
                       "without slowing you down.")}},
      {QStringLiteral("nightMode"),
       {QStringLiteral("Disk sleep"),
        QStringLiteral("After a while without use (or at night), the app puts external disks to sleep: unmounted, but "
                       "still connected. It wakes them up by itself as soon as it needs them. Never during a copy, nor "
                       "while a file is open.")}},
      {QStringLiteral("diskHealth"),
       {QStringLiteral("Disk health"),
        QStringLiteral("Reads the SMART status of connected disks and warns you if one reports a failure; many USB "
                       "enclosures do not provide this information.")}},
      {QStringLiteral("projectTemplate"),
       {QStringLiteral("Project structure"),
        QStringLiteral(
            "The list of folders created in each new project; you can change it without touching existing projects.")}},
      {QStringLiteral("helpMode"),
       {QStringLiteral("Help mode"),
        QStringLiteral(
            "Turn on help mode, then hover over (or touch) a button or word: a bubble explains what it is for.")}},
      {QStringLiteral("backups"),
       {QStringLiteral("Backups"),
        QStringLiteral("Your projects and their copies: green on two disks, orange on one. Turn on “to back up”: "
                       "Vantel copies it to the chosen disk as soon as it is plugged in. Nothing is ever deleted.")}},
      {QStringLiteral("backupDest"),
       {QStringLiteral("Project backup disk"),
        QStringLiteral("The disk where Vantel copies the projects to back up. Click a disk to choose it.")}},
      {QStringLiteral("renameBar"),
       {QStringLiteral("File names"),
        QStringLiteral("Copies take this name: drag the chips (Date, Camera, Number…) and type your text. Numbering "
                       "restarts at 1 in each folder. The card keeps its names.")}},
      {QStringLiteral("folderBar"),
       {QStringLiteral("Folder name"),
        QStringLiteral(
            "The copies' folder: [Date]_[Camera] by default, or your own text (e.g. Interview_Intervenant).")}},
      {QStringLiteral("moreOptions"),
       {QStringLiteral("More options"),
        QStringLiteral("Opens the Import screen on this card: pick shots, rename, folder name.")}},
      {QStringLiteral("shootCount"),
       {QStringLiteral("Computers on the shoot"),
        PlatformWords::apply(QStringLiteral(
            "One Mac: it imports and keeps the Backup. Several: a central computer and linked editing Macs."))}},
      {QStringLiteral("subProjects"),
       {QStringLiteral("Sub-projects"),
        PlatformWords::apply(QStringLiteral(
            "A project folder with all its folders (e.g. “Season 26-27”). For each card, pick General or a "
            "sub-project; each editing Mac ticks the ones it receives. Unticking deletes nothing."))}},
      {QStringLiteral("cardOrDisk"),
       {QStringLiteral("Card or disk"),
        QStringLiteral("A volume with DCIM or PRIVATE always offers import. Otherwise, right-click it › “This is a "
                       "card” or “This is a disk”; Vantel remembers.")}},
      {QStringLiteral("singleCopy"),
       {QStringLiteral("Single copy"),
        QStringLiteral("Outside a shoot, with “1 disk” at import: the card is safe to format once everything is "
                       "verified on Work. Do the Backup later.")}},
      {QStringLiteral("sharedDescriptions"),
       {QStringLiteral("Shared descriptions"),
        PlatformWords::apply(
            QStringLiteral("A Mac without Ollama hands small encrypted thumbnails to the team; a Mac with Ollama that "
                           "has finished its own describes them. Never video, never during a shoot."))}},
      {QStringLiteral("teamRemote"),
       {QStringLiteral("Shared library"),
        PlatformWords::apply(QStringLiteral(
            "The team's Macs see each other's disks as if they were plugged in here. The directory stays with you: on "
            "this Mac or on your rented server. Names are encrypted; footage never travels."))}},
      {QStringLiteral("teamThisMac"),
       {PlatformWords::apply(QStringLiteral("Directory on this Mac")),
        PlatformWords::apply(
            QStringLiteral("The team directory runs inside Vantel on the central Mac: nothing to rent. Keep this Mac "
                           "on; from outside, the router must let port 8791 through."))}},
      {QStringLiteral("teamRented"),
       {QStringLiteral("Directory on a rented server"),
        QStringLiteral("A small rented Linux server (VPS), reachable from anywhere. Vantel installs it with the "
                       "address, login and password from the host; a domain name is optional. Take a snapshot or a "
                       "backup of the server at your host first.")}},
      {QStringLiteral("teamRescue"),
       {QStringLiteral("Rescue sheet"),
        PlatformWords::apply(QStringLiteral("A PDF to print: if every Mac of the team is lost, a new Mac recovers the "
                                            "directory with this code. Only one sheet is valid at a time."))}},
      {QStringLiteral("rereadCard"),
       {QStringLiteral("Re-read the card before “formattable”"),
        QStringLiteral("Off by default. When on, the card is re-read alongside the copies and compared: if the re-read "
                       "differs, the card is not formattable. Import takes a little longer.")}},
      {QStringLiteral("healthPage"),
       {QStringLiteral("Vantel health"),
        PlatformWords::apply(
            QStringLiteral("Settings › General: a green, orange or red light for the memory backup, archive disks to "
                           "re-read, the team, the directory on this Mac and today's errors."))}},
      {QStringLiteral("teamTwoAddresses"),
       {QStringLiteral("Two team addresses"),
        PlatformWords::apply(
            QStringLiteral("The invitation keeps the main address and the Mac's local name. If the first does not "
                           "answer, the second takes over and becomes the main one, without rebuilding the team."))}},
      {QStringLiteral("teamInBackup"),
       {QStringLiteral("Team in the memory backup"),
        PlatformWords::apply(QStringLiteral(
            "The memory backup also carries the team settings and this Mac's directory, to recover them on a new Mac. "
            "The team token and key stay in the Keychain and are never copied. Keep this backup on your own disks."))}},
  };
  // The table is static, so the reference stays valid and entries() can hold an iterator into it
  // while rewriting its own list.
  return table;
}

}  // namespace

namespace HelpTexts {

// Only the first, most preferred language counts. The list en-US, fr-FR gives English; fr-FR,
// en-US gives French although English is in it; de-DE alone gives French too, since French is the
// default for whatever does not begin with "en". An empty list also gives French. With the list as
// a parameter, the answer can be had for any set of languages, whatever the machine's settings.
bool english(const QStringList& preferredLanguages) {
  // The isEmpty() test has to come first, because first() may not be called on an empty list. The
  // comparison is a case-sensitive prefix test, so plain "en" and regional forms such as "en-GB"
  // are both accepted.
  return !preferredLanguages.isEmpty() && preferredLanguages.first().startsWith(QLatin1String("en"));
}

// uiLanguages() lists the languages in order of preference, which is what the overload above
// expects. The answer is not kept: each call asks again.
bool english() { return english(QLocale::system().uiLanguages()); }

// Starts from the whole French list and replaces, entry by entry, what the English table
// translates. Both languages therefore give the same ids in the same order, and an entry without a
// translation is shown in French instead of being dropped.
QList<Entry> entries(bool inEnglish) {
  // Taken by value because the loop below writes to it. The first write separates this list from
  // the static table, which stays French for the next call.
  QList<Entry> list = french();
  if (!inEnglish) return list;
  const auto& en = englishTable();
  for (Entry& e : list) {
    const auto it = en.constFind(e.id);
    // Without a translation the title and the text both stay French, so a single entry never takes
    // one from each table.
    if (it == en.constEnd()) continue;
    // The id is left as it is, since callers find entries by it in either language: "proxies"
    // keeps its id while its title goes from "Proxys automatiques" to "Automatic proxies".
    e.title = it->first;
    e.text = it->second;
  }
  return list;
}

// The form used by callers that want the system's language, among them HelpBubble::title(), which
// needs the title that all() leaves out.
QList<Entry> entries() { return entries(english()); }

// Maps each id to its text in the system's language; HelpBubble::text() reads from it. Each call
// builds the list and then the hash anew, so code with several keys to look up does better to keep
// the result. Titles and the table order are lost here. Asking the hash for an unknown id with
// value() gives an empty string, which HelpBubble treats as no help at all.
QHash<QString, QString> all() {
  QHash<QString, QString> texts;
  for (const Entry& e : entries()) texts.insert(e.id, e.text);
  return texts;
}

// Walks the list and stops at the first entry with this id, without building the hash of all().
// The comparison is exact and case-sensitive. An unknown key is not reported: the caller gets an
// empty string, so a misspelt key shows up only as a help text that is absent from the screen.
QString text(const QString& key) {
  for (const Entry& e : entries())
    if (e.id == key) return e.text;
  return QString();
}

// Keeps the entries whose title or text contains the query, in table order and without ranking;
// ids are not searched. The query is matched as one phrase, not word by word: in English "proxy
// SSD" finds "Copy proxies to the proxy SSD", while "SSD proxy" does not. It may also match inside
// a word, so a few letters are enough to get results.
QList<Entry> search(const QString& query, bool inEnglish) {
  const QString q = TextFold::trimmedBlanks(query);
  QList<Entry> list = entries(inEnglish);
  // A query that is empty once trimmed lists everything, so a caller can pass the user's input as
  // it is and show the full help when nothing has been typed.
  if (q.isEmpty()) return list;
  // Folded once here, while the entries are folded in the loop. Both sides must go through the
  // same function, or a query could miss a text that differs from it only in what folding evens
  // out.
  const QString needle = TextFold::folded(q);
  QList<Entry> found;
  // Title and text are searched as one string. The space between them keeps the last word of the
  // title apart from the first word of the text: "Checksum" and "A fingerprint" would otherwise
  // run together as "ChecksumA fingerprint".
  for (const Entry& e : list)
    if (TextFold::folded(e.title + u' ' + e.text).contains(needle)) found.append(e);
  return found;
}

// Searches the texts in the system's language only: on an English system, a French word is found
// only where it also occurs in the list that entries() gives for English.
QList<Entry> search(const QString& query) { return search(query, english()); }

// Shorthands for texts that code asks for by name. Each id below exists in both tables, and
// renaming one there means changing it here too: the compiler would not notice, and the getter
// would return an empty string. Each call works out the language and walks the list again, so what
// it returns is a plain copy, and a widget that has stored it keeps that text.
QString formatHint() { return text(QStringLiteral("formatHint")); }
QString diskHealth() { return text(QStringLiteral("diskHealth")); }
QString toBackUp() { return text(QStringLiteral("toBackUp")); }
QString nightMode() { return text(QStringLiteral("nightMode")); }
QString endOfProject() { return text(QStringLiteral("endOfProject")); }
QString continuousArchive() { return text(QStringLiteral("continuousArchive")); }
// The plural id, about proxies being made automatically. "proxy" is a separate entry that explains
// what a proxy is; it has no getter here and is reached with text("proxy") or through the lists.
QString proxies() { return text(QStringLiteral("proxies")); }
QString proxyDisk() { return text(QStringLiteral("proxyDisk")); }
QString shootReturn() { return text(QStringLiteral("shootReturn")); }
QString projectTemplate() { return text(QStringLiteral("projectTemplate")); }
// Returns the text without its title. HelpModeButton sets it once, in its constructor, as the
// tooltip of the switch, so it can be read there even while help mode is off.
QString helpMode() { return text(QStringLiteral("helpMode")); }

}  // namespace HelpTexts
