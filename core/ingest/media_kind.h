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

// Entry names a directory walk never enters.
const QSet<QString>& systemNames();

// The extension is given without its dot, in any case.
MediaKind kindForExtension(const QString& extension);
// A "/"-separated path, relative or absolute.
MediaKind kindForPath(const QString& path);
// One entry name: hidden names and the system names are never walked.
bool isIgnored(const QString& name);

}  // namespace MediaKinds
