#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include "tests/support/fuse_served.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace vantel::test {

// A card mounted through FUSE (root only), its folders and files held in memory, whose reads fail where a test says:
// a folder whose listing breaks off with EIO after its first entries, an entry whose properties cannot be read.
// Paths are bytes relative to the card's root ("DCIM/100CANON/C0001.MP4"), so names need not be UTF-8.
class FaultyCard {
 public:
  explicit FaultyCard(QString mountPoint);
  ~FaultyCard();  // unmounts
  FaultyCard(const FaultyCard&) = delete;
  FaultyCard& operator=(const FaultyCard&) = delete;

  // Folders above a file are made with it.
  void addFile(const QByteArray& path, const QByteArray& content);
  void addFolder(const QByteArray& path);
  // The folder lists its first `after` entries (in name order), then fails with EIO.
  void breakListing(const QByteArray& folder, int after);
  // Reading the entry's properties fails with EIO.
  void breakProperties(const QByteArray& path);
  // Reads of the file from that offset on wait until release(), as on a disk that stops answering in the middle of
  // a copy. The card's end releases them.
  void holdReads(const QByteArray& path, qint64 from);
  // Reading the entry's properties (a look-up of its name included) waits until release(), as on a disk that stops
  // answering.
  void holdProperties(const QByteArray& path);
  void release();

  // Mounts the card; false (with the reason on stderr) when FUSE cannot mount here.
  bool mount();
  const QString& mountPoint() const { return mountPoint_; }

  // The FUSE callbacks' view of the card; a path here starts with "/".
  struct Node {
    bool folder = false;
    QByteArray content;
  };
  std::mutex lock;
  QMap<QByteArray, Node> nodes;
  QMap<QByteArray, int> brokenListings;
  QSet<QByteArray> brokenProperties;
  QMap<QByteArray, qint64> heldReads;
  QSet<QByteArray> heldProperties;
  std::condition_variable released;

 private:
  QString mountPoint_;
  FuseServed served_;
};

}  // namespace vantel::test
