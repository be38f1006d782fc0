#pragma once

#include <QString>

// How the help searches compare texts: case and accents do not count.
namespace TextFold {

// Decomposed, the combining marks dropped, the case folded: "Équipe" and "equipe" fold alike.
QString folded(const QString& text);

// Only spaces and tabs are trimmed at both ends; a line break stays.
QString trimmedBlanks(const QString& text);

// Whether `text` holds `query` once both are folded; an empty query is in every text.
bool contains(const QString& text, const QString& query);

}  // namespace TextFold
