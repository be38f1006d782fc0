/*
 * Builds the sentences the general page shows and switches the login item through LoginItem. A
 * failed switch passes LoginItem's error text to loginItemFailure, which joins it to the manual
 * way of doing it.
 */
#include "app/settings/general_options.h"

#include "common/platform_words.h"
#include "common/sentence.h"
#include "platform/login_item.h"

namespace GeneralOptions {

QString missingToolsText(const QStringList& missing) {
  // An empty list gives an empty text, so the text alone tells whether there is something to warn
  // about.
  if (missing.isEmpty()) return {};
  return PlatformWords::apply(QStringLiteral("Il manque sur ce Mac : ")) + missing.join(QStringLiteral(", ")) +
         QStringLiteral(
             ". Sans eux, la date de prise de vue vient de la date du fichier (les cartes peuvent finir "
             "dans le mauvais dossier de jour) et les vignettes vidéo manquent.");
}

QString missingToolsNote() {
  return QStringLiteral("Ils sont normalement inclus dans Vantel : retélécharge l'app si ce message reste affiché.");
}

bool startsAtLogin() { return LoginItem::isEnabled(); }

// No value means success. The error text is used only after a failed call, whichever direction was
// asked.
std::optional<QString> setStartsAtLogin(bool on) {
  QString error;
  const bool ok = on ? LoginItem::registerApp(&error) : LoginItem::unregisterApp(&error);
  if (ok) return std::nullopt;
  return loginItemFailure(error);
}

QString loginItemFailure(const QString& description) {
  return PlatformWords::apply(
      Sentence::then(QStringLiteral("Réglage impossible : ") + description,
                     QStringLiteral("Ajoute Vantel à la main dans Réglages Système › Général › Ouverture.")));
}

}  // namespace GeneralOptions
