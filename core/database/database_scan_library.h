#pragma once

#include "core/volumes/scan_library.h"

#include <memory>

class AppDatabase;

// The library side of a disk scan over the library's own tables. Folder prefixes are matched byte for byte (Linux
// names are case-sensitive and may hold "_" or "%"), never with a case-folding pattern.
class DatabaseScanLibrary final : public ScanLibrary {
 public:
  explicit DatabaseScanLibrary(std::shared_ptr<AppDatabase> db);

  void upsertVolume(const VolumeIdentity& volume, std::optional<qint64> capacity) override;
  std::optional<QString> resumePoint(const QString& uuid) override;
  void saveResumePoint(const QString& uuid, const QString& folder) override;
  QList<Row> folderRows(const QString& uuid, const QString& folder) override;
  void writeFolder(const QString& uuid, QList<Row>& writes, const QList<Row>& gone) override;
  int close(const QString& uuid, const QStringList& topFolders, const QDateTime& started,
            const std::function<bool(const QString& relativePath)>& uncertain) override;

 private:
  std::shared_ptr<AppDatabase> db_;
};
