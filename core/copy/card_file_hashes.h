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
// the card's record and filled from any thread; each file is read once while it keeps the size and date it was
// listed with. A card taken out and put back is inspected again and gets a new one: a card that only looks the same
// is read again.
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

 private:
  struct Entry {
    qint64 size;
    QDateTime modified;
    quint64 digest;
  };
  struct Stamp {
    qint64 size;
    QDateTime modified;
  };
  std::optional<quint64> readOnce(const CardFile& file, const std::stop_token& stop);

  mutable std::mutex lock_;
  std::condition_variable_any readEnded_;
  QHash<QString, Entry> byPath_;
  QSet<QString> reading_;         // paths a thread is reading now
  QHash<QString, Stamp> failed_;  // files as listed whose read ended without a digest
};
