#pragma once

#include <QString>
#include <QStringList>

// PKZip archives made and unpacked in-process. Each item packed (a file, or a folder with all it holds) sits at
// the top of the archive under its own name, so a folder unpacks as that folder.
class ZipArchive {
 public:
  enum class Modes {
    asOnDisk,     // entries keep their permission bits
    ownerOnly,    // files 0600, folders 0700: for files that hold secrets
  };

  // Writes `zip` (replaced when present) with the archive file itself readable by its owner only. Items that do
  // not exist are an error: callers pass what they found. Throws VantelError.
  static void pack(const QString& zip, const QStringList& items, Modes modes = Modes::asOnDisk);

  // Unpacks `zip` into the existing folder `into`. Only plain relative names are accepted (no absolute path, no
  // "." or ".." component) and only files and folders; anything else refuses the archive before a byte is
  // written. With `keepExisting`, a top entry whose name is already in `into` is left as it is. Throws
  // VantelError.
  static void unpack(const QString& zip, const QString& into, bool keepExisting = false);
};
