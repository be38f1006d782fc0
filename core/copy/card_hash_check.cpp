/*
 * Sets digests recorded earlier against those of files now on disk or on the card, to tell which
 * copies can be relied on. Most functions share one rule: a path without a recorded digest gives
 * no verdict. The check before a sync builds on the single-file one, which reads the file again,
 * while the count of files not saved twice works from records and a callback.
 */
#include "core/copy/card_hash_check.h"

#include "core/copy/cancellation_error.h"
#include "core/copy/xxh64.h"

namespace CardHashCheck {

QStringList mismatches(const QList<CopyResult>& results, const QHash<QString, QString>& known) {
  QStringList out;
  if (known.isEmpty()) return out;
  for (const CopyResult& r : results) {
    const auto it = known.constFind(r.file.relativeTarget);
    if (it != known.cend() && *it != xxh64Hex(r.sourceHash)) out.append(r.file.relativeTarget);
  }
  return out;
}

bool differs(const QHash<QString, QString>& known, const QString& path, quint64 hash) {
  const auto it = known.constFind(path);
  if (it == known.cend()) return false;
  bool read = false;
  // Comparing numbers makes letter case and leading zeros irrelevant: "00FF" equals 255. Text that
  // does not parse clears `read`, and the answer is then false.
  const quint64 digest = it->toULongLong(&read, 16);
  return read && digest != hash;
}

QStringList unlike(const QHash<QString, QString>& known, const QString& folder, const QStringList& paths,
                   const std::stop_token& stop) {
  QStringList out;
  for (const QString& path : paths) {
    // A stop ends the loop without an exception, so the list returned covers only the paths
    // reached so far.
    if (stop.stop_requested()) break;
    if (!known.contains(path)) continue;
    try {
      if (differs(known, path, xxh64OfFile(folder + QLatin1Char('/') + path, 8 * 1024 * 1024))) out.append(path);
    } catch (const std::exception&) {
    }
  }
  return out;
}

std::optional<bool> readsAsItsCard(const QHash<QString, QString>& known, const QString& folder, const QString& path,
                                   const std::stop_token& stop) {
  if (!known.contains(path)) return std::nullopt;
  try {
    const quint64 digest =
        xxh64OfFile(folder + QLatin1Char('/') + path, 8 * 1024 * 1024, nullptr, [&] { return stop.stop_requested(); });
    return !differs(known, path, digest);
  } catch (const CancellationError&) {
    // A stop must leave as an exception: returned as none, it would look like an unreadable file
    // and keptFromReplacing would go on to the next path.
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QStringList keptFromReplacing(const QStringList& changed, const QString& source, const QString& copy,
                              const QHash<QString, QString>& known, const QSet<QString>& damaged,
                              const std::stop_token& stop) {
  if (known.isEmpty() && damaged.isEmpty()) return {};
  QStringList held;
  for (const QString& path : changed) {
    if (!known.contains(path) && !damaged.contains(path)) continue;
    // Comparing the optional with true lets both "differs" and "no answer" go on to the next test.
    if (readsAsItsCard(known, source, path, stop) == true) continue;
    if (damaged.contains(path) || readsAsItsCard(known, copy, path, stop) == true) held.append(path);
  }
  return held;
}

int notSavedTwice(const QSet<FileFingerprint>& files, const QHash<FileFingerprint, DisksByDigest>& verifiedOn,
                  const CardDigest& cardDigest) {
  int count = 0;
  for (const FileFingerprint& f : files) {
    const auto recorded = verifiedOn.constFind(f);
    bool twice = false;
    // The two disks must stand under the same digest: disk A under one and disk B under another
    // leave `twice` false, and the file is counted.
    if (recorded != verifiedOn.cend())
      for (const QSet<QString>& disks : *recorded) twice = twice || disks.size() >= 2;
    // The card is read only for a file that could be saved: the others need none of its bytes.
    if (twice && cardDigest)
      if (const std::optional<quint64> digest = cardDigest(f))
        if (recorded->value(*digest).size() >= 2) continue;
    ++count;
  }
  return count;
}

}  // namespace CardHashCheck
