#pragma once

#include "core/ingest/card_file.h"

#include <QHash>
#include <QString>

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
  // read was stopped.
  std::optional<quint64> read(const CardFile& file, const std::stop_token& stop = {});
  // How many files have a digest: it grows as the card is read.
  int count() const;

 private:
  struct Entry {
    qint64 size;
    QDateTime modified;
    quint64 digest;
  };
  mutable std::mutex lock_;
  QHash<QString, Entry> byPath_;
};
