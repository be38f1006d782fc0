#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What an archive may unpack to. Thumbnails and team files hardly compress: an archive that claims far more than
// its own size is a bomb, not a copy of ours.
struct ZipLimits {
  qint64 maxBytes = qint64(256) << 30;  // all entries together, as declared
  qint64 maxRatio = 100;                // declared bytes per byte of the archive
  qint64 freeAll = qint64(1) << 20;     // below this, any ratio is accepted
  // Free bytes where the archive unpacks; absent when unknown. The file system's own by default.
  std::function<std::optional<qint64>(const QString& folder)> freeSpace = systemFreeSpace;

  static std::optional<qint64> systemFreeSpace(const QString& folder);
};

// PKZip archives made and unpacked in-process. Each item packed (a file, or a folder with all it holds) sits at
// the top of the archive under its own name, so a folder unpacks as that folder.
class ZipArchive {
 public:
  enum class Modes {
    asOnDisk,   // entries keep their permission bits
    ownerOnly,  // files 0600, folders 0700: for files that hold secrets
  };

  // Writes `zip` (replaced when present) with the archive file itself readable by its owner only. Items that do
  // not exist are an error: callers pass what they found. Throws VantelError.
  // Folders named in `leaveOut`, at any depth inside an item, are left out with all they hold.
  static void pack(const QString& zip, const QStringList& items, Modes modes = Modes::asOnDisk,
                   const QStringList& leaveOut = {});

  using Limits = ZipLimits;

  // Reads every entry of `zip` without writing: only plain relative names (no absolute path, no "." or ".."
  // component), only files and folders, each with its size declared, all within `limits`, and room for them in
  // `into` (nothing checked there when empty). Returns the declared bytes. Throws VantelError.
  static qint64 check(const QString& zip, const QString& into = QString(), const Limits& limits = Limits());

  // Unpacks `zip` into the existing folder `into` once check() accepted it, so a refused archive writes nothing.
  // A file that turns out longer than declared stops the unpacking and is removed. With `keepExisting`, a top
  // entry whose name is already in `into` is left as it is. Throws VantelError.
  static void unpack(const QString& zip, const QString& into, bool keepExisting = false,
                     const Limits& limits = Limits());
};
