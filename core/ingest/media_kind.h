#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The kind of a card or library file; stored and encoded as its own word.
enum class MediaKind { video, photo, audio, sidecar, ignored };

QString toString(MediaKind kind);
std::optional<MediaKind> mediaKindFromString(const QString& text);
inline size_t qHash(MediaKind kind, size_t seed = 0) { return ::qHash(toString(kind), seed); }

namespace MediaKinds {

const QList<MediaKind>& allCases();

// The operating systems' own clutter on a card: whole names, and the AppleDouble mark that begins a companion file's
// name. The only entries a card walk leaves out; every other name, hidden or not, is the card's.
struct ClutterName {
  QString text;
  bool prefix = false;  // every name that begins with `text`
};
const QList<ClutterName>& clutter();

// The extension is given without its dot, in any case.
MediaKind kindForExtension(const QString& extension);
// A "/"-separated path, relative or absolute.
MediaKind kindForPath(const QString& path);
// One entry name: true for the operating systems' clutter, never walked nor copied.
bool isIgnored(const QString& name);

}  // namespace MediaKinds
