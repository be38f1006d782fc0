#pragma once

#include <QList>
#include <QString>

#include <optional>

// One folder's entries by the bytes of their names. Qt's own listing leaves out a name that is not UTF-8 (a card
// written by another system, a folder named in Latin-1): a count, a choice or an « empty folder » check made on it
// would not see that entry.
namespace FolderEntries {

struct Entry {
  enum class Type { file, folder, other };
  QString name;       // FsName text: goes back to its bytes when written to the system
  Type type;          // of what the name leads to, a symbolic link followed; `other` for a dangling one
  bool link = false;  // the name itself is a symbolic link
};

// Every entry but "." and "..", hidden ones too, in the file system's order; nothing when the folder cannot be
// opened or its listing fails part way (a pulled card): never an empty listing for a folder that was not read.
std::optional<QList<Entry>> of(const QString& folder);

// The name's extension, as QFileInfo::suffix gives it: what follows its last dot.
QString suffix(const QString& name);

}  // namespace FolderEntries
