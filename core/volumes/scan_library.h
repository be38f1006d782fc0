#pragma once

#include "core/volumes/file_record.h"
#include "core/volumes/volume_identity.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What a disk scan needs of the library. Each call is one transaction; every call may throw the library's errors.
class ScanLibrary {
 public:
  // A file row of the disk, as the scan reads and writes it; the file's disk is the call's, whatever `volumeUUID`
  // holds. The record stays whole so that a row read and written back loses nothing.
  struct Row {
    FileRecord file;
    friend bool operator==(const Row&, const Row&) = default;
  };

  virtual ~ScanLibrary() = default;

  // Creates or updates the disk's row: name, capacity when known, last seen now.
  virtual void upsertVolume(const VolumeIdentity& volume, std::optional<qint64> capacity) = 0;
  // The last top-level folder a cut-short scan finished, if any.
  virtual std::optional<QString> resumePoint(const QString& uuid) = 0;
  virtual void saveResumePoint(const QString& uuid, const QString& folder) = 0;
  // The disk's rows under the top-level folder (the path begins with exactly `folder` + "/"), or at the root when
  // `folder` is empty.
  virtual QList<Row> folderRows(const QString& uuid, const QString& folder) = 0;
  // In one write: stores each row (links it to its project when it has none, takes it off the missing list), then
  // marks each gone row missing since now (an earlier date stays).
  virtual void writeFolder(const QString& uuid, QList<Row>& writes, const QList<Row>& gone) = 0;
  // The closing pass of a complete scan, in one write: rows under a top-level folder not in `topFolders` are marked
  // missing, moved files relinked, rows missing since before `started` forgotten, the resume point dropped and the
  // last scan time set. Rows for which `uncertain` holds (their folder or properties could not be read) are neither
  // relinked nor forgotten. Returns the rows marked, relinked and forgotten.
  virtual int close(const QString& uuid, const QStringList& topFolders, const QDateTime& started,
                    const std::function<bool(const QString& relativePath)>& uncertain) = 0;
};
