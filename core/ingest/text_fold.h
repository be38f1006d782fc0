#pragma once

#include <QString>

// Forgiving forms of a text for names and searches.
namespace TextFold {

// Diacritics removed (é -> e); with foldWidth, full-width and other compatibility forms too (Ｒ -> R).
// Case is kept.
QString withoutDiacritics(const QString& text, bool foldWidth);

}  // namespace TextFold
