#pragma once

#include "core/ingest/card_file.h"
#include "core/ingest/project_name.h"

#include <QByteArray>
#include <QJsonObject>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The identity of a camera file across cards, imports and disks.
struct FileFingerprint {
  QString name;  // the card-relative path
  qint64 size = 0;
  QDateTime modified;

  // The fingerprint of a card file: its card-relative path, size and modification date.
  static FileFingerprint of(const CardFile& card) { return {card.relativePath, card.size, card.modified}; }

  // Compact JSON {"name":…,"size":…,"modified":seconds since 2001-01-01Z}.
  QByteArray toJson() const;
  static std::optional<FileFingerprint> fromJson(const QByteArray& json);
  QJsonObject toJsonObject() const;
  static std::optional<FileFingerprint> fromJsonObject(const QJsonObject& object);

  friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};
inline size_t qHash(const FileFingerprint& f, size_t seed = 0) {
  return qHashMulti(seed, f.name, f.size, f.modified.toMSecsSinceEpoch());
}

// Seconds since 2001-01-01T00:00:00Z, the reference date of the stored fingerprints.
double secondsSinceReferenceDate(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

struct PlannedCopy {
  CardFile source;
  QString relativeTarget;  // inside the project folder, "/"-separated

  // The folder the copy lands in (the card folder for files that keep the card's own structure).
  QString folder() const;
  friend bool operator==(const PlannedCopy&, const PlannedCopy&) = default;
};
inline size_t qHash(const PlannedCopy& c, size_t seed = 0) { return qHashMulti(seed, c.source, c.relativeTarget); }

struct Destination {
  QString volumeUUID;
  QString rootPath;  // the folder that holds the projects on that disk
  friend bool operator==(const Destination&, const Destination&) = default;
};
inline size_t qHash(const Destination& d, size_t seed = 0) { return qHashMulti(seed, d.volumeUUID, d.rootPath); }

// Where one import copies: the work disk, and the backup disk when two copies are made. Every per-disk list of the
// import (the copier's targets, the record, the reports) follows this order, the work disk first.
struct Destinations {
  Destination work;
  std::optional<Destination> backup;

  // The disk choice as destinations: none without a work disk, a backup only when two copies are asked for.
  static std::optional<Destinations> of(const std::optional<Destination>& work,
                                        const std::optional<Destination>& backup, bool twoDisks) {
    if (!work) return std::nullopt;
    return Destinations{*work, twoDisks ? backup : std::nullopt};
  }
  QList<Destination> list() const {
    QList<Destination> all{work};
    if (backup) all.append(*backup);
    return all;
  }
  qsizetype size() const { return backup ? 2 : 1; }
  friend bool operator==(const Destinations&, const Destinations&) = default;
};

struct IngestPlan {
  ProjectName project;
  QString camera;
  QList<PlannedCopy> copies;
  QList<CardFile> skipped;
  qint64 totalBytes = 0;
  QStringList dayFolders;

  static qint64 sumOfSizes(const QList<PlannedCopy>& copies);
};

struct KnownCopy {
  QString relativeTarget;
  QSet<QString> verifiedOn;
  // Volume UUID -> the XXH64 the copy there was verified against: what the card's file must hash to for that copy
  // to be the same file.
  QHash<QString, quint64> hashes = {};
  friend bool operator==(const KnownCopy&, const KnownCopy&) = default;
};

// The destination folder last chosen per project, for video and for photos.
struct FolderMemory {
  QMap<QString, QMap<QString, QString>> byProject;

  QString folder(const std::optional<QString>& project, bool photos, const QString& fallback) const;
  void set(const QString& folder, const QString& project, bool photos);

  QJsonObject toJson() const;
  static std::optional<FolderMemory> fromJson(const QJsonObject& object);
  friend bool operator==(const FolderMemory&, const FolderMemory&) = default;
};
