#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

// The user texts were written for macOS: some name a thing that does not exist here (the Finder, "ce Mac", ⌘
// shortcuts, /Volumes, Homebrew). Every such text goes through apply(), which puts this platform's word in its
// place and keeps the rest of the text byte for byte, so that every part of the application says the same words.
// The table is read in order: a phrase comes before the shorter words it holds.
namespace PlatformWords {

struct Replacement {
  QString mac;
  QString here;
};

inline const QList<Replacement>& table() {
  static const QList<Replacement> replacements = {
      // English help texts, before the French words below take "Mac" alone.
      {QStringLiteral("the Mac's"), QStringLiteral("the computer's")},
      {QStringLiteral("this Mac"), QStringLiteral("this computer")},
      {QStringLiteral("One Mac"), QStringLiteral("One computer")},
      {QStringLiteral("A Mac"), QStringLiteral("A computer")},
      {QStringLiteral("a Mac"), QStringLiteral("a computer")},
      {QStringLiteral("a new Mac"), QStringLiteral("a new computer")},
      {QStringLiteral("every Mac"), QStringLiteral("every computer")},
      {QStringLiteral("central Mac"), QStringLiteral("central computer")},
      {QStringLiteral("editing Mac"), QStringLiteral("editing computer")},
      {QStringLiteral("Macs"), QStringLiteral("computers")},
      {QStringLiteral("the Finder"), QStringLiteral("the file manager")},
      {QStringLiteral("iCloud or a synced folder"), QStringLiteral("a synced folder")},
      {QStringLiteral("Keychain"), QStringLiteral("keyring")},
      // French.
      {QStringLiteral("ni de Mac"), QStringLiteral("ni d'ordinateur")},
      {QStringLiteral("ou de Mac"), QStringLiteral("ou d'ordinateur")},
      {QStringLiteral("Plusieurs Mac"), QStringLiteral("Plusieurs ordinateurs")},
      {QStringLiteral("plusieurs Mac"), QStringLiteral("plusieurs ordinateurs")},
      {QStringLiteral("deux Mac"), QStringLiteral("deux ordinateurs")},
      {QStringLiteral("sous macOS 15"), QStringLiteral("sous Debian 12")},
      {QStringLiteral("Ce Mac"), QStringLiteral("Cet ordinateur")},
      {QStringLiteral("ce Mac"), QStringLiteral("cet ordinateur")},
      {QStringLiteral("CE MAC"), QStringLiteral("CET ORDINATEUR")},
      {QStringLiteral("du Mac"), QStringLiteral("de l'ordinateur")},
      {QStringLiteral("le Mac"), QStringLiteral("l'ordinateur")},
      {QStringLiteral("Le Mac"), QStringLiteral("L'ordinateur")},
      {QStringLiteral("Les Mac"), QStringLiteral("Les ordinateurs")},
      {QStringLiteral("les Mac"), QStringLiteral("les ordinateurs")},
      {QStringLiteral("des Mac"), QStringLiteral("des ordinateurs")},
      {QStringLiteral("autres Mac"), QStringLiteral("autres ordinateurs")},
      {QStringLiteral("Mac reliés"), QStringLiteral("ordinateurs reliés")},
      {QStringLiteral("Mac mini"), QStringLiteral("ordinateur central")},
      {QStringLiteral("nouveau Mac"), QStringLiteral("nouvel ordinateur")},
      {QStringLiteral("Plusieurs Mac"), QStringLiteral("Plusieurs ordinateurs")},
      {QStringLiteral("Mac"), QStringLiteral("ordinateur")},
      {QStringLiteral("le Finder"), QStringLiteral("le gestionnaire de fichiers")},
      {QStringLiteral("Finder"), QStringLiteral("gestionnaire de fichiers")},
      {QStringLiteral("iCloud ou un dossier synchronisé"), QStringLiteral("un dossier synchronisé")},
      {QStringLiteral("macOS a refusé"), QStringLiteral("le système a refusé")},
      {QStringLiteral("à macOS"), QStringLiteral("au système")},
      {QStringLiteral("Réglages Système › Général › Ouverture"),
       QStringLiteral("les applications au démarrage de ta session")},
      // The shoot is followed on whatever phone the crew has: no iPhone goes with this system.
      {QStringLiteral("Suivi sur iPhone"), QStringLiteral("Suivi sur téléphone")},
      {QStringLiteral("« iPhone »"), QStringLiteral("« Téléphone »")},
      {QStringLiteral("page iPhone"), QStringLiteral("page du téléphone")},
      {QStringLiteral("un iPhone"), QStringLiteral("un téléphone")},
      {QStringLiteral("iPhone"), QStringLiteral("Téléphone")},
      // How an invitation travels: no AirDrop nor Messages here.
      {QStringLiteral("AirDrop, Messages, Mail"), QStringLiteral("courriel, messagerie")},
      // Keys: the file dialogs here take a typed path after Ctrl+L.
      {QStringLiteral("⌘⇧G"), QStringLiteral("Ctrl+L")},
      {QStringLiteral("⌘⇧"), QStringLiteral("Ctrl+Maj+")},
      {QStringLiteral("⌘"), QStringLiteral("Ctrl+")},
      // Where external disks are mounted, and the package manager.
      {QStringLiteral("/Volumes"), QStringLiteral("/media")},
      // Where the shared project links are (AppPaths::sharedFolder): the session's own folder.
      {QStringLiteral("/Users/Shared"), QStringLiteral("$XDG_RUNTIME_DIR")},
      {QStringLiteral("brew install"), QStringLiteral("apt install")},
      {QStringLiteral("brew"), QStringLiteral("apt")},
  };
  return replacements;
}

namespace detail {
inline bool wordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
}  // namespace detail

// The text with this platform's words: a table phrase is replaced only where it stands as whole words.
inline QString apply(QString text) {
  for (const Replacement& r : table()) {
    const bool wordStart = detail::wordChar(r.mac.front());
    const bool wordEnd = detail::wordChar(r.mac.back());
    for (qsizetype at = text.indexOf(r.mac); at >= 0; at = text.indexOf(r.mac, at)) {
      const qsizetype end = at + r.mac.size();
      const bool cut = (wordStart && at > 0 && detail::wordChar(text[at - 1])) ||
                       (wordEnd && end < text.size() && detail::wordChar(text[end]));
      if (cut) {
        at = end;
        continue;
      }
      text.replace(at, r.mac.size(), r.here);
      at += r.here.size();
    }
  }
  return text;
}

// Whether the text still names a macOS thing.
inline bool namesMac(const QString& text) {
  static const QRegularExpression words(
      QStringLiteral(
          "(?<![\\w])(Mac|Macs|MAC|macOS|Finder|iCloud|Keychain|brew|Réglages Système|AirDrop|iPhone)(?![\\w])|⌘|"
          "/Volumes(?![\\w])|"
          "/Users/Shared"),
      QRegularExpression::UseUnicodePropertiesOption);
  return words.match(text).hasMatch();
}

}  // namespace PlatformWords
