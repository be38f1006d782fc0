#include "core/copy/card_hash_check.h"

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

int notSavedTwice(const QSet<FileFingerprint>& files, const QHash<FileFingerprint, DisksByDigest>& verifiedOn,
                  const CardDigest& cardDigest) {
  int count = 0;
  for (const FileFingerprint& f : files) {
    const auto recorded = verifiedOn.constFind(f);
    bool twice = false;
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
