#include "core/database/database_error.h"

#include "common/vantel_error.h"

#include <SQLiteCpp/Exception.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <stdexcept>

namespace {

constexpr qint64 roomy = qint64(50) * 1024 * 1024 * 1024;
const QString full = QStringLiteral("le disque est plein, libère de la place dessus");

}  // namespace

TEST(DatabaseErrorTest, SaysWhatAFailureMeansForTheLibraryInFrench) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::optional<qint64> room;
    QString said;
  };
  const auto sqlite = [](int code) { return [code] { throw SQLite::Exception("english text", code); }; };
  const Case cases[] = {
      {"damaged file", sqlite(SQLITE_CORRUPT), roomy,
       QStringLiteral("le fichier est abîmé, une partie ne se relit plus (erreur SQLite 11)")},
      {"not a database any more", sqlite(SQLITE_NOTADB), std::nullopt,
       QStringLiteral("le fichier est abîmé, une partie ne se relit plus (erreur SQLite 26)")},
      {"disk full, said by SQLite", sqlite(SQLITE_FULL), std::nullopt, full},
      // The shared-memory file that cannot grow on a full disk is an input/output error to SQLite.
      {"disk full, seen as an input/output error", sqlite(SQLITE_IOERR), 4096, full},
      {"input/output error with room", sqlite(SQLITE_IOERR), roomy,
       QStringLiteral("le disque n'a pas pu lire ou écrire le fichier (erreur SQLite 10)")},
      {"held by another program", sqlite(SQLITE_BUSY), roomy,
       QStringLiteral("un autre programme tient le fichier ouvert (erreur SQLite 5)")},
      {"cannot be opened", sqlite(SQLITE_CANTOPEN), roomy,
       QStringLiteral("le fichier ne peut pas être ouvert (erreur SQLite 14)")},
      {"read-only", sqlite(SQLITE_READONLY), roomy,
       QStringLiteral("le fichier ne peut pas être modifié (erreur SQLite 8)")},
      {"another code", sqlite(SQLITE_MISMATCH), roomy,
       QStringLiteral("la base de données a refusé l'opération (erreur SQLite 20)")},
      // Our own sentences already say what happened, full disk or not.
      {"our own error", [] { throw VantelError(QStringLiteral("Impossible de créer le dossier « x ».")); }, 0,
       QStringLiteral("Impossible de créer le dossier « x ».")},
      {"any other error", [] { throw std::runtime_error("autre"); }, roomy, QStringLiteral("autre")},
      {"any other error on a full disk", [] { throw std::runtime_error("autre"); }, 0, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.raise();
      FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
      EXPECT_EQ(DatabaseError::describe(e, c.room), c.said);
    }
  }
}
