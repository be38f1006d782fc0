#pragma once

#include "core/ingest/card_file.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

// What the files of one inserted card hash to (XXH64, seed 0), read from the card itself. Shared by every copy of
// the card's record and filled from any thread; each file is read once while it keeps the size it was listed with
// and is not changed since. A card taken out and put back is inspected again and gets a new one: a card that only
// looks the same is read again.
//
// Changed means its inode, size, modification or change time (ctime) is no longer what it was when its bytes were
// read: new bytes under the old size and date (`cp -p`, `touch -r`) move the ctime, which nothing but the kernel
// sets. Where the file system keeps no ctime of its own (vfat, exfat: the kernel gives the modification time again
// once the file's inode is read back from the card), only the size and dates tell, as they did before. Where it
// keeps no inode numbers either (vfat, exfat, FUSE drivers: a file is numbered anew each time the kernel reads it
// back from the card), a new number says nothing and is not counted.
class CardFileHashes {
 public:
  // The digest of the file as listed, when it has been read already.
  std::optional<quint64> known(const CardFile& file) const;
  // The digest, read from the card when it was not yet; none when the file cannot be read whole, changed, or the
  // read was stopped. A file another thread is reading is waited for, not read a second time.
  std::optional<quint64> read(const CardFile& file, const std::stop_token& stop = {});
  // Whether a read of the file as listed is over: its digest is known, or the read ended without one (the file
  // could not be read whole, or changed). A read that was stopped settles nothing.
  bool settled(const CardFile& file) const;
  // How many files have a digest: it grows as the card is read.
  int count() const;
  // Forgets the digest of every file changed since its bytes were read, so that they are read again; a file gone
  // from the card keeps it (formatting loses nothing of it). One stat per file, no read. Returns how many.
  int forgetChanged();
  // Grows each time a digest is kept or forgotten: what was decided from them is decided again.
  quint64 changes() const;

 private:
  // The file as the system gave it just before its bytes were read.
  struct Seen {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  // What the system says of the file now; none when it is no regular file or cannot be asked. The inode is 0 on a
  // file system that does not keep it.
  std::optional<Seen> look(const QString& path, bool* gone = nullptr) const;
  bool keepsInodes(quint64 device, const QString& path) const;
  struct Entry {
    qint64 size;
    QDateTime modified;
    quint64 digest;
    Seen seen;
  };
  struct Stamp {
    qint64 size;
    QDateTime modified;
  };
  struct Read {
    quint64 digest;
    Seen seen;
  };
  std::optional<Read> readOnce(const CardFile& file, const std::stop_token& stop);

  mutable std::mutex lock_;
  std::condition_variable_any readEnded_;
  QHash<QString, Entry> byPath_;
  QSet<QString> reading_;         // paths a thread is reading now
  QHash<QString, Stamp> failed_;  // files as listed whose read ended without a digest
  quint64 changes_ = 0;
  mutable std::mutex devicesLock_;
  mutable QHash<quint64, bool> keepsInodes_;  // by device: one card's mount for the life of this card's record
};
