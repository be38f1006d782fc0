#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Turns typed search text into the library's full-text expression: every typed word must match; its folded form,
// French singular and plural forms, related words and English image labels are alternatives, each by prefix.
// The expression is made only of folded words, so nothing the user types can change its syntax.
namespace SearchWords {

inline constexpr int maxWords = 12;

// Folded word → related folded words, in order.
const QHash<QString, QStringList>& near();

QString ftsQuery(const QString& text);
QString group(const QString& word);
// Lower case, no accents, only letters, numbers, "-", "_" and ".".
QString plain(const QString& word);

}  // namespace SearchWords
