#include "core/ingest/media_kind.h"

#include <QStringList>

#include <algorithm>

QString toString(MediaKind kind) {
  switch (kind) {
    case MediaKind::video: return QStringLiteral("video");
    case MediaKind::photo: return QStringLiteral("photo");
    case MediaKind::audio: return QStringLiteral("audio");
    case MediaKind::sidecar: return QStringLiteral("sidecar");
    case MediaKind::ignored: return QStringLiteral("ignored");
  }
  return {};
}

std::optional<MediaKind> mediaKindFromString(const QString& text) {
  for (MediaKind k : MediaKinds::allCases())
    if (toString(k) == text) return k;
  return std::nullopt;
}

namespace MediaKinds {

const QList<MediaKind>& allCases() {
  static const QList<MediaKind> all{MediaKind::video, MediaKind::photo, MediaKind::audio, MediaKind::sidecar,
                                    MediaKind::ignored};
  return all;
}

const QList<ClutterName>& clutter() {
  static const QList<ClutterName> names{
      {QStringLiteral("._"), true},  // AppleDouble companions of the files a Mac touched
      {QStringLiteral(".DS_Store")},
      {QStringLiteral(".Spotlight-V100")},
      {QStringLiteral(".Trashes")},
      {QStringLiteral(".fseventsd")},
      {QStringLiteral(".TemporaryItems")},
      {QStringLiteral("System Volume Information")},
      // The trash a Linux file manager keeps on a removable disk (".Trash-<uid>", or ".Trash/<uid>" made by an
      // administrator) and the one Windows keeps: what was put there is no longer the shoot's.
      {QStringLiteral(".Trash-"), true},
      {QStringLiteral(".Trash")},
      {QStringLiteral("$RECYCLE.BIN")},
  };
  return names;
}

MediaKind kindForExtension(const QString& extension) {
  static const QSet<QString> video{"mp4", "mov", "mxf", "crm", "braw", "avi", "mts"};
  static const QSet<QString> photo{"cr3", "cr2", "arw", "raf", "dng", "nef", "jpg", "jpeg", "heif", "hif"};
  static const QSet<QString> audio{"wav", "bwf", "mp3"};
  const QString ext = extension.toLower();
  if (video.contains(ext)) return MediaKind::video;
  if (photo.contains(ext)) return MediaKind::photo;
  if (audio.contains(ext)) return MediaKind::audio;
  return MediaKind::sidecar;
}

MediaKind kindForPath(const QString& path) {
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& p : parts) {
    if (p.compare(QLatin1String("THMBNL"), Qt::CaseInsensitive) == 0 ||
        p.compare(QLatin1String("_CARTE"), Qt::CaseInsensitive) == 0)
      return MediaKind::sidecar;
  }
  if (parts.isEmpty()) return MediaKind::sidecar;
  const QString& last = parts.last();
  // The dot that opens a hidden name (".mp4") starts no extension.
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  return kindForExtension(dot <= 0 ? QString() : last.mid(dot + 1));
}

// A hidden name (".IMG_0007.JPG", ".CACHE") is the card's like any other: a camera or a user put it there, and a card
// formatted without it would lose it.
bool isIgnored(const QString& name) {
  return std::any_of(clutter().cbegin(), clutter().cend(),
                     [&](const ClutterName& c) { return c.prefix ? name.startsWith(c.text) : name == c.text; });
}

}  // namespace MediaKinds
