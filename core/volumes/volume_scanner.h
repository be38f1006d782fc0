#pragma once

#include "common/vantel_error.h"
#include "core/ingest/media_kind.h"
#include "core/volumes/scan_library.h"
#include "core/volumes/scan_progress.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

class MediaProbe;

// Indexes whole disks into the library: the disk's top-level folders in name order, one library transaction per
// folder, a resume point after each, then a closing pass that marks, relinks and forgets missing files. One call at a
// time per scanner; the application runs a quick pass, then a full pass that probes media, on the same scanner.
class VolumeScanner {
 public:
  // The disk, or the folder being indexed, is no longer there.
  class DiskGone : public VantelError {
   public:
    DiskGone() : VantelError(QStringLiteral("Le disque n'est plus branché.")) {}
  };
  // The scan was stopped on request (eject, quit); the resume point stays. Not a failure to tell the user about.
  class Cancelled : public VantelError {
   public:
    Cancelled() : VantelError(QStringLiteral("Lecture du disque arrêtée.")) {}
  };

  using Progress = std::function<void(const ScanProgress&)>;

  // A media file found on the disk.
  struct Found {
    QString path;  // from the disk's root, "/"-separated, names as FsName texts
    qint64 size = 0;
    QDateTime modified;
    MediaKind kind = MediaKind::video;
    friend bool operator==(const Found&, const Found&) = default;
  };

  // The media files below one folder, and what could not be read there: a folder that could not be listed (whole
  // or in part) and a file whose properties could not be read say nothing about the rows below them.
  struct Listing {
    QList<Found> files;
    QStringList unreadableFolders;                   // relative paths ending in "/"
    QStringList unreadableFiles;                     // relative paths
    bool covers(const QString& relativePath) const;  // the path lies where the listing could not see
  };

  VolumeScanner(ScanLibrary& library, const MediaProbe& probe);

  // Scans the disk mounted at `volume` (its identity found from it when absent). Throws the platform's error when
  // the disk cannot be identified or its root listed, the library's errors, DiskGone, and Cancelled as soon as
  // `stop` is requested (at the next folder, or the next probed file). Progress may be called from this thread.
  void scan(const QString& volume, std::optional<VolumeIdentity> identity, bool quickOnly, const Progress& progress,
            std::stop_token stop = {});

  // File rows written, marked or deleted by the latest scan call (also after a failure).
  int lastScanFileWrites() const { return lastScanFileWrites_; }

  // The skip rule for one entry name, at any depth: the systems' clutter (the list the card walk leaves out), and
  // the editors' caches, proxies and catalogue packages. Any other hidden name is indexed.
  static bool skipped(const QByteArray& name);
  // Names in canonical normalised form compared code point by code point: the order top-level folders are
  // walked in and resume points compared with.
  static int compareNames(const QString& a, const QString& b);
  // Every media file below `folder` (relative to `root`, empty for the whole disk), skipped entries left out.
  // Never throws: what cannot be read is in the listing's unreadable lists.
  static Listing listFiles(const QString& root, const QString& folder, const std::stop_token& stop = {});

  // The rows to write for the files found in one folder, given its rows by path. `rawReader`: the raw-clip tool
  // and its SDK are there, so raw clips probed without them are probed again. `fineDates`: the disk keeps dates
  // finely, so a date rounded as FAT or exFAT rounds it is not taken for the same.
  static QList<ScanLibrary::Row> plannedWrites(const QList<Found>& found,
                                               const QHash<QString, ScanLibrary::Row>& existing, bool quickOnly,
                                               bool rawReader, bool fineDates = false);

  // The project folder a volume-relative file path lies in: the first folder beginning with "P-", else the first
  // folder that is not numbered ("2-RUSHS"); nothing when every folder is numbered or the path has no folder.
  static std::optional<QString> projectFolder(const QString& relativePath);

  // One or more numeric characters, then "-", then anything.
  static bool isNumbered(QStringView name);

 private:
  void index(const Listing& listing, const QString& folder, const VolumeIdentity& volume, const QString& base,
             bool quickOnly, qint64& seen, const std::stop_token& stop);
  void probeUnread(QList<ScanLibrary::Row>& writes, const QHash<QString, ScanLibrary::Row>& existing,
                   const QString& folder, const VolumeIdentity& volume, const QString& base, qint64 before,
                   qint64 foundCount, const std::stop_token& stop);

  ScanLibrary& library_;
  const MediaProbe& probe_;
  Progress sink_;
  int lastScanFileWrites_ = 0;
  Listing unread_;          // what this call could not read, for the closing pass
  bool fineDates_ = false;  // the disk read keeps its dates finely
};
