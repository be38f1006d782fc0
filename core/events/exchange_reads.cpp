#include "core/events/exchange_reads.h"

#include "core/events/json_file.h"
#include "platform/file_io.h"

#include <algorithm>

#include <sys/stat.h>

std::optional<ExchangeReads::Version> ExchangeReads::versionOf(const QString& path) {
  struct stat st;
  if (::lstat(FileIO::nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Version{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                 qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec, quint64(st.st_ino),
                 quint64(st.st_dev)};
}

std::optional<StationStatus> ExchangeReads::station(const QString& path, const Version& version, qint64& budget) {
  {
    std::lock_guard lock(mutex_);
    const auto kept = stations_.constFind(path);
    if (kept != stations_.cend() && kept->version == version) return kept->value;
    // Past the pass's budget, a changed file waits: what a computer wrote before stands meanwhile.
    if (std::min(version.size, JsonFile::statusMaxBytes) > budget)
      return kept != stations_.cend() ? kept->value : std::nullopt;
  }
  // Read outside the lock: the share may be slow. The version is the one looked at before the read, so a file
  // written meanwhile is read again at the next pass.
  std::optional<StationStatus> value;
  const std::optional<QByteArray> bytes = JsonFile::read(path, JsonFile::statusMaxBytes);
  budget -= std::min(version.size, JsonFile::statusMaxBytes);
  if (bytes) value = StationStatus::decode(*bytes);
  std::lock_guard lock(mutex_);
  if (bytes) parsed_ += bytes->size();
  stations_.insert(path, Station{version, value});
  return value;
}

void ExchangeReads::keepStations(const QSet<QString>& paths) {
  std::lock_guard lock(mutex_);
  for (auto it = stations_.begin(); it != stations_.end();)
    it = paths.contains(it.key()) ? std::next(it) : stations_.erase(it);
}

std::optional<BackupReceipt> ExchangeReads::receipt(const QString& path, const QByteArray& publicKey, bool* refused) {
  if (refused) *refused = false;
  const std::optional<Version> version = versionOf(path);
  if (!version) {
    std::lock_guard lock(mutex_);
    receipts_.remove(path);
    return std::nullopt;
  }
  {
    std::lock_guard lock(mutex_);
    const auto kept = receipts_.constFind(path);
    if (kept != receipts_.cend() && kept->version == *version && kept->key == publicKey) {
      if (refused) *refused = kept->refused;
      return kept->value;
    }
  }
  qint64 parsed = 0;
  std::optional<BackupReceipt> value;
  // A file that cannot be read (or is past its size) is no receipt, and no one's forgery either.
  std::optional<QByteArray> bytes = JsonFile::read(path, JsonFile::listMaxBytes);
  if (bytes) value = BackupReceipt::fromSignedJson(std::move(*bytes), publicKey, &parsed);
  const bool notSigned = bytes && !value;
  if (refused) *refused = notSigned;
  std::lock_guard lock(mutex_);
  parsed_ += parsed;
  receipts_.insert(path, Receipt{*version, publicKey, value, notSigned});
  return value;
}

std::shared_ptr<const EventManifest> ExchangeReads::manifest(const QString& exchangeFolder, const QString& project) {
  const std::optional<QString> path = EventManifest::path(exchangeFolder, project);
  if (!path) return nullptr;
  const std::optional<Version> version = versionOf(*path);
  std::lock_guard lock(mutex_);
  if (!version) {
    manifests_.remove(*path);
    return nullptr;
  }
  const auto kept = manifests_.constFind(*path);
  if (kept != manifests_.cend() && kept->version == *version) return kept->value;
  // Only one reader of manifests at a time (the station's comparison), so the read stays under the lock.
  std::shared_ptr<const EventManifest> value;
  if (const std::optional<QByteArray> bytes = JsonFile::read(*path, JsonFile::listMaxBytes)) {
    parsed_ += bytes->size();
    if (std::optional<EventManifest> m = EventManifest::fromJson(*bytes); m && m->project == project)
      value = std::make_shared<const EventManifest>(std::move(*m));
  }
  // The decoded manifest of the last version only.
  manifests_.clear();
  manifests_.insert(*path, Manifest{*version, value});
  return value;
}

qint64 ExchangeReads::parsedBytes() const {
  std::lock_guard lock(mutex_);
  return parsed_;
}
