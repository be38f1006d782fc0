#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppDatabase;

// Dated copies of the application memory (library, library thumbnails, remote-team files) in folders the user
// chose, the newest few kept in each, and their restore. A copy is written in a hidden working folder and gets its
// dated name only once complete, so a copy cut short never counts among those kept nor shows in the list; the
// next copy into that folder clears such a working folder once nothing has written into it for a while.
// A restore is staged while the library is open and applied by the next start, before the library opens.
class IndexBackup {
 public:
  static constexpr int keep = 7;

  static QString prefix();            // "Vantel-Index_"
  static QString libraryName();       // "vantel.sqlite"
  static QString thumbnailsZip();     // "Thumbnails.zip"
  static QString teamZip();           // "Equipe.zip"
  static QString stagedFolderName();  // the staged restore, inside the application folder

  // A copy that pruning must leave where it is (one being restored), by its path.
  using Spared = std::function<bool(const QString& copy)>;

  // Copies the open library (a consistent snapshot while it keeps working), zips `thumbnails` when it exists and
  // the items of `team` that exist, then prunes `to` as `prune` does. Returns the new copy folder.
  // Throws VantelError; a copy that failed leaves nothing behind under a dated name.
  static QString backup(AppDatabase& db, const QString& thumbnails, const QString& to, int keep,
                        const QStringList& team, const QDateTime& now = QDateTime::currentDateTime(),
                        const Spared& spared = {});

  // Deletes every complete copy of `folder` but the newest `keep` and the newest copy of each earlier day, up to
  // `keep` days in all, and those `spared` names. `justMade`, the copy this pass made, counts as the newest whatever
  // the dates of the others. A failed deletion stops and throws.
  static void prune(const QString& folder, int keep, const Spared& spared = {}, const QString& justMade = {});

  // The complete copies of `folder`, newest first: what can be restored.
  static QStringList copies(const QString& folder);

  // Checks that `from` is a complete copy whose library reads back whole and is one of ours, and whose archives
  // would unpack in `into` (the application folder), then stages it there, replacing a restore staged earlier, and
  // returns once the stage and its name are on the disk. The library in place is not touched. Throws VantelError,
  // leaving no stage.
  static void stageRestore(const QString& from, const QString& into);

  // Called by the start-up before the library opens, never while a connection to it is open. When a restore is
  // staged in `into`: sets the library aside as "vantel.avant-restauration_<date>.sqlite" (what its "-wal" holds
  // copied into it first, then its "-wal" and "-shm" files renamed with ".ancien", or kept beside it under its own
  // name when some of the log could not be copied), puts the staged library in its
  // place, unpacks the thumbnails and adds back the remote-team files that are absent. The stage is checked again and
  // its archives unpacked beside it before the library in place moves, so a refused stage leaves that library where it
  // was. What is unpacked reaches the disk before it is moved in, and the moves before the stage goes. Returns the
  // set-aside library's path (empty when there was none), or nothing when no restore was staged. The stage is gone
  // afterwards, on failure too, but for a disk that refused a flush before anything of the library in place moved:
  // then it is kept for the next start. The error (VantelError) is reported and the application opens what is in
  // place. A stage without its library was left by a restore cut short once its library was in place: what it
  // unpacked is moved in, the stage goes, and nothing is returned.
  static std::optional<QString> applyStagedRestore(const QString& into,
                                                   const QDateTime& now = QDateTime::currentDateTime());
};
