// The plan of one card: folders per shooting day, names without clashes, sidecars beside their clips.
#include "core/ingest/ingest_planner.h"

#include "core/ingest/media_kind.h"
#include "core/ingest/relative_path.h"
#include "core/ingest/target_names.h"
#include "platform/fs_name.h"

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <functional>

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
QString dayComponent(const QString& target) {
  QStringList parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (!parts.isEmpty()) parts.removeLast();
  for (const QString& c : parts)
    if (!c.isEmpty() && c.front().isNumber() && c.contains(QLatin1Char('_'))) return c;
  return QString();
}

}  // namespace

QHash<QString, QString> flatTargets(const QList<CardFile>& files, const QList<CardFile>& media,
                                    const QHash<QString, MediaInfo>& infos, const FolderRule& folder) {
  struct Claim {
    QString dir;   // card directory of the file that took the name
    QString stem;  // its stem, lower-cased
  };
  QHash<QString, QString> stems;  // card path -> final base name
  stems.reserve(media.size());
  TargetNames given;
  // The claims and the sorted list serve the names alone: let go before the targets are made, for a card of tens of
  // thousands of files.
  {
    QHash<QString, Claim> claims;  // lower-cased folder/name -> who took it
    claims.reserve(media.size());
    QList<CardFile> sorted = media;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CardFile& a, const CardFile& b) { return a.relativePath < b.relativePath; });
    for (const CardFile& f : sorted) {
      const QString fileName = RelativePath::lastComponent(f.relativePath);
      const QString stem = RelativePath::stem(fileName);
      const QString lowerStem = FsName::toLower(stem);
      const QString dir = RelativePath::directory(f.relativePath);
      const QString prefix = folder(f) + QLatin1Char('/');
      const QString ext = RelativePath::extension(fileName);
      const QString dotExt = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
      // Only the files of one shot (same card folder, same stem: a raw photo and its JPEG) share a name, and only
      // while their whole names still differ.
      QString name = stem;
      for (int k = 1;;) {
        const auto it = claims.constFind(FsName::toLower(prefix + name));
        const bool shared = it == claims.cend() || (it->dir == dir && it->stem == lowerStem);
        if (shared && !given.contains(prefix + name + dotExt)) break;
        name = stem + QLatin1Char('-') + QString::number(++k);
      }
      claims.insert(FsName::toLower(prefix + name), Claim{dir, lowerStem});
      given.insert(prefix + name + dotExt);
      stems.insert(f.relativePath, name);
    }
  }

  // The folder of the card's first clip holds what keeps the card's own structure.
  const CardFile* first = nullptr;
  for (const bool photosToo : {false, true}) {
    for (const CardFile& f : media) {
      if (!photosToo && f.kind == MediaKind::photo) continue;
      if (!first || shootingDate(f, infos) < shootingDate(*first, infos)) first = &f;
    }
    if (first) break;
  }
  const std::optional<QString> cardBase = first ? std::optional<QString>(folder(*first)) : std::nullopt;

  // The first media file, in card order, of each card folder and lower-cased stem; the lengths of those stems,
  // longest first, are the only beginnings of a sidecar's stem worth looking up.
  QHash<QString, const CardFile*> byStem;
  QList<qsizetype> stemLengths;
  for (const CardFile& f : media) {
    const QString lower = FsName::toLower(RelativePath::stem(RelativePath::lastComponent(f.relativePath)));
    const QString key = RelativePath::directory(f.relativePath) + QLatin1Char('/') + lower;
    if (!byStem.contains(key)) byStem.insert(key, &f);
    if (!stemLengths.contains(lower.size())) stemLengths.append(lower.size());
  }
  std::sort(stemLengths.begin(), stemLengths.end(), std::greater<>());

  struct Follower {
    const CardFile* file;
    QString target;
    qsizetype tail;  // characters of its stem beyond its clip's
  };
  QHash<QString, QString> targets;
  targets.reserve(files.size());
  QList<Follower> followers;
  QList<const CardFile*> mirrored;
  for (const CardFile& f : files) {
    const QString fileName = RelativePath::lastComponent(f.relativePath);
    const QString ext = RelativePath::extension(fileName);
    const QString dotExt = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    if (const auto s = stems.constFind(f.relativePath); s != stems.cend()) {
      targets.insert(f.relativePath, folder(f) + QLatin1Char('/') + *s + dotExt);
      continue;
    }
    if (f.kind == MediaKind::sidecar) {
      // The clip with the longest stem that begins this sidecar's stem, in its card folder.
      const QString ownStem = RelativePath::stem(fileName);
      const QString ownLower = FsName::toLower(ownStem);
      const QString dir = RelativePath::directory(f.relativePath) + QLatin1Char('/');
      const CardFile* clip = nullptr;
      for (qsizetype i = 0; i < stemLengths.size() && !clip; ++i)
        if (stemLengths[i] > 0 && stemLengths[i] <= ownLower.size())
          clip = byStem.value(QString(dir).append(QStringView(ownLower).left(stemLengths[i])));
      if (clip) {
        const qsizetype clipStemLength = RelativePath::stem(RelativePath::lastComponent(clip->relativePath)).size();
        followers.append(
            {&f,
             folder(*clip) + QLatin1Char('/') + stems.value(clip->relativePath) + ownStem.mid(clipStemLength) + dotExt,
             ownStem.size() - clipStemLength});
        continue;
      }
    }
    mirrored.append(&f);
  }
  // A sidecar that extends its clip's name the least keeps it when two would meet; the other takes a number.
  std::stable_sort(followers.begin(), followers.end(),
                   [](const Follower& a, const Follower& b) { return a.tail < b.tail; });
  for (const Follower& s : followers) targets.insert(s.file->relativePath, given.take(s.target));
  for (const CardFile* f : mirrored)
    targets.insert(f->relativePath, given.take(cardBase.value_or(folder(*f)) + QLatin1Char('/') + cardFolder +
                                               QLatin1Char('/') + f->relativePath));
  return targets;
}

