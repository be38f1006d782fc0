#pragma once

#include <QString>
#include <QStringList>

// The keyword field of the clip detail: what a typed keyword becomes, and which of the library's keywords it
// proposes while the user types.
namespace ClipKeywords {

// The text without the horizontal white space at its ends (spaces, tabs and the like); line breaks stay.
QString trimmed(const QString& text);

// While the field holds 2 characters or more: the library's keywords, in its order, that contain the typed text
// (letter case aside, by the user's language) and that the shown file does not carry spelled exactly; at most 5.
QStringList suggestions(const QStringList& library, const QString& typed, const QStringList& shown);

inline constexpr int maxSuggestions = 5;

}  // namespace ClipKeywords
