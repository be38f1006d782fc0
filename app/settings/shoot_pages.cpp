/*
 * Gives each page of the shoot settings its identifier, its title and one sentence of explanation,
 * and finds a page again from its identifier. The functions keep no state. fromId() walks all()
 * and compares id(), so a new page needs an entry in all() besides a case in each switch. The
 * texts that contain "Mac" or "iPhone" go through PlatformWords::apply(); the others are returned
 * as written.
 */
#include "app/settings/shoot_pages.h"

#include "common/platform_words.h"

namespace ShootPages {

// A page left out here can't be found by fromId(), even when id() knows it.
QList<Page> all() { return {Page::ceMac, Page::equipe, Page::sousProjets, Page::postes, Page::suivi}; }

QString id(Page page) {
  switch (page) {
    case Page::ceMac: return QStringLiteral("ceMac");
    case Page::equipe: return QStringLiteral("equipe");
    case Page::sousProjets: return QStringLiteral("sousProjets");
    case Page::postes: return QStringLiteral("postes");
    case Page::suivi: return QStringLiteral("suivi");
  }
  // Only a value outside the enumerators gets here; it yields a null string.
  return {};
}

QString title(Page page) {
  switch (page) {
    case Page::ceMac: return PlatformWords::apply(QStringLiteral("Ce Mac"));
    case Page::equipe: return QStringLiteral("Caméras et opérateurs");
    case Page::sousProjets: return QStringLiteral("Sous-projets et DaVinci");
    case Page::postes: return PlatformWords::apply(QStringLiteral("Relier les Mac"));
    case Page::suivi: return PlatformWords::apply(QStringLiteral("Suivi sur iPhone"));
  }
  return {};
}

QString line(Page page) {
  switch (page) {
    case Page::ceMac:
      return PlatformWords::apply(
          QStringLiteral("Le rôle de ce Mac (ordinateur central ou poste de montage) et la copie "
                         "des cartes. Ce qui circule : rien."));
    case Page::equipe:
      return QStringLiteral("Les caméras et opérateurs proposés en un clic à chaque carte. Ce qui circule : rien.");
    case Page::sousProjets:
      return PlatformWords::apply(
          QStringLiteral("Les sous-projets et DaVinci. Ce qui circule : le projet DaVinci, entre "
                         "les Mac du tournage."));
    case Page::postes:
      return PlatformWords::apply(
          QStringLiteral("Code d'équipe, disques partagés, synchro des monteurs (seulement "
                         "pendant un tournage ; les Mac déjà reliés le restent). Ce qui circule : "
                         "les fichiers, seulement sur le réseau du tournage."));
    case Page::suivi:
      return QStringLiteral(
          "Suivre le tournage sur ton téléphone. Ce qui circule : un résumé (cartes, feux), jamais les "
          "fichiers ni les noms de fichiers.");
  }
  return {};
}

// An empty word finds nothing, since no listed page has an empty identifier.
std::optional<Page> fromId(const QString& word) {
  for (Page p : all())
    if (id(p) == word) return p;
  return std::nullopt;
}

}  // namespace ShootPages
