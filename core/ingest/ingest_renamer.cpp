#include "core/ingest/ingest_renamer.h"

#include "core/ingest/ingest_planner.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/relative_path.h"
#include "core/ingest/target_names.h"
#include "platform/fs_name.h"

#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace IngestRenamer {

const QString defaultPattern = QStringLiteral("{date}_{camera}_{num}");

const QList<Token>& tokens() {
  static const QList<Token> list = {
      {QStringLiteral("Date"), QStringLiteral("{date}")},
      {QStringLiteral("Caméra"), QStringLiteral("{camera}")},
      {QStringLiteral("Projet"), QStringLiteral("{projet}")},
      {QStringLiteral("Sous-projet"), QStringLiteral("{sous-projet}")},
      {QStringLiteral("Numéro"), QStringLiteral("{num}")},
      {QStringLiteral("Nom d'origine"), QStringLiteral("{nom}")},
  };
  return list;
}

const QList<Preset>& presets() {
  static const QList<Preset> list = {
      {QStringLiteral("Date, caméra, numéro (2026-07-10_R5C_0001)"), QStringLiteral("{date}_{camera}_{num}")},
      {QStringLiteral("Projet, date, numéro (Festival_2026-07-10_0001)"), QStringLiteral("{projet}_{date}_{num}")},
      {QStringLiteral("Date, caméra, nom d'origine (2026-07-10_R5C_A001C002)"),
       QStringLiteral("{date}_{camera}_{nom}")},
      {QStringLiteral("Sous-projet, date, numéro (Aftermovie_2026-07-10_0001)"),
       QStringLiteral("{sous-projet}_{date}_{num}")},
  };
  return list;
}

ExistingSize sizesUnder(const QString& root) {
  // Most targets go to folders the work disk does not hold yet: one look at the folder answers for all its files.
  auto folders = std::make_shared<QHash<QString, bool>>();
  return [root, folders](const QString& target) -> std::optional<qint64> {
    const QString path = root + QLatin1Char('/') + target;
    const QString folder = RelativePath::directory(path);
    auto it = folders->constFind(folder);
    if (it == folders->cend()) it = folders->insert(folder, QFileInfo(folder).isDir());
    if (!*it) return std::nullopt;
    QFileInfo info(path);
    info.setCaching(false);
    if (!info.isFile()) return std::nullopt;
    return info.size();
  };
}

bool hasNumber(const QString& pattern) {
  return pattern.contains(QStringLiteral("{num}")) || pattern.contains(QStringLiteral("{n}")) ||
         pattern.contains(QStringLiteral("{numéro}"));
}

namespace {

bool renamable(const CardFile& f) {
  return f.kind == MediaKind::video || f.kind == MediaKind::photo || f.kind == MediaKind::audio;
}

QString subProjectWord(const std::optional<QString>& base) {
  QString word = base && !base->isEmpty() ? RelativePath::lastComponent(*base) : QStringLiteral("Général");
  word.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
  return word.trimmed();
}

}  // namespace