bool planned(const CardFile& file) {
  return file.kind != MediaKind::ignored && RelativePath::isSafe(file.relativePath);
}

IngestPlan plan(const CardInspection& inspection, const QHash<QString, MediaInfo>& infos, const ProjectName& project,
                const QString& camera, const QSet<FileFingerprint>& alreadyImported, const QString& rushFolder,
                const QString& photoFolder, const QString& operatorName, const FolderTaken& folderTaken,
                const QString& cardSuffix) {
  const QList<CardFile>& files = inspection.files;
  QList<CardFile> media;
  QList<CardFile> targeted;
  for (const CardFile& f : files) {
    if (!planned(f)) continue;
    if (isMediaKind(f.kind) && !inThumbnailFolder(f.relativePath)) media.append(f);
    if (!alreadyImported.contains(FileFingerprint::of(f))) targeted.append(f);
  }

  // The suffix joins a folder name: it must not open a folder of its own.
  QString suffix = cardSuffix;
  suffix.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));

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
      QString candidate = resolved + QStringLiteral("_C") + QString::number(n) + suffix;
      if (!folderTaken(candidate)) {
        numbered.insert(resolved, candidate);
        return candidate;
      }
    }
  };
  // Each file's folder is asked for several times, and a day's name costs a time zone look-up: both are kept.
  QHash<qint64, QString> dayOf;      // instant (ms since the epoch) -> day
  QHash<QString, QString> folderOf;  // kind and day -> folder
  const FolderRule folderRule = [&](const CardFile& f) {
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
    if (const auto it = folderOf.constFind(memoKey); it != folderOf.cend()) return *it;
    QString folder = folderFor(f.kind, day);
    folderOf.insert(memoKey, folder);
    return folder;
  };

  const QHash<QString, QString> targets = flatTargets(targeted, media, infos, folderRule);
  // Lists of a whole card, of no more use: let go before the plan's own list is made, at its exact size, for a card
  // of tens of thousands of files.
  const qsizetype toCopy = targeted.size();
  media = {};
  targeted = {};

  QList<PlannedCopy> copies;
  copies.reserve(toCopy);
  QList<CardFile> skipped;
  for (const CardFile& f : files) {
    if (!planned(f)) continue;
    if (alreadyImported.contains(FileFingerprint::of(f))) {
      skipped.append(f);
      continue;
    }
    copies.append(PlannedCopy{f, targets.value(f.relativePath)});
  }

  QSet<QString> days;
  for (const PlannedCopy& c : copies) {
    const QString day = dayComponent(c.relativeTarget);
    if (!day.isEmpty()) days.insert(day);
  }
  QStringList dayFolders(days.cbegin(), days.cend());
  std::sort(dayFolders.begin(), dayFolders.end());

  return IngestPlan{project, camera, copies, skipped, IngestPlan::sumOfSizes(copies), dayFolders};
}

}  // namespace IngestPlanner
