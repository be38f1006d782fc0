/*
 * Builds the French message for a card entry that could not be read from its path and errno, and
 * keeps both so that a caller can still tell the cases apart.
 */
#include "core/ingest/card_read_error.h"

#include <cerrno>
#include <cstring>

namespace {

// Gives a fragment without a final full stop: the constructor puts it after a colon and adds the
// stop.
QString reasonOf(int code) {
  switch (code) {
    case ENOENT: return QStringLiteral("il a disparu de la carte");
    case EACCES:
    case EPERM: return QStringLiteral("accès refusé");
    case EIO: return QStringLiteral("erreur de lecture de la carte");
    case ENAMETOOLONG: return QStringLiteral("nom trop long");
    // Also set by CardInspector::list itself, when the walk has stood still too long.
    case ETIMEDOUT: return QStringLiteral("la carte ne répond plus");
    default: return QString::fromLocal8Bit(std::strerror(code));
  }
}

}  // namespace

// For "DCIM/A.MP4" and EIO: "Impossible de lire « DCIM/A.MP4 » sur la carte : erreur de lecture de
// la carte."
CardReadError::CardReadError(const QString& relativePath, int code)
    // An empty path is the card's root, which no quoted name would tell.
    : VantelError((relativePath.isEmpty() ? QStringLiteral("Impossible de lire la racine de la carte : ")
                                          : QStringLiteral("Impossible de lire « ") + relativePath +
                                                QStringLiteral(" » sur la carte : ")) +
                  reasonOf(code) + QLatin1Char('.')),
      relativePath_(relativePath),
      code_(code) {}
