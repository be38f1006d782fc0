#pragma once

#include "core/events/backup_receipt.h"
#include "core/events/event_manifest.h"
#include "core/events/event_status.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// What a reader of the event exchange folder keeps from one pass to the next: each file it decoded, with the
// version it read. A file is read again only when its version changed, so that a pass over the share costs a
// listing and a look at each file, whatever the files weigh. Thread-safe.
class ExchangeReads {
 public:
  // A file's size, modification and change dates and identity, as lstat gives them.
  struct Version {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    friend bool operator==(const Version&, const Version&) = default;
  };
  // Nothing when no regular file stands at the path.
  static std::optional<Version> versionOf(const QString& path);

  // The station file of that version decoded (nothing when it does not read or decode). A file changed since its
  // last read is read only while `budget` (bytes) allows it; otherwise what was read of it before stands, until a
  // later pass. The budget shrinks by what is read (no more than a station file can hold).
  std::optional<StationStatus> station(const QString& path, const Version& version, qint64& budget);
  // Forgets the station files that are not among these paths.
  void keepStations(const QSet<QString>& paths);

  // The receipt at the path when signed by the holder of `publicKey` (BackupReceipt::fromSignedJson). `refused`
  // tells whether a file stands there that is not such a receipt.
  std::optional<BackupReceipt> receipt(const QString& path, const QByteArray& publicKey, bool* refused = nullptr);

  // EventManifest::load, decoded once per version of the file.
  std::shared_ptr<const EventManifest> manifest(const QString& exchangeFolder, const QString& project);

  // Bytes given to the JSON parser by this reader.
  qint64 parsedBytes() const;

 private:
  struct Station {
    Version version;
    std::optional<StationStatus> value;
  };
  struct Receipt {
    Version version;
    QByteArray key;
    std::optional<BackupReceipt> value;
    bool refused = false;
  };
  struct Manifest {
    Version version;
    std::shared_ptr<const EventManifest> value;
  };

  mutable std::mutex mutex_;
  QHash<QString, Station> stations_;
  QHash<QString, Receipt> receipts_;
  QHash<QString, Manifest> manifests_;
  qint64 parsed_ = 0;
};
