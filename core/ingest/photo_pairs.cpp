/*
 * Pairs raw photos with their processed twins through a key made of the folder and the base name,
 * and counts shots from those pairs. The raw files are indexed by key first, then each twin
 * candidate is looked up, so list order does not decide whether a pair is found. The fingerprint
 * list is built apart from the pairing.
 */
#include "core/ingest/photo_pairs.h"

#include "platform/fs_name.h"

#include <QStringList>

#include <algorithm>

namespace PhotoPairs {

namespace {

QString upperExtension(const QString& relativePath) {
  const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = relativePath.lastIndexOf(QLatin1Char('.'));
  // A dot that opens the name starts no extension: in "DCIM/.jpg" the slash is at 4 and the dot at
  // 5, so the result is empty. Without a slash, -1 + 1 turns the test into dot > 0.
  return dot > slash + 1 ? FsName::toUpper(relativePath.mid(dot + 1)) : QString();
}

// The folder exactly as written, then the base name upper-cased: names pair across case, folders do not.
QString pairingKey(const QString& relativePath) {
  const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QString() : relativePath.left(slash);
  QString name = relativePath.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot > 0) name.truncate(dot);
  return folder + QLatin1Char('/') + FsName::toUpper(name);
}

QString joinedSorted(QSet<QString> set) {
  // A QSet has no fixed order; sorting keeps the text the same from run to run.
  QStringList list(set.begin(), set.end());
  std::sort(list.begin(), list.end());
  return list.join(QStringLiteral(" + "));
}

}  // namespace

const QSet<QString>& raw() {
  static const QSet<QString> set{"RAF", "CR3", "CR2", "NEF", "NRW", "ARW", "DNG", "ORF",
                                 "RW2", "PEF", "SRW", "3FR", "IIQ", "X3F", "RWL", "GPR"};
  return set;
}

const QSet<QString>& twinKinds() {
  static const QSet<QString> set{"JPG", "JPEG", "HIF", "HEIF", "HEIC"};
  return set;
}

QHash<QString, QString> twins(const QList<CardFile>& files) {
  // When two raw files share a key, the one listed last becomes the partner.
  QHash<QString, QString> rawByKey;
  for (const CardFile& f : files)
    if (raw().contains(upperExtension(f.relativePath))) rawByKey.insert(pairingKey(f.relativePath), f.relativePath);
  QHash<QString, QString> result;
  if (rawByKey.isEmpty()) return result;
  for (const CardFile& f : files) {
    if (!twinKinds().contains(upperExtension(f.relativePath))) continue;
    const auto it = rawByKey.constFind(pairingKey(f.relativePath));
    if (it != rawByKey.constEnd()) result.insert(f.relativePath, *it);
  }
  return result;
}

Shots shots(const QList<CardFile>& files) {
  QList<CardFile> kept;
  // Dropped before pairing, so that a sidecar twin is not subtracted from a count that never held
  // it.
  for (const CardFile& f : files)
    if (f.kind != MediaKind::sidecar) kept << f;
  const QHash<QString, QString> pairs = twins(kept);
  QSet<QString> rawFormats, twinFormats;
  for (const CardFile& f : kept) {
    const QString ext = upperExtension(f.relativePath);
    if (raw().contains(ext)) rawFormats << ext;
  }
  for (auto it = pairs.begin(); it != pairs.end(); ++it) twinFormats << upperExtension(it.key());
  Shots result;
  // A CR3, a JPG and a HIF of one name give 3 - 2 = 1.
  result.count = static_cast<int>(kept.size() - pairs.size());
  if (!rawFormats.isEmpty()) {
    result.formats = joinedSorted(rawFormats);
    // Only twins that found a raw partner are named here; a lone JPG still adds to the count.
    if (!twinFormats.isEmpty()) result.formats += QStringLiteral(" + ") + joinedSorted(twinFormats);
  }
  return result;
}

QList<FileFingerprint> mustBeSaved(const QList<CardFile>& files, const QSet<QString>& ignoring) {
  QList<FileFingerprint> result;
  for (const CardFile& f : files)
    if (!ignoring.contains(f.relativePath)) result.append(FileFingerprint{f.relativePath, f.size, f.modified});
  return result;
}

}  // namespace PhotoPairs
