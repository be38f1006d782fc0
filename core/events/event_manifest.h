#pragma once

#include "core/events/mirror_sync.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The central computer's list of a project's files, which each editing station compares with its own copy of the
// project. Stored as "manifestes/<project>.json" in the event exchange folder; read from a file another Mac wrote,
// so a manifest is taken whole or not at all.
struct EventManifest {
  struct File {
    qint64 size = 0;
    QDateTime modified;
    friend bool operator==(const File&, const File&) = default;
  };

  struct Comparison {
    QMap<QString, QStringList> missing;  // folder ("." for the project's own) → files absent here
    qint64 missingBytes = 0;
    QStringList changed;    // another size here, not modified later here
    QStringList newerHere;  // another size here, modified later here

    qsizetype missingCount() const;
    friend bool operator==(const Comparison&, const Comparison&) = default;
  };

  QString project;
  QDateTime updated;
  QHash<QString, File> files;  // project-relative path → file

  EventManifest() = default;
  EventManifest(QString project, QDateTime updated, QHash<QString, File> files);
  // Every entry of a listing under its own path.
  static EventManifest fromListing(const QString& project, const QDateTime& updated,
                                   const MirrorSync::Listing& entries);

  // exchange folder / "manifestes" / project + ".json"; nothing for a name that is no project folder's (a path,
  // a hidden name, "." or "..").
  static std::optional<QString> path(const QString& in, const QString& project);

  // The manifest's files that `only` accepts (an empty filter accepts all), against the local listing.
  Comparison compare(const MirrorSync::Listing& local, const MirrorSync::PathFilter& only = {}) const;

  // Compact JSON with the dates as ExchangeDate writes them.
  QByteArray toJson() const;
  // The manifest of a file's bytes: every key present with its type, dates in the exchange form, the project a
  // project folder's name and every path one a listing could have produced; nothing otherwise.
  static std::optional<EventManifest> fromJson(const QByteArray& json);

  // Writes the manifest atomically at its place in the exchange folder, creating "manifestes". Throws FileError,
  // or UnsafePathError for a project name that is no folder's.
  void write(const QString& in) const;
  // The project's manifest in the exchange folder; nothing when it cannot be read, does not decode or names
  // another project.
  static std::optional<EventManifest> load(const QString& in, const QString& project);

  friend bool operator==(const EventManifest&, const EventManifest&) = default;
};
