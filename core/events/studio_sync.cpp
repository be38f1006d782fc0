#include "core/events/studio_sync.h"

#include "core/copy/xxh64.h"
#include "core/events/mirror_decision.h"
#include "platform/file_io.h"

#include <QDateTime>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <stdexcept>

namespace StudioSync {

bool cutShortOf(const QString& part, qint64 length, const QString& whole) {
  const std::optional<qint64> wholeSize = FileIO::fileSize(whole);
  if (!wholeSize || length >= *wholeSize || FileIO::fileSize(part) != length) return false;
  try {
    FileHandle source = FileHandle::openRead(whole);
    XXH64Hasher unused;
    return VerifiedCopier::prefixMatches(source, {part}, length, 4 * 1024 * 1024, unused);
  } catch (const FileError&) {
    return false;
  }
}

bool PrefixReads::cutShortOf(const QString& part, qint64 length, const QString& whole) {
  const auto stamp = [](const QString& path) {
    const std::optional<QDateTime> at = FileIO::modificationDate(path);
    return at ? QString::number(at->toMSecsSinceEpoch()) : QString();
  };
  const QString key = part + QLatin1Char('\n') + QString::number(length) + QLatin1Char('\n') + stamp(part) +
                      QLatin1Char('\n') + whole + QLatin1Char('\n') +
                      QString::number(FileIO::fileSize(whole).value_or(-1)) + QLatin1Char('\n') + stamp(whole);
  {
    std::lock_guard lock(mutex_);
    if (const auto it = found_.constFind(key); it != found_.cend()) return *it;
  }
  // Read outside the lock: other plans of the pass go on with their own files meanwhile.
  const bool cut = StudioSync::cutShortOf(part, length, whole);
  std::lock_guard lock(mutex_);
  ++reads_;
  found_.insert(key, cut);
  return cut;
}

qint64 PrefixReads::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

qint64 Plan::bytes() const {
  qint64 total = 0;
  for (const Transfer& t : transfers) total += t.entry.size;
  return total;
}

const QSet<QString>& localOnly() {
  static const QSet<QString> names{QStringLiteral("CacheClip"), QStringLiteral("OptimizedMedia"),
                                   QStringLiteral("ProxyMedia"), QStringLiteral("Render Cache")};
  return names;
}

const QStringList& mediaFolders() {
  static const QStringList folders{QStringLiteral("2-RUSHS/"), QStringLiteral("3-SONS/"),
                                   QStringLiteral("4-GRAPHISMES/"), QStringLiteral("7-PHOTOS/BRUTES/")};
  return folders;
}

const QStringList& perEditorFolders() {
  static const QStringList folders{QStringLiteral("3-SONS/MUSIQUE"),      QStringLiteral("3-SONS/SOUND DESIGN"),
                                   QStringLiteral("3-SONS/VOIX OFF"),     QStringLiteral("4-GRAPHISMES/ANIMATIONS"),
                                   QStringLiteral("4-GRAPHISMES/FX"),     QStringLiteral("4-GRAPHISMES/IMAGES"),
                                   QStringLiteral("4-GRAPHISMES/STILLS"), QStringLiteral("5-EXPORTS/INTERMEDIAIRES")};
  return folders;
}

bool isShared(const QString& relativePath) {
  for (const QString& c : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (localOnly().contains(c)) return false;
  return true;
}

Plan plan(const QStringList& projects, std::optional<qint64> backupIndex, const Wanted& wanted,
          const QSet<qint64>& network, PrefixReads* reads) {
  const auto readCut = [reads](const QString& part, qint64 length, const QString& whole) {
    return reads ? reads->cutShortOf(part, length, whole) : cutShortOf(part, length, whole);
  };
  const qint64 count = projects.size();
  // Each copy's files by the canonical form of their path.
  QList<QHash<QString, MirrorSync::Entry>> listings;
  listings.reserve(count);
  for (const QString& folder : projects) {
    QHash<QString, MirrorSync::Entry> byKey;
    for (const MirrorSync::Entry& e : MirrorSync::listOrEmpty(folder))
      byKey.insert(MirrorSync::canonical(e.relativePath), e);
    listings.append(std::move(byKey));
  }
  const auto isBackup = [&](qint64 i) { return backupIndex && *backupIndex == i; };

  QSet<QString> seen;
  QStringList paths;
  for (qint64 i = 0; i < count; ++i) {
    if (isBackup(i)) continue;
    for (auto it = listings[i].cbegin(); it != listings[i].cend(); ++it)
      if (!seen.contains(it.key())) {
        seen.insert(it.key());
        paths.append(it.key());
      }
  }
  std::sort(paths.begin(), paths.end(), MirrorSync::canonicalLess);

  Plan out;
  for (const QString& path : paths) {
    QList<qint64> holders;
    for (qint64 i = 0; i < count; ++i)
      if (!isBackup(i) && listings[i].contains(path)) holders.append(i);
    const auto at = [&](qint64 i) -> const MirrorSync::Entry& { return *listings[i].constFind(path); };
    qint64 from = holders.first();
    const bool shared = isShared(path);
    // Copies over the network whose file was cut short: a share can hand back a copy it never wrote to its disk,
    // which comes back short once that disk is pulled out. Copied again over, they lose nothing.
    QSet<qint64> cutShort;
    if (shared) {
      qint64 longest = from;
      for (const qint64 i : holders)
        if (at(i).size > at(longest).size) longest = i;
      QList<qint64> shorter;
      for (const qint64 i : holders)
        if (at(i).size != at(longest).size) shorter.append(i);
      // Read only when every shorter copy may be one cut short: a local disk's copies are flushed and read back.
      bool conflict = std::any_of(shorter.cbegin(), shorter.cend(), [&](qint64 i) { return !network.contains(i); });
      for (qsizetype k = 0; !conflict && k < shorter.size(); ++k) {
        const qint64 i = shorter[k];
        conflict = !readCut(projects[i] + QLatin1Char('/') + at(i).relativePath, at(i).size,
                            projects[longest] + QLatin1Char('/') + at(longest).relativePath);
        cutShort.insert(i);
      }
      if (conflict) {
        out.conflicts.append(at(from).relativePath);
        continue;
      }
      from = longest;
    }
    const MirrorSync::Entry& source = at(from);
    // The backup copy is no holder, but its disk too can be pulled out or lose power mid-write: a copy there that
    // is only the first bytes of the source's is copied again; any other of another size is left as it is.
    if (backupIndex && *backupIndex >= 0 && *backupIndex < count) {
      const auto kept = listings[*backupIndex].constFind(path);
      if (kept != listings[*backupIndex].cend() && kept->size < source.size &&
          readCut(projects[*backupIndex] + QLatin1Char('/') + kept->relativePath, kept->size,
                  projects[from] + QLatin1Char('/') + source.relativePath))
        cutShort.insert(*backupIndex);
    }
    for (qint64 i = 0; i < count; ++i) {
      if (cutShort.contains(i)) {
        out.transfers.append(Transfer{from, i, source});
        continue;
      }
      if (listings[i].contains(path)) continue;
      if (isBackup(i) || (shared && wanted && wanted(i, source.relativePath)))
        out.transfers.append(Transfer{from, i, source});
    }
  }
  return out;
}

Plan sparing(const Plan& plan, const QSet<qint64>& protectedCopies) {
  Plan out;
  out.conflicts = plan.conflicts;
  for (const Transfer& t : plan.transfers)
    if (!protectedCopies.contains(t.to)) out.transfers.append(t);
  return out;
}

bool carriedOverNetwork(const QString& relativePath) {
  static const QString refused = QStringLiteral("\"<>\\:|?*");
  for (const QString& part : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' '))) return false;
    for (const QChar c : part)
      if (c.unicode() < 0x20 || c.unicode() == 0x7f || refused.contains(c)) return false;
  }
  return true;
}

