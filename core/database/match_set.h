#pragma once

#include <QByteArray>

class DatabaseConnection;

// The SQL function inMatches(id): 1 when the id is in the set of the scope that is open on the calling thread,
// else 0. Cheaper per row than any expression over a bound value, for statements that test thousands of index
// entries against a set of full-text matches.
namespace MatchSet {

// Defines the function on a connection, once, before it runs any statement.
void install(DatabaseConnection& db);

// While it lives, inMatches reads `members`: one byte per id from 1 on, non-zero for a member.
class Scope {
 public:
  explicit Scope(const QByteArray& members);
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope();

 private:
  const QByteArray* previous_;
};

}  // namespace MatchSet
