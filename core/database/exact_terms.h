#pragma once

#include <QString>

#include <vector>

class DatabaseConnection;

// A full-text prefix ("word"*) makes SQLite gather and merge the lists of every indexed word it starts, which at a
// million files costs several times reading one word's list. Where the library holds only a few such words, the
// prefix is spelled out as those words: the same matches, read as plain words.
namespace ExactTerms {

inline constexpr int mostWords = 8;

// `expression` as made by SearchWords, with each prefix phrase of ASCII words that starts at most `most` indexed
// words replaced by those phrases; any other phrase is left as it is.
QString expand(DatabaseConnection& db, const QString& expression, int most = mostWords);
// The same, the prefixes' words sought on `connections` side by side (the first on the calling thread), connections
// that see the same state, each used by one thread at a time.
QString expand(const std::vector<DatabaseConnection*>& connections, const QString& expression, int most = mostWords);

}  // namespace ExactTerms