Plan carriedOnly(const Plan& plan, const QSet<qint64>& network, QStringList* left) {
  Plan out;
  out.conflicts = plan.conflicts;
  QSet<QString> dropped;
  for (const Transfer& t : plan.transfers) {
    if (network.contains(t.to) && !carriedOverNetwork(t.entry.relativePath))
      dropped.insert(t.entry.relativePath);
    else
      out.transfers.append(t);
  }
  if (left) {
    *left = QStringList(dropped.cbegin(), dropped.cend());
    std::sort(left->begin(), left->end());
  }
  return out;
}

QList<CopyResult> run(const Plan& plan, const QStringList& projects, const QList<Destination>& dests,
                      const QString& project, const VerifiedCopier::Progress& progress, const std::stop_token& stop,
                      const QSet<qint64>& standing, const QSet<qint64>& network) {
  for (const Transfer& t : plan.transfers)
    if (t.from < 0 || t.from >= projects.size() || t.to < 0 || t.to >= dests.size())
      throw std::out_of_range("studio sync: a transfer names a copy outside the lists");
  // Text order of the pair keys: "0>10" before "0>2".
  QMap<QString, QList<MirrorSync::Entry>> groups;
  QHash<QString, std::pair<qint64, qint64>> pairs;
  QList<const Transfer*> replacing;
  for (const Transfer& t : plan.transfers) {
    // Looked at again here, after the plan: only a copy still cut short is replaced; over the network, a file that
    // stands there otherwise (written since) is left to the next plan.
    const QString target = dests[t.to].rootPath + QLatin1Char('/') + project + QLatin1Char('/') + t.entry.relativePath;
    if (const std::optional<qint64> size = FileIO::fileSize(target)) {
      if (cutShortOf(target, *size, projects[t.from] + QLatin1Char('/') + t.entry.relativePath)) {
        replacing.append(&t);
        continue;
      }
      if (network.contains(t.to)) continue;
    }
    const QString key = QString::number(t.from) + QLatin1Char('>') + QString::number(t.to);
    groups[key].append(t.entry);
    pairs.insert(key, {t.from, t.to});
  }
  QList<CopyResult> results;
  for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
    const auto [from, to] = pairs.value(it.key());
    results += MirrorSync::copyPlan(MirrorSync::planOf(it.value(), projects[from]), dests[to], project, progress, stop,
                                    standing.contains(to));
  }
  // The copy cut short goes to the set-aside store once its successor is in place and verified.
  const QString stamp = MirrorDecision::stamp(QDateTime::currentDateTime());
  for (const Transfer* t : replacing)
    results += MirrorDecision::replace(t->entry.relativePath, projects[t->from], dests[t->to], project, stamp, stop,
                                       progress, standing.contains(t->to));
  return results;
}

}  // namespace StudioSync
