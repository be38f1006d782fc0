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

int notSavedTwice(const QSet<FileFingerprint>& files, const QHash<FileFingerprint, QSet<QString>>& verifiedOn) {
  int count = 0;
  for (const FileFingerprint& f : files) count += verifiedOn.value(f).size() < 2 ? 1 : 0;
  return count;
}

}  // namespace CardHashCheck
