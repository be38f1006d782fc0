#include "core/events/studio_sync.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <stdexcept>

namespace StudioSync {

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

Plan plan(const QStringList& projects, std::optional<qint64> backupIndex, const Wanted& wanted) {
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
    const MirrorSync::Entry& source = *listings[holders.first()].constFind(path);
    const bool shared = isShared(path);
    if (shared) {
      const bool differ = std::any_of(holders.cbegin(), holders.cend(),
                                      [&](qint64 i) { return listings[i].constFind(path)->size != source.size; });
      if (differ) {
        out.conflicts.append(source.relativePath);
        continue;
      }
    }
    for (qint64 i = 0; i < count; ++i) {
      if (listings[i].contains(path)) continue;
      if (isBackup(i) || (shared && wanted && wanted(i, source.relativePath)))
        out.transfers.append(Transfer{holders.first(), i, source});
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
                      const QSet<qint64>& standing) {
  // Text order of the pair keys: "0>10" before "0>2".
  QMap<QString, QList<MirrorSync::Entry>> groups;
  QHash<QString, std::pair<qint64, qint64>> pairs;
  for (const Transfer& t : plan.transfers) {
    if (t.from < 0 || t.from >= projects.size() || t.to < 0 || t.to >= dests.size())
      throw std::out_of_range("studio sync: a transfer names a copy outside the lists");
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
  return results;
}

}  // namespace StudioSync
