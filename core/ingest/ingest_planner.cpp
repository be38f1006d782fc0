// The plan of one card: folders per shooting day, names without clashes, sidecars beside their clips.
#include "core/ingest/ingest_planner.h"

#include "core/ingest/keyed_index.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/relative_path.h"
#include "core/ingest/target_names.h"
#include "platform/fs_name.h"

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

namespace IngestPlanner {

namespace {

bool isMediaKind(MediaKind kind) {
  return kind == MediaKind::video || kind == MediaKind::photo || kind == MediaKind::audio;
}

bool inThumbnailFolder(const QString& relativePath) {
  for (const QStringView c : QStringView(relativePath).split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (c.size() == 6 && c.toString().toUpper() == QLatin1String("THMBNL")) return true;
  return false;
}

QDateTime shootingDate(const CardFile& file, const QHash<QString, MediaInfo>& infos) {
  const auto it = infos.constFind(file.path);
  if (it != infos.cend() && it->captureDate) return *it->captureDate;
  return file.modified;
}

// The first component of a folder that starts with a number and holds "_": the day folder it belongs to.
QString dayComponent(QStringView folder) {
  for (const QStringView c : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (c.front().isNumber() && c.contains(QLatin1Char('_'))) return c.toString();
  return QString();
}

// The parts of a card-relative path, as views of it: the same as RelativePath's, without a copy each.
QStringView nameView(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QStringView(path) : QStringView(path).mid(slash + 1);
}
QStringView folderView(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QStringView() : QStringView(path).left(slash);
}
qsizetype extensionDot(QStringView name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot <= 0 || dot == name.size() - 1 ? -1 : dot;
}
QStringView stemView(QStringView name) {
  const qsizetype dot = extensionDot(name);
  return dot < 0 ? name : name.left(dot);
}
// ".ext", or nothing for a name without an extension.
QStringView dotExtension(QStringView name) {
  const qsizetype dot = extensionDot(name);
  return dot < 0 ? QStringView() : name.mid(dot);
}

// The parts one after the other, in a text of exactly their length: a plan keeps one for each of its files.
QString joined(std::initializer_list<QStringView> parts) {
  qsizetype size = 0;
  for (const QStringView p : parts) size += p.size();
  QString out;
  out.reserve(size);
  for (const QStringView p : parts) out.append(p);
  return out;
}

// The targets of the card files `targeted` (places in `all`), in that order; media are the places of the card's
// media files, all of which take part in naming, and folderOf gives a file's project-relative folder by its place.
// Nothing here keeps a text per file but the targets themselves: names and stems are found by the hashes of their
// keys, and the keys made again from the files when a hash is met.
QList<QString> flatTargets(const QList<CardFile>& all, const std::vector<qint32>& targeted,
                           const std::vector<qint32>& media, const QHash<QString, MediaInfo>& infos,
                           const std::function<QString(qint32)>& folderOf) {
  const auto stemOf = [&](qint32 i) { return stemView(nameView(all[i].relativePath)); };
  // By place, for media files: the number their name takes after the stem (0 for none), and their target; -1 for
  // the other files.
  std::vector<qint32> number(size_t(all.size()), -1);
  QList<QString> named(all.size());
  const auto nameOf = [&](qint32 i) {
    const qint32 n = number[size_t(i)];
    return n < 2 ? stemOf(i).toString()
                 : TargetNames::numberedStem(stemOf(i), dotExtension(nameView(all[i].relativePath)), n);
  };
  TargetNames given;
  // The claims and the sorted list serve the names alone: let go before the targets are made.
  {
    KeyedIndex claims;  // lower-cased folder/name -> who took it
    claims.reserve(qsizetype(media.size()));
    const auto claimOf = [&](qint32 i) { return FsName::toLower(joined({folderOf(i), u"/", nameOf(i)})); };
    std::vector<qint32> sorted = media;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](qint32 a, qint32 b) { return all[a].relativePath < all[b].relativePath; });
    for (const qint32 i : sorted) {
      const CardFile& f = all[i];
      const QStringView fileName = nameView(f.relativePath);
      const QStringView stem = stemView(fileName);
      const QStringView dir = folderView(f.relativePath);
      const QString lowerStem = FsName::toLower(stem.toString());
      const QString folder = folderOf(i);
      const QStringView dotExt = dotExtension(fileName);
      // Only the files of one shot (same card folder, same stem: a raw photo and its JPEG) share a name, and only
      // while their whole names still differ.
      qint32 k = 0;
      QString name = stem.toString();
      QString target;
      for (;;) {
        const qint32 claimant = claims.find(FsName::toLower(joined({folder, u"/", name})), claimOf);
        const bool shared = claimant < 0 || (folderView(all[claimant].relativePath) == dir &&
                                             FsName::toLower(stemOf(claimant).toString()) == lowerStem);
        target = joined({folder, u"/", name, dotExt});
        if (shared && !given.contains(target)) break;
        k = k == 0 ? 2 : k + 1;
        name = TargetNames::numberedStem(stem, dotExt, k);
      }
      number[size_t(i)] = k;
      claims.insert(FsName::toLower(joined({folder, u"/", name})), i);
      given.insert(target);
      named[i] = target;
    }
  }

  // The folder of the card's first clip holds what keeps the card's own structure.
  qint32 first = -1;
  for (const bool photosToo : {false, true}) {
    for (const qint32 i : media) {
      if (!photosToo && all[i].kind == MediaKind::photo) continue;
      if (first < 0 || shootingDate(all[i], infos) < shootingDate(all[first], infos)) first = i;
    }
    if (first >= 0) break;
  }
  const std::optional<QString> cardBase = first >= 0 ? std::optional<QString>(folderOf(first)) : std::nullopt;

  // The first media file, in card order, of each card folder and lower-cased stem; the lengths of those stems,
  // longest first, are the only beginnings of a sidecar's stem worth looking up.
  KeyedIndex byStem;
  byStem.reserve(qsizetype(media.size()));
  const auto stemKeyOf = [&](qint32 i) {
    return joined({folderView(all[i].relativePath), u"/", FsName::toLower(stemOf(i).toString())});
  };
  QList<qsizetype> stemLengths;
  for (const qint32 i : media) {
    const QString lower = FsName::toLower(stemOf(i).toString());
    const QString key = joined({folderView(all[i].relativePath), u"/", lower});
    if (byStem.find(key, stemKeyOf) < 0) byStem.insert(key, i);
    if (!stemLengths.contains(lower.size())) stemLengths.append(lower.size());
  }
  std::sort(stemLengths.begin(), stemLengths.end(), std::greater<>());

  struct Follower {
    qsizetype at;  // in targeted
    QString target;
    qsizetype tail;  // characters of its stem beyond its clip's
  };
  QList<QString> targets(qsizetype(targeted.size()));
  std::vector<Follower> followers;
  std::vector<qsizetype> mirrored;
  for (size_t at = 0; at < targeted.size(); ++at) {
    const qint32 i = targeted[at];
    const CardFile& f = all[i];
    if (number[size_t(i)] >= 0) {
      targets[qsizetype(at)] = named[i];
      continue;
    }
    if (f.kind == MediaKind::sidecar) {
      // The clip with the longest stem that begins this sidecar's stem, in its card folder.
      const QStringView fileName = nameView(f.relativePath);
      const QStringView ownStem = stemView(fileName);
      const QString ownLower = FsName::toLower(ownStem.toString());
      const QStringView dir = folderView(f.relativePath);
      qint32 clip = -1;
      for (qsizetype l = 0; l < stemLengths.size() && clip < 0; ++l)
        if (stemLengths[l] > 0 && stemLengths[l] <= ownLower.size())
          clip = byStem.find(joined({dir, u"/", QStringView(ownLower).left(stemLengths[l])}), stemKeyOf);
      if (clip >= 0) {
        const qsizetype clipStemLength = stemOf(clip).size();
        followers.push_back(
            {qsizetype(at),
             joined({folderOf(clip), u"/", nameOf(clip), ownStem.mid(clipStemLength), dotExtension(fileName)}),
             ownStem.size() - clipStemLength});
        continue;
      }
    }
    mirrored.push_back(qsizetype(at));
  }
  named = {};
  // A sidecar that extends its clip's name the least keeps it when two would meet; the other takes a number.
  std::stable_sort(followers.begin(), followers.end(),
                   [](const Follower& a, const Follower& b) { return a.tail < b.tail; });
  for (const Follower& s : followers) targets[s.at] = given.take(s.target);
  for (const qsizetype at : mirrored) {
    const qint32 i = targeted[size_t(at)];
    targets[at] = given.take(joined({cardBase ? *cardBase : folderOf(i), u"/", cardFolder, u"/", all[i].relativePath}));
  }
  return targets;
}

}  // namespace

bool planned(const CardFile& file) {
  return file.kind != MediaKind::ignored && RelativePath::isSafe(file.relativePath);
}

IngestPlan plan(const CardInspection& inspection, const QHash<QString, MediaInfo>& infos, const ProjectName& project,
                const QString& camera, const QSet<FileFingerprint>& alreadyImported, const QString& rushFolder,
                const QString& photoFolder, const QString& operatorName, const FolderTaken& folderTaken,
                const QString& cardSuffix) {
  const QList<CardFile>& files = inspection.files;
  // Places in the card's list: the files are not copied, and their texts are read where they lie.
  std::vector<qint32> media;
  std::vector<qint32> targeted;
  for (qint32 i = 0; i < qint32(files.size()); ++i) {
    const CardFile& f = files[i];
    if (!planned(f)) continue;
    if (isMediaKind(f.kind) && !inThumbnailFolder(f.relativePath)) media.push_back(i);
    if (!alreadyImported.contains(FileFingerprint::of(f))) targeted.push_back(i);
  }

  // The suffix joins a folder name: it must not open a folder of its own.
  QString suffix = cardSuffix;
  suffix.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
  // Room is left for "_C<n>" whatever the suffix's length: the numbers must tell the folders apart.
  suffix = FsName::cutToBytes(suffix, FsName::maxNameBytes - 16);

  QHash<QString, QString> numbered;  // resolved folder -> its "_C<n>" folder for this card
  auto folderFor = [&](MediaKind kind, const QString& day) {
    QString resolved;
    if (kind == MediaKind::audio)
      resolved = resolve(rushFolder, day, QStringLiteral("AUDIO"), operatorName);
    else if (kind == MediaKind::photo)
      resolved = resolve(photoFolder, day, camera, operatorName);
    else
      resolved = resolve(rushFolder, day, camera, operatorName);
    if (!folderTaken) return resolved;
    if (const auto it = numbered.constFind(resolved); it != numbered.cend()) return *it;
    for (int n = 1;; ++n) {
      const qsizetype slash = resolved.lastIndexOf(QLatin1Char('/'));
      QString candidate = resolved.left(slash + 1) +
                          withinName(resolved.mid(slash + 1), QStringLiteral("_C") + QString::number(n) + suffix);
      if (!folderTaken(candidate)) {
        numbered.insert(resolved, candidate);
        return candidate;
      }
    }
  };
  // Each file's folder is asked for several times, and a day's name costs a time zone look-up: both are kept, and
  // each folder's text is one that all its files share.
  QHash<qint64, QString> dayOf;                                // instant (ms since the epoch) -> day
  QHash<QString, qint32> folderIdOf;                           // kind and day -> folder
  QStringList folders;                                         // by folder number
  std::vector<qint32> folderOfFile(size_t(files.size()), -1);  // by place in the card
  const auto folderOf = [&](qint32 i) -> QString {
    qint32& id = folderOfFile[size_t(i)];
    if (id >= 0) return folders[id];
    const CardFile& f = files[i];
    const QDateTime date = shootingDate(f, infos);
    QString day;
    if (!date.isValid()) {
      day = dayFormatter().string(date);
    } else if (const auto it = dayOf.constFind(date.toMSecsSinceEpoch()); it != dayOf.cend()) {
      day = *it;
    } else {
      day = dayFormatter().string(date);
      dayOf.insert(date.toMSecsSinceEpoch(), day);
    }
    const QChar kindMark = f.kind == MediaKind::audio ? u'a' : f.kind == MediaKind::photo ? u'p' : u'v';
    const QString memoKey = kindMark + day;
    if (const auto it = folderIdOf.constFind(memoKey); it != folderIdOf.cend()) {
      id = *it;
    } else {
      id = qint32(folders.size());
      folders.append(folderFor(f.kind, day));
      folderIdOf.insert(memoKey, id);
    }
    return folders[id];
  };

  QList<QString> targets = flatTargets(files, targeted, media, infos, folderOf);
  media = {};
  folderOfFile = {};

  QList<PlannedCopy> copies;
  copies.reserve(qsizetype(targeted.size()));
  for (size_t at = 0; at < targeted.size(); ++at)
    copies.append(PlannedCopy{files[targeted[at]], std::move(targets[qsizetype(at)])});
  targets = {};
  targeted = {};
  QList<CardFile> skipped;
  if (!alreadyImported.isEmpty())
    for (const CardFile& f : files)
      if (planned(f) && alreadyImported.contains(FileFingerprint::of(f))) skipped.append(f);

  // Files of one folder follow each other: each folder is looked at once in a row.
  QSet<QString> days;
  QStringView last;
  bool seen = false;
  for (const PlannedCopy& c : copies) {
    const QStringView folder = folderView(c.relativeTarget);
    if (seen && folder == last) continue;
    seen = true;
    last = folder;
    const QString day = dayComponent(folder);
    if (!day.isEmpty()) days.insert(day);
  }
  QStringList dayFolders(days.cbegin(), days.cend());
  std::sort(dayFolders.begin(), dayFolders.end());

  const qint64 total = IngestPlan::sumOfSizes(copies);
  return IngestPlan{project, camera, std::move(copies), std::move(skipped), total, dayFolders};
}

}  // namespace IngestPlanner
