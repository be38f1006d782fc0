/*
 * Checks the French sentence DatabaseError::describe gives for each kind of failure. Each row of a
 * table throws its error, and the loop catches it and compares the sentence for that error and a
 * given amount of free room. Room is passed in as a number, so a full disk needs no real one. The
 * migration rows run a real DatabaseMigrator on an in-memory database, so the error described is
 * the one it throws.
 */
#include "core/database/database_error.h"

#include "common/vantel_error.h"
#include "core/database/database_migrator.h"
#include "core/database/database_queue.h"

#include <SQLiteCpp/Exception.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <stdexcept>

namespace {

// The first factor is a qint64 so the product is computed in 64 bits: 50 GiB is 53687091200,
// beyond a 32-bit int.
constexpr qint64 roomy = qint64(50) * 1024 * 1024 * 1024;
const QString full = QStringLiteral("le disque est plein, libère de la place dessus");

}  // namespace

TEST(DatabaseErrorTest, SaysWhatAFailureMeansForTheLibraryInFrench) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    // Free bytes handed to describe; nullopt when they are not known.
    std::optional<qint64> room;
    QString said;
  };
  // Returns a function that throws, so nothing is raised while the table is built. The English
  // text must not show up in the expected sentences.
  const auto sqlite = [](int code) { return [code] { throw SQLite::Exception("english text", code); }; };
  // A library brought up to date by one step that fails.
  const auto migration = [](const char* identifier, std::function<void(DatabaseConnection&)> step) {
    // Captured by value, because the returned function runs long after this call has ended.
    return [identifier, step] {
      DatabaseMigrator migrator;
      // Runs before the tested step and sets up what it trips on: child refers to parent, which
      // stays empty, so inserting 9 dangles, and clip holds 'A001' twice, so a unique index on
      // name is refused.
      migrator.registerMigration(QStringLiteral("v1"), [](DatabaseConnection& db) {
        db.execute("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
        db.execute("CREATE TABLE child (parentID INTEGER REFERENCES parent)");
        db.execute("CREATE TABLE clip (name TEXT)");
        db.execute("INSERT INTO clip VALUES ('A001'), ('A001')");
      });
      migrator.registerMigration(QString::fromLatin1(identifier), std::move(step));
      migrator.migrate(*DatabaseQueue::inMemory());
    };
  };
  // Room decides between some sentences: an input/output error with 4096 bytes left reads as a
  // full disk, with 50 GiB as a read or write failure. SQLITE_FULL needs no figure, and a
  // VantelError keeps its own sentence even with 0 bytes left.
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
      // A failed migration says which one, and why.
      {"a migration leaving a dangling reference",
       migration("v7", [](DatabaseConnection& db) { db.execute("INSERT INTO child VALUES (9)"); }), roomy,
       QStringLiteral("la migration v7 laisse une référence invalide dans la table child")},
      {"a migration refused by the data",
       migration("v8", [](DatabaseConnection& db) { db.execute("CREATE UNIQUE INDEX clipName ON clip(name)"); }), roomy,
       QStringLiteral("la migration v8 a échoué : la base de données a refusé l'opération (erreur SQLite 19)")},
      {"a migration on a full disk",
       migration("v13", [](DatabaseConnection&) { throw SQLite::Exception("database or disk is full", SQLITE_FULL); }),
       std::nullopt, QStringLiteral("la migration v13 a échoué : ") + full},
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
      // FAIL returns from the test instead of throwing, so the catch below does not take it for
      // the expected error; the remaining cases are then not run.
      FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
      // Caught by reference, so e keeps its real type and code for describe to tell the errors
      // apart.
      EXPECT_EQ(DatabaseError::describe(e, c.room), c.said);
    }
  }
}
