#include "app/editing/resolve_prep_error.h"

#include "common/shown_name.h"

QString ResolvePrepError::description() const {
  switch (kind_) {
    case Kind::failed:
    case Kind::otherProjectOpen: return text_;
    case Kind::needsLibrary:
      // The library's name as Resolve lists it, made one line where it is put into the notice.
      return QStringLiteral("ajoute la bibliothèque « ") + ShownName::of(name_) +
             QStringLiteral(" » dans Resolve (le chemin est copié) : l'import reprend tout seul ensuite.");
    case Kind::timedOut:
      return QStringLiteral(
                 "Resolve ne répond pas (plus de %1 min), la préparation est arrêtée. Tes copies ne sont "
                 "pas touchées. Regarde si une fenêtre attend une réponse dans Resolve, puis clique "
                 "« Réessayer ».")
          .arg(minutes_);
  }
  return text_;
}