IngestPlan apply(const IngestPlan& plan, const QString& pattern, const QHash<QString, MediaInfo>& infos, int start,
                 int digits, const OnTaken& onTaken, const ExistingSize& existingSize) {
  const QString projectWord = plan.project.folderName().mid(2);
  const int width = std::clamp(digits, 1, 6);
  const int first = std::max(start, 0);
  const bool numbered = hasNumber(pattern);
  auto sizeAt = [&](const QString& target) { return existingSize ? existingSize(target) : std::nullopt; };

  // What each file's name is made of, taken apart once: a card holds thousands of files.
  struct Parts {
    QString base;       // card base name
    QString ext;        // ".CR3", or nothing
    QString directory;  // card folder
    QDateTime date;     // renamed files only
  };
  const qsizetype count = plan.copies.size();
  std::vector<Parts> parts(static_cast<size_t>(count));
  for (qsizetype i = 0; i < count; ++i) {
    const CardFile& f = plan.copies[i].source;
    const QString name = RelativePath::lastComponent(f.relativePath);
    const QString ext = RelativePath::extension(name);
    parts[i] = {RelativePath::stem(name), ext.isEmpty() ? QString() : QLatin1Char('.') + ext,
                RelativePath::directory(f.relativePath), QDateTime()};
  }
  auto partsOf = [&](const PlannedCopy* c) -> Parts& {
    return parts[static_cast<size_t>(c - plan.copies.constData())];
  };

  struct Dated {
    QDateTime date;
    const PlannedCopy* copy;
  };
  QList<Dated> dated;
  for (const PlannedCopy& c : plan.copies)
    if (renamable(c.source)) {
      const auto it = infos.constFind(c.source.path);
      partsOf(&c).date = it != infos.cend() && it->captureDate ? *it->captureDate : c.source.modified;
      dated.append({partsOf(&c).date, &c});
    }
  std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
    if (a.date != b.date) return a.date < b.date;
    return a.copy->source.relativePath < b.copy->source.relativePath;
  });
  QList<const PlannedCopy*> order;
  order.reserve(dated.size());
  for (const Dated& d : dated) order.append(d.copy);

  // Each file that is not renamed follows the renamed file whose card name begins its own, the longest such name
  // in its card folder; the first in shooting order among equals.
  QHash<QString, const PlannedCopy*> renamedByStem;  // card folder / lower-cased card base name
  renamedByStem.reserve(order.size());
  QList<qsizetype> stemLengths;  // of those base names, longest first
  for (const PlannedCopy* r : order) {
    const Parts& p = partsOf(r);
    const QString lower = FsName::toLower(p.base);
    const QString key = p.directory + QLatin1Char('/') + lower;
    if (!renamedByStem.contains(key)) renamedByStem.insert(key, r);
    if (!stemLengths.contains(lower.size())) stemLengths.append(lower.size());
  }
  std::sort(stemLengths.begin(), stemLengths.end(), std::greater<>());
  QHash<const PlannedCopy*, const PlannedCopy*> leaders;
  TargetNames taken;
  for (const PlannedCopy& c : plan.copies) {
    if (renamable(c.source)) continue;
    const Parts& p = partsOf(&c);
    const QString dir = p.directory + QLatin1Char('/');
    const QString own = FsName::toLower(p.base);
    const PlannedCopy* leader = nullptr;
    for (qsizetype i = 0; i < stemLengths.size() && !leader; ++i)
      if (stemLengths[i] > 0 && stemLengths[i] <= own.size())
        leader = renamedByStem.value(QString(dir).append(QStringView(own).left(stemLengths[i])));
    if (leader)
      leaders.insert(&c, leader);
    else
      taken.insert(c.relativeTarget);  // keeps its planned target: no renamed file may take it
  }

  // The pattern with every token but the number and the card name filled in depends only on the day and the
  // sub-project: kept for each pair, as the days' names and the sub-projects' words.
  // The files of a card fall on a few days: once a day is named, the instants of that day are known to be in it
  // when the zone has no change of offset within it.
  const QTimeZone zone = QTimeZone::systemTimeZone();
  struct Day {
    qint64 from = 0, to = 0;  // ms since the epoch, the day's instants
    QString name;
  };
  QList<Day> days;
  auto dayFor = [&](const QDateTime& date) {
    if (!date.isValid()) return IngestPlanner::dayFormatter().string(date);
    const qint64 instant = date.toMSecsSinceEpoch();
    for (const Day& d : days)
      if (instant >= d.from && instant < d.to) return d.name;
    QString name = IngestPlanner::dayFormatter().string(date);
    const QDate local = date.toTimeZone(zone).date();
    const qint64 from = local.startOfDay(zone).toMSecsSinceEpoch();
    const qint64 to = local.addDays(1).startOfDay(zone).toMSecsSinceEpoch();
    const QTimeZone::OffsetData next =
        zone.hasTransitions() ? zone.nextTransition(QDateTime::fromMSecsSinceEpoch(from - 1, QTimeZone::utc()))
                              : QTimeZone::OffsetData{};
    const bool steady = !next.atUtc.isValid() || next.atUtc.toMSecsSinceEpoch() >= to;
    if (steady && from <= instant && instant < to) days.append({from, to, name});
    return name;
  };
  // A marker in a target's folder makes the base whatever the file's name; without one the name itself could be a
  // marker.
  QHash<QString, std::optional<QString>> wordOf;  // target folder -> the word of its base, when it has one
  auto subProjectFor = [&](const QString& target) {
    const QString folder = RelativePath::directory(target);
    auto it = wordOf.constFind(folder);
    if (it == wordOf.cend()) {
      const std::optional<QString> base = IngestPlanner::base(folder);
      it = wordOf.insert(folder, base ? std::optional<QString>(subProjectWord(base)) : std::nullopt);
    }
    return *it ? **it : subProjectWord(IngestPlanner::base(target));
  };
  QHash<QString, QString> filledFor;  // day, sub-project -> pattern so far
  const QString camera = plan.camera;
  auto filled = [&](const QString& day, const QString& subProject) {
    const QString key = day + QChar(u'\n') + subProject;
    if (const auto it = filledFor.constFind(key); it != filledFor.cend()) return *it;
    QString n = pattern;
    n.replace(QStringLiteral("{projet}"), projectWord)
        .replace(QStringLiteral("{date}"), day)
        .replace(QStringLiteral("{camera}"), camera)
        .replace(QStringLiteral("{caméra}"), camera)
        .replace(QStringLiteral("{sous-projet}"), subProject)
        .replace(QStringLiteral("{sousprojet}"), subProject);
    return *filledFor.insert(key, n);
  };
  // The remaining tokens in their order; a text without a brace has none left to replace.
  auto replaceLeft = [](QString& n, const QString& token, const QString& value) {
    if (n.contains(QLatin1Char('{'))) n.replace(token, value);
  };
  const QString numToken = QStringLiteral("{num}");
  const QString numeroToken = QStringLiteral("{numéro}");
  const QString nToken = QStringLiteral("{n}");
  const QString nomToken = QStringLiteral("{nom}");

  QHash<QString, int> lastNumber;
  QHash<QString, QString> groupStems;
  QHash<QString, QString> newTarget;
  QHash<QString, QString> newBase;
  newTarget.reserve(order.size());
  newBase.reserve(order.size());

  for (const PlannedCopy* copy : order) {
    const CardFile& src = copy->source;
    const Parts& p = partsOf(copy);
    const QString folder = copy->folder();
    const QString& ext = p.ext;
    const QString groupKey = FsName::toLower(p.directory + QLatin1Char('/') + p.base);

    // A twin (the JPEG of a RAW photo) takes the name its group already has, when that name is free.
    QString name;
    QString candidate;
    QString candidateKey;
    bool accepted = false;
    if (const auto twin = groupStems.constFind(groupKey); twin != groupStems.cend()) {
      candidate = RelativePath::join(folder, *twin + ext);
      candidateKey = TargetNames::key(candidate);
      if (!taken.containsKey(candidateKey)) {
        const std::optional<qint64> size = sizeAt(candidate);
        accepted = !size || *size == src.size;
      }
      if (accepted) name = *twin;
    }
    if (!accepted) {
      const int last = lastNumber.value(folder, first - 1);
      const QString before = filled(dayFor(p.date), subProjectFor(copy->relativeTarget));
      for (int k = 1;; ++k) {
        const int number = last + k;
        const QString num = QString::number(number).rightJustified(width, QLatin1Char('0'));
        QString n = before;
        replaceLeft(n, numToken, num);
        replaceLeft(n, numeroToken, num);
        replaceLeft(n, nToken, num);
        replaceLeft(n, nomToken, p.base);
        n.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
        n = n.trimmed();
        // A name must stay a file of that folder.
        if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..")) n = p.base;
        if (!numbered && k >= 2) n += QLatin1Char('_') + QString::number(k);
        candidate = RelativePath::join(folder, n + ext);
        candidateKey = TargetNames::key(candidate);
        if (taken.containsKey(candidateKey)) continue;
        const std::optional<qint64> size = sizeAt(candidate);
        if (size && *size != src.size) {
          if (onTaken) onTaken(number);
          continue;
        }
        lastNumber.insert(folder, number);
        groupStems.insert(groupKey, n);
        name = n;
        break;
      }
    }
    taken.insertKey(candidateKey);
    newTarget.insert(src.relativePath, candidate);
    newBase.insert(src.relativePath, name);
  }

  // Followers take the folder and new name of their leader with their own tail; one that extends its leader's
  // name the least keeps it when two would meet, the other takes a number.
  struct Follower {
    const PlannedCopy* copy;
    QString target;
    qsizetype tail;
  };
  QList<Follower> followers;
  followers.reserve(leaders.size());
  for (const PlannedCopy& c : plan.copies) {
    const PlannedCopy* leader = leaders.value(&c);
    if (!leader) continue;
    const QString& path = leader->source.relativePath;
    const Parts& own = partsOf(&c);
    const qsizetype leaderLength = partsOf(leader).base.size();
    followers.append({&c,
                      RelativePath::join(RelativePath::directory(newTarget.value(path)),
                                         newBase.value(path) + own.base.mid(leaderLength) + own.ext),
                      own.base.size() - leaderLength});
  }
  std::stable_sort(followers.begin(), followers.end(),
                   [](const Follower& a, const Follower& b) { return a.tail < b.tail; });
  QHash<const PlannedCopy*, QString> followed;
  followed.reserve(followers.size());
  for (const Follower& f : followers) followed.insert(f.copy, taken.take(f.target));

  QList<PlannedCopy> copies;
  copies.reserve(plan.copies.size());
  for (const PlannedCopy& c : plan.copies) {
    if (const auto it = newTarget.constFind(c.source.relativePath); it != newTarget.cend())
      copies.append(PlannedCopy{c.source, *it});
    else
      copies.append(PlannedCopy{c.source, followed.value(&c, c.relativeTarget)});
  }
  return IngestPlan{plan.project, plan.camera, copies, plan.skipped, plan.totalBytes, plan.dayFolders};
}

}  // namespace IngestRenamer
