#pragma once

#include "core/ingest/copy_progress.h"

#include <QString>

#include <optional>

// One project archive as the user follows it: the copy and verification to an archive disk under a year folder.
struct ArchiveJob {
  QString project;
  QString diskName;  // as the disk is named, kept for the archive's record
  QString diskUUID;
  int year = 0;
  QString phase = QStringLiteral("Préparation…");
  std::optional<CopyProgress> progress;
  qint64 verified = 0;
  qint64 toVerify = 0;
  bool finished = false;
  bool ok = false;
  std::optional<QString> message;
  std::optional<QString> target;  // the project's folder on the archive disk, once the copy and check returned
  // Said when the archive disk took its archive role by this job, and which roles it lost.
  std::optional<QString> roleNote;

  bool running() const { return !finished; }
  friend bool operator==(const ArchiveJob&, const ArchiveJob&) = default;
};
