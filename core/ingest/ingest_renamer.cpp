#include "core/ingest/ingest_renamer.h"

#include "core/ingest/ingest_planner.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/relative_path.h"
#include "core/ingest/target_names.h"
#include "platform/fs_name.h"

#include <algorithm>
#include <functional>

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

bool hasNumber(const QString& pattern) {
  return pattern.contains(QStringLiteral("{num}")) || pattern.contains(QStringLiteral("{n}")) ||
         pattern.contains(QStringLiteral("{numéro}"));
}

namespace {

bool renamable(const CardFile& f) {
  return f.kind == MediaKind::video || f.kind == MediaKind::photo || f.kind == MediaKind::audio;
}

QString cardBaseName(const CardFile& f) { return RelativePath::stem(RelativePath::lastComponent(f.relativePath)); }

QString dotExtension(const CardFile& f) {
  const QString ext = RelativePath::extension(RelativePath::lastComponent(f.relativePath));
  return ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
}

QString subProjectWord(const QString& target) {
  const std::optional<QString> base = IngestPlanner::base(target);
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
  auto dateOf = [&](const CardFile& f) {
    const auto it = infos.constFind(f.path);
    return it != infos.cend() && it->captureDate ? *it->captureDate : f.modified;
  };
  auto sizeAt = [&](const QString& target) { return existingSize ? existingSize(target) : std::nullopt; };

  struct Dated {
    QDateTime date;
    const PlannedCopy* copy;
  };
  QList<Dated> dated;
  for (const PlannedCopy& c : plan.copies)
    if (renamable(c.source)) dated.append({dateOf(c.source), &c});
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
  QList<qsizetype> stemLengths;                      // of those base names, longest first
  for (const PlannedCopy* r : order) {
    const QString lower = FsName::toLower(cardBaseName(r->source));
    const QString key = RelativePath::directory(r->source.relativePath) + QLatin1Char('/') + lower;
    if (!renamedByStem.contains(key)) renamedByStem.insert(key, r);
    if (!stemLengths.contains(lower.size())) stemLengths.append(lower.size());
  }
  std::sort(stemLengths.begin(), stemLengths.end(), std::greater<>());
  QHash<const PlannedCopy*, const PlannedCopy*> leaders;
  TargetNames taken;
  for (const PlannedCopy& c : plan.copies) {
    if (renamable(c.source)) continue;
    const QString dir = RelativePath::directory(c.source.relativePath) + QLatin1Char('/');
    const QString own = FsName::toLower(cardBaseName(c.source));
    const PlannedCopy* leader = nullptr;
    for (qsizetype i = 0; i < stemLengths.size() && !leader; ++i)
      if (stemLengths[i] > 0 && stemLengths[i] <= own.size())
        leader = renamedByStem.value(QString(dir).append(QStringView(own).left(stemLengths[i])));
    if (leader)
      leaders.insert(&c, leader);
    else
      taken.insert(c.relativeTarget);  // keeps its planned target: no renamed file may take it
  }

  QHash<QString, int> lastNumber;
  QHash<QString, QString> groupStems;
  QHash<QString, QString> newTarget;
  QHash<QString, QString> newBase;

  for (const PlannedCopy* copy : order) {
    const CardFile& src = copy->source;
    const QString folder = copy->folder();
    const QString ext = dotExtension(src);
    const QString groupKey =
        FsName::toLower(RelativePath::directory(src.relativePath) + QLatin1Char('/') + cardBaseName(src));

    // A twin (the JPEG of a RAW photo) takes the name its group already has, when that name is free.
    QString name;
    QString candidate;
    bool accepted = false;
    if (const auto twin = groupStems.constFind(groupKey); twin != groupStems.cend()) {
      candidate = RelativePath::join(folder, *twin + ext);
      if (!taken.contains(candidate)) {
        const std::optional<qint64> size = sizeAt(candidate);
        accepted = !size || *size == src.size;
      }
      if (accepted) name = *twin;
    }
    if (!accepted) {
      const int last = lastNumber.value(folder, first - 1);
      const QString day = IngestPlanner::dayFormatter().string(dateOf(src));
      const QString camera = plan.camera;
      const QString subProject = subProjectWord(copy->relativeTarget);
      for (int k = 1;; ++k) {
        const int number = last + k;
        const QString num = QString::number(number).rightJustified(width, QLatin1Char('0'));
        QString n = pattern;
        n.replace(QStringLiteral("{projet}"), projectWord)
            .replace(QStringLiteral("{date}"), day)
            .replace(QStringLiteral("{camera}"), camera)
            .replace(QStringLiteral("{caméra}"), camera)
            .replace(QStringLiteral("{sous-projet}"), subProject)
            .replace(QStringLiteral("{sousprojet}"), subProject)
            .replace(QStringLiteral("{num}"), num)
            .replace(QStringLiteral("{numéro}"), num)
            .replace(QStringLiteral("{n}"), num)
            .replace(QStringLiteral("{nom}"), cardBaseName(src));
        n.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
        n = n.trimmed();
        // A name must stay a file of that folder.
        if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..")) n = cardBaseName(src);
        if (!numbered && k >= 2) n += QLatin1Char('_') + QString::number(k);
        candidate = RelativePath::join(folder, n + ext);
        if (taken.contains(candidate)) continue;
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
    taken.insert(candidate);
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
  for (const PlannedCopy& c : plan.copies) {
    const PlannedCopy* leader = leaders.value(&c);
    if (!leader) continue;
    const QString& path = leader->source.relativePath;
    const QString own = cardBaseName(c.source);
    const qsizetype leaderLength = cardBaseName(leader->source).size();
    followers.append({&c,
                      RelativePath::join(RelativePath::directory(newTarget.value(path)),
                                         newBase.value(path) + own.mid(leaderLength) + dotExtension(c.source)),
                      own.size() - leaderLength});
  }
  std::stable_sort(followers.begin(), followers.end(),
                   [](const Follower& a, const Follower& b) { return a.tail < b.tail; });
  QHash<const PlannedCopy*, QString> followed;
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
