#pragma once

#include <QString>

// Small operations on "/"-separated relative paths of cards and projects.
namespace RelativePath {

// "PRIVATE/CLIP/C0001.MP4" -> "C0001.MP4"
QString lastComponent(const QString& path);
// "PRIVATE/CLIP/C0001.MP4" -> "PRIVATE/CLIP"; "" for a single component
QString directory(const QString& path);
// The name without its last ".ext" ("C0001.MP4" -> "C0001"); a name without extension is its own stem.
QString stem(const QString& name);
// The text after the last "." of a name, "" when it has none.
QString extension(const QString& name);
// folder + "/" + rest, or rest alone when folder is empty.
QString join(const QString& folder, const QString& rest);
// a followed by b, in a string of exactly their length: QString's own + leaves room to grow, which each of a card's
// tens of thousands of paths would keep.
QString concat(QStringView a, QStringView b);
// Not empty, not absolute, and no "." or ".." component: it cannot leave the folder it is joined to.
bool isSafe(const QString& path);

}  // namespace RelativePath
