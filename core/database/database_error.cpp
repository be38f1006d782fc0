/*
 * Turns an exception into a French sentence for the user. A failed migration is unwrapped first,
 * then the application's own errors keep their wording, and what remains is judged by its SQLite
 * code or by the room left on the disk. An exception that fits none of these gives its own text.
 */
#include "core/database/database_error.h"

#include "common/vantel_error.h"
#include "core/database/database_migrator.h"
#include "core/database/database_queue.h"

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

namespace DatabaseError {

QString codeText(int code) {
  // Extended codes carry the primary one in their low byte: 778, a failed write, gives 10,
  // SQLITE_IOERR.
  switch (code & 0xff) {
    case SQLITE_FULL: return QStringLiteral("le disque est plein, libère de la place dessus");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return QStringLiteral("le fichier est abîmé, une partie ne se relit plus");
    case SQLITE_IOERR: return QStringLiteral("le disque n'a pas pu lire ou écrire le fichier");
    case SQLITE_CANTOPEN: return QStringLiteral("le fichier ne peut pas être ouvert");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("un autre programme tient le fichier ouvert");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return QStringLiteral("le fichier ne peut pas être modifié");
    case SQLITE_NOMEM: return QStringLiteral("l'ordinateur manque de mémoire vive");
    default: return QStringLiteral("la base de données a refusé l'opération");
  }
}

namespace {

QString describeOwnOrSQLite(const std::exception& error, std::optional<qint64> freeBytes) {
  if (const auto* own = dynamic_cast<const VantelError*>(&error)) return own->description();
  // Our own wait that ran out, not another program: its sentence says what to do.
  if (dynamic_cast<const DatabaseQueue::Busy*>(&error)) return QString::fromUtf8(error.what());
  const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error);
  // Little free space outranks the reported code: an input/output error with 1 MiB left reads as a
  // full disk. Without `freeBytes`, only SQLITE_FULL does.
  if ((sqlite && (sqlite->getErrorCode() & 0xff) == SQLITE_FULL) || (freeBytes && *freeBytes < fullBelowBytes))
    return codeText(SQLITE_FULL);
  if (!sqlite) return QString::fromUtf8(error.what());
  // The code, for whoever reads erreurs.log to help.
  return codeText(sqlite->getErrorCode()) + QStringLiteral(" (erreur SQLite %1)").arg(sqlite->getErrorCode() & 0xff);
}

}  // namespace

QString describe(const std::exception& error, std::optional<qint64> freeBytes) {
  // A failed migration names its step: the user can tell which update of the library stopped.
  if (const auto* migration = dynamic_cast<const MigrationError*>(&error)) {
    // A finding already names its migration, so it goes out without the prefix.
    if (migration->finding()) return *migration->finding();
    return QStringLiteral("la migration %1 a échoué : ").arg(migration->identifier()) +
           describeOwnOrSQLite(error, freeBytes);
  }
  return describeOwnOrSQLite(error, freeBytes);
}

}  // namespace DatabaseError
